#!/usr/bin/env bash
# Measures the write sweep and the verify sweep of the program on one block
# device or image file against what fio and dd reach on the same device, in
# one run, interleaved and repeated, and prints the medians and the ratios of
# the program to fio's best. Then the CPU time per GiB of a sweep over an
# in-memory disk next to plain memset and memcmp.
#
#   bench/compare.sh [-r REPEATS] [-b BUILD_DIR] [-B] DISK
#
# DISK is overwritten, whole, many times. -B measures the program moving
# every block by itself (the block loop) instead of in batches. Rates are
# MiB/s (2^20 bytes a second); the program's write sweeps include their
# final flush, as do fio's writes (end_fsync) and dd's (conv=fdatasync).
set -euo pipefail

repeats=3
build=build
loop_option=()
while getopts "r:b:B" option; do
  case $option in
    r) repeats=$OPTARG ;;
    b) build=$OPTARG ;;
    B) loop_option=(--block-loop) ;;
    *) echo "usage: $0 [-r REPEATS] [-b BUILD_DIR] [-B] DISK" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -ne 1 ]; then
  echo "usage: $0 [-r REPEATS] [-b BUILD_DIR] [-B] DISK" >&2
  exit 2
fi
disk=$1
bench=$build/bench/kehrwerk_erase_bench
for tool in fio dd "$bench"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (scripts/install-deps.sh installs fio; build the project)" >&2
    exit 2
  fi
done
if [ -b "$disk" ]; then
  bytes=$(blockdev --getsize64 "$disk")
else
  bytes=$(stat -c %s "$disk")
fi
mib=$((bytes / 1048576))
if [ "$mib" -lt 64 ]; then
  echo "$0: $disk is smaller than 64 MiB" >&2
  exit 2
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
record() { echo "$1 $2" >>"$results"; }

# fio's own figures: KiB moved and milliseconds (terse format, version 3).
fio_rate() {
  local rw=$1 depth=$2 kib ms
  read -r kib ms < <(fio --name=sweep --filename="$disk" --rw="$rw" --bs=1M \
    --ioengine=io_uring --direct=1 --iodepth="$depth" --size="$((mib * 1048576))" \
    --end_fsync=1 --output-format=terse --terse-version=3 |
    awk -F';' -v rw="$rw" '{ if (rw == "read") print $6, $9; else print $47, $50 }')
  awk -v kib="$kib" -v ms="$ms" 'BEGIN { printf "%.1f", kib / 1024 / (ms / 1000) }'
}

# dd's own figures: bytes and seconds from its last line.
dd_rate() {
  local direction=$1 block=$2 count=$(($3)) line
  if [ "$direction" = write ]; then
    line=$(dd if=/dev/zero of="$disk" bs="$block" count="$count" oflag=direct \
      conv=notrunc,fdatasync 2>&1 | tail -n 1)
  else
    line=$(dd if="$disk" of=/dev/null bs="$block" count="$count" iflag=direct 2>&1 | tail -n 1)
  fi
  echo "$line" | awk '{ printf "%.1f", $1 / 1048576 / $(NF - 3) }'
}

for ((run = 1; run <= repeats; ++run)); do
  echo "run $run of $repeats" >&2
  # Two passes, the second verified: two write sweeps and one verify sweep.
  while read -r kind _ rest; do
    rate=$(echo "$rest" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "=") print $(i + 1) }')
    record "program-$kind" "$rate"
  done < <("$bench" "${loop_option[@]}" 2 1 "$disk")
  for depth in 1 4 8; do
    record "fio-write-qd$depth" "$(fio_rate write "$depth")"
    record "fio-read-qd$depth" "$(fio_rate read "$depth")"
  done
  record dd-write-1M "$(dd_rate write 1M "$mib")"
  record dd-write-16K "$(dd_rate write 16K "$mib * 64")"
  record dd-read-1M "$(dd_rate read 1M "$mib")"
  record dd-read-16K "$(dd_rate read 16K "$mib * 64")"
done

median() {
  grep "^$1 " "$results" | awk '{ print $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "$disk: $mib MiB, medians of $repeats runs, MiB/s"
for name in program-write program-verify fio-write-qd1 fio-write-qd4 fio-write-qd8 \
  fio-read-qd1 fio-read-qd4 fio-read-qd8 dd-write-1M dd-write-16K dd-read-1M dd-read-16K; do
  printf "  %-16s %9s\n" "$name" "$(median "$name")"
done
best_write=$(for d in 1 4 8; do median "fio-write-qd$d"; done | sort -g | tail -n 1)
best_read=$(for d in 1 4 8; do median "fio-read-qd$d"; done | sort -g | tail -n 1)
awk -v w="$(median program-write)" -v r="$(median program-verify)" \
  -v bw="$best_write" -v br="$best_read" 'BEGIN {
    printf "  write sweep / fio best write: %.2f\n", w / bw
    printf "  verify sweep / fio best read: %.2f\n", r / br
  }'

echo "CPU of the sweeps over a 1024 MiB in-memory disk:"
"$bench" "${loop_option[@]}" --memory 1024 | sed 's/^/  /'
