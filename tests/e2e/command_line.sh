#!/usr/bin/env bash
# The command line: --help, and a bad argument refused with one line and
# status 2 before the terminal is touched.
source "$(dirname "$0")/lib/harness.sh" "$1"

help=$("$E2E_BINARY" --help) || e2e_fail "--help failed"
for text in "Usage: kehrwerk [--parallel] [--report=PATH] [--syslog=HOST:PORT] [DISK ...]" "PATH[,OPTION...]" "sector=N" "bios=edd|noparams|chs" \
  "fail-write=A-B" "fail-read=A-B" "corrupt=A-B" "fail-flush" "KEHRWERK.LOG" "the sectors beyond stay UNERASED" \
  "is named on exit for each disk of the run" \
  "6  a DISK that was named was not offered" "7  the run was complete, but left sectors" \
  "4, 6, 3, 7, 5" "hidden=N" "hidden-by=hpa|dco" "unshared" "--parallel" "--no-report" \
  "--boot-medium=MAJ:MIN[,SERIAL]" "--erase-all" "--keep=DISK" "DISK = serial=SERIAL[,OPTION...]" \
  "/dev/disk/by-id/NAME"; do
  [[ "$help" == *"$text"* ]] || e2e_fail "--help does not mention $text"
done
[ "$("$E2E_BINARY" -h)" = "$help" ] || e2e_fail "-h differs from --help"
# The fault options for testing stand in a section of their own, after the
# operator's options.
heading="Options of a DISK for testing: faults laid over the disk"
operators=${help%%"$heading"*}
testing=${help#*"$heading"}
[ "$testing" != "$help" ] || e2e_fail "--help has no section of the fault options"
for text in "fail-write=" "fail-read=" "corrupt=" "fail-flush " "hidden=N" "hidden-by="; do
  [[ "$testing" == *"$text"* ]] || e2e_fail "$text is not among the options for testing"
  [[ "$operators" != *"$text"* ]] || e2e_fail "$text is among the operator's options"
done
for text in "--record=PATH" "--certificate=DIR" "--spool=DIR" "--lock-wait=SECONDS" "--disk=PATH" \
  "--passes 3"; do
  [[ "$operators" == *"$text"* ]] || e2e_fail "--help does not mention $text among the operator's options"
done

e2e_image disk.img $((1024 * 1024))
for argument in "disk.img,sector=abc" "disk.img,bios=pc" "disk.img,fail-write=9-3" \
  "disk.img,hidden=0" "--bogus"; do
  status=0
  (cd "$E2E_WORK" && "$E2E_BINARY" "$argument" >stdout 2>stderr </dev/null) || status=$?
  [ "$status" = 2 ] || e2e_fail "$argument: exit status $status, expected 2"
  [ "$(wc -l <"$E2E_WORK/stderr")" = 1 ] || e2e_fail "$argument: not one line: $(cat "$E2E_WORK/stderr")"
  [ ! -s "$E2E_WORK/stdout" ] || e2e_fail "$argument: wrote to the terminal: $(cat -A "$E2E_WORK/stdout")"
done

status=0
(cd "$E2E_WORK" && "$E2E_BINARY" disk.img </dev/null >stdout 2>stderr) || status=$?
[ "$status" != 0 ] || e2e_fail "ran without a terminal"
grep -q "terminal" "$E2E_WORK/stderr" || e2e_fail "no word about the terminal: $(cat "$E2E_WORK/stderr")"
echo "passed"
