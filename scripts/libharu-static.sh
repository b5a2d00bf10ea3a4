#!/usr/bin/env bash
# Builds libharu as a static archive, for the program linked statically (the
# live medium's): Debian ships libharu as a shared library only. The source
# is Debian's source package of the libharu that the machine has (apt-get
# source, through lists of the machine's own suites kept in OUT), with
# Debian's patches, built with its own CMake files: with zlib (the
# certificates' pages are compressed), without libpng (they hold no image).
#
# Usage: libharu-static.sh OUT   (makes OUT/lib/libhpdfs.a, OUT/include)
set -euo pipefail
# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"

out=$(mkdir -p "${1:?usage: $0 OUT}" && cd "$1" && pwd)
version=$(dpkg-query -W -f='${source:Version}' libhpdf-dev 2>/dev/null || true)
[ -n "$version" ] || {
  echo "$0: libhpdf-dev is not installed (scripts/install-deps.sh program)" >&2
  exit 1
}
if [ -f "$out/lib/libhpdfs.a" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  # Newer than this script, for the build that asks for it.
  touch "$out/lib/libhpdfs.a"
  exit 0
fi
rm -rf "$out/build"
debian_source "$out" libharu "$version"
tar -xf "$out"/source/libharu_*.orig.tar.* -C "$out/source"
tar -xf "$out"/source/libharu_*.debian.tar.* -C "$out/source"
{
  source_tree=$(find "$out/source" -mindepth 1 -maxdepth 1 -type d -name 'libharu-*')
  if [ -f "$out/source/debian/patches/series" ]; then
    grep -v '^#' "$out/source/debian/patches/series" | while read -r patch _; do
      [ -z "$patch" ] || patch -d "$source_tree" -p1 -s <"$out/source/debian/patches/$patch"
    done
  fi
  cmake -S "$source_tree" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLIBHPDF_SHARED=OFF -DLIBHPDF_STATIC=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
    -DCMAKE_INSTALL_PREFIX="$out" &&
    cmake --build "$out/build" -j 4 && cmake --install "$out/build"
} >"$out/build.log" 2>&1 || {
  cat "$out/build.log" >&2
  exit 1
}
echo "$version" >"$out/version"
