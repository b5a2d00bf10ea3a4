#!/usr/bin/env bash
# --parallel: the chosen disks swept at once. Row 3 names them all, each
# disk's errors stay on its own rows, every disk ends erased as when swept
# one after another; an abort stops them all and the report names the
# operation over them and the lowest position reached.
source "$(dirname "$0")/lib/harness.sh" "$1"

# As e2e_select_and_start, with Esc typed together with the Ja, so that the
# first hand-over of the run, which follows at once, reads it.
e2e_select_and_start_then_escape() {
  local disk i
  for disk in "$@"; do
    e2e_keys Home
    for ((i = 0; i < 4 + disk; i++)); do e2e_keys Down; done
    e2e_keys Space
  done
  e2e_keys Home Down Down Down Enter
  e2e_wait_row 7 "Sind Sie sicher?"
  sleep 0.4
  # One send, so that both keys arrive together.
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" j Escape
}

e2e_image a.img $((4 * 1024 * 1024))
e2e_image b.img $((1024 * 1024))
e2e_image c.img $((2 * 1024 * 1024))

# Sector 100 lies in the block from 96.
e2e_start --parallel a.img b.img,fail-write=100-100 c.img,sector=4096
e2e_wait_at 20 3 "82h (E:\\)"
# Esc typed with the Ja: the first hand-over asks, every disk at work.
e2e_select_and_start_then_escape 0 1 2
e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
e2e_expect_at 3 23 "Schreiben (FFh) 1/4 auf 3 Disks"
sleep 0.4
e2e_keys n
e2e_wait_at 3 23 "Festplatten löschen mit Fehlern beendet"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
# 4 failed writes and 3 verifications of the old data in that block, on
# the disk's own row; the others have none.
e2e_expect_at 19 2 "Anz. Fehler:          7 @Pos: 000000000096 VerifyErr "
e2e_expect_at 16 2 "                                                          "
e2e_expect_at 22 2 "                                                          "
e2e_keys Enter
e2e_expect_end 3

e2e_expect_report_line "*** Festplattenloeschung mit Fehlern durchgefuehrt ***"
e2e_expect_report_line "Details Festplatte 81h (D:\\)"
e2e_expect_report_line "Fehler @LBA-Pos. 96 "
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 0 ')" = 2 ] ||
  e2e_fail "expected two disks without errors"
[ "$(e2e_report | grep -cxF 'Fehler @LBA-Pos. 96 ')" = 7 ] || e2e_fail "expected 7 error lines at 96"
e2e_expect_report_line "Total 3 Festplatte(n) geloescht"
e2e_all_zero "$E2E_WORK/a.img" || e2e_fail "a.img is not all zeros"
e2e_all_zero "$E2E_WORK/c.img" || e2e_fail "c.img is not all zeros"
cmp -s -n $((100 * 512)) "$E2E_WORK/b.img" /dev/zero || e2e_fail "b.img is not erased before the failing sector"
cmp -s -i $((101 * 512)):0 -n $(((2048 - 101) * 512)) "$E2E_WORK/b.img" /dev/zero ||
  e2e_fail "b.img is not erased after the failing sector"

# An abort at the first hand-over stops every disk after its block 2: the
# lowest position is that of the disk with the largest sectors, 3 blocks of
# 4 sectors.
e2e_next_case
rm -f "$E2E_WORK/KEHRWERK.LOG"
e2e_start --parallel a.img c.img,sector=4096
e2e_wait_at 17 3 "81h (D:\\)"
e2e_long_run
e2e_select_and_start_then_escape 0 1
e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
e2e_expect_at 3 23 "Schreiben (FFh) 1/100 auf 2 Disks"
sleep 0.4
e2e_keys j
e2e_wait_at 3 23 "Löschoperation durch Benutzer abgebrochen"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys Enter
e2e_expect_end 4
e2e_expect_report_line "Abbruch bei Operation: Schreiben (FFh) 1/100 auf 2 Disks LBA-Pos.= 12 "
e2e_expect_report_line "Total 2 Festplatte(n) geloescht"
# Blocks 0 to 2 of each were written with all ones, nothing after them.
for image in a.img:512 c.img:4096; do
  name=${image%%:*}
  sector=${image##*:}
  [ "$(head -c $((3 * 16384)) "$E2E_WORK/$name" | tr -d '\377' | wc -c)" = 0 ] ||
    e2e_fail "$name: the first three blocks do not hold all ones"
  [ "$(tail -c +$((3 * 16384 + 1)) "$E2E_WORK/$name" | head -c 16384 | tr -d '\377' | wc -c)" != 0 ] ||
    e2e_fail "$name: the block after the one that was due was written ($sector-byte sectors)"
done
echo "passed"
