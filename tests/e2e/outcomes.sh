#!/usr/bin/env bash
# Every way a program run can end, as one table: what row 3 says, what line 8
# of the report says, and the exit status, also where several outcomes meet
# (the most serious counts: aborted, a disk not erased, errors, sectors not
# reached, report not written).
source "$(dirname "$0")/lib/harness.sh" "$1"

complete="Festplatten löschen vollständig beendet"
errors="Festplatten löschen mit Fehlern beendet"
aborted="Löschoperation durch Benutzer abgebrochen"
reportComplete="*** Festplattenloeschung komplett durchgefuehrt ***"
reportErrors="*** Festplattenloeschung mit Fehlern durchgefuehrt ***"
reportAborted="*** Festplattenloeschung nur teilweise durchgefuehrt ***"

# Columns: exit status | DISK arguments | how the run goes: "run" (one
# pass), "abort" (a long run aborted at once), "quit" (Esc in the menu) or
# "usage" (refused before the terminal) | the report: "write" or "fail" (the
# file cannot be opened, Nein to the retry) | row 3 | report line 8.
cases=(
  "0|disk.img|run|write|$complete|$reportComplete"
  "3|disk.img,fail-write=5-5|run|write|$errors|$reportErrors"
  "4|disk.img|abort|write|$aborted|$reportAborted"
  "4|disk.img,fail-write=0-0|abort|write|$aborted|$reportAborted"
  "5|disk.img|run|fail|$complete|"
  "3|disk.img,fail-write=5-5|run|fail|$errors|"
  "6|disk.img missing.img|run|write|$complete|$reportComplete"
  "6|disk.img,fail-write=5-5 missing.img|run|write|$errors|$reportErrors"
  # Sectors the run could not reach: hidden as by a drive's HPA, beyond the
  # whole cylinders an old BIOS reaches.
  "7|disk.img,hidden=100|run|write|$complete|$reportComplete"
  "7|disk.img,bios=chs|run|write|$complete|$reportComplete"
  "7|disk.img,hidden=100|run|fail|$complete|"
  "3|disk.img,bios=chs,fail-write=5-5|run|write|$errors|$reportErrors"
  "4|disk.img,hidden=100|abort|write|$aborted|$reportAborted"
  "6|disk.img,bios=chs missing.img|run|write|$complete|$reportComplete"
  "0|disk.img|quit|||"
  "6|disk.img missing.img|quit|||"
  "2|disk.img,bios=pc|usage|||"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r status disks how report row3 line8 <<<"$entry"
  echo "case: $entry"
  rm -rf "$E2E_WORK/KEHRWERK.LOG" "$E2E_WORK/status" "$E2E_WORK/stty.before" "$E2E_WORK/stty.after"
  e2e_image disk.img $((1024 * 1024))
  [ "$report" = fail ] && mkdir "$E2E_WORK/KEHRWERK.LOG"
  # shellcheck disable=SC2086 # the DISK arguments are words
  e2e_start $disks
  if [ "$how" = usage ]; then
    [ "$(e2e_wait_exit)" = "$status" ] || e2e_fail "exit status $(e2e_wait_exit), expected $status"
    e2e_next_case
    continue
  fi
  e2e_wait_at 14 3 "80h (C:\\)"
  case $how in
    run)
      e2e_one_pass
      e2e_select_and_start 0
      ;;
    abort)
      e2e_long_run
      e2e_select_and_start 0
      e2e_keys Escape
      e2e_wait_at 5 24 "Löschvorgang abbrechen?"
      e2e_keys j
      ;;
    quit)
      e2e_keys Escape
      ;;
  esac
  if [ "$how" != quit ]; then
    e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
    e2e_expect_at 3 23 "$row3"
    [ -z "$(e2e_text_at 3 $((23 + ${#row3})) $((57 - ${#row3})) | tr -d ' ')" ] ||
      e2e_fail "row 3 holds more than «$row3»: $(e2e_row 3)"
    e2e_keys Enter
    if [ "$report" = fail ]; then
      e2e_wait_row 8 "E/A-Fehler"
      e2e_keys n
    fi
  fi
  e2e_expect_end "$status"
  if [ -n "$line8" ]; then
    [ "$(e2e_report | sed -n 8p)" = "$line8" ] || e2e_fail "report line 8: $(e2e_report | sed -n 8p)"
  elif [ "$report" != fail ]; then
    [ ! -e "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "a report was written"
  fi
  e2e_next_case
done
echo "passed"
