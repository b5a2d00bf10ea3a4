#!/usr/bin/env bash
# The live medium on the kernel's real drivers: the real ISO booted under
# QEMU with one small disk per bus (AHCI, IDE, NVMe, virtio-scsi, USB,
# virtio-blk), each an image file full of its own pattern and given its
# identity on QEMU's command line, driven over the serial console in tmux.
#   1. SeaBIOS, the medium as a USB stick: the disk list shows each disk
#      with its identity as given, all six on two pages; one interactive run
#      over the disks of its first page, the report on the stick; a disk
#      with a mounted partition and an md RAID member, set up in the guest,
#      are refused.
#   2. OVMF, the same stick: an unattended run from a boot entry of the
#      stick's own over the other disks, which powers the machine off.
#   3. OVMF with Secure Boot (Microsoft's keys), the medium as a CD: the
#      disk list shows the disks of the unattended run with their
#      identities as given.
#   4. SeaBIOS, as a CD: the program's menu is reached.
# Then on the host: every erased image is all zeros, every other image and
# the medium's ISO data unchanged, and the report on the stick's partition
# KEHRWERK names each erased disk with its identity.
# Skipped (77) only where QEMU or OVMF is missing: scripts/test.sh installs
# them.
source "$(dirname "$0")/../e2e/lib/harness.sh" "$1"
source "$(dirname "$0")/lib/machine.sh"

lab_require_tools
lab_medium "$E2E_WORK/kehrwerk-live.iso"
lab_choose_accel
iso=$E2E_WORK/kehrwerk-live.iso
stick=$E2E_WORK/stick.img
cp "$iso" "$stick"
report_start=$(lab_partition_start "$stick" 3)

# name, bus, size in MiB, identity on QEMU's command line: model, serial,
# firmware, where QEMU lets them be set.
disks=(
  "sata ahci 33 KEHRWERK LAB SATA DISK|LABSATA0001|LS01"
  "ide ide 34 KEHRWERK LAB IDE DISK|LABIDE0002|LI02"
  "nvme nvme 35 |LABNVME0003|"
  "scsi scsi 36 LAB SCSI DISK|LABSCSI0004|LC04"
  "usb usb 37 |LABUSB0005|"
  "virtio virtio 38 |LABVBLK0006|"
)
# QEMU's bulk-only USB disk tells its serial only in the USB device's own
# descriptor, which the program does not read yet: it shows none.
serial_unseen_on=usb
# The disks that must be refused: a partition of one is mounted, the other
# is an md RAID member.
refused_disks=(
  "part ahci 39 KEHRWERK LAB PARTITIONED|LABPART0007|LP07"
  "md virtio 40 |LABMD0008|"
)
for disk in "${disks[@]}" "${refused_disks[@]}"; do
  read -r name _ size _ <<<"$disk"
  lab_pattern_image "$E2E_WORK/$name.img" "$size" "$name"
done
lab_partition_image "$E2E_WORK/part.img"
for name in sata ide nvme scsi usb virtio part; do
  md5sum <"$E2E_WORK/$name.img" >"$E2E_WORK/$name.md5"
done
# mdadm writes its superblock near the start; the rest stays as it was.
tail -c $((16 * 1024 * 1024)) "$E2E_WORK/md.img" | md5sum >"$E2E_WORK/md.md5"

# The stick's own entries, as an operator would add them: the test's
# interactive run with the refusals set up, and the unattended run.
lab_stick_entries() {
  local erase=$1
  cat <<EOF
menuentry "Lab: interaktiv mit Vorbereitung" {
  linux /live/vmlinuz console=tty0 console=ttyS0,115200n8 quiet kehrwerk.labsetup=mount:LABPART0007,md:LABMD0008
  initrd /live/initrd.img
}
menuentry "Lab: unbeaufsichtigt" {
  linux /live/vmlinuz console=tty0 console=ttyS0,115200n8 quiet kehrwerk.erase=$erase kehrwerk.passes=1 kehrwerk.end=poweroff
  initrd /live/initrd.img
}
EOF
}

all_disk_arguments() {
  local disk
  for disk in "${disks[@]}" "${refused_disks[@]}"; do
    lab_disk_arguments $disk
  done
}

# 1. SeaBIOS, USB stick: the interactive run.
lab_stick_entries "" | lab_put_on_partition "$stick" "$report_start" KEHRWERK.CFG
mapfile -t arguments < <(all_disk_arguments)
lab_boot "SeaBIOS, USB stick" bios usb "$stick" "${arguments[@]}"
lab_boot_entry 2
lab_wait_for_program "SeaBIOS, USB stick"
lab_expect_console_line "kehrwerk-live: Kehrwerk live (BIOS): loading the drivers ..."
part_disk=$(lab_console_word "kehrwerk-live: labsetup: \([a-z0-9]*\) mounted at /mnt/LABPART0007")
md_disk=$(lab_console_word "kehrwerk-live: labsetup: \([a-z0-9]*\) is a member of /dev/md/lab")
[ -n "$part_disk" ] && [ -n "$md_disk" ] || e2e_fail "the guest did not set up the disks to refuse"

