#!/usr/bin/env bash
# Measures the program's sweeps and fio in one guest of the lab's emulated
# machine (tests/lab: QEMU, two processors, software emulation unless told),
# on an NVMe disk and a virtio-blk disk of their own, each MIB MiB (1024) in
# an image file in /dev/shm:
#
#   bench/lab_guest.sh [-b BUILD_DIR] [-s MIB] [-r REPEATS] [-a tcg|kvm] [-k WORDS] [-l FILE]
#
# The guest boots the live medium's kernel (scripts/live-image.sh builds it
# when the build has none) with an initramfs of the bench's own: the live
# one with fio, kehrwerk_erase_bench and their libraries, and an init that
# runs the measurements and powers the machine off. On each disk, REPEATS
# times (3): the program's two passes, the second verified
# (kehrwerk_erase_bench 2 1), then fio writing the disk whole and reading it
# as a verifying reader does (verify=pattern over a pattern written just
# before), with io_uring and libaio at several queue depths and psync, each
# with ordinary buffers and with buffers on huge pages; every transfer
# direct and 1 MiB, every write ending with fsync. Software emulation has no
# hardware counters: CPU time is the program's own (every thread's, as the
# erase bench gives it per sweep) and what fio reports of its job (user and
# system time). Prints each disk's request limits, each configuration's
# medians (MiB/s and CPU seconds per GiB), fio's best and the program's
# sweeps against it. -k adds WORDS to the guest kernel's command line (such
# as a driver's parameter, nvme.sgl_threshold=16384). Needs root (for KVM,
# and to reserve nothing on the host: the guest reserves its own huge pages).
# -l keeps every line the guest measured in FILE, each run's own figures.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=build
mib=1024
repeats=3
accel=tcg
usage() {
  echo "usage: $0 [-b BUILD_DIR] [-s MIB] [-r REPEATS] [-a tcg|kvm] [-k WORDS] [-l FILE]" >&2
  exit 2
}
words=
lines=
while getopts "b:s:r:a:k:l:" option; do
  case $option in
    b) build=$OPTARG ;;
    s) mib=$OPTARG ;;
    r) repeats=$OPTARG ;;
    a) accel=$OPTARG ;;
    k) words=$OPTARG ;;
    l) lines=$OPTARG ;;
    *) usage ;;
  esac
done
build=$(cd "$build" && pwd)
bench=$build/bench/kehrwerk_erase_bench
kernel=$build/live/stage/iso/live/vmlinuz
live_root=$build/live/stage/initramfs
for tool in fio qemu-system-x86_64 cpio "$bench"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: $tool is missing (scripts/install-deps.sh live installs QEMU and fio; build the project)" >&2
    exit 2
  fi
done
if [ ! -f "$kernel" ] || [ ! -d "$live_root" ]; then
  "$root/scripts/live-image.sh" "$build" >&2
fi
case $accel in
  kvm) accel_options=(-accel kvm -cpu host -smp 2) ;;
  tcg) accel_options=(-accel tcg,thread=multi -cpu max -smp 2) ;;
  *) usage ;;
esac

source "$(dirname "$0")/undo.sh"
work=$(mktemp -d /dev/shm/kehrwerk-lab-bench.XXXXXX)
undo+=("rm -rf '$work'")

# The initramfs: the live one with the tools and the bench's init.
cp -a "$live_root" "$work/root"
add_program() {
  local program=$1 target=$2 library
  install -D -m 755 "$program" "$work/root$target"
  for library in $(ldd "$program" | grep -o '/[^ ]*'); do
    mkdir -p "$work/root$(dirname "$library")"
    cp -L "$library" "$work/root$library"
  done
}
add_program "$(command -v fio)" /usr/bin/fio
add_program "$bench" /usr/bin/kehrwerk_erase_bench
cat >"$work/root/init" <<'EOF'
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for module in virtio_pci nvme virtio_blk; do
	modprobe "$module" 2>/dev/null
done
word() {
	for w in $(cat /proc/cmdline); do
		case $w in "$1"=*) echo "${w#*=}" ;; esac
	done
}
mib=$(word bench.mib)
repeats=$(word bench.repeats)
devices="nvme0n1 vda"
for device in $devices; do
	tries=0
	while [ ! -b "/dev/$device" ] && [ $tries -lt 100 ]; do
		sleep 0.1
		tries=$((tries + 1))
	done
done
echo 64 >/proc/sys/vm/nr_hugepages
say() { echo "bench: $*"; }
pattern="--verify=pattern --verify_pattern=0xa55a0ff0 --verify_state_save=0"
configs="io_uring-1 io_uring-4 io_uring-8 io_uring-16 libaio-4 libaio-8 libaio-16 psync-1"
fio_run() {
	# DEVICE RW CONFIG MEMORY: MiB/s and the job's CPU seconds.
	engine=${3%-*}
	depth=${3#*-}
	options=""
	[ "$4" = huge ] && options="--iomem=shmhuge"
	rw=$2
	if [ "$rw" = verify ]; then
		rw=read
		options="$options $pattern --verify_only"
	fi
	fio --name=sweep --filename="/dev/$1" --rw=$rw --bs=1M --direct=1 --ioengine=$engine \
		--iodepth=$depth --size=${mib}M --end_fsync=1 $options \
		--output-format=terse --terse-version=3 2>/dev/null |
		awk -F';' -v rw=$rw 'NF > 50 {
			kib = rw == "read" ? $6 : $47; ms = rw == "read" ? $9 : $50
			usr = $88; sys = $89; sub("%", "", usr); sub("%", "", sys)
			if (ms > 0) printf "%.1f %.4f\n", kib / 1024 / (ms / 1000), (usr + sys) / 100 * ms / 1000 }'
}
for device in $devices; do
	queue=/sys/block/$device/queue
	say "$device limits $(cat $queue/max_sectors_kb) KiB $(cat $queue/max_segments) segments"
	r=1
	while [ $r -le "$repeats" ]; do
		kehrwerk_erase_bench 2 1 "/dev/$device" | while read -r line; do say "$device program $line"; done
		for rw in write verify; do
			if [ $rw = verify ]; then
				fio --name=pattern --filename="/dev/$device" --rw=write --bs=1M --direct=1 \
					--ioengine=psync --size=${mib}M --end_fsync=1 $pattern --do_verify=0 \
					--output-format=terse >/dev/null 2>&1
			fi
			for config in $configs; do
				for memory in plain huge; do
					say "$device fio $rw $config-$memory $(fio_run "$device" $rw "$config" $memory)"
				done
			done
		done
		r=$((r + 1))
	done
