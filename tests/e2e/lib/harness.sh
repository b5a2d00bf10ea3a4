# Shared helpers of the end-to-end tests: the real kehrwerk binary in a
# private tmux server at 80x25, its screen read back as text.
#
# A test sources this file with the build directory as its first argument,
# calls e2e_start with the program's arguments, drives it with e2e_keys and
# checks it with e2e_wait_row / e2e_expect_at. Every case runs in a tmux
# server of its own: a test of several cases ends each with e2e_next_case
# before the next e2e_start, which refuses to start otherwise. Exit status
# 77 means skipped.
# Everything the test made (tmux server, the terminals' processes, work
# directory, loop devices registered with e2e_on_exit) is removed when it
# ends.

set -euo pipefail
export LC_ALL=C.UTF-8

E2E_BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
E2E_BINARY="$E2E_BUILD/kehrwerk"
E2E_SOCKET="kehrwerk-e2e-$$"
E2E_CASE=0
# Set once e2e_start began the case of this server.
E2E_CASE_STARTED=
E2E_SESSION="kehrwerk"
E2E_TIMEOUT=${E2E_TIMEOUT:-60}
E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/kehrwerk-e2e.XXXXXX")
# What the program sends to the terminal, kept apart from the work
# directory, which a test may fill up.
E2E_RECORDING=$(mktemp -d "${TMPDIR:-/tmp}/kehrwerk-e2e-output.XXXXXX")
E2E_OUTPUT="$E2E_RECORDING/output"
E2E_CLEANUP=()

# Ends a program still running without giving it the hangup, which it
# would answer by finishing its run as an abort.
e2e_kill_program() {
  local shell pid
  shell=$(tmux -L "$E2E_SOCKET" display-message -p -t "$E2E_SESSION" '#{pane_pid}' 2>/dev/null) || return 0
  # The program, or runuser and the program under it.
  local pids=() children
  for pid in $(pgrep -P "$shell" 2>/dev/null || true); do
    children=$(pgrep -P "$pid" 2>/dev/null || true)
    pids+=($children "$pid")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -KILL "${pids[@]}" 2>/dev/null || true
  local tries
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "${pids[@]}" 2>/dev/null || return 0
    sleep 0.05
  done
}

# Ends what is left of every terminal's shell: each records its process id
# in the file panes, and ends by sleeping under that id, so that the screen
# stays to be read. A shell whose terminal hung up while its program still
# ran does not sleep, but it and the sleep are ended here either way, even
# when their tmux server is gone. Only those processes are ended whose
# command is still the shell's or its sleep.
e2e_end_panes() {
  local pid command
  [ -f "$E2E_WORK/panes" ] || return 0
  while read -r pid; do
    command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
    case $command in
      "sleep 3600 " | *"$E2E_WORK"*) kill -KILL "$pid" 2>/dev/null || true ;;
    esac
  done <"$E2E_WORK/panes"
  rm -f "$E2E_WORK/panes"
}

# Ends the terminal of the case: its program, its shell and its tmux server.
e2e_end_terminal() {
  e2e_kill_program
  e2e_end_panes
  tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
}

