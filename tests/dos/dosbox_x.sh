#!/usr/bin/env bash
# KEHRWERK.COM in DOSBox-X (through the npm package `emulators`): the start
# screen and disk list cell by cell, a default run over two disks that
# leaves them all zeros, an abort at the first hand-over, a run with errors
# on a read-only disk, each with its errorlevel, and a KEHRWERK.LOG
# that matches byte for byte, apart from the timestamps and the disks'
# identity texts, the report the Linux program writes for the same runs over
# image files of the same size; and the one-line refusals without an FPU or
# enough memory.
#
# dosbox_x.sh BUILD_DIR
source "$(dirname "$0")/../e2e/lib/harness.sh" "$1"
dos_tests=$(cd "$(dirname "$0")" && pwd)
source "$dos_tests/lib/reports.sh"

modules=$(bash "$dos_tests/lib/emulator_packages.sh" "$E2E_BUILD") || {
  status=$?
  [ $status -eq 77 ] && e2e_skip "the emulators package cannot be had"
  e2e_fail "the emulators package cannot be had"
}

# The Linux program's reports for the same runs.
for d in 0 1 2 3; do e2e_image "DISK$d.IMG" "$dos_disk_bytes"; done
dos_linux_reports 0 1 2 DISK0.IMG DISK1.IMG DISK2.IMG DISK3.IMG

node "$dos_tests/dosbox_x_test.js" "$E2E_BUILD" "$modules" "$E2E_WORK" || e2e_fail "the DOSBox-X runs failed"
dos_expect_same_reports "$E2E_WORK/KEHRWERK.LOG" "$E2E_WORK/dos.log"
echo "passed"
