#!/usr/bin/env bash
# --unattended: the DISKs named are erased as the plan says, without menu or
# question, and the report is appended unasked; on a terminal the run screen
# shows the run, without one a line per sweep goes to standard output. A
# refused DISK means nothing is written (also one named by a serial or
# stable name that no disk has), as does a run without a place for its
# report; discovery is refused; the exit
# statuses and the stop signals are those of any run.
source "$(dirname "$0")/lib/harness.sh" "$1"

work=$(realpath "$E2E_WORK")
plan=(--unattended --passes=2 --unverified=0 --verify=1)
sweepLine='auf Disk 8[01]h \([ab]\.img\): [0-9]+\.[0-9]{2} %, gesamt [0-9]+\.[0-9]{2} %, [0-9]+\.[0-9]{3} MB/s'

expect_status() {
  [ "$(cat "$E2E_WORK/status")" = "$1" ] ||
    e2e_fail "exit status $(cat "$E2E_WORK/status"), expected $1; stderr: $(cat "$E2E_WORK/stderr")"
}

expect_plan_report() {
  e2e_expect_report_line "Anzahl Ueberschreibvorgaenge: 2 "
  e2e_expect_report_line "davon ohne Pruefen nach Schreiben: 0 "
  e2e_expect_report_line "Anzahl Verifikationen pro Schreibvorgang: 1 "
  e2e_expect_report_line "*** Festplattenloeschung komplett durchgefuehrt ***"
  e2e_expect_report_line "Total 2 Festplatte(n) geloescht"
  e2e_expect_stderr_line "kehrwerk: the report of the run was appended to $work/KEHRWERK.LOG"
  for image in a.img b.img; do
    e2e_all_zero "$E2E_WORK/$image" || e2e_fail "$image is not all zeros"
  done
}

fresh_images() {
  rm -f "$E2E_WORK/KEHRWERK.LOG" "$E2E_WORK/status" "$E2E_WORK/stdout" "$E2E_WORK/stderr"
  e2e_image a.img $((1024 * 1024))
  e2e_image b.img $((512 * 1024))
}

echo "case: two disks on a terminal"
fresh_images
e2e_start "${plan[@]}" a.img b.img
e2e_expect_end 0
expect_plan_report
e2e_next_case

echo "case: two disks on a terminal that cannot show the screen"
fresh_images
E2E_TERM=dumb e2e_start "${plan[@]}" a.img b.img
e2e_expect_end 0
expect_plan_report
grep -q 'the terminal type "dumb" cannot place the cursor.*; the run is shown as lines on standard output$' \
  "$E2E_WORK/stderr" || e2e_fail "no word of the lines instead of the screen: $(cat "$E2E_WORK/stderr")"
e2e_screen | grep -q "^Schreiben (FFh) 1/2 auf Disk 80h (a.img): " || e2e_fail "no line of the first sweep"
e2e_next_case

echo "case: two disks without a terminal"
fresh_images
e2e_run_without_terminal "${plan[@]}" a.img b.img >/dev/null
expect_status 0
expect_plan_report
expected=(
  "Schreiben (FFh) 1/2 auf Disk 80h (a.img)"
  "Schreiben (FFh) 1/2 auf Disk 81h (b.img)"
  "Prüfen 1/1 nach Schr. 1/2 (FFh) auf Disk 80h (a.img)"
  "Prüfen 1/1 nach Schr. 1/2 (FFh) auf Disk 81h (b.img)"
  "Schreiben (00h) 2/2 auf Disk 80h (a.img)"
  "Schreiben (00h) 2/2 auf Disk 81h (b.img)"
  "Prüfen 1/1 nach Schr. 2/2 (00h) auf Disk 80h (a.img)"
  "Prüfen 1/1 nach Schr. 2/2 (00h) auf Disk 81h (b.img)"
)
mapfile -t lines <"$E2E_WORK/stdout"
[ "${#lines[@]}" = 10 ] || e2e_fail "not ten lines: $(cat "$E2E_WORK/stdout")"
for i in "${!expected[@]}"; do
  [[ "${lines[i]}" == "${expected[i]}: "* ]] || e2e_fail "line $((i + 1)): ${lines[i]}"
  [[ "${lines[i]}" =~ $sweepLine$ ]] || e2e_fail "line $((i + 1)) is not a sweep's: ${lines[i]}"
done
[ "${lines[8]}" = "Festplatten löschen vollständig beendet" ] || e2e_fail "no outcome: ${lines[8]}"
[ "${lines[9]}" = "Kehrwerk-Werkzeug beendet." ] || e2e_fail "no closing line: ${lines[9]}"

