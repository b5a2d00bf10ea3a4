#!/usr/bin/env bash
# Injected faults: failing writes, failing reads and corrupted reads show
# their error lines on their disks' rows, and their positions stand in the
# report.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image writes.img $((1024 * 1024))
e2e_image reads.img $((1024 * 1024))
e2e_image corrupt.img $((1024 * 1024))

# Blocks are 16384 bytes, 32 sectors of 512: sector 100 lies in the block
# from 96, sector 40 in the block from 32, sector 300 in the block from 288.
e2e_start writes.img,fail-write=100-100 reads.img,fail-read=300-300 corrupt.img,corrupt=40-40
e2e_wait_at 20 3 "82h (E:\\)"
e2e_select_and_start 0 1 2
e2e_wait_at 3 23 "Festplatten löschen mit Fehlern beendet"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"

# The default run writes 4 times and verifies 3 times. The block whose
# writes fail fails 4 writes and, holding old data, 3 verifications.
e2e_expect_at 16 2 "Anz. Fehler:          7 @Pos: 000000000096 VerifyErr "
e2e_expect_at 19 2 "Anz. Fehler:          3 @Pos: 000000000288 Code=10"
e2e_expect_at 22 2 "Anz. Fehler:          3 @Pos: 000000000032 VerifyErr "
e2e_keys Enter
e2e_expect_end 3

e2e_expect_report_line "*** Festplattenloeschung mit Fehlern durchgefuehrt ***"
e2e_expect_report_line "*** Gefundene Fehler: 7 "
e2e_expect_report_line "Fehler @LBA-Pos. 96 "
e2e_expect_report_line "Fehler @LBA-Pos. 288 "
e2e_expect_report_line "Fehler @LBA-Pos. 32 "
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 3 ')" = 2 ] || e2e_fail "expected two disks with 3 errors"
[ "$(e2e_report | grep -cxF 'Fehler @LBA-Pos. 96 ')" = 7 ] || e2e_fail "expected 7 error lines at 96"
# Everything but the block whose writes failed is erased.
# Every sector but the one that refuses writes is erased, the others of its
# block too.
cmp -s -n $((100 * 512)) "$E2E_WORK/writes.img" /dev/zero ||
  e2e_fail "writes.img is not erased before the failing sector"
cmp -s -i $((101 * 512)):0 -n $(((2048 - 101) * 512)) "$E2E_WORK/writes.img" /dev/zero ||
  e2e_fail "writes.img is not erased after the failing sector"
e2e_all_zero "$E2E_WORK/reads.img" || e2e_fail "reads.img is not all zeros"
e2e_all_zero "$E2E_WORK/corrupt.img" || e2e_fail "corrupt.img is not all zeros"
echo "passed"