done
say done
poweroff -f
EOF
chmod 755 "$work/root/init"
(cd "$work/root" && find . | cpio -o -H newc -R 0:0 --quiet) >"$work/bench.cpio"
rm -rf "$work/root"

disk_options=()
for name in nvme virtio; do
  truncate -s "${mib}M" "$work/$name.img"
  disk_options+=(-drive "if=none,id=$name,file=$work/$name.img,format=raw,cache=writeback,aio=threads")
done
disk_options+=(-device nvme,drive=nvme,serial=BENCHNVME -device virtio-blk-pci,drive=virtio,serial=BENCHVBLK)
echo "booting the guest ($accel), $mib MiB a disk, $repeats repetitions" >&2
qemu-system-x86_64 "${accel_options[@]}" -m 3072 -display none -no-reboot -monitor none \
  -serial "file:$work/console" -kernel "$kernel" -initrd "$work/bench.cpio" \
  -append "console=ttyS0 quiet panic=-1 bench.mib=$mib bench.repeats=$repeats $words" \
  "${disk_options[@]}" </dev/null
tr -d '\r' <"$work/console" | grep '^bench: ' | sed 's/^bench: //' >"$work/lines"
grep -q '^done$' "$work/lines" || {
  tail -30 "$work/console" >&2
  echo "$0: the guest did not finish" >&2
  exit 1
}
if [ -n "$lines" ]; then
  cp "$work/lines" "$lines"
fi

# The summary: per device, each configuration's medians, fio's best write
# and verifying read, and the program's sweeps against them.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
gib=$(awk -v m="$mib" 'BEGIN { print m / 1024 }')
for device in nvme0n1 vda; do
  echo "$device: $(awk -v d="$device" '$1 == d && $2 == "limits" { $1 = ""; $2 = ""; print; exit }' "$work/lines" | sed 's/^ *//'), $mib MiB, medians of $repeats"
  printf "  %-22s %10s %10s %12s %12s\n" fio "write" "cpu s/GiB" "verify" "cpu s/GiB"
  best_write=0 best_verify=0 best_write_config=- best_verify_config=-
  for config in $(awk -v d="$device" '$1 == d && $2 == "fio" && $3 == "write" { print $4 }' "$work/lines" | awk '!seen[$0]++'); do
    row=()
    for rw in write verify; do
      rate=$(awk -v d="$device" -v r="$rw" -v c="$config" '$1 == d && $2 == "fio" && $3 == r && $4 == c && NF >= 6 { print $5 }' "$work/lines" | median)
      cpu=$(awk -v d="$device" -v r="$rw" -v c="$config" -v g="$gib" '$1 == d && $2 == "fio" && $3 == r && $4 == c && NF >= 6 { print $6 / g }' "$work/lines" | median)
      row+=("$rate" "$cpu")
      if [ "$rate" != - ]; then
        if [ "$rw" = write ] && awk -v v="$rate" -v b="$best_write" 'BEGIN { exit !(v > b) }'; then
          best_write=$rate best_write_cpu=$cpu best_write_config=$config
        elif [ "$rw" = verify ] && awk -v v="$rate" -v b="$best_verify" 'BEGIN { exit !(v > b) }'; then
          best_verify=$rate best_verify_cpu=$cpu best_verify_config=$config
        fi
      fi
    done
    printf "  %-22s %10s %10s %12s %12s\n" "$config" "${row[@]}"
  done
  echo "  fio best: write $best_write ($best_write_config, cpu $best_write_cpu s/GiB), verifying read $best_verify ($best_verify_config, cpu $best_verify_cpu s/GiB)"
  for kind in write verify; do
    rate=$(awk -v d="$device" -v k="$kind" '$1 == d && $2 == "program" && $3 == k { print $11 }' "$work/lines" | median)
    cpu=$(awk -v d="$device" -v k="$kind" '$1 == d && $2 == "program" && $3 == k { print $14 / ($5 / 1024) }' "$work/lines" | median)
    if [ "$kind" = write ]; then
      against=$best_write against_cpu=$best_write_cpu
    else
      against=$best_verify against_cpu=$best_verify_cpu
    fi
    awk -v k="$kind" -v r="$rate" -v c="$cpu" -v a="$against" -v ac="$against_cpu" 'BEGIN {
      printf "  program %-6s sweeps %8.1f MiB/s = %.2f of fio best, cpu %.4f s/GiB = %.2f of fio best'"'"'s\n", k, r, r / a, c, (ac > 0 ? c / ac : 0) }'
  done
done
