#!/usr/bin/env bash
# A long run aborted with Esc and Ja: the abort text on screen, the report
# of a partial run with the interrupted operation.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((4 * 1024 * 1024))

e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_long_run
e2e_select_and_start 0
# Typed ahead: the run reads it at its first progress update.
e2e_keys Escape
e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
e2e_keys j
e2e_wait_at 3 23 "Löschoperation durch Benutzer abgebrochen"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_expect_at 5 24 "                                 "
e2e_keys Enter
e2e_expect_end 4

e2e_expect_report_line "*** Festplattenloeschung nur teilweise durchgefuehrt ***"
e2e_expect_report_line "Anzahl Ueberschreibvorgaenge: 100 "
e2e_expect_report_line "Anzahl Verifikationen pro Schreibvorgang: 9 "
# The operation text is held in code page 437 ("Prüfen" has the byte 81h).
e2e_report | LC_ALL=C grep -qE '^Abbruch bei Operation: (Schreiben|Pr.fen) .* auf Disk 80h LBA-Pos\.= [0-9]+ $' ||
  e2e_fail "no abort line in the report: $(e2e_report | grep Abbruch || true)"
e2e_expect_report_line "Total 1 Festplatte(n) geloescht"
echo "passed"