e2e_cleanup() {
  local i
  e2e_kill_program
  e2e_end_panes
  for ((i = ${#E2E_CLEANUP[@]} - 1; i >= 0; i--)); do
    eval "${E2E_CLEANUP[i]}" >/dev/null 2>&1 || true
  done
  tmux -L "$E2E_SOCKET" kill-server >/dev/null 2>&1 || true
  rm -rf "$E2E_WORK" "$E2E_RECORDING"
}
trap e2e_cleanup EXIT
trap 'exit 130' INT TERM HUP

# Runs a command when the test ends, the last registered first.
e2e_on_exit() {
  E2E_CLEANUP+=("$1")
}

e2e_skip() {
  echo "SKIPPED: $*"
  exit 77
}

e2e_fail() {
  echo "FAILED: $*" >&2
  if tmux -L "$E2E_SOCKET" has-session -t "$E2E_SESSION" 2>/dev/null; then
    echo "--- screen ---" >&2
    e2e_screen | cat -A | sed 's/\$$//' >&2 || true
    echo "--------------" >&2
  fi
  if [ -s "$E2E_WORK/stderr" ]; then
    echo "--- stderr ---" >&2
    cat "$E2E_WORK/stderr" >&2
  fi
  exit 1
}

command -v tmux >/dev/null || e2e_skip "tmux is not installed"
[ -x "$E2E_BINARY" ] || e2e_fail "no program at $E2E_BINARY"

# Makes an image file of SIZE bytes in the work directory, full of random
# bytes so that an erase shows.
e2e_image() {
  local name=$1 size=$2
  head -c "$size" /dev/urandom >"$E2E_WORK/$name"
}

# True when FILE holds nothing but zero bytes.
e2e_all_zero() {
  local size
  size=$(stat -c %s "$1")
  cmp -s -n "$size" "$1" /dev/zero
}

# The program as E2E_AS_USER runs it: a copy in the work directory, since
# the user may not reach the build directory (a checkout under /root, say).
# The work directory is made searchable for the user.
e2e_binary_for_user() {
  local folder="$E2E_WORK/bin"
  if [ ! -x "$folder/kehrwerk" ]; then
    mkdir -p "$folder"
    cp "$E2E_BINARY" "$folder/kehrwerk"
    chmod 755 "$E2E_WORK" "$folder" "$folder/kehrwerk"
  fi
  echo "$folder/kehrwerk"
}

# Starts kehrwerk ARGS... in the work directory, in a terminal of 80x25 (or
# E2E_COLUMNS x E2E_ROWS) of type E2E_TERM (tmux-256color), with the
# environment settings of E2E_ENV ("NAME=value ..."), after the shell
# commands of E2E_BEFORE, its standard error going to the file E2E_STDERR
# (stderr) of the work directory. With E2E_AS_USER set it runs as that
# user. The shell around it records the program's exit status and the
# terminal's settings before and after, and then keeps the terminal open
# while it is there.
e2e_start() {
  # Each case has a tmux server of its own: a new session beside the last
  # case's, or in a server still shutting down, would not be a fresh terminal.
  [ -z "$E2E_CASE_STARTED" ] || e2e_fail "a case starts before e2e_next_case ended the one before"
  E2E_CASE_STARTED=1
  local columns=${E2E_COLUMNS:-80} rows=${E2E_ROWS:-25} command quoted=""
  local type=${E2E_TERM:-tmux-256color} before=${E2E_BEFORE:-true} errors=${E2E_STDERR:-stderr}
  local argument binary=$E2E_BINARY spool=("--spool=$E2E_WORK/spool")
  # A report that cannot be written goes to the spool folder: the case's
  # own, not the machine's, unless the case names one.
  for argument in "$@"; do
    case $argument in --spool=*) spool=() ;; esac
  done
  for argument in "${spool[@]}" "$@"; do
    quoted+=" $(printf '%q' "$argument")"
  done
  if [ -n "${E2E_AS_USER:-}" ]; then
    binary=$(e2e_binary_for_user)
  fi
  command="$(printf '%q' "$binary")$quoted"
  if [ -n "${E2E_ENV:-}" ]; then
    command="env $E2E_ENV $command"
  fi
  if [ -n "${E2E_AS_USER:-}" ]; then
    command="runuser -u $E2E_AS_USER -- $command"
  fi
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x "$columns" -y "$rows" \
    "cd $(printf '%q' "$E2E_WORK") && echo \$\$ >>panes && $before; stty -g >stty.before; TERM=$type $command 2>$(printf '%q' "$errors"); echo \$? >status.tmp; stty -g >stty.after; mv status.tmp status; [ -t 0 ] || exit 0; exec sleep 3600"
  tmux -L "$E2E_SOCKET" set-option -g window-size manual >/dev/null
  # What the program sends to the terminal, byte by byte, into E2E_OUTPUT
  # (from here on: E2E_BEFORE="sleep 0.5" gives the recording time to begin).
  tmux -L "$E2E_SOCKET" pipe-pane -O -t "$E2E_SESSION" "cat >>$(printf '%q' "$E2E_OUTPUT")"
}

# Makes the terminal COLUMNS x ROWS large.
e2e_resize() {
  tmux -L "$E2E_SOCKET" resize-window -t "$E2E_SESSION" -x "$1" -y "$2"
}

# Serves the image of DISK (the backing file and its fail-write= and
# fail-read= options, written as the program's DISK argument) through the
# tests' own FUSE file system at MOUNTPOINT, where its chosen sectors fail in
# the kernel; a further argument --dead makes every transfer fail, and
# --slow=MS makes each wait MS milliseconds. Returns
# once it is mounted; it is unmounted when the test ends. What the file
# system tells (the largest transfer so far) goes to MOUNTPOINT.log.
e2e_faulty_mount() {
  local mountpoint=$1 program="$E2E_BUILD/faulty_fuse" log pid deadline=$((SECONDS + E2E_TIMEOUT))
  shift
  [ -x "$program" ] || e2e_fail "no FUSE file system at $program"
  [ -c /dev/fuse ] || e2e_skip "no FUSE on this machine (/dev/fuse)"
  command -v fusermount3 >/dev/null || e2e_fail "fusermount3 is not installed (scripts/install-deps.sh)"
  mkdir -p "$mountpoint"
  log="$mountpoint.log"
  "$program" "$mountpoint" "$@" >"$log" 2>&1 &
  pid=$!
  e2e_on_exit "e2e_faulty_unmount $(printf '%q' "$mountpoint") $pid"
  until mountpoint -q "$mountpoint"; do
    kill -0 "$pid" 2>/dev/null || e2e_fail "the FUSE file system did not start: $(cat "$log")"
    [ $SECONDS -lt $deadline ] || e2e_fail "the FUSE file system was not mounted at $mountpoint"
    sleep 0.05
  done
}

# Unmounts MOUNTPOINT of e2e_faulty_mount, whose file system runs as PID,
# and waits for that to end (ending it if it does not).
e2e_faulty_unmount() {
  local mountpoint=$1 pid=$2 tries
  if mountpoint -q "$mountpoint"; then
    fusermount3 -u "$mountpoint" || fusermount3 -uz "$mountpoint"
  fi
  for ((tries = 0; tries < 50; tries++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  # Only the file system's own process: its number may have been reused.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = faulty_fuse ] && kill -KILL "$pid"
}

# Ends the tmux server of a finished case, so that the next can start.
e2e_next_case() {
  e2e_end_terminal
  # A server of its own for the next case: the old one may take a moment to
  # go, and a new session would meet it dying.
  E2E_CASE=$((E2E_CASE + 1))
  E2E_SOCKET="kehrwerk-e2e-$$-$E2E_CASE"
  E2E_CASE_STARTED=
  rm -f "$E2E_WORK/status" "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" "$E2E_WORK/stderr" \
    "$E2E_OUTPUT"
}

# The process id of the running program.
e2e_program_pid() {
  local shell
  shell=$(tmux -L "$E2E_SOCKET" display-message -p -t "$E2E_SESSION" '#{pane_pid}')
  pgrep -P "$shell" | head -1
}

# Fails unless the terminal is as the program found it: the same settings,
# the normal screen, a visible cursor, the keypad and cursor keys in their
# normal modes, and pasted text no longer marked. Call after the program
# has ended.
e2e_expect_terminal_restored() {
  cmp -s "$E2E_WORK/stty.before" "$E2E_WORK/stty.after" ||
    e2e_fail "terminal settings not restored: $(cat "$E2E_WORK/stty.before") -> $(cat "$E2E_WORK/stty.after")"
  local state
  state=$(tmux -L "$E2E_SOCKET" display-message -p -t "$E2E_SESSION" \
    '#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}')
  [ "$state" = "0 1 0 0" ] ||
    e2e_fail "alternate screen, cursor, keypad and cursor key modes after the end: $state"
  # The last switch of bracketed paste that the program sent turns it off.
  local last deadline=$((SECONDS + 5))
  while :; do
    last=$(LC_ALL=C grep -aoE $'\e\\[\\?2004[hl]' "$E2E_OUTPUT" 2>/dev/null | tail -1 || true)
    # Never switched on: the program did not take the terminal.
    [ "$last" != $'\e[?2004l' ] && [ -n "$last" ] || break
    [ $SECONDS -lt $deadline ] || e2e_fail "bracketed paste not switched off: «${last:1}»"
    sleep 0.1
  done
}

# The screen as 25 lines of text.
e2e_screen() {
  tmux -L "$E2E_SOCKET" capture-pane -p -t "$E2E_SESSION"
}

# The screen with its colours as escape sequences.
e2e_screen_coloured() {
  tmux -L "$E2E_SOCKET" capture-pane -p -e -t "$E2E_SESSION"
}

# The style of the cell at ROW, COLUMN as the terminal holds it:
# FOREGROUND/BACKGROUND in the terminal's colour numbers ("-" for its
# default), then +bold, +dim, +blink and +reverse where set. The coloured
# screen only gives each change of style, so the whole screen is followed
# from its top.
e2e_style_at() {
  local want_row=$1 want_column=$2 row=0 column line i c parameters parameter
  local foreground=- background=- bold="" dim="" blink="" reverse=""
  local -a list
  while IFS= read -r line; do
    row=$((row + 1))
    column=0
    i=0
    while [ "$i" -lt "${#line}" ]; do
      c=${line:i:1}
      if [ "$c" = $'\e' ] && [ "${line:i+1:1}" = "[" ]; then
        parameters=${line:i+2}
        parameters=${parameters%%m*}
        i=$((i + 3 + ${#parameters}))
        IFS=';' read -r -a list <<<"${parameters:-0}"
        set -- "${list[@]}"
        while [ $# -gt 0 ]; do
          parameter=$1
          shift
          case $parameter in
            0 | "") foreground=- background=- bold="" dim="" blink="" reverse="" ;;
            1) bold=+bold ;;
            2) dim=+dim ;;
            5) blink=+blink ;;
            7) reverse=+reverse ;;
            22) bold="" dim="" ;;
            25) blink="" ;;
            27) reverse="" ;;
            3[0-7]) foreground=$((parameter - 30)) ;;
            38) foreground=$2; shift 2 ;;
            39) foreground=- ;;
            4[0-7]) background=$((parameter - 40)) ;;
            48) background=$2; shift 2 ;;
            49) background=- ;;
            9[0-7]) foreground=$((parameter - 90 + 8)) ;;
            10[0-7]) background=$((parameter - 100 + 8)) ;;
          esac
        done
        continue
      fi
      column=$((column + 1))
      if [ "$row" -eq "$want_row" ] && [ "$column" -eq "$want_column" ]; then
        break
      fi
      i=$((i + 1))
    done
    if [ "$row" -eq "$want_row" ]; then
      echo "$foreground/$background$bold$dim$blink$reverse"
      return 0
    fi
  done < <(e2e_screen_coloured)
  e2e_fail "no row $want_row on the screen"
}

