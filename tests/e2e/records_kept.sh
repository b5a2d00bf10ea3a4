#!/usr/bin/env bash
# No record of an unattended run is lost. Before the first write the run
# takes the report's and the record's locks, checks that their file systems
# have room, and lets the locks go: a lock held past --lock-wait, or a full
# file system, means nothing is written (exit status 5); a lock let go in
# time is waited for. After the run, a report or record that cannot be
# appended within the wait (a lock taken meanwhile, the file system filled
# meanwhile) is written to the spool folder and to standard output, standard
# error says where, and the exit status is 5. The runs are slowed down by
# the tests' own FUSE file system, so that the lock or the filling comes
# while the disk is being erased.
source "$(dirname "$0")/lib/harness.sh" "$1"

command -v python3 >/dev/null || e2e_fail "python3 is not installed (scripts/install-deps.sh installs it)"
work=$(realpath "$E2E_WORK")

# Holds the lock of FILE (flock, as another run would) for SECONDS, in a
# process of its own whose id HOLDER gets; returns once it is held.
hold_lock() {
  rm -f "$E2E_WORK/held"
  python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "a")
fcntl.flock(f, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[2]))' "$1" "$2" "$E2E_WORK/held" &
  HOLDER=$!
  e2e_on_exit "kill $HOLDER"
  until [ -e "$E2E_WORK/held" ]; do sleep 0.05; done
}

let_go() {
  kill "$@" 2>/dev/null || true
  wait "$@" 2>/dev/null || true
}

