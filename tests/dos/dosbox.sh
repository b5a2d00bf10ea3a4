#!/usr/bin/env bash
# KEHRWERK.COM in DOSBox 0.74 (Debian's dosbox, a BIOS without int 13h
# extensions) under a virtual X server: the start screen and the disk list
# cell by cell, a default run over both disks that leaves them all zeros, an
# abort at the first hand-over, a report that cannot be written, each with
# its errorlevel, and a
# KEHRWERK.LOG, continued at its end-of-file mark, that matches byte for
# byte, apart from the timestamps and the disks' identity texts, the report
# file the Linux program writes for the same runs over cylinder/head/sector
# image files of the same size.
#
# dosbox.sh BUILD_DIR
source "$(dirname "$0")/../e2e/lib/harness.sh" "$1"
dos_tests=$(cd "$(dirname "$0")" && pwd)
source "$dos_tests/lib/reports.sh"

for tool in node dosbox Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    [ "${CI:-}" = true ] && e2e_fail "$tool is not installed"
    e2e_skip "$tool is not installed"
  fi
done

# Both programs continue a report file at its end-of-file mark.
dos_old_report="$E2E_WORK/old.log"
printf 'Bericht von frueher\r\n\x1aRest hinter der Endemarke\r\n' >"$dos_old_report"
cp "$dos_old_report" "$E2E_WORK/KEHRWERK.LOG"
mkdir -p "$E2E_WORK/dos"
cp "$dos_old_report" "$E2E_WORK/dos/KEHRWERK.LOG"

# The Linux program's reports for the same runs.
for d in 0 1; do e2e_image "DISK$d.IMG" "$dos_disk_bytes"; done
dos_linux_reports 0 1 0 DISK0.IMG,bios=chs DISK1.IMG,bios=chs

node "$dos_tests/dosbox_test.js" "$E2E_BUILD" "$E2E_WORK" || e2e_fail "the DOSBox runs failed"
dos_expect_same_reports "$E2E_WORK/KEHRWERK.LOG" "$E2E_WORK/dos/KEHRWERK.LOG"
echo "passed"
