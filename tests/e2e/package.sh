#!/usr/bin/env bash
# Installed like an administrator's tool: `cmake --install` puts the program
# in sbin/, its manual page in share/man/man8/ and its copyright file and
# changelog in share/doc/kehrwerk/. scripts/package.sh builds the Debian
# package in a clean build directory without the tests (GoogleTest not even
# looked for) and only what it ships; lintian finds no error and no warning
# in it, and no missing hardening or needless section; unpacked into a
# scratch root its program and manual page work, and a search for "wipe" or
# "erase" finds the page.
source "$(dirname "$0")/lib/harness.sh" "$1"

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags man lexgrog lintian; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

cmake --install "$E2E_BUILD" --prefix "$E2E_WORK/prefix" >/dev/null
for installed in sbin/kehrwerk share/man/man8/kehrwerk.8.gz share/doc/kehrwerk/copyright \
  share/doc/kehrwerk/changelog.Debian.gz; do
  [ -f "$E2E_WORK/prefix/$installed" ] || e2e_fail "cmake --install did not install $installed"
done

# The package is built apart from this build; once per suite is enough, so
# the sanitizer build, which does not change it, leaves it out.
if grep -q "^KEHRWERK_SANITIZE:BOOL=ON" "$E2E_BUILD/CMakeCache.txt"; then
  echo "passed (the package is checked in the build without sanitizers)"
  exit 0
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$E2E_WORK/package-build
"$source_dir/scripts/package.sh" "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$E2E_WORK/package.log" 2>&1 ||
  { cat "$E2E_WORK/package.log" >&2; e2e_fail "scripts/package.sh failed"; }
for unshipped in KEHRWERK.COM tests bench; do
  [ ! -e "$build/$unshipped" ] || e2e_fail "the package's build made $unshipped"
done
deb=$(ls "$build"/kehrwerk_*.deb)

lintian --fail-on error,warning --display-info "$deb" >"$E2E_WORK/lintian" 2>&1 ||
  e2e_fail "lintian: $(cat "$E2E_WORK/lintian")"
! grep -E "hardening-no-|binary-has-unneeded-section" "$E2E_WORK/lintian" ||
  e2e_fail "lintian: $(cat "$E2E_WORK/lintian")"

[ "$(dpkg-deb -f "$deb" Package)" = kehrwerk ] || e2e_fail "the package is not named kehrwerk"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libncursesw6 libstdc++6 librelp0; do
  [[ "$depends" == *"$library"* ]] || e2e_fail "the package does not depend on $library: $depends"
done

root=$E2E_WORK/root
dpkg -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
[ "$("$root/usr/sbin/kehrwerk" --version)" = "kehrwerk ${version%-*}" ] ||
  e2e_fail "--version: $("$root/usr/sbin/kehrwerk" --version), package $version"
"$root/usr/sbin/kehrwerk" --help |
  grep -q "^Usage: kehrwerk \[--parallel\] \[--report=PATH\] \[--syslog=HOST:PORT\] \[DISK \.\.\.\]" ||
  e2e_fail "the installed program gives no help"
head -1 "$root/usr/share/doc/kehrwerk/copyright" |
  grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  e2e_fail "the copyright file is not in Debian's format"
grep -qF " Permission is hereby granted, free of charge," "$root/usr/share/doc/kehrwerk/copyright" ||
  e2e_fail "the copyright file lacks the licence"

page=$root/usr/share/man/man8/kehrwerk.8.gz
MANWIDTH=80 man --warnings -P cat -l "$page" >"$E2E_WORK/manual" 2>"$E2E_WORK/manual.warnings" ||
  e2e_fail "man -l failed: $(cat "$E2E_WORK/manual.warnings")"
[ ! -s "$E2E_WORK/manual.warnings" ] || e2e_fail "the manual page has faults: $(cat "$E2E_WORK/manual.warnings")"
for section in NAME SYNOPSIS "DISK ARGUMENTS" OPTIONS SCREENS KEYS REPORT "EXIT STATUS" SAFETY \
  "ERASING MANY MACHINES" EXAMPLES; do
  grep -qx "$section" "$E2E_WORK/manual" || e2e_fail "the manual page has no section $section"
done
# What apropos and whatis find: the NAME line as mandb reads it.
whatis=$(lexgrog "$page") || e2e_fail "lexgrog cannot read the NAME line"
for word in wipe erase; do
  [[ "$whatis" == *"kehrwerk - "*"$word"* ]] || e2e_fail "a search for $word does not find the page: $whatis"
done
echo "passed"
