# A syslog server of the test's own: Debian's rsyslog with imrelp, on a port
# of its own of the loopback, in a folder of the work directory, writing
# each message it takes as it came (the raw message, line ends kept), a line
# "<<<end of message>>>" after each. Source after the harness; the server
# is stopped when the test ends.

RSYSLOG_DIR=
RSYSLOG_PORT=
RSYSLOG_PID=

rsyslog_require() {
  [ -x /usr/sbin/rsyslogd ] && [ -f /usr/lib/x86_64-linux-gnu/rsyslog/imrelp.so ] ||
    e2e_skip "rsyslog with imrelp is not installed (scripts/install-deps.sh installs rsyslog-relp)"
  command -v python3 >/dev/null || e2e_skip "python3 is not installed"
}

# Chooses the folder and a free port, and writes the configuration:
# listening on ADDRESS (127.0.0.1).
rsyslog_prepare() {
  local address=${1:-127.0.0.1}
  RSYSLOG_DIR=$E2E_WORK/rsyslog
  mkdir -p "$RSYSLOG_DIR"
  RSYSLOG_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$RSYSLOG_DIR/rsyslog.conf" <<CONF
global(workDirectory="$RSYSLOG_DIR" parser.escapeControlCharactersOnReceive="off"
       parser.dropTrailingLFOnReception="off")
module(load="imrelp")
template(name="whole" type="string" string="%rawmsg%\n<<<end of message>>>\n")
ruleset(name="kehrwerk") {
  action(type="omfile" file="$RSYSLOG_DIR/messages" template="whole")
}
input(type="imrelp" address="$address" port="$RSYSLOG_PORT" ruleset="kehrwerk")
CONF
  : >"$RSYSLOG_DIR/messages"
}

# Starts it and waits until it listens.
rsyslog_start() {
  local tries
  /usr/sbin/rsyslogd -n -f "$RSYSLOG_DIR/rsyslog.conf" -i "$RSYSLOG_DIR/rsyslogd.pid" \
    >>"$RSYSLOG_DIR/rsyslogd.log" 2>&1 &
  RSYSLOG_PID=$!
  e2e_on_exit "kill $RSYSLOG_PID"
  for ((tries = 0; tries < 100; tries++)); do
    if python3 -c "import socket; socket.create_connection(('127.0.0.1', $RSYSLOG_PORT), 1)" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "rsyslog does not listen on port $RSYSLOG_PORT: $(cat "$RSYSLOG_DIR/rsyslogd.log")"
}

# How many messages it has written.
rsyslog_count() {
  grep -c '^<<<end of message>>>$' "$RSYSLOG_DIR/messages" || true
}

# Waits until it has written COUNT messages, then a little longer, so that
# a copy would be written too.
rsyslog_wait_for() {
  local deadline=$((SECONDS + ${2:-30}))
  until [ "$(rsyslog_count)" -ge "$1" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "rsyslog has $(rsyslog_count) messages, not $1"
    sleep 0.2
  done
  sleep 0.5
}

# Message NUMBER (from 1) as it came, into the file OUT.
rsyslog_message() {
  awk -v wanted="$1" '
    /^<<<end of message>>>$/ { count++; if (count == wanted) { printf "%s", text; exit } text = ""; next }
    { text = text $0 "\n" }' "$RSYSLOG_DIR/messages" | head -c -1 >"$2"
}