# Line ROW (1-based) of the screen.
e2e_row() {
  e2e_screen | sed -n "$1p"
}

# LENGTH characters of ROW from COLUMN (both 1-based).
e2e_text_at() {
  local line
  line=$(e2e_row "$1")
  line=$(printf '%-80s' "$line")
  printf '%s' "${line:$(($2 - 1)):$3}"
}

# Fails unless TEXT stands on ROW from COLUMN.
e2e_expect_at() {
  local row=$1 column=$2 text=$3 found
  found=$(e2e_text_at "$row" "$column" "${#text}")
  [ "$found" = "$text" ] || e2e_fail "row $row column $column: expected «$text», found «$found»"
}

# Waits until TEXT stands on ROW from COLUMN.
e2e_wait_at() {
  local row=$1 column=$2 text=$3 deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$(e2e_text_at "$row" "$column" "${#text}")" != "$text" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "timed out waiting for «$text» on row $row column $column"
    sleep 0.1
  done
}

# Waits until ROW contains TEXT.
e2e_wait_row() {
  local row=$1 text=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  while [[ "$(e2e_row "$row")" != *"$text"* ]]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "timed out waiting for «$text» on row $row"
    sleep 0.1
  done
}

# Sends tmux key names (Down, Tab, Enter, Escape, Space, j, ...), one key
# at a time with a short pause, as a person would type them.
e2e_keys() {
  local key
  for key in "$@"; do
    tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" "$key"
    sleep 0.05
  done
}

