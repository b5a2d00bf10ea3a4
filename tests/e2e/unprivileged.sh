#!/usr/bin/env bash
# An ordinary user without DISK arguments: the program starts, lists no disk
# it may not open, and says on exit why nothing was offered.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Run as root, the test drops to the user nobody; otherwise it is one.
if [ "$(id -u)" = 0 ]; then
  command -v runuser >/dev/null || e2e_fail "runuser is not installed"
  id nobody >/dev/null 2>&1 || e2e_fail "there is no user nobody"
  runuser -u nobody -- test -x "$E2E_BINARY" || e2e_fail "nobody cannot run $E2E_BINARY"
  chmod 755 "$E2E_WORK"
  export E2E_AS_USER=nobody
fi

e2e_start
e2e_wait_at 13 3 "Disk      Modus"
e2e_wait_at 9 32 "    4"
for row in 14 15 16 17; do
  [ -z "$(e2e_row $row | tr -d ' ')" ] || e2e_fail "row $row lists a disk: $(e2e_row $row)"
done
e2e_keys Escape
e2e_expect_clean_end

grep -q "no whole-disk block device could be opened" "$E2E_WORK/stderr" ||
  e2e_fail "no explanation on exit: $(cat "$E2E_WORK/stderr")"
grep -q "root" "$E2E_WORK/stderr" || e2e_fail "the explanation does not name root rights"
# Refused for lack of rights, or, when mounted (the machine's own root disk),
# as in use: that is the reason that must come first.
if ls /dev/sd? /dev/vd? /dev/nvme?n? /dev/xvd? >/dev/null 2>&1; then
  grep -qE "not offered: (no permission|in use)" "$E2E_WORK/stderr" ||
    e2e_fail "the refused devices are not named: $(cat "$E2E_WORK/stderr")"
fi
echo "passed"