# The disk list on the screen, page by page (PgDn), the menu's cursor then
# back on its first line: each offered disk must be a test disk, shown with
# its identity as given. Sets `listed` to their names, in the list's order.
read_disk_list() {
  local mark last count
  listed=()
  while :; do
    read_disk_page
    # «5-6/6» on row 12 where the list has pages.
    mark=$(e2e_text_at 12 71 8 | tr -d ' ')
    [ -n "$mark" ] || break
    last=${mark%/*}
    last=${last#*-}
    count=${mark#*/}
    [ ${#listed[@]} = "$last" ] || e2e_fail "the list's page «$mark» shows ${#listed[@]} disks up to it"
    [ "$last" -lt "$count" ] || break
    e2e_keys PageDown
    e2e_wait_at 12 71 "$(printf '%8s' "$((last + 1))-$((last + 4 < count ? last + 4 : count))/$count")"
  done
  e2e_keys Home
}

read_disk_page() {
  local slot row shown_serial shown_model shown_firmware shown_sectors found disk name bus size
  local identity model serial firmware shown
  for ((slot = 0; slot < 4; slot++)); do
    row=$((14 + 3 * slot))
    [[ "$(e2e_row "$row")" == *"h ("* ]] || break
    shown_serial=$(e2e_row $((row + 1)) | sed -n 's/.*Serienr\.:\(.*\)$/\1/p' | sed 's/ *$//')
    shown_model=$(e2e_row $((row + 1)) | sed -n 's/^ *Modell:\(.*\) Serienr\..*$/\1/p' | sed 's/ *$//')
    shown_firmware=$(e2e_text_at "$row" 71 8 | sed 's/ *$//')
    shown_sectors=$(e2e_text_at "$row" 20 14 | tr -d ' ')
    found=
    for disk in "${disks[@]}"; do
      read -r name bus size identity <<<"$disk"
      IFS='|' read -r model serial firmware <<<"$identity"
      # A disk whose serial the program cannot see is known by its size.
      shown=$serial
      [ "$bus" != "$serial_unseen_on" ] || shown=
      [ "$shown_serial" = "$shown" ] && [ "$shown_sectors" = $((size * 2048)) ] || continue
      found=$name
      echo "lab: $bus: given model «$model» serial «$serial» firmware «$firmware»;" \
        "shown model «$shown_model» serial «$shown_serial» firmware «$shown_firmware»"
      [ -z "$model" ] || [ "$shown_model" = "$model" ] ||
        e2e_fail "the $bus disk shows the model «$shown_model», given «$model»"
      [ -z "$firmware" ] || [ "$shown_firmware" = "$firmware" ] ||
        e2e_fail "the $bus disk shows the firmware «$shown_firmware», given «$firmware»"
    done
    [ -n "$found" ] ||
      e2e_fail "disk ${#listed[@]} of the list is no test disk: serial «$shown_serial», $shown_sectors sectors"
    listed+=("$found")
  done
}

read_disk_list
[ ${#listed[@]} = ${#disks[@]} ] || e2e_fail "the list shows ${listed[*]}, not all ${#disks[@]} test disks"
# The first page's disks; the unattended run takes the others.
erased=("${listed[@]:0:4}")
e2e_one_pass
indexes=()
for ((i = 0; i < ${#erased[@]}; i++)); do indexes+=("$i"); done
e2e_select_and_start "${indexes[@]}"
E2E_TIMEOUT=300 e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern? ►Ja  Nein"
e2e_keys Enter
lab_wait_console_line "kehrwerk-live: the program ended with exit status 0"
# The refusals, under the names the kernel gave the two disks.
lab_expect_console_line "kehrwerk: /dev/$part_disk not offered: in use: ${part_disk}1 is mounted at /mnt/LABPART0007"
lab_expect_console_match "kehrwerk: /dev/$md_disk not offered: in use: held by md"
lab_console | grep "^kehrwerk: .* not offered: " | sed 's/^/lab: /'
lab_power_off

# 2. OVMF, the same stick: the unattended run over the other disks, from
# the stick's own boot entry.
unattended=()
serials=()
for disk in "${disks[@]}"; do
  read -r name _ _ identity <<<"$disk"
  [[ " ${erased[*]} " == *" $name "* ]] && continue
  unattended+=("$name")
  IFS='|' read -r _ serial _ <<<"$identity"
  serials+=("$serial")
done
lab_stick_entries "$(IFS=,; echo "${serials[*]}")" |
  lab_put_on_partition "$stick" "$report_start" KEHRWERK.CFG
lab_boot "OVMF, USB stick" ovmf usb "$stick" "${arguments[@]}"
lab_boot_entry 3
lab_wait_console_line "kehrwerk-live: Kehrwerk live (UEFI, Secure Boot off): loading the drivers ..."
lab_wait_powered_off 400
lab_expect_console_line "kehrwerk-live: the program ended with exit status 0"

# 3. OVMF with Secure Boot, the medium as a CD, with the disks of the
# unattended run, which the first run's list did not show: the list shows
# them with their identities.
for disk in "${disks[@]}"; do
  read -r name _ <<<"$disk"
  if [[ " ${unattended[*]} " == *" $name "* ]]; then
    lab_disk_arguments $disk
  fi
done >"$E2E_WORK/unattended.arguments"
mapfile -t arguments <"$E2E_WORK/unattended.arguments"
lab_boot "OVMF Secure Boot, CD" secure cd "$iso" "${arguments[@]}"
lab_boot_entry 1
lab_wait_for_program "OVMF Secure Boot, CD"
lab_expect_console_line "kehrwerk-live: Kehrwerk live (UEFI, Secure Boot on): loading the drivers ..."
read_disk_list
[ "$(printf '%s\n' "${listed[@]}" | sort)" = "$(printf '%s\n' "${unattended[@]}" | sort)" ] ||
  e2e_fail "the list shows ${listed[*]}, not the disks of the unattended run: ${unattended[*]}"
e2e_keys Escape
lab_wait_console_line "kehrwerk-live: the program ended with exit status 0"
lab_power_off
# 4. SeaBIOS, as a CD, with a disk of its own.
lab_pattern_image "$E2E_WORK/cd-disk.img" 16 cd-disk
md5sum <"$E2E_WORK/cd-disk.img" >"$E2E_WORK/cd-disk.md5"
cd_disk=(-drive "if=none,id=cddisk,file=$E2E_WORK/cd-disk.img,format=raw,cache=none,aio=threads"
  -device virtio-blk-pci,drive=cddisk,serial=LABCD0009)
lab_boot "SeaBIOS, CD" bios cd "$iso" "${cd_disk[@]}"
lab_boot_entry 1
lab_wait_for_program "SeaBIOS, CD"
e2e_wait_row 15 "Serienr.:LABCD0009"
e2e_keys Escape
lab_wait_console_line "kehrwerk-live: the program ended with exit status 0"
lab_power_off

# On the host.
for disk in "${disks[@]}"; do
  read -r name bus _ identity <<<"$disk"
  if [[ " ${erased[*]} ${unattended[*]} " == *" $name "* ]]; then
    e2e_all_zero "$E2E_WORK/$name.img" || e2e_fail "the $bus disk is not all zeros"
  else
    e2e_fail "the $bus disk was erased by neither run"
  fi
done
cmp -s "$E2E_WORK/part.md5" <(md5sum <"$E2E_WORK/part.img") || e2e_fail "the partitioned disk changed"
cmp -s "$E2E_WORK/md.md5" <(tail -c $((16 * 1024 * 1024)) "$E2E_WORK/md.img" | md5sum) ||
  e2e_fail "the RAID member's data changed"
cmp -s "$E2E_WORK/cd-disk.md5" <(md5sum <"$E2E_WORK/cd-disk.img") || e2e_fail "the CD boot's disk changed"
cmp -s -n $((report_start * 512)) "$iso" "$stick" || e2e_fail "the stick's ISO data changed"

# The report on the stick: both runs, each erased disk with its identity.
lab_copy_from_partition "$stick" "$report_start" KEHRWERK.LOG | tr -d '\r' >"$E2E_WORK/report"
[ "$(grep -c '^\*\*\* Festplattenloeschung komplett durchgefuehrt \*\*\*$' "$E2E_WORK/report")" = 2 ] || {
  cat "$E2E_WORK/report" >&2
  e2e_fail "the report does not hold both complete runs"
}
report_fail() {
  cat "$E2E_WORK/report" >&2
  e2e_fail "$@"
}
# What the report's details of the disk with SECTORS sectors give after
# LABEL.
report_detail() {
  awk -v sectors="$1" '
    /^Details Festplatte / { block = "" }
    { block = block "\n" $0 }
    $0 ~ "^LBA-Groesse: " sectors " Sektoren " { print block }' "$E2E_WORK/report" |
    sed -n "s|^$2||p"
}
for disk in "${disks[@]}"; do
  read -r name bus size identity <<<"$disk"
  IFS='|' read -r model serial firmware <<<"$identity"
  [ "$bus" != "$serial_unseen_on" ] || serial=
  reported=$(report_detail $((size * 2048)) "Serienummer:" | sed -E 's/^ *([^ ]*) +Firmware: *(.*)$/\1|\2/; s/ *$//')
  [ "${reported%|*}" = "$serial" ] && { [ -z "$firmware" ] || [ "${reported#*|}" = "$firmware" ]; } ||
    report_fail "the report names the $bus disk «$reported», not by its serial «$serial» and firmware «$firmware»"
  reported_model=$(report_detail $((size * 2048)) "Hersteller/Modell: " | sed 's/ *$//')
  [ -z "$model" ] || [ "$reported_model" = "$model" ] ||
    report_fail "the report names the $bus disk's model «$reported_model», given «$model»"
  echo "lab: $bus: the report names model «$reported_model» serial «${reported%|*}» firmware «${reported#*|}»"
done
echo "lab: interactive run: ${erased[*]}; unattended run: ${unattended[*]}"
echo "lab: the whole test took $SECONDS s"
echo "passed"
