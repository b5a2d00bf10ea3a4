#!/usr/bin/env bash
# Measures the program's peak resident memory over DISKS image files of MIB
# MiB each: the real binary, driven through tmux as the end-to-end tests
# drive it, erasing every image with the default settings (four passes, the
# last verified) to the end, its peak taken by /usr/bin/time.
#
#   bench/peak_memory.sh [-b BUILD_DIR] [-s MIB] [-o OPTION]... DISKS
#
# -o passes OPTION to the program before the images (such as --parallel).
# Prints the peak resident set in KiB.
set -euo pipefail

build=build
mib=64
options=()
while getopts "b:s:o:" option; do
  case $option in
    b) build=$OPTARG ;;
    s) mib=$OPTARG ;;
    o) options+=("$OPTARG") ;;
    *) echo "usage: $0 [-b BUILD_DIR] [-s MIB] [-o OPTION]... DISKS" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ] || [ "$1" -lt 1 ] || [ "$1" -gt 4 ]; then
  echo "usage: $0 [-b BUILD_DIR] [-s MIB] [-o OPTION]... DISKS (1 to 4)" >&2
  exit 2
fi
disks=$1
if [ ! -x /usr/bin/time ]; then
  echo "$0: /usr/bin/time is missing (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
source "$(dirname "$0")/../tests/e2e/lib/harness.sh" "$build"

# The program under /usr/bin/time, which writes the peak where it ends.
program=$E2E_BINARY
E2E_BINARY=$E2E_WORK/timed-kehrwerk
cat >"$E2E_BINARY" <<EOF
#!/bin/sh
exec /usr/bin/time -f %M -o $(printf '%q' "$E2E_WORK/peak") $(printf '%q' "$program") "\$@"
EOF
chmod +x "$E2E_BINARY"

images=()
for ((d = 0; d < disks; d++)); do
  truncate -s "${mib}M" "$E2E_WORK/disk$d.img"
  images+=("disk$d.img")
done
e2e_start "${options[@]}" "${images[@]}"
e2e_wait_at $((14 + 3 * (disks - 1))) 3 "8$((disks - 1))h"
indexes=()
for ((d = 0; d < disks; d++)); do
  indexes+=("$d")
done
e2e_select_and_start "${indexes[@]}"
E2E_TIMEOUT=600 e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
e2e_keys Enter
e2e_expect_clean_end
for ((d = 0; d < disks; d++)); do
  e2e_all_zero "$E2E_WORK/disk$d.img" || e2e_fail "disk$d.img is not all zeros"
done
cat "$E2E_WORK/peak"
