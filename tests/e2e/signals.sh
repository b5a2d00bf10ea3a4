#!/usr/bin/env bash
# Signals and the terminal's signal keys. The stop signals end the program
# as an abort would, with its report; any other signal that would end it
# gives the terminal back first; one that the caller ignores (nohup) stays
# ignored; after SIGSTOP and SIGCONT the terminal is taken again; a write
# past the file size limit is a write error, not the end. Ctrl+C is the
# abort key like Esc, and Ctrl+S does not hold the run.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Large enough that a run of 100 passes with 9 verifications each outlasts
# every check made during it.
e2e_image disk.img $((32 * 1024 * 1024))

# Under AddressSanitizer its report would take the place of the crash.
for signal in SEGV ABRT USR1 PIPE ALRM XCPU; do
  E2E_ENV="ASAN_OPTIONS=handle_segv=0" e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  pid=$(e2e_program_pid)
  [ -n "$pid" ] || e2e_fail "no program process"
  kill -s "$signal" "$pid"
  status=$(e2e_wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || e2e_fail "SIG$signal: exit status $status, expected $expected"
  e2e_expect_terminal_restored
  e2e_next_case
done

# The stop signals end the menu as Esc does, and a run as a confirmed abort
# would, with the report written without asking: nobody may be there.
for signal in TERM HUP QUIT INT; do
  e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  kill -s "$signal" "$(e2e_program_pid)"
  e2e_expect_clean_end
  e2e_next_case

  e2e_start disk.img
  e2e_start_long_run
  kill -s "$signal" "$(e2e_program_pid)"
  status=$(e2e_wait_exit)
  [ "$status" = 4 ] || e2e_fail "SIG$signal in a run: exit status $status, expected 4 (aborted)"
  e2e_expect_terminal_restored
  e2e_expect_report_line "*** Festplattenloeschung nur teilweise durchgefuehrt ***"
  rm -f "$E2E_WORK/KEHRWERK.LOG"
  e2e_next_case
done

# The terminal hangs up during a run: the report is still written.
e2e_start disk.img
e2e_start_long_run
pid=$(e2e_program_pid)
tmux -L "$E2E_SOCKET" kill-server
deadline=$((SECONDS + E2E_TIMEOUT))
while kill -0 "$pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || e2e_fail "the program goes on after its terminal hung up"
  sleep 0.1
done
e2e_expect_report_line "*** Festplattenloeschung nur teilweise durchgefuehrt ***"
rm -f "$E2E_WORK/KEHRWERK.LOG"
e2e_next_case

# Under nohup, a hangup leaves the program as it was.
E2E_BEFORE="trap '' HUP" e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
kill -s HUP "$(e2e_program_pid)"
e2e_keys Down
e2e_wait_at 10 1 "►"
e2e_keys C-c
e2e_expect_clean_end
e2e_next_case

# Ctrl+S holds nothing; Ctrl+C asks the abort question, as Esc does.
e2e_start disk.img
e2e_start_long_run
e2e_keys C-s
e2e_expect_run_going_on "$E2E_WORK/disk.img"
e2e_keys C-c
e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
e2e_keys n
e2e_wait_at 5 24 "                                 "
e2e_keys C-c
e2e_confirm_abort
e2e_next_case

# Stopped and continued (kill -STOP, then kill -CONT or fg), in the menu and
# during a run: the shell that had the terminal meanwhile may have reset its
# modes and drawn on it. The program takes its modes again (raw, the keypad
# in application mode, pasted text marked) and draws the whole screen.
for place in menu run; do
  e2e_start disk.img
  if [ $place = menu ]; then
    e2e_wait_at 14 3 "80h (C:\\)"
  else
    e2e_start_long_run
  fi
  pid=$(e2e_program_pid)
  tty=$(tmux -L "$E2E_SOCKET" display-message -p -t "$E2E_SESSION" '#{pane_tty}')
  kill -STOP "$pid"
  stty -F "$tty" sane
  printf '\033[?2004l\033>\033[H\033[2Jstopped' >"$tty"
  e2e_wait_at 1 1 "stopped"
  kill -CONT "$pid"
  e2e_wait_at 1 1 "Kehrwerk V1.0"
  e2e_wait_at 9 3 "Anzahl Schreibvorg"
  settings=$(stty -F "$tty" -a)
  [[ " $settings " == *" -icanon "* && " $settings " == *" -echo "* ]] ||
    e2e_fail "$place: the terminal is not raw again: $settings"
  [ "$(tmux -L "$E2E_SOCKET" display-message -p -t "$E2E_SESSION" '#{keypad_flag}')" = 1 ] ||
    e2e_fail "$place: the keypad is not in application mode again"
  if [ $place = menu ]; then
    # A paste is marked again: one key without a meaning, not a "+".
    printf '+' | tmux -L "$E2E_SOCKET" load-buffer -
    tmux -L "$E2E_SOCKET" paste-buffer -p -t "$E2E_SESSION"
    e2e_keys KPEnter
    e2e_wait_at 9 32 "    5"
    e2e_keys Escape
    e2e_expect_clean_end
  else
    e2e_wait_at 3 3 "Aktuelle Operation:"
    e2e_keys Escape
    e2e_confirm_abort
  fi
  e2e_next_case
done

# Writes past a file size limit of 64 KiB fail as write errors of the image
# (without the limit the run would be one without errors).
e2e_image small.img $((1024 * 1024))
E2E_BEFORE="ulimit -f 64" e2e_start small.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_select_and_start 0
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_row 16 | grep -q "Anz. Fehler:" || e2e_fail "no write errors shown: $(e2e_row 16)"
e2e_keys n
status=$(e2e_wait_exit)
[ "$status" != $((128 + $(kill -l XFSZ))) ] || e2e_fail "SIGXFSZ ended the program"
e2e_expect_terminal_restored
echo "passed"
