#!/usr/bin/env bash
# The terminal types an operator meets: the colours of the start screen and
# of the bars on each, as close as the type can show them and never text in
# its own background colour, and the keypad and cursor keys acting as the
# PC's. A type that cannot place the cursor, or is unknown, is refused.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
cp "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy"
e2e_image run.img $((32 * 1024 * 1024))

# Cells of the start screen: the title (7 on 0), the menu marker (14 on 0),
# a value (10 on 0), " Start! " (red on bright white), the list heading
# (5 on 0), the mark of a disk not chosen (8 on 0) and the disk's line
# (15 on 0). Colours are the terminal's numbers: with 8 colours bright
# foregrounds are bold, dark grey is dimmed light grey where dim goes with
# colours, and the Linux console's bright background is its blink attribute.
cells=("1 1" "9 1" "9 36" "12 4" "13 3" "14 2" "14 3")
# A bar's filled cell during a run: white on light blue.
declare -A bar_styles=(
  [tmux-256color]="15/12"
  [xterm-256color]="15/12"
  [screen]="7/4+bold"
  [xterm]="7/4+bold"
  [linux]="7/4+bold+blink"
)
declare -A styles=(
  [tmux-256color]="7/0 11/0 10/0 1/15 5/0 8/0 15/0"
  [xterm-256color]="7/0 11/0 10/0 1/15 5/0 8/0 15/0"
  [screen]="7/0 3/0+bold 2/0+bold 1/7 5/0 7/0+dim 7/0+bold"
  [xterm]="7/0 3/0+bold 2/0+bold 1/7 5/0 7/0+dim 7/0+bold"
  [linux]="7/0 3/0+bold 2/0+bold 1/7+blink 5/0 7/0 7/0+bold"
)

# Keys and what they do on the start screen, in turn: the keypad's -, + and
# Enter change the number of passes, its digits mean nothing, the cursor keys
# move and change.
check_keys() {
  e2e_keys KP-
  e2e_wait_at 9 32 "    3"
  e2e_keys KP+
  e2e_wait_at 9 32 "    4"
  e2e_keys KPEnter
  e2e_wait_at 9 32 "    5"
  e2e_keys Left
  e2e_wait_at 9 32 "    4"
  e2e_keys KP7 KP1 KP5 Right
  e2e_wait_at 9 32 "    5"
  e2e_keys Down
  e2e_wait_at 10 1 "►"
  e2e_keys Up
  e2e_wait_at 9 1 "►"
  e2e_keys End
  e2e_wait_at 14 1 "►"
  e2e_keys Home
  e2e_wait_at 9 1 "►"
  e2e_expect_at 14 1 " "
}

# The program puts the keypad into application mode, where it sends ESC O
# sequences (in numeric mode tmux would send its Enter as a line feed, which
# is Ctrl+Enter); it starts here from numeric mode with normal cursor keys.
for type in tmux-256color screen xterm xterm-256color linux; do
  E2E_TERM=$type E2E_BEFORE="printf '\\033>\\033[?1l'" e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_wait_at 9 32 "    4"
  read -r -a expected <<<"${styles[$type]}"
  for i in "${!cells[@]}"; do
    # shellcheck disable=SC2086
    found=$(e2e_style_at ${cells[i]})
    [ "$found" = "${expected[i]}" ] ||
      e2e_fail "TERM=$type, cell ${cells[i]}: style $found, expected ${expected[i]}"
  done
  check_keys
  e2e_keys Escape
  e2e_expect_clean_end
  e2e_next_case

  E2E_TERM=$type e2e_start run.img
  e2e_start_long_run
  e2e_wait_at 7 2 "█"
  found=$(e2e_style_at 7 2)
  [ "$found" = "${bar_styles[$type]}" ] ||
    e2e_fail "TERM=$type, the bar: style $found, expected ${bar_styles[$type]}"
  e2e_keys Escape
  e2e_confirm_abort
  e2e_next_case
done

# Text typed on " Start! " with the disk chosen: ♪○♪ has the code page 437
# glyphs of Enter, Tab and Enter, but is no key the program knows; only the
# real Enter asks the question.
e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_keys End Space Home Down Down Down
e2e_wait_at 12 1 "►"
tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l "♪○♪←"
sleep 0.5
[ -z "$(e2e_row 7 | tr -d ' ')" ] || e2e_fail "text opened a question: $(e2e_row 7)"
e2e_expect_at 12 1 "►"
e2e_keys Enter
e2e_answer_start Escape
e2e_wait_at 7 4 "          "
# A paste of 60 "+" on the number of passes: the keyboard buffer holds 15
# keys, the rest is dropped (all of them would make 64).
e2e_keys Home
e2e_wait_at 9 1 "►"
tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -l "$(printf '+%.0s' $(seq 60))"
deadline=$((SECONDS + E2E_TIMEOUT))
until [ "$(e2e_text_at 9 32 5 | tr -d ' ')" -ge 19 ]; do
  [ $SECONDS -lt $deadline ] || e2e_fail "the paste was not taken: $(e2e_text_at 9 32 5)"
  sleep 0.1
done
sleep 0.5
passes=$(e2e_text_at 9 32 5 | tr -d ' ')
[ "$passes" -lt 64 ] || e2e_fail "after the paste, $passes passes: no key was dropped"
e2e_keys Escape
e2e_expect_clean_end
cmp -s "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy" || e2e_fail "disk.img was changed"
e2e_next_case

# Without cursor addressing the screen cannot be drawn.
for type in dumb; do
  E2E_TERM=$type e2e_start disk.img
  status=$(e2e_wait_exit)
  [ "$status" = 1 ] || e2e_fail "TERM=$type: exit status $status, expected 1"
  grep -q "the terminal type \"$type\" cannot place the cursor" "$E2E_WORK/stderr" ||
    e2e_fail "TERM=$type: no clear message: $(cat "$E2E_WORK/stderr")"
  e2e_next_case
done
E2E_TERM=no-such-terminal e2e_start disk.img
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "unknown TERM: exit status $status, expected 1"
grep -q 'the terminal type "no-such-terminal" is unknown' "$E2E_WORK/stderr" ||
  e2e_fail "unknown TERM: no clear message: $(cat "$E2E_WORK/stderr")"
echo "passed"
