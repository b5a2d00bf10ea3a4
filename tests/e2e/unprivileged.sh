#!/usr/bin/env bash
# An ordinary user without DISK arguments: no disk can be offered, so the
# program leaves the terminal alone, says at once why nothing was offered
# and ends with status 1.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Run as root, the test drops to the user nobody; otherwise it is one.
if [ "$(id -u)" = 0 ]; then
  command -v runuser >/dev/null || e2e_fail "runuser is not installed"
  id nobody >/dev/null 2>&1 || e2e_fail "there is no user nobody"
  export E2E_AS_USER=nobody
fi

e2e_start
status=$(e2e_wait_exit)
[ "$status" = 1 ] || e2e_fail "exit status $status, expected 1"
[ -z "$(e2e_screen | tr -d ' \n')" ] || e2e_fail "the program drew on the terminal"
e2e_expect_terminal_restored

grep -q "no whole-disk block device could be opened" "$E2E_WORK/stderr" ||
  e2e_fail "no explanation: $(cat "$E2E_WORK/stderr")"
grep -q "root" "$E2E_WORK/stderr" || e2e_fail "the explanation does not name root rights"
# Refused for lack of rights, or, when mounted (the machine's own root disk),
# as in use: that is the reason that must come first.
if ls /dev/sd? /dev/vd? /dev/nvme?n? /dev/xvd? >/dev/null 2>&1; then
  grep -qE "not offered: (no permission|in use)" "$E2E_WORK/stderr" ||
    e2e_fail "the refused devices are not named: $(cat "$E2E_WORK/stderr")"
fi
echo "passed"
