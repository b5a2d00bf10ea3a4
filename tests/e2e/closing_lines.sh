#!/usr/bin/env bash
# What the program names on standard error after its end: the sectors that
# an old BIOS's reach left unerased on each chosen disk, and the report that
# Nein kept from being written. And a standard
# error whose reader has gone does not end the program before it returns
# its exit status.
source "$(dirname "$0")/lib/harness.sh" "$1"

# 2055 sectors: a geometry of 2/16/63 reaches the first 2016.
sectors=2055
reached=2016
unreached() {
  echo "kehrwerk: $1: $((sectors - reached)) of its $sectors sectors lie beyond the reach of bios=$2 and were NOT erased"
}

# Starts the program on DISK arguments, runs it as HOW says ("run": one
# pass on the disks of CHOSEN; "abort": a long run on disk 0, aborted;
# "quit": Esc in the menu; "usage": refused before the terminal), declines
# the report and waits for the end; prints the exit status.
run_program() {
  local how=$1 chosen=$2
  shift 2
  e2e_start "$@"
  if [ "$how" != usage ]; then
    e2e_wait_at 14 3 "80h (C:\\)"
  fi
  case $how in
    run)
      e2e_one_pass
      # shellcheck disable=SC2086 # the disks are words
      e2e_select_and_start $chosen
      ;;
    abort)
      e2e_long_run
      e2e_select_and_start 0
      e2e_keys Escape
      e2e_wait_at 5 24 "Löschvorgang abbrechen?"
      e2e_keys j
      ;;
    quit)
      e2e_keys Escape
      ;;
  esac
  if [ "$how" = run ] || [ "$how" = abort ]; then
    e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
    e2e_keys n
  fi
  e2e_wait_exit
}

# The unerased sectors: one line for each chosen disk whose mode leaves
# some, after a run (complete or aborted) and only then; after a run the
# line of the declined report follows. Columns: DISK arguments | how |
# chosen disks | the lines on standard error before it, ";" between.
cases=(
  "chs.img,bios=chs|run|0|$(unreached chs.img chs)"
  "chs.img,bios=noparams|run|0|$(unreached chs.img noparams)"
  "chs.img,bios=chs|abort|0|$(unreached chs.img chs)"
  "chs.img,bios=chs|quit||"
  "chs.img|run|0|"
  "exact.img,bios=chs|run|0|"
  "chs.img,bios=chs other.img,bios=noparams|run|1|$(unreached other.img noparams)"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r disks how chosen lines <<<"$entry"
  echo "case: $entry"
  e2e_image chs.img $((sectors * 512))
  e2e_image other.img $((sectors * 512))
  e2e_image exact.img $((reached * 512))
  cp "$E2E_WORK/chs.img" "$E2E_WORK/chs.before"
  # shellcheck disable=SC2086 # the DISK arguments are words
  run_program "$how" "$chosen" $disks >/dev/null
  expected=$(tr ';' '\n' <<<"$lines")
  if [ "$how" != quit ]; then
    declined="kehrwerk: the report of the run was NOT written to $(realpath "$E2E_WORK")/KEHRWERK.LOG: Nein to the report question"
    expected=$(printf '%s\n%s' "$expected" "$declined" | sed '/^$/d')
  fi
  [ "$(cat "$E2E_WORK/stderr")" = "$expected" ] ||
    e2e_fail "standard error: «$(cat "$E2E_WORK/stderr")», expected «$expected»"
  if [ "$how" = run ] && [ "$chosen" = 0 ] && [ -n "$lines" ]; then
    # What the line names is so: the reached sectors hold zeros, the others
    # are as they were.
    cmp -s -n $((reached * 512)) "$E2E_WORK/chs.img" /dev/zero ||
      e2e_fail "the reached sectors are not erased"
    cmp -s -i $((reached * 512)) "$E2E_WORK/chs.img" "$E2E_WORK/chs.before" ||
      e2e_fail "the sectors beyond the reach were changed"
  fi
  rm -f "$E2E_WORK/KEHRWERK.LOG"
  e2e_next_case
done

# Standard error a pipe whose reader has gone (it opened the pipe and ended
# at once): the lines that cannot be written are dropped, and the exit
# status is the one the program computed. Columns: exit status | DISK
# arguments | how.
cases=(
  "6|disk.img missing.img|run"
  "6|disk.img missing.img|quit"
  "3|disk.img,bios=chs,fail-write=5|run"
  "2|disk.img,bios=pc|usage"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r status disks how <<<"$entry"
  echo "case: stderr a broken pipe: $entry"
  e2e_image disk.img $((sectors * 512))
  rm -f "$E2E_WORK/dead.pipe"
  # shellcheck disable=SC2086 # the DISK arguments are words
  E2E_STDERR=dead.pipe E2E_BEFORE="mkfifo dead.pipe; (head -c0 dead.pipe &)" \
    run_program "$how" 0 $disks >/dev/null
  found=$(e2e_wait_exit)
  [ "$found" = "$status" ] || e2e_fail "exit status $found, expected $status"
  if [ "$how" != usage ]; then
    e2e_screen | grep -qx "Kehrwerk-Werkzeug beendet." ||
      e2e_fail "the closing message is not left on the terminal"
    e2e_expect_terminal_restored
  fi
  rm -f "$E2E_WORK/KEHRWERK.LOG"
  e2e_next_case
done
echo "passed"
