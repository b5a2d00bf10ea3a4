#!/usr/bin/env bash
# Measures the program's write sweep and verify sweep against the best that
# fio reaches on the same device, in one run, interleaved and repeated, on
# devices the script makes for itself and removes again:
#
#   bench/compare.sh [-r REPEATS] [-s MIB] [-b BUILD_DIR] [-x NAME=BENCH]...
#                    [-d DEPTHS] [-n DEVICES] [-B] [-p] [-l FILE] [KIND...]
#
# KIND is one of
#   tmpfs-file   a file in tmpfs
#   tmpfs-loop   a loop device over a file in tmpfs
#   ext4-file    an image file on ext4
#   ext4-loop    a loop device doing direct I/O over a file on ext4
#   tmpfs-loops  DEVICES loop devices (4) over files in tmpfs, at once
# (all five when none is given). The ext4 file system is made on a loop
# device over a file in /var/tmp, so that no storage the script did not make
# is ever touched; every device is MIB MiB (default 2048).
#
# fio's best is the best median of: io_uring and libaio at queue depths
# DEPTHS (default "1 2 4 8 16 32") and psync, each with one job and with four
# jobs that split the device between them, each with ordinary buffers and
# with buffers on huge pages (iomem=shmhuge; the script reserves the huge
# pages through /proc/sys/vm/nr_hugepages and gives them back). Every
# transfer is direct and 1 MiB; writes end with fsync, as the program's write
# sweeps end with their flush. Besides its plain reads, fio also reads in
# every configuration as a verifying reader does, comparing every byte with
# the pattern it wrote there before (verify=pattern): the program's verify
# sweep is given against both bests.
#
# tmpfs-loops erases its devices at once with --parallel in the default plan
# (four passes, the last three verified), and sets the run against fio with
# one job for each device at once (each configuration as above, but with one
# job a device), writing and reading as a verifying reader does: against
# fio's best time for the plan's bytes (four writes and three verifying reads
# of every device), and each write and verify phase against fio's best time
# for one write or verifying read of all devices.
#
# The program is measured through kehrwerk_erase_bench: two passes, the
# second verified. Besides MiB/s it gives the device's idle share during the
# write sweeps (sampled from /sys/block/NAME/inflight of the device, or of
# the device the file lies on; none for tmpfs), and, against the verify
# sweep, what kehrwerk_compare_reader (the plainest reader that compares what
# it reads) reaches on the device right after each run. -x adds another
# build of the bench, measured in turn with the first under NAME (to compare
# before and after; they take turns at going first). -B measures the block
# loop. -p also runs the program over all the devices at once with
# --parallel and gives its time against the longest single-disk run (a
# program that refuses --parallel is left out), next to the same run disk
# after disk. -l keeps every measurement in FILE, a line each (what it is,
# then the figure), for the spread behind the medians. Last, the CPU time
# per GiB of the sweeps over an in-memory disk next to memset and memcmp.
# Rates are MiB/s (2^20 bytes a second). Needs root for everything but
# tmpfs-file.
set -euo pipefail

repeats=3
mib=2048
build=build
depths="1 2 4 8 16 32"
devices=4
loop_option=()
parallel=false
names=(program)
benches=()
usage() {
  echo "usage: $0 [-r REPEATS] [-s MIB] [-b BUILD_DIR] [-x NAME=BENCH]... [-d DEPTHS] [-n DEVICES] [-B] [-p] [-l FILE] [KIND...]" >&2
  exit 2
}
kept=
while getopts "r:s:b:x:d:n:Bpl:" option; do
  case $option in
    r) repeats=$OPTARG ;;
    s) mib=$OPTARG ;;
    b) build=$OPTARG ;;
    x) names+=("${OPTARG%%=*}"); benches+=("${OPTARG#*=}") ;;
    d) depths=$OPTARG ;;
    n) devices=$OPTARG ;;
    B) loop_option=(--block-loop) ;;
    p) parallel=true ;;
    l) kept=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
