#!/usr/bin/env bash
# The terminal is given back whichever way the program ends: SIGTERM,
# SIGHUP, SIGINT (also as Ctrl+C), and a crash.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
for signal in TERM HUP INT SEGV ABRT; do
  e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  pid=$(e2e_program_pid)
  [ -n "$pid" ] || e2e_fail "no program process"
  kill -s "$signal" "$pid"
  status=$(e2e_wait_exit)
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" = "$expected" ] || e2e_fail "SIG$signal: exit status $status, expected $expected"
  e2e_expect_terminal_restored
  tmux -L "$E2E_SOCKET" kill-server
  rm -f "$E2E_WORK/status" "$E2E_WORK/stty.before" "$E2E_WORK/stty.after"
done

# Ctrl+C typed on the terminal interrupts as well.
e2e_start disk.img
e2e_wait_at 14 3 "80h (C:\\)"
e2e_keys C-c
status=$(e2e_wait_exit)
[ "$status" = 130 ] || e2e_fail "Ctrl+C: exit status $status, expected 130"
e2e_expect_terminal_restored
echo "passed"
