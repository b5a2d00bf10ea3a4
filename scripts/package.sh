#!/usr/bin/env bash
# Builds the Debian package of Kehrwerk, BUILD_DIR/kehrwerk_VERSION_ARCH.deb
# (BUILD_DIR by default build-package): the program in /usr/sbin, its manual
# page kehrwerk(8), its copyright file and changelog, and the libraries it
# needs declared as dependencies. Only what the package ships is built,
# without the tests, with the hardening flags of Debian's dpkg-buildflags,
# and stripped as Debian strips. Install it with
# `apt install ./build-package/kehrwerk_*.deb`.
#
# Usage: package.sh [BUILD_DIR [CMAKE_ARGUMENT...]]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh package
build=${1:-build-package}
shift $(($# > 0 ? 1 : 0))

# Fortify, stack protector, relro and bindnow, PIE. CMake takes no
# CPPFLAGS, so the preprocessor's flags go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DBUILD_TESTING=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" "$@" >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/kehrwerk_*.deb