benches=("$build/bench/kehrwerk_erase_bench" "${benches[@]}")
reader=$build/bench/kehrwerk_compare_reader
kinds=("$@")
if [ ${#kinds[@]} -eq 0 ]; then
  kinds=(tmpfs-file tmpfs-loop ext4-file ext4-loop tmpfs-loops)
fi
# The kinds of one device each.
single_kinds=()
for kind in "${kinds[@]}"; do
  [ "$kind" = tmpfs-loops ] || single_kinds+=("$kind")
done
for kind in "${kinds[@]}"; do
  case $kind in
    tmpfs-file) ;;
    tmpfs-loop | ext4-file | ext4-loop | tmpfs-loops)
      if [ "$(id -u)" -ne 0 ]; then
        echo "$0: $kind needs root" >&2
        exit 2
      fi ;;
    *) usage ;;
  esac
done
if [ "$mib" -lt 64 ]; then
  echo "$0: devices of fewer than 64 MiB tell nothing" >&2
  exit 2
fi
for tool in fio "${benches[@]}" "$reader"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (scripts/install-deps.sh installs fio; build the project)" >&2
    exit 2
  fi
done

source "$(dirname "$0")/undo.sh"

results=$(mktemp)
undo+=("rm -f '$results'")
record() { echo "$1 $2" >>"$results"; }

# The devices. $path[kind] is what the program and fio are given,
# $inflight[kind] the sysfs file sampled for the idle share (or empty).
declare -A path inflight
shm=$(mktemp -d /dev/shm/kehrwerk-bench.XXXXXX)
undo+=("rm -rf '$shm'")
# Written once whole, so that no measurement pays for allocating the file.
fill() {
  dd if=/dev/zero of="$1" bs=1M count="$mib" oflag=direct status=none 2>/dev/null ||
    dd if=/dev/zero of="$1" bs=1M count="$mib" conv=fdatasync status=none
}
# A loop device of our own, in $made_loop, detached again on the way out.
new_loop() {
  made_loop=$(losetup -f --show "$@")
  undo+=("losetup -d '$made_loop'")
}
sysfs_of() {
  echo "/sys/block/$(basename "$1")/inflight"
}
ext4_mount=
ext4_loop=
# The devices of tmpfs-loops.
loops=()
for kind in "${kinds[@]}"; do
  case $kind in
    ext4-file | ext4-loop)
      if [ -z "$ext4_mount" ]; then
        ext4_work=$(mktemp -d /var/tmp/kehrwerk-bench.XXXXXX)
        undo+=("rm -rf '$ext4_work'")
        truncate -s "$((2 * (mib + 128)))M" "$ext4_work/ext4.img"
        new_loop --direct-io=on "$ext4_work/ext4.img"
        ext4_loop=$made_loop
        mkfs.ext4 -q -F "$ext4_loop"
        ext4_mount=$ext4_work/mnt
        mkdir "$ext4_mount"
        mount "$ext4_loop" "$ext4_mount"
        undo+=("umount '$ext4_mount'")
      fi ;;
  esac
  case $kind in
    tmpfs-file)
      path[$kind]=$shm/disk.img
      fill "${path[$kind]}"
      inflight[$kind]= ;;
    tmpfs-loop)
      fill "$shm/loop.img"
      new_loop "$shm/loop.img"
      path[$kind]=$made_loop
      inflight[$kind]=$(sysfs_of "${path[$kind]}") ;;
    ext4-file)
      path[$kind]=$ext4_mount/disk.img
      fill "${path[$kind]}"
      inflight[$kind]=$(sysfs_of "$ext4_loop") ;;
    ext4-loop)
      fill "$ext4_mount/loop.img"
      new_loop --direct-io=on "$ext4_mount/loop.img"
      path[$kind]=$made_loop
      inflight[$kind]=$(sysfs_of "${path[$kind]}") ;;
    tmpfs-loops)
      for ((n = 0; n < devices; ++n)); do
        fill "$shm/loops-$n.img"
        new_loop "$shm/loops-$n.img"
        loops+=("$made_loop")
      done ;;
  esac
