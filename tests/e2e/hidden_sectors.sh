#!/usr/bin/env bash
# Disks that hide sectors (hidden=N on an image, by a Host Protected Area or
# a Device Configuration Overlay): the warning on the disk's third row
# before the run, the report's line, the lines on exit, and the hidden
# sectors left as they were.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image hpa.img $((1024 * 1024))
e2e_image dco.img $((1024 * 1024))
e2e_image plain.img $((1024 * 1024))
cp "$E2E_WORK/hpa.img" "$E2E_WORK/hpa.copy"
cp "$E2E_WORK/dco.img" "$E2E_WORK/dco.copy"

hpa_note="Achtung: 100 Sektoren von HPA verborgen, werden nicht gelöscht"
dco_note="Achtung: 48 Sektoren von DCO verborgen, werden nicht gelöscht"

e2e_start hpa.img,hidden=100 dco.img,hidden=48,hidden-by=dco plain.img
e2e_wait_at 20 3 "82h (E:\\)"
# The disk offers the sectors before the area only.
e2e_expect_at 14 2 "·80h (C:\\) LBA30h           1948      512   "
# Nothing else stands on the row.
[ "$(e2e_row 16)" = " $hpa_note" ] || e2e_fail "row 16 is «$(e2e_row 16)»"
e2e_expect_at 17 2 "·81h (D:\\) LBA30h           2000      512   "
[ "$(e2e_row 19)" = " $dco_note" ] || e2e_fail "row 19 is «$(e2e_row 19)»"
e2e_expect_at 22 1 "$(printf '%80s' '')"
# Colour 12 on 0, from the first character to the last.
for column in 2 $((1 + ${#hpa_note})); do
  style=$(e2e_style_at 16 "$column")
  [ "$style" = "9/0" ] || e2e_fail "row 16 column $column: style $style, expected 9/0"
done

# One pass over the first and the third disk, to its end.
e2e_one_pass
e2e_select_and_start 0 2
e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
# In the run the third rows hold only the run's messages.
e2e_expect_at 16 1 "$(printf '%80s' '')"
e2e_expect_at 19 1 "$(printf '%80s' '')"
e2e_keys Enter
# A complete run that left sectors hidden.
e2e_expect_end 7

# The sectors before the area are erased, the area is as it was.
cmp -s -n $((1948 * 512)) "$E2E_WORK/hpa.img" /dev/zero || e2e_fail "hpa.img was not erased up to its area"
cmp -s -i $((1948 * 512)) "$E2E_WORK/hpa.img" "$E2E_WORK/hpa.copy" ||
  e2e_fail "the hidden sectors of hpa.img were changed"
cmp -s "$E2E_WORK/dco.img" "$E2E_WORK/dco.copy" || e2e_fail "dco.img, not chosen, was changed"
e2e_all_zero "$E2E_WORK/plain.img" || e2e_fail "plain.img is not all zeros"

e2e_expect_report_line "*** Festplattenloeschung komplett durchgefuehrt ***"
after_size=$(e2e_report | grep -A1 -xF "LBA-Groesse: 1948 Sektoren mit 512 Bytes" | tail -1)
[ "$after_size" = "Achtung: 100 Sektoren von HPA verborgen, wurden nicht geloescht" ] ||
  e2e_fail "the line after the size of hpa.img is «$after_size»"
[ "$(e2e_report | grep -c '^Achtung')" = 1 ] || e2e_fail "more than one disk's hidden sectors reported"

e2e_expect_stderr_line "kehrwerk: hpa.img: 100 sectors hidden by HPA were not erased"
e2e_expect_stderr_line "kehrwerk: dco.img: 48 sectors hidden by DCO (the disk was not erased)"
e2e_expect_stderr_line "kehrwerk: the report of the run was appended to $(realpath "$E2E_WORK")/KEHRWERK.LOG"
[ "$(wc -l <"$E2E_WORK/stderr")" = 3 ] || e2e_fail "other lines on standard error: $(cat "$E2E_WORK/stderr")"
e2e_next_case

# Leaving the menu erases nothing, and every disk's area is still named.
e2e_start hpa.img,hidden=100 plain.img,hidden=2048
e2e_wait_at 16 2 "$hpa_note"
e2e_keys Escape
# A DISK whose area would leave no sector is not offered.
e2e_expect_end 6
e2e_expect_stderr_line "kehrwerk: plain.img not offered: hidden=2048 leaves no sector of its 2048"
e2e_expect_stderr_line "kehrwerk: hpa.img: 100 sectors hidden by HPA (the disk was not erased)"
echo "passed"