# Runs kehrwerk ARGS... in the work directory without a terminal, its
# output in stdout and stderr and its exit status in status, and prints
# the status.
e2e_run_without_terminal() {
  local status=0
  (cd "$E2E_WORK" && "$E2E_BINARY" "$@" </dev/null >stdout 2>stderr) || status=$?
  echo "$status" >"$E2E_WORK/status"
  echo "$status"
}

# Starts kehrwerk ARGS... as e2e_run_without_terminal does, in the
# background; e2e_wait_exit waits for its end. E2E_PROGRAM_SHELL is the
# shell around it, the program its child.
e2e_start_without_terminal() {
  rm -f "$E2E_WORK/status"
  (
    cd "$E2E_WORK" && status=0
    "$E2E_BINARY" "$@" </dev/null >stdout 2>stderr || status=$?
    echo "$status" >status
  ) &
  E2E_PROGRAM_SHELL=$!
}

# Waits until the program has ended and prints its exit status.
e2e_wait_exit() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ ! -f "$E2E_WORK/status" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the program did not end"
    sleep 0.1
  done
  cat "$E2E_WORK/status"
}

# Waits for the program to end with exit status STATUS and checks that the
# closing message is left on the terminal.
e2e_expect_end() {
  local status
  status=$(e2e_wait_exit)
  [ "$status" = "$1" ] || e2e_fail "exit status $status, expected $1"
  e2e_screen | grep -qx "Kehrwerk-Werkzeug beendet." ||
    e2e_fail "the closing message is not left on the terminal"
  e2e_expect_terminal_restored
}

