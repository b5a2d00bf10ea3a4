#!/usr/bin/env bash
# Builds Kehrwerk and runs it on three demo disk images that it creates in
# build/demo, so the whole tool can be seen at work without any risk to a
# real disk: an 8 MiB and a 20 MiB image with 512-byte sectors, and an 8 MiB
# image with 4096-byte sectors. The images are filled with random bytes
# first, so the erase has something to overwrite. The 20 MiB image hides its
# last MiB as a drive's Host Protected Area would, to show how such sectors
# are named and left.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh program

# A build directory of its own is set up without the tests, which the demo
# does not need; one that scripts/test.sh set up keeps its settings.
testing=()
[ -f build/CMakeCache.txt ] || testing=(-DBUILD_TESTING=OFF)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}" >/dev/null
cmake --build build --target kehrwerk

demo=build/demo
mkdir -p "$demo"
make_image() {
  head -c "$2" /dev/urandom >"$demo/$1"
}
make_image demo-8mib.img $((8 * 1024 * 1024))
make_image demo-20mib.img $((20 * 1024 * 1024))
make_image demo-4k-sectors.img $((8 * 1024 * 1024))

cd "$demo"
status=0
../kehrwerk demo-8mib.img demo-20mib.img,hidden=2048 demo-4k-sectors.img,sector=4096 || status=$?
if [ -f KEHRWERK.LOG ]; then
  echo "The report is in $demo/KEHRWERK.LOG."
fi
exit "$status"