echo "case: a lock held past the wait before the run"
e2e_image a.img $((256 * 1024))
before=$(md5sum <"$E2E_WORK/a.img")
: >"$E2E_WORK/records.jsonl"
hold_lock "$E2E_WORK/records.jsonl" 30
e2e_start_without_terminal --unattended --passes=1 --lock-wait=1 --record=records.jsonl a.img
[ "$(e2e_wait_exit)" = 5 ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected 5"
e2e_expect_stderr_line "kehrwerk: the record cannot be appended to records.jsonl: locked by another program (flock) for 1 s; nothing was written"
[ "$(md5sum <"$E2E_WORK/a.img")" = "$before" ] || e2e_fail "a.img was written"
[ ! -s "$E2E_WORK/records.jsonl" ] || e2e_fail "a record was written"
let_go "$HOLDER"

echo "case: a lock let go within the wait before the run"
hold_lock "$E2E_WORK/records.jsonl" 2
e2e_start_without_terminal --unattended --passes=1 --lock-wait=30 --record=records.jsonl a.img
sleep 1
[ "$(md5sum <"$E2E_WORK/a.img")" = "$before" ] || e2e_fail "a.img was written while the lock was held"
[ "$(e2e_wait_exit)" = 0 ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected 0: $(cat "$E2E_WORK/stderr")"
e2e_all_zero "$E2E_WORK/a.img" || e2e_fail "a.img is not all zeros"
[ "$(wc -l <"$E2E_WORK/records.jsonl")" = 1 ] || e2e_fail "not one record line"

[ "$(id -u)" = 0 ] || e2e_skip "the full file system and the slowed-down disk need root"
mkdir "$E2E_WORK/small"
mount -t tmpfs -o size=256k kehrwerk-e2e "$E2E_WORK/small" 2>/dev/null || e2e_skip "no tmpfs can be mounted here"
e2e_on_exit "umount --lazy '$E2E_WORK/small'"

echo "case: a full file system before the run"
e2e_image a.img $((256 * 1024))
before=$(md5sum <"$E2E_WORK/a.img")
dd if=/dev/zero of="$E2E_WORK/small/filler" bs=4096 2>/dev/null || true
e2e_start_without_terminal --unattended --passes=1 --report=small/KEHRWERK.LOG a.img
[ "$(e2e_wait_exit)" = 5 ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected 5"
grep -q "^kehrwerk: the report cannot be appended to $work/small/KEHRWERK.LOG: no room: [0-9]* bytes free of the [0-9]* it may take; nothing was written$" \
  "$E2E_WORK/stderr" || e2e_fail "no word of the full file system: $(cat "$E2E_WORK/stderr")"
[ "$(md5sum <"$E2E_WORK/a.img")" = "$before" ] || e2e_fail "a.img was written"
rm "$E2E_WORK/small/filler"

# Each row: what befalls the report's (and the record's) place during the
# run | how the appends fail, as standard error names them.
e2e_image slow.img $((512 * 1024))
e2e_faulty_mount "$E2E_WORK/slow" "$E2E_WORK/slow.img" --slow=40
for how in locked filled; do
  echo "case: the report's place $how during the run"
  rm -rf "$E2E_WORK/spool" "$E2E_WORK/small/"*
  head -c $((512 * 1024)) /dev/urandom >"$E2E_WORK/slow.img"
  before=$(md5sum <"$E2E_WORK/slow.img")
  e2e_start_without_terminal --unattended --passes=1 --verify=0 --lock-wait 1 --report=small/KEHRWERK.LOG \
    --record=small/records.jsonl --spool="$E2E_WORK/spool" slow/slow.img,unshared
  deadline=$((SECONDS + E2E_TIMEOUT))
  while [ "$(md5sum <"$E2E_WORK/slow.img")" = "$before" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "the run did not begin: $(cat "$E2E_WORK/stderr")"
    sleep 0.05
  done
  case $how in
    locked)
      hold_lock "$E2E_WORK/small/KEHRWERK.LOG" 30
      holders=("$HOLDER")
      hold_lock "$E2E_WORK/small/records.jsonl" 30
      holders+=("$HOLDER")
      cause="locked by another program (flock) for 1 s"
      ;;
    filled)
      dd if=/dev/zero of="$E2E_WORK/small/filler" bs=4096 2>/dev/null || true
      cause="No space left on device"
      ;;
  esac
  [ "$(e2e_wait_exit)" = 5 ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected 5: $(cat "$E2E_WORK/stderr")"
  e2e_all_zero "$E2E_WORK/slow.img" || e2e_fail "slow.img is not all zeros"
  e2e_expect_stderr_line "kehrwerk: the report of the run was NOT written to $work/small/KEHRWERK.LOG: $cause"
  grep -q "^kehrwerk: the record of the run was NOT appended to small/records.jsonl: " "$E2E_WORK/stderr" ||
    e2e_fail "no word of the record: $(cat "$E2E_WORK/stderr")"
  spooled=("$E2E_WORK"/spool/kehrwerk-*.log)
  [ -f "${spooled[0]}" ] || e2e_fail "no report in the spool folder"
  e2e_expect_stderr_line "kehrwerk: the report of the run was written to ${spooled[0]} and to standard output"
  e2e_expect_stderr_line "kehrwerk: the record of the run was written to ${spooled[0]%.log}.jsonl and to standard output"
  tr -d '\r' <"${spooled[0]}" | grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" ||
    e2e_fail "the spooled report is not the run's: $(cat "${spooled[0]}")"
  grep -qF "$(head -1 "${spooled[0]}")" "$E2E_WORK/stdout" || e2e_fail "the report is not on standard output"
  python3 - "${spooled[0]%.log}.jsonl" "$E2E_WORK/stdout" <<'PYTHON' || e2e_fail "the spooled record is not the run's"
import json, sys
record = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert len(record) == 1 and record[0]["disk"]["path"] == "slow/slow.img", record
assert record[0]["outcome"]["result"] == "complete" and record[0]["exit_status"] == 5, record
assert sys.argv[1].endswith("kehrwerk-" + record[0]["record_id"] + ".jsonl"), sys.argv[1]
output = open(sys.argv[2], encoding="utf-8").read()
assert json.dumps(record[0]["record_id"]) in output
PYTHON
  if [ "$how" = locked ]; then
    let_go "${holders[@]}"
  fi
done
echo "passed"
