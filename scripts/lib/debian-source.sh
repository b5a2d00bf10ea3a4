# Fetches Debian's source package of a library, in the version the machine
# has installed, for the scripts that build a static archive of it. Sourced,
# not run.
#
# debian_source OUT PACKAGE VERSION: downloads PACKAGE=VERSION's source
# into OUT/source (emptied first), through apt lists of the machine's own
# archive and suites kept in OUT/apt, so that the machine's own lists and
# sources stay as they are.
debian_source() {
  local out=$1 package=$2 version=$3 list
  local apt_state=$out/apt
  rm -rf "$apt_state" "$out/source"
  mkdir -p "$apt_state/lists/partial" "$apt_state/sources.list.d" "$out/source"
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] || continue
    sed 's/^Types:.*/Types: deb-src/' "$list" >"$apt_state/sources.list.d/${list##*/}"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_state/sources.list"
  else
    : >"$apt_state/sources.list"
  fi
  local apt_options=(-qq -o APT::Sandbox::User=root -o "Dir::Etc::SourceList=$apt_state/sources.list"
    -o "Dir::Etc::SourceParts=$apt_state/sources.list.d" -o "Dir::State::Lists=$apt_state/lists")
  apt-get "${apt_options[@]}" update
  (cd "$out/source" && apt-get "${apt_options[@]}" source --download-only "$package=$version")
}
