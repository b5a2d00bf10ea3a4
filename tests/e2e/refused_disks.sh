#!/usr/bin/env bash
# DISK arguments that cannot be offered: an image of a partial last sector,
# a missing path whose name holds escape sequences, and every disk after the
# 16th. The 16 others are listed; those after them are not even held open;
# each refused one is named harmlessly on exit, with status 6. When none of
# them can be offered, the terminal is left alone and they are named at
# once.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image odd.img $((1024 * 1024 + 100))
names=(a b c d e f g h i j k l m n o p q r)
for name in "${names[@]}"; do
  e2e_image "$name.img" $((64 * 1024))
done
evil=$'evil\e[2J\e]2;owned\a.img'

e2e_start odd.img "$evil" "${names[@]/%/.img}"
e2e_wait_at 23 3 "83h (F:\\)"
e2e_expect_at 15 3 "Modell:a.img"
e2e_expect_at 24 3 "Modell:d.img"
e2e_expect_at 12 71 "  1-4/16"
# The last page holds the 16th, p.img, as 8Fh (R:\).
e2e_keys End
e2e_wait_at 12 71 "13-16/16"
e2e_expect_at 23 3 "8Fh (R:\\)"
e2e_expect_at 24 3 "Modell:p.img"
# The disks beyond the 16 are free while the program runs.
for name in q r; do
  flock --nonblock --exclusive "$E2E_WORK/$name.img" true ||
    e2e_fail "$name.img is held while the program runs"
done
e2e_keys Escape
e2e_expect_end 6

e2e_expect_stderr_line "kehrwerk: odd.img not offered: size 1048676 bytes is not a whole number of 512-byte sectors (its last 100 bytes could not be erased)"
e2e_expect_stderr_line 'kehrwerk: evil\x1B[2J\x1B]2;owned\x07.img not offered: not found'
e2e_expect_stderr_line "kehrwerk: q.img not offered: beyond the 16 disks the program offers"
e2e_expect_stderr_line "kehrwerk: r.img not offered: beyond the 16 disks the program offers"
! grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$E2E_WORK/stderr" ||
  e2e_fail "standard error holds control bytes: $(cat -A "$E2E_WORK/stderr")"
e2e_next_case

e2e_start odd.img missing.img
status=$(e2e_wait_exit)
[ "$status" = 6 ] || e2e_fail "nothing to offer: exit status $status, expected 6"
[ -z "$(e2e_screen | tr -d ' \n')" ] || e2e_fail "nothing to offer, but the program drew on the terminal"
e2e_expect_terminal_restored
[ "$(wc -l <"$E2E_WORK/stderr")" = 2 ] || e2e_fail "not two lines: $(cat "$E2E_WORK/stderr")"
e2e_expect_stderr_line "kehrwerk: odd.img not offered: size 1048676 bytes is not a whole number of 512-byte sectors (its last 100 bytes could not be erased)"
e2e_expect_stderr_line "kehrwerk: missing.img not offered: not found"
echo "passed"
