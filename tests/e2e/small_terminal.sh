#!/usr/bin/env bash
# A terminal smaller than 80x25 shows how large it must be. In the menu only
# Esc acts (and leaves); a run goes on behind the message, and Esc typed
# meanwhile asks its question once the screen can be seen again. A terminal
# that reports no size is taken as 80x25.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Large enough that a run of 100 passes with 9 verifications each outlasts
# every check made during it.
e2e_image disk.img $((32 * 1024 * 1024))
cp "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy"

expect_message() {
  e2e_wait_row 1 "Das Terminal ist zu klein ($1)."
  e2e_expect_at 2 1 "Nötig sind mindestens 80x25 Zeichen: bitte vergrößern."
  e2e_expect_at 3 1 "Ein laufendes Löschen geht weiter."
  e2e_expect_at 4 1 "Esc beendet, ein laufendes Löschen nach Rückfrage."
}

# 80x24, the usual default size: keys that would select the disk and ask to
# start do nothing unseen.
E2E_ROWS=24 e2e_start disk.img
expect_message 80x24
e2e_keys End Space Home Down Down Down Enter
sleep 0.3
e2e_resize 80 25
e2e_wait_at 14 3 "80h (C:\\)"
e2e_expect_at 9 1 "►"
e2e_expect_at 14 2 "·"
[ -z "$(e2e_row 7 | tr -d ' ')" ] || e2e_fail "a question was opened unseen: $(e2e_row 7)"
e2e_resize 70 20
expect_message 70x20
# A narrow terminal gets the message wrapped at blanks.
e2e_resize 30 10
e2e_wait_row 2 "(30x10)."
e2e_expect_at 1 1 "Das Terminal ist zu klein"
e2e_expect_at 8 1 "Löschen nach Rückfrage."
e2e_keys Escape
e2e_expect_clean_end
cmp -s "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy" || e2e_fail "disk.img was changed"
e2e_next_case

# A pseudo-terminal without a size.
E2E_BEFORE="stty rows 0 cols 0" e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_expect_at 1 1 "Kehrwerk V1.0"
e2e_keys Escape
e2e_expect_clean_end
e2e_next_case

# During a run the message does not hold it.
e2e_start disk.img
e2e_start_long_run
e2e_resize 80 24
expect_message 80x24
e2e_keys Escape
# Esc waits until its question can be seen.
e2e_expect_run_going_on "$E2E_WORK/disk.img"
e2e_resize 80 25
e2e_confirm_abort
echo "passed"
