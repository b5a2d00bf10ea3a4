#!/usr/bin/env bash
# Measures a run over several disks on devices of their own: DISKS loop
# devices over files in tmpfs, each held by the block layer's throttle to
# RATE MiB/s of reads and of writes, so that every device is slower than the
# machine and none shares anything with another. The program erases each
# disk alone, then all of them disk after disk, then all at once with
# --parallel (two passes, the second verified), repeated; the medians are
# set against the longest single-disk run.
#
#   bench/parallel_throttled.sh [-r REPEATS] [-s MIB] [-m RATE] [-b BUILD_DIR] [DISKS]
#
# Defaults: 3 repetitions, 512 MiB a disk, 400 MiB/s a device, 4 disks. The
# throttle is the blkio controller of cgroup v1 or the io controller of
# cgroup v2, in a group the script makes and removes again. Needs root.
set -euo pipefail

repeats=3
mib=512
rate=400
build=build
while getopts "r:s:m:b:" option; do
  case $option in
    r) repeats=$OPTARG ;;
    s) mib=$OPTARG ;;
    m) rate=$OPTARG ;;
    b) build=$OPTARG ;;
    *) echo "usage: $0 [-r REPEATS] [-s MIB] [-m RATE] [-b BUILD_DIR] [DISKS]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
count=${1:-4}
bench=$build/bench/kehrwerk_erase_bench
if [ ! -x "$bench" ]; then
  echo "$0: $bench is missing (build the project)" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: needs root for loop devices and the throttle" >&2
  exit 2
fi

source "$(dirname "$0")/undo.sh"

# The group whose members the throttle holds; $limit writes one device's
# limits into it.
bytes_per_second=$((rate * 1024 * 1024))
if [ -d /sys/fs/cgroup/blkio ]; then
  group=/sys/fs/cgroup/blkio/kehrwerk-bench.$$
  mkdir "$group"
  limit() {
    echo "$1 $bytes_per_second" >"$group/blkio.throttle.read_bps_device"
    echo "$1 $bytes_per_second" >"$group/blkio.throttle.write_bps_device"
  }
elif grep -qw io /sys/fs/cgroup/cgroup.controllers 2>/dev/null; then
  echo +io >/sys/fs/cgroup/cgroup.subtree_control
  group=/sys/fs/cgroup/kehrwerk-bench.$$
  mkdir "$group"
  limit() {
    echo "$1 rbps=$bytes_per_second wbps=$bytes_per_second" >"$group/io.max"
  }
else
  echo "$0: no blkio or io controller of cgroups to throttle the devices with" >&2
  exit 2
fi
# The members leave with the script, so the group can go.
undo+=("rmdir '$group'")

shm=$(mktemp -d /dev/shm/kehrwerk-throttled.XXXXXX)
undo+=("rm -rf '$shm'")
disks=()
for ((i = 0; i < count; i++)); do
  dd if=/dev/zero of="$shm/disk$i.img" bs=1M count="$mib" status=none
  loop=$(losetup -f --show "$shm/disk$i.img")
  undo+=("losetup -d '$loop'")
  limit "$(lsblk -dno MAJ:MIN "$loop" | tr -d ' ')"
  disks+=("$loop")
done

# One run's wall seconds, inside the throttled group.
run_seconds() {
  bash -c 'echo $$ >"$1/cgroup.procs"; shift; exec "$@"' _ "$group" "$bench" "$@" 2>&1 |
    awk '/^run:/ { print $2 }'
}
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

results=$(mktemp)
undo+=("rm -f '$results'")
for ((r = 1; r <= repeats; r++)); do
  echo "run $r of $repeats" >&2
  for ((i = 0; i < count; i++)); do
    echo "single$i $(run_seconds 2 1 "${disks[i]}")" >>"$results"
  done
  echo "inturn $(run_seconds 2 1 "${disks[@]}")" >>"$results"
  echo "parallel $(run_seconds --parallel 2 1 "${disks[@]}")" >>"$results"
done

longest=0
for ((i = 0; i < count; i++)); do
  single=$(awk -v k="single$i" '$1 == k { print $2 }' "$results" | median)
  longest=$(awk -v a="$longest" -v b="$single" 'BEGIN { print (b > a) ? b : a }')
done
inturn=$(awk '$1 == "inturn" { print $2 }' "$results" | median)
parallel=$(awk '$1 == "parallel" { print $2 }' "$results" | median)
echo "$count loop devices over tmpfs, $mib MiB each, throttled to $rate MiB/s, medians of $repeats runs, seconds:"
awk -v l="$longest" -v t="$inturn" -v p="$parallel" 'BEGIN {
  printf "  longest single-disk run %.3f\n", l
  printf "  disk after disk         %.3f = %.2f of the longest single-disk run\n", t, t / l
  printf "  --parallel              %.3f = %.2f of the longest single-disk run\n", p, p / l
}'
