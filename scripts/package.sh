#!/usr/bin/env bash
# Builds the Debian package of Kehrwerk: build-package/kehrwerk_VERSION_ARCH.deb,
# with the program in /usr/bin, its manual page kehrwerk(8) and the libraries
# it needs declared as dependencies. Install it with
# `apt install ./build-package/kehrwerk_*.deb`.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package
(cd build-package && cpack -G DEB)
ls "$root"/build-package/kehrwerk_*.deb