# The same for an end with status 0.
e2e_expect_clean_end() {
  e2e_expect_end 0
}

# Fails unless standard error has a line equal to TEXT.
e2e_expect_stderr_line() {
  grep -qxF -- "$1" "$E2E_WORK/stderr" || e2e_fail "standard error has no line «$1»"
}

# The report file as text lines without their CR.
e2e_report() {
  tr -d '\r' <"$E2E_WORK/KEHRWERK.LOG"
}

# Fails unless the report has a line equal to TEXT.
e2e_expect_report_line() {
  [ -f "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "no report file"
  e2e_report | grep -qxF -- "$1" || {
    e2e_report >&2
    e2e_fail "the report has no line «$1»"
  }
}

# Sets the menu, its cursor on the first option line with the default
# settings, to one pass only: a short run.
e2e_one_pass() {
  e2e_keys - - -
  e2e_wait_at 9 32 "    1"
}

# Sets the menu, as above, to 100 passes verified 9 times each: a run far
# longer than a test waits for.
e2e_long_run() {
  e2e_keys - - - -
  e2e_wait_at 9 32 "  100"
  e2e_keys Down Down - -
  e2e_wait_at 11 44 "    9"
}

# Selects the disks with the given indexes (0-based) and confirms the start
# with Ja; the menu cursor must stand on the first option line.
e2e_select_and_start() {
  local disk
  for disk in "$@"; do
    e2e_keys Home
    local i
    for ((i = 0; i < 4 + disk; i++)); do e2e_keys Down; done
    e2e_keys Space
  done
  e2e_keys Home Down Down Down Enter
  e2e_answer_start j
}

# Answers the start question with KEY once it has been read: the question
# drops every key that comes in its first 300 ms.
e2e_answer_start() {
  e2e_wait_row 7 "Sind Sie sicher?"
  sleep 0.4
  e2e_keys "$1"
}

# Starts a long run (see e2e_long_run) on disk 0 of the program just
# started.
e2e_start_long_run() {
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_long_run
  e2e_select_and_start 0
  e2e_wait_row 3 "Aktuelle Operation:"
}

# Fails unless the run goes on writing the image FILE: the run neither
# stands still nor waits for an answer. The image changes at least once a
# pass (its verify sweeps only read), and a disk busy elsewhere may hold a
# transfer for a while, so each of three checks waits up to 10 s for it.
e2e_expect_run_going_on() {
  local check before deadline
  for check in 1 2 3; do
    before=$(md5sum <"$1")
    deadline=$((SECONDS + 10))
    while [ "$(md5sum <"$1")" = "$before" ]; do
      [ $SECONDS -lt $deadline ] || e2e_fail "the run stands still (check $check)"
      sleep 0.1
    done
  done
}

# Answers the open abort question with Ja, declines the report and waits for
# the end, with the terminal given back.
e2e_confirm_abort() {
  e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
  e2e_keys j
  e2e_wait_at 3 23 "Löschoperation durch Benutzer abgebrochen"
  e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
  e2e_keys n
  e2e_wait_exit >/dev/null
  e2e_expect_terminal_restored
}