# Columns: exit status | arguments | a line that standard error must hold.
cases=(
  "3|--unattended --passes=1 a.img,fail-write=5|"
  "5|--unattended --passes=1 --report=missing/x.log a.img|kehrwerk: the report cannot be appended to $work/missing/x.log: No such file or directory; nothing was written"
  "6|--unattended a.img missing.img|kehrwerk: missing.img not offered: not found"
  "6|--unattended a.img serial=KEHRWERK-E2E-NONE|kehrwerk: serial=KEHRWERK-E2E-NONE not offered: no disk has this serial number"
  "6|--unattended a.img /dev/disk/by-id/ata-KEHRWERK_E2E_NONE|kehrwerk: /dev/disk/by-id/ata-KEHRWERK_E2E_NONE not offered: not found: no such link, and no disk has this name"
  "5|--unattended --no-report a.img|kehrwerk: --unattended needs a place for the report, not --no-report; nothing was written"
  "2|--unattended|kehrwerk: --unattended needs the DISKs to erase: it never erases the disks it finds"
  "2|--unattended --verify=10 a.img|kehrwerk: --verify=N takes 0 to 9"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r status arguments line <<<"$entry"
  echo "case: $entry"
  fresh_images
  before=$(md5sum <"$E2E_WORK/a.img")
  # shellcheck disable=SC2086 # the arguments are words
  e2e_run_without_terminal $arguments >/dev/null
  expect_status "$status"
  [ -z "$line" ] || e2e_expect_stderr_line "$line"
  case $status in
    3) tail -2 "$E2E_WORK/stdout" | head -1 | grep -qx "Festplatten löschen mit Fehlern beendet" ||
         e2e_fail "no outcome line: $(cat "$E2E_WORK/stdout")"
       e2e_expect_report_line "*** Festplattenloeschung mit Fehlern durchgefuehrt ***" ;;
    *) [ "$(md5sum <"$E2E_WORK/a.img")" = "$before" ] || e2e_fail "a.img was written"
       [ ! -e "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "a report was written"
       [ ! -s "$E2E_WORK/stdout" ] || e2e_fail "output on standard output: $(cat "$E2E_WORK/stdout")" ;;
  esac
done

# Standard output or error closed: the program's lines never land in a
# disk it has open. On tmpfs, which has no direct I/O, a line written to
# an image's descriptor would be written into the image. Columns: the
# redirection of the closed descriptor | arguments | exit status | what
# a.img must hold ("zeros", or "as before").
shm=$(mktemp -d /dev/shm/kehrwerk-e2e.XXXXXX 2>/dev/null) || shm=""
if [ -n "$shm" ] && [ "$(stat -f -c %T "$shm")" = tmpfs ]; then
  e2e_on_exit "rm -rf '$shm'"
  cases=(
    ">&-|--unattended --passes=1 --verify=0 $shm/a.img|0|zeros"
    "2>&-|--unattended $shm/a.img $shm/missing.img|6|as before"
  )
  for entry in "${cases[@]}"; do
    IFS='|' read -r closed arguments status holds <<<"$entry"
    echo "case: $entry"
    e2e_image a.img $((64 * 1024))
    cp "$E2E_WORK/a.img" "$shm/a.img"
    run_status=0
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$E2E_WORK" && eval "exec $closed" && exec "$E2E_BINARY" $arguments </dev/null) >/dev/null 2>&1 ||
      run_status=$?
    [ "$run_status" = "$status" ] || e2e_fail "$closed: exit status $run_status, expected $status"
    if [ "$holds" = zeros ]; then
      e2e_all_zero "$shm/a.img" || e2e_fail "$closed: a.img is not all zeros"
    else
      cmp -s "$shm/a.img" "$E2E_WORK/a.img" || e2e_fail "$closed: a.img was written"
    fi
  done
else
  echo "case skipped: no tmpfs at /dev/shm"
fi

# A long run on a terminal shows the run screen with the plan's settings and
# its disk chosen; a stop signal ends it as an abort, with the report
# appended unasked. Without a terminal the same. The image is large enough
# that 100 passes with 9 verifications each outlast every check.
long=(--unattended --passes=100 --verify=9 big.img)
e2e_image big.img $((32 * 1024 * 1024))
echo "case: a stop signal on a terminal"
fresh_images
e2e_start "${long[@]}"
e2e_wait_at 3 3 "Aktuelle Operation:"
e2e_expect_at 9 32 "  100"
e2e_expect_at 10 31 "    1"
e2e_expect_at 11 44 "    9"
e2e_expect_at 14 2 "√"
kill -TERM "$(e2e_program_pid)"
e2e_expect_end 4
e2e_expect_report_line "*** Festplattenloeschung nur teilweise durchgefuehrt ***"
e2e_next_case

echo "case: a stop signal without a terminal"
fresh_images
(cd "$E2E_WORK" && exec "$E2E_BINARY" "${long[@]}" </dev/null >stdout 2>stderr) &
pid=$!
deadline=$((SECONDS + E2E_TIMEOUT))
until grep -q "Schreiben" "$E2E_WORK/stdout" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || e2e_fail "no line on standard output"
  sleep 0.1
done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 4 ] || e2e_fail "SIGTERM without a terminal: exit status $status, expected 4"
e2e_expect_report_line "*** Festplattenloeschung nur teilweise durchgefuehrt ***"
tail -2 "$E2E_WORK/stdout" | head -1 | grep -qx "Löschoperation durch Benutzer abgebrochen" ||
  e2e_fail "no outcome line: $(cat "$E2E_WORK/stdout")"
echo "passed"
