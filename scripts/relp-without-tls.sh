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
apt_state=$out/apt
rm -rf "$apt_state" "$out/source"
mkdir -p "$apt_state/lists/partial" "$apt_state/sources.list.d" "$out/source"
# The machine's own archive and suites, as sources.
for list in /etc/apt/sources.list.d/*.sources; do
  [ -f "$list" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_state/sources.list.d/${list##*/}"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_state/sources.list"
else
  : >"$apt_state/sources.list"
fi
apt_options=(-qq -o APT::Sandbox::User=root -o "Dir::Etc::SourceList=$apt_state/sources.list"
  -o "Dir::Etc::SourceParts=$apt_state/sources.list.d" -o "Dir::State::Lists=$apt_state/lists")
apt-get "${apt_options[@]}" update
(cd "$out/source" && apt-get "${apt_options[@]}" source --download-only "librelp=$version")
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
