#!/usr/bin/env bash
# Builds librelp as a static archive without TLS, for the program linked
# statically (the live medium's): Debian's librelp.a calls GnuTLS and
# OpenSSL, and GnuTLS has no static archives of all it needs. The source is
# Debian's source package of the librelp that the machine has (apt-get
# source, through lists of the machine's own suites kept in OUT), built with
# its own configure.
#
# Usage: relp-without-tls.sh OUT   (makes OUT/lib/librelp.a, OUT/include)
set -euo pipefail
# shellcheck source=scripts/lib/debian-source.sh
. "$(dirname "$0")/lib/debian-source.sh"

out=$(mkdir -p "${1:?usage: $0 OUT}" && cd "$1" && pwd)
version=$(dpkg-query -W -f='${source:Version}' librelp-dev 2>/dev/null || true)
[ -n "$version" ] || {
  echo "$0: librelp-dev is not installed (scripts/install-deps.sh program)" >&2
  exit 1
}
if [ -f "$out/lib/librelp.a" ] && [ "$(cat "$out/version" 2>/dev/null)" = "$version" ]; then
  # Newer than this script, for the build that asks for it.
  touch "$out/lib/librelp.a"
  exit 0
fi
debian_source "$out" librelp "$version"
tar -xzf "$out"/source/librelp_*.orig.tar.gz -C "$out/source"
(
  cd "$out"/source/librelp-*/
  {
    ./configure -q --prefix="$out" --disable-shared --enable-static --disable-tls \
      --disable-tls-openssl --disable-valgrind &&
      make -s -j"$(nproc)" -C src && make -s -C src install
  } >"$out/build.log" 2>&1 || {
    cat "$out/build.log" >&2
    exit 1
  }
)
echo "$version" >"$out/version"
