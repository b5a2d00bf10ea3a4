#!/usr/bin/env bash
# A disk whose flush to stable storage fails: its writes may not be on the
# medium, so the run counts an error at the sweep's last block, with the
# BIOS code, and ends with errors (exit status 3); the other disk is clean.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image unflushed.img $((1024 * 1024))
e2e_image clean.img $((1024 * 1024))

e2e_start unflushed.img,fail-flush clean.img
e2e_wait_at 17 3 "81h (D:\\)"
# One pass only: one write sweep per disk, so one flush each.
e2e_one_pass
e2e_select_and_start 0 1
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
# 2048 sectors in blocks of 32: the last block starts at sector 2016.
e2e_expect_at 16 2 "Anz. Fehler:          1 @Pos: 000000002016 Code=CC00h"
[ -z "$(e2e_text_at 19 2 30 | tr -d ' ')" ] || e2e_fail "clean.img shows an error: $(e2e_row 19)"
e2e_keys Enter
e2e_expect_end 3

e2e_expect_report_line "*** Festplattenloeschung mit Fehlern durchgefuehrt ***"
e2e_expect_report_line "Fehler @LBA-Pos. 2016 "
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 1 ')" = 1 ] || e2e_fail "expected one disk with 1 error"
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 0 ')" = 1 ] || e2e_fail "expected one disk without errors"
e2e_all_zero "$E2E_WORK/unflushed.img" || e2e_fail "unflushed.img is not all zeros"
e2e_all_zero "$E2E_WORK/clean.img" || e2e_fail "clean.img is not all zeros"
echo "passed"
