#!/usr/bin/env bash
# The report on a file system that fills up part-way through it: the
# retry question names disk full (61), and Ja after space was freed leaves
# the earlier contents and then exactly one whole report, the broken
# beginning of the failed attempt cut off.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "mounting a small file system needs root"
mount -t tmpfs -o size=1m kehrwerk-e2e "$E2E_WORK" 2>/dev/null || e2e_skip "no tmpfs can be mounted here"
# Lazily, since the terminal's shell still stands in it when the test ends.
e2e_on_exit "umount --lazy '$E2E_WORK'"

e2e_image disk.img $((64 * 1024))
# An earlier report that leaves less room in its last page than a report needs.
old=$(printf 'alter Bericht %0100d\r\n' {1..33})
printf '%s' "$old" >"$E2E_WORK/KEHRWERK.LOG"
oldBytes=$(stat -c %s "$E2E_WORK/KEHRWERK.LOG")

e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_one_pass
# Whatever room is left is taken before the report is tried.
dd if=/dev/zero of="$E2E_WORK/filler" bs=4096 2>/dev/null || true
e2e_select_and_start 0
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys Enter
e2e_wait_row 8 "E/A-Fehler 61. Wiederholen?"
# The first lines that did fit are already cut off again.
cmp -s "$E2E_WORK/KEHRWERK.LOG" <(printf '%s' "$old") || e2e_fail "the failed attempt left a broken report"
rm "$E2E_WORK/filler"
e2e_keys j
e2e_expect_clean_end

cmp -s -n "$oldBytes" "$E2E_WORK/KEHRWERK.LOG" <(printf '%s' "$old") || e2e_fail "the earlier report changed"
report=$(tail -c +$((oldBytes + 1)) "$E2E_WORK/KEHRWERK.LOG" | tr -d '\r')
[[ "$report" == "========== Beginn "* ]] || e2e_fail "the report does not start right after the earlier one: ${report:0:80}"
[ "$(grep -c "^========== Beginn " <<<"$report")" = 1 ] || e2e_fail "not exactly one report begins: $report"
[ "$(tail -1 <<<"$report" | cut -c1-17)" = "=========== Ende " ] || e2e_fail "the report does not end whole: $report"
grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" <<<"$report" || e2e_fail "no outcome line: $report"
e2e_end_terminal
echo "passed"
