#!/usr/bin/env bash
# Six disks: the list shows four at a time, with row 12 marking which of
# how many; PgDn turns to the page of the fifth and sixth, a disk chosen
# there is erased with its page on the run screen and the report names it
# by its drive; unattended with --parallel, all six are erased at once.
source "$(dirname "$0")/lib/harness.sh" "$1"

names=(a b c d e f)
for name in "${names[@]}"; do
  e2e_image "$name.img" $((256 * 1024))
done
images=("${names[@]/%/.img}")

e2e_start "${images[@]}"
e2e_wait_at 23 3 "83h (F:\\)"
e2e_expect_at 12 71 "   1-4/6"
e2e_expect_at 24 3 "Modell:d.img"
e2e_one_pass
# From the first option line to the first disk of the second page, then to
# the sixth disk, which Space chooses.
e2e_keys PageDown
e2e_wait_at 12 71 "   5-6/6"
e2e_expect_at 14 3 "84h (G:\\)"
e2e_expect_at 17 3 "85h (H:\\)"
e2e_expect_at 18 3 "Modell:f.img"
[ -z "$(e2e_text_at 20 1 80 | tr -d ' ')" ] || e2e_fail "the second page's third place is not blank"
[ -z "$(e2e_text_at 23 1 80 | tr -d ' ')" ] || e2e_fail "the second page's fourth place is not blank"
e2e_keys Down Space
e2e_wait_at 17 2 "√85h (H:\\)"
# Back to the first page, whose disks stay unchosen, and to Start: the run
# shows the page of the disk at work.
e2e_keys PageUp
e2e_wait_at 12 71 "   1-4/6"
e2e_expect_at 17 2 "·81h (D:\\)"
e2e_keys Home Down Down Down Enter
e2e_answer_start j
e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_expect_at 12 71 "   5-6/6"
e2e_expect_at 17 2 "√85h (H:\\)"
[ -z "$(e2e_text_at 19 1 80 | tr -d ' ')" ] || e2e_fail "the error row of 85h is not blank"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys Enter
e2e_expect_clean_end
e2e_expect_report_line "Details Festplatte 85h (H:\\)"
e2e_expect_report_line "Total 1 Festplatte(n) geloescht"
e2e_all_zero "$E2E_WORK/f.img" || e2e_fail "f.img is not all zeros"
for name in a b c d e; do
  ! e2e_all_zero "$E2E_WORK/$name.img" || e2e_fail "$name.img was erased, though not chosen"
done

e2e_next_case
rm -f "$E2E_WORK/KEHRWERK.LOG"
for name in "${names[@]}"; do
  e2e_image "$name.img" $((256 * 1024))
done
e2e_start --unattended --parallel --passes=1 "${images[@]}"
e2e_expect_clean_end
e2e_expect_report_line "*** Festplattenloeschung komplett durchgefuehrt ***"
e2e_expect_report_line "Total 6 Festplatte(n) geloescht"
drive=0
for name in "${names[@]}"; do
  letter=$(printf "\\x$(printf %x $((67 + drive)))")
  e2e_expect_report_line "Details Festplatte 8${drive}h ($letter:\\)"
  e2e_all_zero "$E2E_WORK/$name.img" || e2e_fail "$name.img is not all zeros"
  drive=$((drive + 1))
done
echo "passed"
