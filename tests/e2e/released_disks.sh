#!/usr/bin/env bash
# Disks that were offered but not chosen are released when the run starts:
# while the run's report question waits, another program may take them,
# but not the disk being erased, and the released one is untouched.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image chosen.img $((1024 * 1024))
e2e_image spare.img $((1024 * 1024))
cp "$E2E_WORK/spare.img" "$E2E_WORK/spare.copy"

e2e_start chosen.img spare.img
e2e_wait_at 17 3 "81h (D:\\)"
flock --nonblock --exclusive "$E2E_WORK/spare.img" true && e2e_fail "spare.img is not held while offered"
e2e_one_pass
e2e_select_and_start 0
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
flock --nonblock --exclusive "$E2E_WORK/spare.img" true || e2e_fail "spare.img is still held during the run"
flock --nonblock --exclusive "$E2E_WORK/chosen.img" true && e2e_fail "chosen.img is not held during the run"
e2e_keys n
e2e_expect_clean_end
cmp -s "$E2E_WORK/spare.img" "$E2E_WORK/spare.copy" || e2e_fail "spare.img was changed"
e2e_all_zero "$E2E_WORK/chosen.img" || e2e_fail "chosen.img is not all zeros"
echo "passed"
