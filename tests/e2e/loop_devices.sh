#!/usr/bin/env bash
# The same on block devices: two loop devices, one with 4096-byte sectors,
# listed with the kernel's sizes, erased to the end and all zeros.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "loop devices need root"
command -v losetup >/dev/null || e2e_skip "losetup is not installed"

e2e_image backing512.img $((2 * 1024 * 1024))
e2e_image backing4k.img $((2 * 1024 * 1024))
loop512=$(losetup --find --show "$E2E_WORK/backing512.img" 2>/dev/null) ||
  e2e_skip "no loop device can be set up here"
e2e_on_exit "losetup -d $loop512"
loop4k=$(losetup --find --show --sector-size 4096 "$E2E_WORK/backing4k.img" 2>/dev/null) ||
  e2e_skip "no loop device with 4096-byte sectors can be set up here"
e2e_on_exit "losetup -d $loop4k"

e2e_start "$loop512" "$loop4k"
e2e_wait_at 17 3 "81h (D:\\)"
e2e_expect_at 14 3 "80h (C:\\) LBA30h           4096      512   "
e2e_expect_at 17 3 "81h (D:\\) LBA30h            512     4096   "
e2e_select_and_start 0 1
e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys Enter
e2e_expect_clean_end

e2e_expect_report_line "LBA-Groesse: 4096 Sektoren mit 512 Bytes"
e2e_expect_report_line "LBA-Groesse: 512 Sektoren mit 4096 Bytes"
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 0 ')" = 2 ] || e2e_fail "errors were reported"
e2e_all_zero "$E2E_WORK/backing512.img" || e2e_fail "the 512-byte loop device is not all zeros"
e2e_all_zero "$E2E_WORK/backing4k.img" || e2e_fail "the 4096-byte loop device is not all zeros"
echo "passed"
