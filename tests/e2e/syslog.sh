#!/usr/bin/env bash
# --syslog=HOST:PORT: the report of an unattended run reaches the test's own
# rsyslog over RELP, as one RFC 5424 message that holds the report file's
# lines, and each disk's record line as one message of its own under its
# record id; a server that comes up only after the run still gets them,
# once, while the program keeps them on standard output; given up with
# Ctrl-C, the run ends with exit status 5.
source "$(dirname "$0")/lib/harness.sh" "$1"
source "$(dirname "$0")/lib/rsyslog.sh"

rsyslog_require
rsyslog_prepare
plan=(--unattended --passes=1 --syslog=127.0.0.1:$RSYSLOG_PORT --record=records.jsonl)
uuid='[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}'

# The run of kehrwerk ARGS... in the background, from a work directory
# without the last run's files.
start_without_terminal() {
  rm -f "$E2E_WORK/KEHRWERK.LOG" "$E2E_WORK/stdout" "$E2E_WORK/stderr"
  e2e_start_without_terminal "$@"
}

expect_status() {
  [ "$(e2e_wait_exit)" = "$1" ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected $1"
}

# Message NUMBER at the server is the report of the run, whole: its header
# names this machine, the program's process and the record id that
# standard error names, its text is the report file's lines.
expect_report_message() {
  local message=$E2E_WORK/message id
  rsyslog_message "$1" "$message"
  id=$(grep -oE "^kehrwerk: the report of the run was delivered to the syslog server 127\.0\.0\.1:$RSYSLOG_PORT as record $uuid$" \
    "$E2E_WORK/stderr" | grep -oE "$uuid\$") || e2e_fail "standard error names no report delivered"
  head -c 300 "$message" | grep -qE "^<13>1 [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z $(hostname) kehrwerk [0-9]+ report \[kehrwerk@32473 record=\"$id\" part=\"1\" parts=\"1\"\] " ||
    e2e_fail "the message's header is not the report's: $(head -c 300 "$message")"
  cmp -s <(sed -z 's/^[^]]*\] //' "$message") <(e2e_report) || {
    diff <(sed -z 's/^[^]]*\] //' "$message") <(e2e_report) >&2 || true
    e2e_fail "the message's text is not the report"
  }
}

# Message NUMBER at the server is the record of the run's disk PATH: its
# header names the record id of the record file's line, its text that line,
# which python3's json reads.
expect_record_message() {
  local message=$E2E_WORK/message id
  rsyslog_message "$1" "$message"
  id=$(python3 -c 'import json, sys; print(json.loads(open(sys.argv[1]).readlines()[-1])["record_id"])' \
    "$E2E_WORK/records.jsonl") || e2e_fail "no record line in records.jsonl"
  e2e_expect_stderr_line "kehrwerk: the record of the run was delivered to the syslog server 127.0.0.1:$RSYSLOG_PORT as record $id"
  head -c 300 "$message" | grep -qE "^<13>1 [^ ]+ $(hostname) kehrwerk [0-9]+ record \[kehrwerk@32473 record=\"$id\" part=\"1\" parts=\"1\"\] \{" ||
    e2e_fail "the message's header is not the record's: $(head -c 300 "$message")"
  python3 - "$message" "$E2E_WORK/records.jsonl" "$id" "$2" <<'PYTHON' || e2e_fail "the message's text is not the disk's record line"
import json, sys
text = open(sys.argv[1], encoding="utf-8").read().split("] ", 1)[1]
line = open(sys.argv[2], encoding="utf-8").read().splitlines()[-1]
record = json.loads(text)
assert text == line, (text, line)
assert record["record_id"] == sys.argv[3] and record["disk"]["path"] == sys.argv[4], record
assert record["outcome"]["result"] == "complete", record["outcome"]
PYTHON
}

echo "case: the server is there"
rsyslog_start
e2e_image a.img $((512 * 1024))
start_without_terminal "${plan[@]}" a.img
expect_status 0
rsyslog_wait_for 2
[ "$(rsyslog_count)" = 2 ] || e2e_fail "rsyslog has $(rsyslog_count) messages, not two"
expect_report_message 1
expect_record_message 2 a.img
e2e_all_zero "$E2E_WORK/a.img" || e2e_fail "a.img is not all zeros"
kill "$RSYSLOG_PID"
wait "$RSYSLOG_PID" 2>/dev/null || true

echo "case: the server comes up after the run"
e2e_image a.img $((512 * 1024))
start_without_terminal "${plan[@]}" a.img
deadline=$((SECONDS + 60))
until grep -q "has not taken the run's records: cannot open a RELP session" "$E2E_WORK/stderr" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || e2e_fail "no word that the server has not taken the report"
  sleep 0.1
done
# Meanwhile the report and the record stand on standard output.
grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" "$E2E_WORK/stdout" ||
  e2e_fail "the report is not on standard output"
grep -qxF "$(tail -1 "$E2E_WORK/records.jsonl")" "$E2E_WORK/stdout" ||
  e2e_fail "the record is not on standard output, a line of its own"
[ ! -f "$E2E_WORK/status" ] || e2e_fail "the program ended without the server"
rsyslog_start
expect_status 0
rsyslog_wait_for 4
[ "$(rsyslog_count)" = 4 ] || e2e_fail "rsyslog has $(rsyslog_count) messages, not four"
expect_report_message 3
expect_record_message 4 a.img

echo "case: given up with Ctrl-C"
kill "$RSYSLOG_PID"
wait "$RSYSLOG_PID" 2>/dev/null || true
start_without_terminal "${plan[@]}" a.img
deadline=$((SECONDS + 60))
until grep -q "has not taken the run's records" "$E2E_WORK/stderr" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || e2e_fail "no word that the server has not taken the report"
  sleep 0.1
done
pkill -INT -P "$E2E_PROGRAM_SHELL" -x kehrwerk
expect_status 5
e2e_expect_stderr_line "kehrwerk: the report of the run was NOT delivered to the syslog server 127.0.0.1:$RSYSLOG_PORT: given up"
e2e_expect_stderr_line "kehrwerk: the report of the run was appended to $(realpath "$E2E_WORK")/KEHRWERK.LOG"
echo "passed"
