#!/usr/bin/env bash
# A terminal smaller than 80x25 gets a request to enlarge it; the screen
# appears once it is large enough.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
E2E_COLUMNS=70 E2E_ROWS=20 e2e_start disk.img
e2e_wait_row 1 "Bitte das Terminal auf mindestens 80x25 Zeichen vergrößern."
tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x 80 -y 25
e2e_wait_at 14 3 "80h (C:\\)"
e2e_expect_at 1 1 "Kehrwerk V1.0"
e2e_keys Escape
e2e_expect_clean_end
echo "passed"
