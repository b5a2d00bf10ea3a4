# Helpers of the lab tests: the live medium booted under QEMU in the case's
# tmux server (tests/e2e/lib/harness.sh), its first serial port on the
# terminal, and the disk images given to it. Source after the harness.

LAB_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
LAB_OVMF=/usr/share/OVMF
# The time the running machine was started, in the shell's SECONDS.
LAB_BOOT_START=0

lab_require_tools() {
  command -v qemu-system-x86_64 >/dev/null ||
    e2e_skip "QEMU is not installed (scripts/install-deps.sh live installs it)"
  [ -f "$LAB_OVMF/OVMF_CODE_4M.fd" ] && [ -f "$LAB_OVMF/OVMF_CODE_4M.ms.fd" ] ||
    e2e_skip "OVMF is not installed (scripts/install-deps.sh live installs it)"
  local tool
  for tool in mcopy partx mkfs.vfat; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing (scripts/install-deps.sh live)"
  done
}

# Copies the live medium to OUT: the build's, made anew by
# scripts/live-image.sh unless it is newer than the program and the
# medium's scripts.
lab_medium() {
  local out=$1 medium=$E2E_BUILD/kehrwerk-live.iso input fresh=1
  cmake --build "$E2E_BUILD" --target kehrwerk_static >/dev/null || e2e_fail "the static program does not build"
  for input in "$E2E_BUILD/live/kehrwerk" "$LAB_ROOT/scripts/live-image.sh" "$LAB_ROOT"/scripts/live/*; do
    [ "$medium" -nt "$input" ] || fresh=
  done
  if [ -z "$fresh" ]; then
    "$LAB_ROOT/scripts/live-image.sh" "$E2E_BUILD" >"$E2E_WORK/live-image.log" 2>&1 || {
      cat "$E2E_WORK/live-image.log" >&2
      e2e_fail "the live medium does not build"
    }
  fi
  cp "$medium" "$out"
}

# The start sector of partition NUMBER of the image FILE.
lab_partition_start() {
  partx -g -o START -n "$2" "$1" | tr -d ' '
}

# Writes standard input as NAME onto the FAT partition that starts at
# sector START of the image FILE.
lab_put_on_partition() {
  cat >"$E2E_WORK/put.tmp"
  mcopy -o -i "$1@@$(($2 * 512))" "$E2E_WORK/put.tmp" "::$3" || e2e_fail "cannot write $3 onto $1"
}

# The file NAME of the FAT partition that starts at sector START of FILE.
lab_copy_from_partition() {
  rm -f "$E2E_WORK/get.tmp"
  mcopy -i "$1@@$(($2 * 512))" "::$3" "$E2E_WORK/get.tmp" || e2e_fail "no $3 on $1"
  cat "$E2E_WORK/get.tmp"
}

# An image FILE of MIB MiB full of a pattern that names it (NAME).
lab_pattern_image() {
  { yes "kehrwerk lab disk $3" || true; } | head -c $(($2 * 1024 * 1024)) >"$1"
}

# NUMBER as four bytes, the lowest first, in printf's escapes.
lab_le32() {
  printf '\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255))
}

# Gives the image FILE a partition table with one FAT partition from 1 MiB
# to its end.
lab_partition_image() {
  local file=$1 sectors
  sectors=$(($(stat -c %s "$file") / 512))
  # The table: no other entry, the partition not active, CHS unused, type
  # 0Ch (FAT32 LBA), from sector 2048; then the table's signature.
  head -c 64 /dev/zero | dd of="$file" bs=1 seek=446 conv=notrunc status=none
  printf "\\x00\\xfe\\xff\\xff\\x0c\\xfe\\xff\\xff$(lab_le32 2048)$(lab_le32 $((sectors - 2048)))" |
    dd of="$file" bs=1 seek=446 conv=notrunc status=none
  printf '\x55\xaa' | dd of="$file" bs=1 seek=510 conv=notrunc status=none
  mkfs.vfat --offset=2048 -n LABPART "$file" $(((sectors - 2048) / 2)) >/dev/null ||
    e2e_fail "cannot make the partition of $file"
}

# The controllers' port counters of lab_disk_arguments.
LAB_AHCI_PORT=0

# QEMU's arguments, one a line, for the disk image $E2E_WORK/NAME.img on
# BUS (ahci, ide, nvme, scsi, usb, virtio) with the identity
# MODEL|SERIAL|FIRMWARE (each may be empty where QEMU sets it).
lab_disk_arguments() {
  local name=$1 bus=$2 model serial firmware
  shift 3
  IFS='|' read -r model serial firmware <<<"$*"
  echo -drive
  echo "if=none,id=$name,file=$E2E_WORK/$name.img,format=raw,cache=none,aio=threads,discard=unmap"
  echo -device
  case $bus in
    ahci)
      echo "ide-hd,drive=$name,bus=ahci.$LAB_AHCI_PORT,model=$model,serial=$serial,ver=$firmware"
      LAB_AHCI_PORT=$((LAB_AHCI_PORT + 1))
      ;;
    ide) echo "ide-hd,drive=$name,bus=ide.0,unit=0,model=$model,serial=$serial,ver=$firmware" ;;
    nvme) echo "nvme,drive=$name,serial=$serial" ;;
    scsi) echo "scsi-hd,drive=$name,bus=vscsi.0,vendor=KEHRWERK,product=$model,ver=$firmware,serial=$serial" ;;
    usb) echo "usb-storage,drive=$name,bus=xhci.0,serial=$serial" ;;
    virtio) echo "virtio-blk-pci,drive=$name,serial=$serial" ;;
  esac
}

# Decides once how QEMU runs the guests: with KVM where it boots the
# medium's kernel to its first process within a few seconds (software
# emulation takes about four here), else in software emulation.
# KEHRWERK_LAB_ACCEL=kvm|tcg decides without trying.
lab_choose_accel() {
  local probe=$E2E_WORK/probe started=$SECONDS
  LAB_ACCEL=${KEHRWERK_LAB_ACCEL:-}
  if [ -z "$LAB_ACCEL" ]; then
    LAB_ACCEL=tcg
    if [ -w /dev/kvm ]; then
      mkdir -p "$probe/bin"
      cp /bin/busybox "$probe/bin/"
      printf '#!/bin/busybox sh\n/bin/busybox echo kehrwerk-accel-probe\n/bin/busybox poweroff -f\n' >"$probe/init"
      chmod 755 "$probe/init"
      (cd "$probe" && find . | cpio -o -H newc -R 0:0 --quiet) >"$probe.cpio"
      if timeout 5 qemu-system-x86_64 -accel kvm -cpu host -smp 2 -m 256 -display none -no-reboot \
        -monitor none -serial stdio -kernel "$E2E_BUILD/live/stage/iso/live/vmlinuz" \
        -initrd "$probe.cpio" -append "console=ttyS0 quiet panic=-1" </dev/null 2>/dev/null |
        grep -aq kehrwerk-accel-probe; then
        LAB_ACCEL=kvm
      fi
    fi
  fi
  echo "lab: the guests run with $LAB_ACCEL (decided in $((SECONDS - started)) s)"
}

lab_accel() {
  case $LAB_ACCEL in
    kvm) echo "-accel kvm -cpu host -smp 2" ;;
    *) echo "-accel tcg,thread=multi -cpu max -smp 2" ;;
  esac
}

# QEMU's machine and firmware arguments for FIRMWARE (bios: SeaBIOS, ovmf,
# or secure: OVMF with Secure Boot and Microsoft's keys, which needs a q35
# machine with SMM), one a line; OVMF keeps its variables in a fresh copy
# at VARS.
lab_firmware_arguments() {
  local firmware=$1 vars=$2
  case $firmware in
    bios) printf '%s\n' -machine pc ;;
    ovmf)
      cp "$LAB_OVMF/OVMF_VARS_4M.fd" "$vars"
      printf '%s\n' -machine pc \
        -drive "if=pflash,format=raw,unit=0,readonly=on,file=$LAB_OVMF/OVMF_CODE_4M.fd" \
        -drive "if=pflash,format=raw,unit=1,file=$vars"
      ;;
    secure)
      cp "$LAB_OVMF/OVMF_VARS_4M.ms.fd" "$vars"
      printf '%s\n' -machine q35,smm=on -global driver=cfi.pflash01,property=secure,value=on \
        -drive "if=pflash,format=raw,unit=0,readonly=on,file=$LAB_OVMF/OVMF_CODE_4M.ms.fd" \
        -drive "if=pflash,format=raw,unit=1,file=$vars"
      ;;
  esac
}

# Boots a machine in a new case of the harness, named LABEL in what the
# test prints: FIRMWARE bios (SeaBIOS), ovmf or secure (OVMF with Secure
# Boot and Microsoft's keys, which needs a q35 machine with SMM), the medium
# FILE as a usb stick or a cd, and the further QEMU ARGUMENTS (disks). Its
# first serial port is the terminal.
lab_boot() {
  local label=$1 firmware=$2 kind=$3 medium=$4 machine=() quoted="" argument
  shift 4
  [ -z "$E2E_CASE_STARTED" ] || e2e_next_case
  E2E_CASE_STARTED=1
  mapfile -t machine < <(lab_firmware_arguments "$firmware" "$E2E_WORK/vars.fd")
  # At fixed PCI addresses, so that the disks behind them have known stable
  # names (by-path).
  machine+=(-device qemu-xhci,id=xhci,addr=04 -device ahci,id=ahci,addr=05
    -device virtio-scsi-pci,id=vscsi,addr=06)
  case $kind in
    usb)
      machine+=(-drive "if=none,id=stick,file=$medium,format=raw,cache=none,aio=threads"
        -device usb-storage,drive=stick,bus=xhci.0,serial=KEHRWERKSTICK,bootindex=0)
      ;;
    cd)
      machine+=(-drive "if=none,id=cd,file=$medium,format=raw,media=cdrom,readonly=on")
      if [ "$firmware" = secure ]; then
        machine+=(-device ide-cd,drive=cd,bootindex=0)
      else
        machine+=(-device ide-cd,drive=cd,bus=ide.1,unit=0,bootindex=0)
      fi
      ;;
  esac
  # shellcheck disable=SC2046 # the accelerator's words
  for argument in qemu-system-x86_64 $(lab_accel) -m 1024 -display none -no-reboot -monitor none \
    -chardev stdio,id=console,signal=off -serial chardev:console "${machine[@]}" "$@"; do
    quoted+=" $(printf '%q' "$argument")"
  done
  LAB_LABEL=$label
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s "$E2E_SESSION" -x 80 -y 25 \
    "cd $(printf '%q' "$E2E_WORK") && echo \$\$ >>panes && $quoted 2>qemu.stderr; echo \$? >status.tmp; mv status.tmp status; exec sleep 3600"
  LAB_BOOT_START=$SECONDS
  tmux -L "$E2E_SOCKET" set-option -g window-size manual >/dev/null
  tmux -L "$E2E_SOCKET" pipe-pane -O -t "$E2E_SESSION" "cat >>$(printf '%q' "$E2E_OUTPUT")"
}

# Waits until the screen shows TEXT anywhere.
lab_wait_screen() {
  local deadline=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  until e2e_screen | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || e2e_fail "$LAB_LABEL: timed out waiting for «$1» on the screen"
    [ ! -f "$E2E_WORK/status" ] || e2e_fail "$LAB_LABEL: QEMU ended: $(cat "$E2E_WORK/qemu.stderr")"
    sleep 0.2
  done
}

# Picks entry NUMBER (from 0) of GRUB's menu once it shows.
lab_boot_entry() {
  local i
  lab_wait_screen "Kehrwerk an der seriellen Schnittstelle ttyS0 (115200 Baud, 80x25)" 120
  for ((i = 0; i < $1; i++)); do e2e_keys Down; done
  e2e_keys Enter
}

# Waits for the program's menu and tells how long the boot took.
lab_wait_for_program() {
  E2E_TIMEOUT=180 e2e_wait_at 1 1 "Kehrwerk V1.0"
  echo "lab: $1: the program's menu $((SECONDS - LAB_BOOT_START)) s after QEMU started"
}

# What a serial port wrote into FILE, as lines without terminal controls.
lab_plain_console() {
  sed 's/\x1b\[[0-9;?=]*[A-Za-z]//g; s/\x1b[()][0-9A-B]//g; s/\x1b[=>]//g' "$1" 2>/dev/null | tr -d '\r'
}

# What came over the serial port, as lines without terminal controls.
lab_console() {
  lab_plain_console "$E2E_OUTPUT"
}

lab_expect_console_line() {
  lab_console | grep -qF -- "$1" || e2e_fail "$LAB_LABEL: the console did not show «$1»"
}

# The same for a basic regular expression.
lab_expect_console_match() {
  lab_console | grep -q -- "$1" || e2e_fail "$LAB_LABEL: the console did not show «$1»"
}

lab_wait_console_line() {
  local deadline=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  until lab_console | grep -qF -- "$1"; do
    [ $SECONDS -lt $deadline ] || e2e_fail "$LAB_LABEL: timed out waiting for «$1» on the console"
    sleep 0.2
  done
}

# The part \(...\) of the first console line that matches PATTERN.
lab_console_word() {
  lab_console | sed -n "s|.*$1.*|\\1|p" | head -1
}

# Waits for QEMU to end (the guest powered off) within SECONDS.
lab_wait_powered_off() {
  local deadline=$((SECONDS + ${1:-120}))
  until [ -f "$E2E_WORK/status" ]; do
    [ $SECONDS -lt $deadline ] || e2e_fail "$LAB_LABEL: the machine did not power off"
    sleep 0.2
  done
  echo "lab: $LAB_LABEL: powered off $((SECONDS - LAB_BOOT_START)) s after QEMU started"
}

# Powers the machine off from the menu that follows the program.
lab_power_off() {
  lab_wait_console_line "Auswahl:"
  e2e_keys 3 Enter
  lab_wait_console_line "Das Gerät wird ausgeschaltet."
  lab_wait_powered_off
}

# A failure shows the end of what came over the serial port, before the
# screen that the harness shows.
eval "lab_harness_fail() $(declare -f e2e_fail | tail -n +2)"
e2e_fail() {
  if [ -s "$E2E_OUTPUT" ]; then
    echo "--- console (its last lines) ---" >&2
    lab_console | grep -v '^ *$' | tail -40 >&2
  fi
  lab_harness_fail "$@"
}
