#!/usr/bin/env bash
# Pasted and typed-ahead keys, checked by the disk's bytes and the exit
# status. On " Start! " with the disk chosen, no paste and no keys typed
# together with the Enter that asks can erase it: a paste is one key
# without a meaning, and the question drops what comes in its first 300 ms.
# During a run Esc is never lost: not when J follows it at once (that
# aborts, the safe way), not behind keys typed ahead (they are dropped, and
# its J still answers), not behind a stray byte, not in a paste whose end
# never comes, not after a flood.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image disk.img $((1024 * 1024))
cp "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy"

send() {
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" "$@"
}

# A paste as the terminal marks it (tmux does so for a program that asked).
bracketed_paste() {
  printf '%s' "$1" | tmux -L "$E2E_SOCKET" load-buffer -
  tmux -L "$E2E_SOCKET" paste-buffer -p -r -t "$E2E_SESSION"
}

# Bytes without Esc and Ctrl+C (either would ask to abort by itself), sent
# in pieces that tmux takes.
flood() {
  local piece
  head -c 4096 /dev/urandom | tr -d '\033\003' | od -An -tx1 -v | tr -s ' \n' '\n' | grep . |
    split -l 400 - "$E2E_WORK/flood."
  for piece in "$E2E_WORK"/flood.*; do
    # shellcheck disable=SC2046 # one byte per word
    send -H $(cat "$piece")
  done
  rm -f "$E2E_WORK"/flood.*
}

# Columns: what is typed on " Start! " | what then stands on row 7: the
# question with Nein marked, or nothing.
start_cases=(
  "send -l $'Test 1\r 2\r'|question"
  "bracketed_paste $'Test 1\r 2\r'|nothing"
  "send Enter j|question"
  "send Enter Space Enter|question"
)
for entry in "${start_cases[@]}"; do
  IFS='|' read -r typing expected <<<"$entry"
  echo "case: $typing"
  e2e_start disk.img
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_keys End Space Home Down Down Down
  e2e_wait_at 12 1 "►"
  eval "$typing"
  sleep 1
  if [ "$expected" = question ]; then
    e2e_expect_at 7 4 "Gewählte Festplatten werden komplett gelöscht. Sind Sie sicher?  Ja ►Nein"
    e2e_answer_start Escape
    e2e_wait_at 7 4 "          "
  else
    [ -z "$(e2e_row 7 | tr -d ' ')" ] || e2e_fail "a question was opened: $(e2e_row 7)"
    e2e_expect_at 12 1 "►"
  fi
  e2e_expect_at 3 1 "Auswahl der Optionen"
  e2e_keys Escape
  e2e_expect_clean_end
  cmp -s "$E2E_WORK/disk.img" "$E2E_WORK/disk.copy" || e2e_fail "$typing: disk.img was changed"
  e2e_next_case
done

# What is typed during a run; each asks to abort, answered Ja by the j
# typed with it or, when none is, once the question is seen. The keys
# before an Esc fill the 15 that wait to be read.
run_cases=(
  "send Escape j"
  "send x x x x x x x x x x x x x Escape j"
  "send -H c3 1b"
  "send -H 1b 5b 32 30 30 7e; send Escape"
  "flood; send Escape"
)
for typing in "${run_cases[@]}"; do
  echo "case: $typing"
  # Large enough that a run of 100 passes with 9 verifications each
  # outlasts every check made during it.
  e2e_image run.img $((32 * 1024 * 1024))
  before=$(md5sum <"$E2E_WORK/run.img")
  e2e_start run.img
  e2e_start_long_run
  eval "$typing"
  if [[ "$typing" != *" j" ]]; then
    e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
    e2e_keys j
  fi
  e2e_wait_at 3 23 "Löschoperation durch Benutzer abgebrochen"
  e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
  e2e_keys n
  e2e_expect_end 4
  [ "$(md5sum <"$E2E_WORK/run.img")" != "$before" ] || e2e_fail "$typing: nothing was erased"
  e2e_next_case
done
echo "passed"