done

# Huge pages for fio's buffers: the most jobs at the deepest queue take.
deepest=$(echo "$depths" | tr ' ' '\n' | sort -g | tail -n 1)
most_jobs=$((devices > 4 ? devices : 4))
huge_pages_needed=$((most_jobs * (deepest + 2)))
huge=false
if [ "$(id -u)" -eq 0 ]; then
  huge_pages_before=$(cat /proc/sys/vm/nr_hugepages)
  echo $((huge_pages_before + huge_pages_needed)) >/proc/sys/vm/nr_hugepages
  undo+=("echo $huge_pages_before >/proc/sys/vm/nr_hugepages")
  if [ "$(cat /proc/sys/vm/nr_hugepages)" -ge $((huge_pages_before + huge_pages_needed)) ]; then
    huge=true
  else
    echo "$0: the kernel gave too few huge pages; fio runs with ordinary buffers only" >&2
  fi
else
  echo "$0: not root, so fio runs with ordinary buffers only" >&2
fi

# fio's configurations, one word each: ENGINE-qDEPTH-jJOBS-MEMORY.
configs=()
memories=(plain)
if $huge; then
  memories+=(huge)
fi
for memory in "${memories[@]}"; do
  for jobs in 1 4; do
    for engine in io_uring libaio; do
      for depth in $depths; do
        configs+=("$engine-q$depth-j$jobs-$memory")
      done
    done
    configs+=("psync-q1-j$jobs-$memory")
  done
done

# fio's own figure for one configuration: KiB moved over the group's
# milliseconds (terse format, version 3); nothing when fio fails.
fio_rate() {
  local disk=$1 rw=$2 config=$3 engine depth jobs memory output
  IFS=- read -r engine depth jobs memory <<<"$config"
  depth=${depth#q}
  jobs=${jobs#j}
  local options=()
  if [ "$memory" = huge ]; then
    options=(--iomem=shmhuge)
  fi
  # A verifying read: every block compared with the pattern written before.
  if [ "$rw" = verify ]; then
    rw=read
    options+=("${verify_options[@]}" --verify_only)
  fi
  local share=$((mib / jobs))
  output=$(fio --name=sweep --filename="$disk" --rw="$rw" --bs=1M --direct=1 \
    --ioengine="$engine" --iodepth="$depth" --numjobs="$jobs" --size="${share}M" \
    --offset_increment="${share}M" --group_reporting --end_fsync=1 "${options[@]}" \
    --output-format=terse --terse-version=3 2>/dev/null) || return 0
  echo "$output" | awk -F';' -v rw="$rw" 'NF > 50 {
    kib = rw == "read" ? $6 : $47; ms = rw == "read" ? $9 : $50
    if (ms > 0) printf "%.1f\n", kib / 1024 / (ms / 1000) }'
}

# fio's figure for all the devices of tmpfs-loops at once, one job each
# (CONFIG's job count is ignored): MiB/s of them all.
fio_rate_all() {
  local rw=$1 config=$2 engine depth jobs memory output loop
  IFS=- read -r engine depth jobs memory <<<"$config"
  depth=${depth#q}
  local options=()
  if [ "$memory" = huge ]; then
    options=(--iomem=shmhuge)
  fi
  if [ "$rw" = verify ]; then
    rw=read
    options+=("${verify_options[@]}" --verify_only)
  fi
  local each=()
  for loop in "${loops[@]}"; do
    each+=(--name="$(basename "$loop")" --filename="$loop")
  done
  output=$(fio --rw="$rw" --bs=1M --direct=1 --ioengine="$engine" --iodepth="$depth" \
    --size="${mib}M" --group_reporting --end_fsync=1 "${options[@]}" \
    --output-format=terse --terse-version=3 "${each[@]}" 2>/dev/null) || return 0
  echo "$output" | awk -F';' -v rw="$rw" 'NF > 50 {
    kib = rw == "read" ? $6 : $47; ms = rw == "read" ? $9 : $50
    if (ms > 0) printf "%.1f\n", kib / 1024 / (ms / 1000) }'
}

# The pattern fio's verifying reads compare with, written over the whole
# device; fio keeps no state file of it.
verify_options=(--verify=pattern --verify_pattern=0xa55a0ff0 --verify_state_save=0)
fio_pattern() {
  fio --name=pattern --filename="$1" --rw=write --bs=1M --direct=1 --ioengine=psync \
    --size="${mib}M" --end_fsync=1 "${verify_options[@]}" --do_verify=0 \
    --output-format=terse --terse-version=3 >/dev/null 2>&1 || true
}

# One program run: its sweeps' rates, the write sweeps' idle share and the
# run's seconds, recorded under PREFIX.
program_run() {
  local prefix=$1 bench=$2 options=() kind rest rate idle
  shift 2
  if [ -n "${sample:-}" ]; then
    options=(--inflight "$sample")
  fi
  while read -r kind rest; do
    case $kind in
      write | verify)
        rate=$(echo "$rest" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "=") print $(i + 1) }')
        record "$prefix-$kind" "$rate"
        idle=$(echo "$rest" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "idle") print $(i + 1) }')
        if [ -n "$idle" ]; then
          record "$prefix-idle" "$idle"
        fi ;;
      run:)
        record "$prefix-run" "$(echo "$rest" | awk '{ print $1 }')" ;;
    esac
  done < <("$bench" "${loop_option[@]}" "${options[@]}" "$@")
}

