#!/usr/bin/env bash
# The tests from a checkout that only root can enter (mode 700, as /root
# is): the parts that drop to an ordinary user still pass, since what that
# user runs is copied to a place it reaches.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "only root drops to an ordinary user"
command -v runuser >/dev/null || e2e_fail "runuser is not installed"
id nobody >/dev/null 2>&1 || e2e_fail "there is no user nobody"

tests=$(cd "$(dirname "$0")/.." && pwd)
checkout=$E2E_WORK/private/checkout
mkdir -p "$checkout/build/tests/linux"
chmod 700 "$E2E_WORK/private"
cp -r "$tests" "$checkout/tests"
cp "$E2E_BINARY" "$checkout/build/"
cp "$E2E_BUILD/tests/linux/kehrwerk_linux_tests" "$checkout/build/tests/linux/"
! runuser -u nobody -- test -x "$checkout/build/kehrwerk" || e2e_fail "nobody reaches the private checkout"

# The end-to-end tests that run the program as an ordinary user.
for script in "$checkout"/tests/e2e/*.sh; do
  [ "$(basename "$script")" != "$(basename "$0")" ] && grep -q "E2E_AS_USER=" "$script" || continue
  echo "--- $(basename "$script")"
  bash "$script" "$checkout/build" || e2e_fail "$(basename "$script") fails from the private checkout"
done
# The unit tests whose checks run as an ordinary user.
(cd "$checkout/build/tests/linux" &&
  ./kehrwerk_linux_tests --gtest_brief=1 \
    --gtest_filter='ReportFileTest.AReadOnlyFileIsPermissionDeniedForAnOrdinaryUser:ImageDiskTest.AnUnwritableImageIsRefusedForLackOfPermission') ||
  e2e_fail "the ordinary user's unit tests fail from the private checkout"
echo "passed"
