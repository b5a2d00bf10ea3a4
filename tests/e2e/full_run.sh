#!/usr/bin/env bash
# A run with the default settings over two images, one with 4096-byte
# sectors, to its end: the outcome on screen, the report written, and every
# image all zeros.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image first.img $((2 * 1024 * 1024))
e2e_image second.img $((1024 * 1024))

e2e_start first.img second.img,sector=4096
e2e_wait_at 17 3 "81h (D:\\)"
e2e_select_and_start 0 1
e2e_expect_at 14 2 "√"

e2e_wait_at 3 3 "Aktuelle Operation:"
e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern? ►Ja  Nein"
e2e_expect_at 4 2 "█████████████████████████████████████████████████████████████████100.00 %"
e2e_expect_at 7 67 "100.00 %"
e2e_keys Enter
e2e_expect_clean_end

e2e_all_zero "$E2E_WORK/first.img" || e2e_fail "first.img is not all zeros"
e2e_all_zero "$E2E_WORK/second.img" || e2e_fail "second.img is not all zeros"
[ "$(stat -c %s "$E2E_WORK/first.img")" = $((2 * 1024 * 1024)) ] || e2e_fail "first.img changed size"

e2e_expect_report_line "Festplattenloeschung durchgefuehrt mit KEHRWERK.EXE V1.0"
e2e_expect_report_line "Anzahl Ueberschreibvorgaenge: 4 "
e2e_expect_report_line "*** Festplattenloeschung komplett durchgefuehrt ***"
e2e_expect_report_line "Details Festplatte 80h (C:\\)"
e2e_expect_report_line "Details Festplatte 81h (D:\\)"
e2e_expect_report_line "LBA-Groesse: 4096 Sektoren mit 512 Bytes"
e2e_expect_report_line "LBA-Groesse: 256 Sektoren mit 4096 Bytes"
e2e_expect_report_line "Total 2 Festplatte(n) geloescht"
[ "$(e2e_report | grep -cxF '*** Gefundene Fehler: 0 ')" = 2 ] || e2e_fail "errors were reported"
e2e_report | head -1 | grep -qE '^========== Beginn [0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}Uhr =========$' ||
  e2e_fail "bad first report line: $(e2e_report | head -1)"
tail -c 2 "$E2E_WORK/KEHRWERK.LOG" | od -An -c | grep -q '\\r  *\\n' || e2e_fail "report lines do not end in CR LF"
echo "passed"