# One program run over the devices of tmpfs-loops at once: the seconds of
# each phase (its sweeps' lines, one as each disk ends) and of the run,
# recorded under PREFIX.
program_phases() {
  local prefix=$1 bench=$2 status=0
  shift 2
  "$bench" "${loop_option[@]}" --parallel "$@" >"$results.phases" 2>/dev/null || status=$?
  if [ $status -ne 0 ]; then
    rm -f "$results.phases"
    return $status
  fi
  awk -v n="${#loops[@]}" -v p="$prefix" '
    $2 == "sweep:" { t += $6; if (++k == n) { print p "-" $1 "-phase", t; t = 0; k = 0 } }
    $1 == "run:" { print p "-run", $2 }' "$results.phases" >>"$results"
  rm -f "$results.phases"
}

median() {
  { grep "^$1 " "$results" || true; } | awk '{ print $2 }' | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

parallel_offered=$parallel
loops_offered=true
for ((run = 1; run <= repeats; ++run)); do
  for kind in "${kinds[@]}"; do
    echo "run $run of $repeats: $kind" >&2
    if [ "$kind" = tmpfs-loops ]; then
      for ((k = 0; k < ${#benches[@]}; ++k)); do
        i=$(((k + run) % ${#benches[@]}))
        status=0
        program_phases "loops-${names[i]}" "${benches[i]}" 4 1 "${loops[@]}" || status=$?
        if [ $status -eq 2 ]; then
          loops_offered=false
        fi
      done
      for config in "${configs[@]}"; do
        [ "$(echo "$config" | cut -d- -f3)" = j1 ] || continue
        rate=$(fio_rate_all write "$config")
        if [ -n "$rate" ]; then
          record "loops-fio-write-$config" "$rate"
        fi
      done
      for loop in "${loops[@]}"; do
        fio_pattern "$loop"
      done
      for config in "${configs[@]}"; do
        [ "$(echo "$config" | cut -d- -f3)" = j1 ] || continue
        rate=$(fio_rate_all verify "$config")
        if [ -n "$rate" ]; then
          record "loops-fio-verify-$config" "$rate"
        fi
      done
      continue
    fi
    disk=${path[$kind]}
    # The builds take turns at going first, so that none always finds the
    # device as fio left it.
    for ((k = 0; k < ${#benches[@]}; ++k)); do
      i=$(((k + run) % ${#benches[@]}))
      sample=${inflight[$kind]} program_run "$kind-${names[i]}" "${benches[i]}" 2 1 "$disk"
      # The plainest comparing reader at once after it: what any verify
      # sweep could reach on the device in the same moment.
      rate=$("$reader" "$disk" 2>/dev/null | awk '{ print $1 }') || rate=
      if [ -n "$rate" ]; then
        record "$kind-${names[i]}-reader" "$rate"
      fi
    done
    for config in "${configs[@]}"; do
      for rw in write read; do
        rate=$(fio_rate "$disk" "$rw" "$config")
        if [ -n "$rate" ]; then
          record "$kind-fio-$rw-$config" "$rate"
        fi
      done
    done
    fio_pattern "$disk"
    for config in "${configs[@]}"; do
      rate=$(fio_rate "$disk" verify "$config")
      if [ -n "$rate" ]; then
        record "$kind-fio-verify-$config" "$rate"
      fi
    done
  done
  if [ ${#single_kinds[@]} -gt 1 ] && $parallel; then
    disks=()
    for kind in "${single_kinds[@]}"; do
      disks+=("${path[$kind]}")
    done
    echo "run $run of $repeats: all devices" >&2
    for i in "${!benches[@]}"; do
      program_run "all-${names[i]}" "${benches[i]}" 2 1 "${disks[@]}"
      if $parallel_offered; then
        status=0
        "${benches[i]}" --parallel 2 1 "${disks[@]}" >"$results.parallel" 2>/dev/null || status=$?
        if [ $status -eq 2 ]; then
          parallel_offered=false
        elif [ $status -eq 0 ]; then
          record "parallel-${names[i]}-run" "$(awk '$1 == "run:" { print $2 }' "$results.parallel")"
        fi
        rm -f "$results.parallel"
      fi
    done
  fi
done

if [ -n "$kept" ]; then
  cp "$results" "$kept"
fi

declare -A best best_config
# Fills row with fio's medians for PREFIX and the configuration PLAIN, each
# kind of memory with each of the ways RW..., and keeps the best of each way
# in best and best_config.
fio_row() {
  local prefix=$1 plain=$2 memory rw value
  shift 2
  row=()
  for memory in "${memories[@]}"; do
    for rw in "$@"; do
      value=$(median "$prefix-fio-$rw-$plain-$memory")
      row+=("$value")
      if [ "$value" != - ] && awk -v v="$value" -v b="${best[$rw]}" 'BEGIN { exit !(v > b) }'; then
        best[$rw]=$value
        best_config[$rw]=$plain-$memory
      fi
    done
  done
}

for kind in "${single_kinds[@]}"; do
  echo "$kind: $mib MiB, medians of $repeats runs, MiB/s"
  printf "  %-22s %9s %9s %9s %12s %12s %12s\n" fio write read verify "write huge" "read huge" \
    "verify huge"
  best[write]=0 best[read]=0 best[verify]=0
  best_config[write]=- best_config[read]=- best_config[verify]=-
  for config in "${configs[@]}"; do
    [ "${config##*-}" = plain ] || continue
    plain=${config%-plain}
    fio_row "$kind" "$plain" write read verify
    printf "  %-22s %9s %9s %9s %12s %12s %12s\n" "$plain" "${row[@]}"
  done
  echo "  fio best: write ${best[write]} (${best_config[write]}), read ${best[read]} (${best_config[read]}), verifying read ${best[verify]} (${best_config[verify]})"
  for name in "${names[@]}"; do
    awk -v n="$name" -v w="$(median "$kind-$name-write")" -v v="$(median "$kind-$name-verify")" \
      -v bw="${best[write]}" -v br="${best[read]}" -v bv="${best[verify]}" \
      -v idle="$(median "$kind-$name-idle")" -v t="$(median "$kind-$name-run")" \
      -v r="$(median "$kind-$name-reader")" 'BEGIN {
        printf "  %-10s write %8.1f = %.2f of fio best, verify %8.1f = %.2f of fio best read", n, w, w / bw, v, v / br
        printf " and %.2f of fio best verifying read, idle %s of the write sweeps, run %s s\n", (bv > 0 ? v / bv : 0), idle, t
        if (r != "-")
          printf "  %-10s the comparing reader right after: %.1f, the verify sweep %.2f of it\n", "", r, v / r
      }'
  done
done
if [ ${#loops[@]} -gt 0 ]; then
  echo "tmpfs-loops: ${#loops[@]} loop devices over tmpfs at once, $mib MiB each, medians of $repeats runs"
  printf "  %-22s %9s %9s %12s %12s   (MiB/s of all the devices)\n" "fio, a job a device" write verify \
    "write huge" "verify huge"
  best[write]=0 best[verify]=0
  best_config[write]=- best_config[verify]=-
  for config in "${configs[@]}"; do
    [ "${config##*-}" = plain ] || continue
    [ "$(echo "$config" | cut -d- -f3)" = j1 ] || continue
    plain=${config%-plain}
    fio_row loops "$plain" write verify
    printf "  %-22s %9s %9s %12s %12s\n" "${plain%-j1}" "${row[@]}"
  done
  echo "  fio best: write ${best[write]} (${best_config[write]}), verifying read ${best[verify]} (${best_config[verify]})"
  for name in "${names[@]}"; do
    if ! $loops_offered && [ "$(median "loops-$name-run")" = - ]; then
      echo "  ${name}: --parallel not offered"
      continue
    fi
    awk -v n="$name" -v d="${#loops[@]}" -v mib="$mib" -v bw="${best[write]}" -v bv="${best[verify]}" \
      -v w="$(median "loops-$name-write-phase")" -v v="$(median "loops-$name-verify-phase")" \
      -v t="$(median "loops-$name-run")" 'BEGIN {
        fw = d * mib / bw; fv = d * mib / bv; plan = 4 * fw + 3 * fv
        printf "  %-10s write phase %.3f s = %.2f of fio best (%.3f s), verify phase %.3f s = %.2f of fio best verifying read (%.3f s)\n", n, w, fw / w, fw, v, fv / v, fv
        printf "  %-10s run %.3f s = %.2f of fio best time for the plan'"'"'s bytes (%.3f s)\n", n, t, t / plan, plan
      }'
  done
fi
if [ ${#single_kinds[@]} -gt 1 ] && $parallel; then
  echo "all ${#single_kinds[@]} devices in one run, medians of $repeats runs, seconds:"
  for name in "${names[@]}"; do
    longest=0 sum=0
    for kind in "${single_kinds[@]}"; do
      t=$(median "$kind-$name-run")
      longest=$(awk -v a="$longest" -v b="$t" 'BEGIN { print (b > a ? b : a) }')
      sum=$(awk -v a="$sum" -v b="$t" 'BEGIN { print a + b }')
    done
    awk -v n="$name" -v t="$(median "all-$name-run")" -v l="$longest" -v s="$sum" 'BEGIN {
      printf "  %-10s disk after disk %.3f = %.2f of the longest single-disk run, %.2f of their sum\n", n, t, t / l, t / s
    }'
    p=$(median "parallel-$name-run")
    if [ "$p" != - ]; then
      awk -v n="$name" -v t="$p" -v l="$longest" 'BEGIN {
        printf "  %-10s --parallel      %.3f = %.2f of the longest single-disk run\n", n, t, t / l
      }'
    else
      echo "  ${name}: --parallel not offered"
    fi
  done
fi

echo "CPU of the sweeps over a 1024 MiB in-memory disk:"
for i in "${!benches[@]}"; do
  echo "  ${names[i]}:"
  "${benches[i]}" "${loop_option[@]}" --memory 1024 | sed 's/^/    /'
done
