#!/usr/bin/env bash
# Every verify repetition reads the medium again, even on a disk small
# enough for one read-ahead: a byte changed on a 1 MiB image while a verify
# sweep waits at the abort question (answered Nein) is found by the next
# repetition of the same pass.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
# 100 passes verified 9 times each: long enough to be paused in one.
e2e_long_run
e2e_select_and_start 0
flipped=
questions=0
while [ -z "$flipped" ] && [ $((questions += 1)) -le 50 ]; do
  e2e_keys Escape
  e2e_wait_at 5 24 "Löschvorgang abbrechen?"
  # Paused in a verify sweep that is not its pass's last: change the last sector.
  if [[ "$(e2e_text_at 3 23 30)" =~ ^Prüfen\ [1-8]/9 ]]; then
    printf '\x01' | dd of="$E2E_WORK/disk.img" bs=1 seek=$((1024 * 1024 - 1)) conv=notrunc 2>/dev/null
    flipped=yes
  fi
  e2e_keys n
done
[ -n "$flipped" ] || e2e_fail "the run never paused in a verify sweep"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_expect_at 3 23 "Festplatten löschen mit Fehlern beendet"
e2e_expect_at 16 26 "@Pos: 000000002016 VerifyErr"
e2e_keys n
e2e_expect_end 3
echo "passed"
