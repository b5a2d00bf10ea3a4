#!/usr/bin/env bash
# A report file that is a symbolic link is not written through: the program
# asks whether to try again, and the link's target stays as it was.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
echo "keep me" >"$E2E_WORK/elsewhere"
ln -s elsewhere "$E2E_WORK/KEHRWERK.LOG"

e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_one_pass
e2e_select_and_start 0
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys j
e2e_wait_row 8 "E/A-Fehler 52. Wiederholen?"
e2e_keys n
e2e_expect_end 5

[ "$(cat "$E2E_WORK/elsewhere")" = "keep me" ] || e2e_fail "the link's target was written"
[ -L "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "the link was replaced"
e2e_all_zero "$E2E_WORK/disk.img" || e2e_fail "disk.img is not all zeros"
echo "passed"
