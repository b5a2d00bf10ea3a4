#!/usr/bin/env bash
# Installed like a system tool: `cmake --install` puts the program in bin/
# and its manual page in share/man/man8/; the Debian package declares its
# dependencies, and unpacked into a scratch root its program and manual page
# work.
source "$(dirname "$0")/lib/harness.sh" "$1"

for tool in cpack dpkg-deb dpkg-shlibdeps man; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

cmake --install "$E2E_BUILD" --prefix "$E2E_WORK/prefix" >/dev/null
for installed in bin/kehrwerk share/man/man8/kehrwerk.8.gz; do
  [ -f "$E2E_WORK/prefix/$installed" ] || e2e_fail "cmake --install did not install $installed"
done

cpack --config "$E2E_BUILD/CPackConfig.cmake" -B "$E2E_WORK/package" >"$E2E_WORK/cpack.log" 2>&1 ||
  { cat "$E2E_WORK/cpack.log" >&2; e2e_fail "cpack failed"; }
deb=$(ls "$E2E_WORK"/package/kehrwerk_*.deb)
[ "$(dpkg-deb -f "$deb" Package)" = kehrwerk ] || e2e_fail "the package is not named kehrwerk"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libstdc++6; do
  [[ "$depends" == *"$library"* ]] || e2e_fail "the package does not depend on $library: $depends"
done

root=$E2E_WORK/root
dpkg -x "$deb" "$root"
[ "$("$root/usr/bin/kehrwerk" --version)" = "kehrwerk $(dpkg-deb -f "$deb" Version)" ] ||
  e2e_fail "--version: $("$root/usr/bin/kehrwerk" --version)"
"$root/usr/bin/kehrwerk" --help | grep -q "^Usage: kehrwerk \[DISK \.\.\.\]" ||
  e2e_fail "the installed program gives no help"

page=$root/usr/share/man/man8/kehrwerk.8.gz
MANWIDTH=80 man --warnings -P cat -l "$page" >"$E2E_WORK/manual" 2>"$E2E_WORK/manual.warnings" ||
  e2e_fail "man -l failed: $(cat "$E2E_WORK/manual.warnings")"
[ ! -s "$E2E_WORK/manual.warnings" ] || e2e_fail "the manual page has faults: $(cat "$E2E_WORK/manual.warnings")"
for section in NAME SYNOPSIS "DISK ARGUMENTS" OPTIONS SCREENS KEYS REPORT "EXIT STATUS" SAFETY EXAMPLES; do
  grep -qx "$section" "$E2E_WORK/manual" || e2e_fail "the manual page has no section $section"
done
echo "passed"
