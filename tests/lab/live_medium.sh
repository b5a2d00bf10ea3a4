#!/usr/bin/env bash
# The live medium on the kernel's real drivers: the real ISO booted under
# QEMU with one small disk per bus (AHCI, IDE, NVMe, virtio-scsi, USB,
# virtio-blk), each an image file full of its own pattern and given its
# identity on QEMU's command line, driven over the serial console in tmux.
#   1. SeaBIOS, the medium as a USB stick: the disk list shows each disk
#      with its identity as given, all six on two pages; the stick is
#      refused as the boot medium; one interactive run over two of the
#      disks, its report on the stick's blocks once the program has ended; a
#      disk with a mounted partition and an md RAID member, set up in the
#      guest, are refused.
#   2. OVMF, the same stick: an unattended run from a boot entry of the
#      stick's own over the other disks, each named as the program finds
#      it without udev (by-id, by-path or serial), which powers the
#      machine off.
#   3. OVMF with Secure Boot (Microsoft's keys), the medium as a CD: the
#      disk list shows the disks of the unattended run with their
#      identities as given.
#   4. SeaBIOS, as a CD, with another stick labelled KEHRWERK: an
#      unattended run over every disk but one kept, from that stick's boot
#      entry; the stick is refused as the holder of the report.
#   5. SeaBIOS, a stick without a partition KEHRWERK: the medium is refused
#      though nothing of it is mounted, the start screen says that no
#      report is written, and after a run none is offered.
# Then on the host: every erased image is all zeros, every other image and
# the medium's ISO data unchanged, and the reports on the sticks name each
# erased disk with its identity.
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

# name, bus, size in MiB, identity on QEMU's command line: model (SCSI:
# the product; the vendor is KEHRWERK), serial, firmware, where QEMU lets
# them be set.
disks=(
  "sata ahci 33 KEHRWERK LAB SATA DISK|LABSATA0001|LS01"
  "ide ide 34 KEHRWERK LAB IDE DISK|LABIDE0002|LI02"
  "nvme nvme 35 |LABNVME0003|"
  "scsi scsi 36 LAB SCSI DISK|LABSCSI0004|LC04"
  "usb usb 37 |LABUSB0005|"
  "virtio virtio 38 |LABVBLK0006|"
)

# The model that the program shows for MODEL given on BUS: a SCSI disk's
# is INQUIRY's vendor and product.
shown_model_of() {
  if [ "$1" = scsi ]; then echo "KEHRWERK $2"; else echo "$2"; fi
}

# How the unattended run names the disk on BUS: by the stable names that
# the program derives from sysfs (the PCI addresses are lab_boot's, and
# PIIX's at 00:01.1 on QEMU's pc machine), or by its serial number.
erase_word() {
  case $1 in
    ahci) echo "/dev/disk/by-id/ata-KEHRWERK_LAB_SATA_DISK_LABSATA0001" ;;
    ide) echo "/dev/disk/by-path/pci-0000:00:01.1-ata-1.0" ;;
    nvme) echo "/dev/disk/by-id/nvme-QEMU_NVMe_Ctrl_LABNVME0003" ;;
    scsi) echo "/dev/disk/by-path/pci-0000:00:06.0-scsi-0:0:0:0" ;;
    usb) echo "LABUSB0005" ;;
    virtio) echo "/dev/disk/by-id/virtio-LABVBLK0006" ;;
  esac
}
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
  linux /live/vmlinuz console=tty0 console=ttyS0,115200n8 quiet kehrwerk.erase=$erase kehrwerk.passes=1 kehrwerk.sanitize=1 kehrwerk.end=poweroff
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
  local identity model serial firmware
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
      [ -z "$model" ] || model=$(shown_model_of "$bus" "$model")
      [ "$shown_serial" = "$serial" ] && [ "$shown_sectors" = $((size * 2048)) ] || continue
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
# Two of them, the IDE disk among them where it is listed (under OVMF
# QEMU's IDE disk does not show); the others are the unattended run's.
erased=()
indexes=()
for pick in ide "${listed[@]}"; do
  for ((i = 0; i < ${#listed[@]}; i++)); do
    if [ "${listed[i]}" = "$pick" ] && [ ${#erased[@]} -lt 2 ] &&
      [[ " ${erased[*]} " != *" $pick "* ]]; then
      erased+=("$pick")
      indexes+=("$i")
    fi
  done
done
medium=$(lab_console_word "kehrwerk-live: boot medium /dev/\([a-z0-9]*\) ")
[ -n "$medium" ] || e2e_fail "the guest did not find its boot medium"
e2e_one_pass
mapfile -t indexes < <(printf '%s\n' "${indexes[@]}" | sort -n)
e2e_select_and_start "${indexes[@]}"
E2E_TIMEOUT=300 e2e_wait_at 3 23 "Festplatten löschen vollständig beendet"
e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern? ►Ja  Nein"
e2e_keys Enter
lab_wait_console_line "kehrwerk: the report of the run was appended to /media/KEHRWERK/KEHRWERK.LOG"
# On the stick's blocks once the program has ended.
lab_copy_from_partition "$stick" "$report_start" KEHRWERK.LOG | tr -d '\r' |
  grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" ||
  e2e_fail "the report is not on the stick once the program has ended"
lab_wait_console_line "kehrwerk-live: the program ended with exit status 0"
# The medium, whose partition is mounted for the report, as what it is; the
# refusals set up, under the names the kernel gave the two disks.
lab_expect_console_line "kehrwerk: /dev/$medium not offered: the boot medium"
lab_expect_console_line "kehrwerk: /dev/$part_disk not offered: in use: ${part_disk}1 is mounted at /mnt/LABPART0007"
lab_expect_console_match "kehrwerk: /dev/$md_disk not offered: in use: held by md"
lab_console | grep "^kehrwerk: .* not offered: " | sed 's/^/lab: /'
lab_power_off

# 2. OVMF, the same stick: the unattended run over the other disks, from
# the stick's own boot entry, each named as erase_word says, each first
# erased by its drive where it can be: QEMU's NVMe controller has Format
# NVM (which zeroes the namespace whatever its secure erase), its ATA and
# SCSI disks refuse sanitize and are not offered it, a USB disk is never
# asked, so the run leaves storage unreached (exit status 7).
unattended=()
words=()
for disk in "${disks[@]}"; do
  read -r name bus _ <<<"$disk"
  [[ " ${erased[*]} " == *" $name "* ]] && continue
  unattended+=("$name")
  words+=("$(erase_word "$bus")")
done
echo "lab: the unattended run names ${words[*]}"
lab_stick_entries "$(IFS=,; echo "${words[*]}")" |
  lab_put_on_partition "$stick" "$report_start" KEHRWERK.CFG
lab_boot "OVMF, USB stick" ovmf usb "$stick" "${arguments[@]}"
lab_boot_entry 3
lab_wait_console_line "kehrwerk-live: Kehrwerk live (UEFI, Secure Boot off): loading the drivers ..."
lab_wait_powered_off 400
lab_expect_console_line "kehrwerk-live: the program ended with exit status 7"
lab_expect_console_match "kehrwerk: .*: not erased by the drive itself (it offers none); overwritten only"

# 3. OVMF with Secure Boot, the medium as a CD, with the disks of the
# unattended run: the list shows them with their identities.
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

# 4. SeaBIOS, as a CD, with another stick labelled KEHRWERK that carries
# the boot entry: every disk but the kept one erased unattended.
lab_pattern_image "$E2E_WORK/cd-disk.img" 16 cd-disk
lab_pattern_image "$E2E_WORK/keep-disk.img" 16 keep-disk
md5sum <"$E2E_WORK/keep-disk.img" >"$E2E_WORK/keep-disk.md5"
report_stick=$E2E_WORK/report-stick.img
rm -f "$report_stick"
mkfs.vfat -C -n KEHRWERK "$report_stick" $((16 * 1024)) >/dev/null || e2e_fail "cannot make the report stick"
lab_put_on_partition "$report_stick" 0 KEHRWERK.CFG <<'ENTRY'
menuentry "Lab: alles ausser einer" {
  linux /live/vmlinuz console=tty0 console=ttyS0,115200n8 quiet kehrwerk.erase=all kehrwerk.keep=LABKEEP0010 kehrwerk.passes=1 kehrwerk.end=poweroff
  initrd /live/initrd.img
}
ENTRY
cd_disks=(-drive "if=none,id=cddisk,file=$E2E_WORK/cd-disk.img,format=raw,cache=none,aio=threads"
  -device virtio-blk-pci,drive=cddisk,serial=LABCD0009
  -drive "if=none,id=keepdisk,file=$E2E_WORK/keep-disk.img,format=raw,cache=none,aio=threads"
  -device virtio-blk-pci,drive=keepdisk,serial=LABKEEP0010
  -drive "if=none,id=rstick,file=$report_stick,format=raw,cache=none,aio=threads"
  -device usb-storage,bus=xhci.0,drive=rstick,serial=LABREPORT)
lab_boot "SeaBIOS, CD" bios cd "$iso" "${cd_disks[@]}"
lab_boot_entry 2
lab_wait_powered_off 300
lab_expect_console_line "kehrwerk-live: the program ended with exit status 0"
lab_expect_console_match "^kehrwerk: /dev/vd[a-z] not offered: kept (--keep)$"
lab_expect_console_match "^kehrwerk: /dev/sd[a-z] not offered: holds the report file of the run$"
lab_console | grep "^kehrwerk: .* not offered: " | sed 's/^/lab: /'

# 5. SeaBIOS, a stick whose partition is not labelled KEHRWERK, and no
# other: nothing of the medium is mounted, and no report can be written.
nameless=$E2E_WORK/nameless-stick.img
cp "$iso" "$nameless"
mlabel -i "$nameless@@$((report_start * 512))" ::LABNOTE || e2e_fail "cannot relabel the stick"
lab_pattern_image "$E2E_WORK/lone-disk.img" 16 lone-disk
lone_disk=(-drive "if=none,id=lonedisk,file=$E2E_WORK/lone-disk.img,format=raw,cache=none,aio=threads"
  -device virtio-blk-pci,drive=lonedisk,serial=LABLONE0011)
lab_boot "SeaBIOS, stick without KEHRWERK" bios usb "$nameless" "${lone_disk[@]}"
lab_boot_entry 1
lab_wait_for_program "SeaBIOS, stick without KEHRWERK"
e2e_wait_at 6 1 "Kein Ort für die Protokolldatei: der Vorgang wird nicht protokolliert"
e2e_wait_row 15 "Serienr.:LABLONE0011"
[[ "$(e2e_row 17)" != *"h ("* ]] || e2e_fail "a second disk is offered: $(e2e_row 17)"
e2e_one_pass
e2e_select_and_start 0
lab_wait_console_line "kehrwerk: no report of the run was written: there was no place for it (--no-report)" 300
lab_wait_console_line "kehrwerk-live: the program ended with exit status 0"
! lab_console | grep -qF "Vorgang in Protokolldatei" || e2e_fail "a report was offered"
medium=$(lab_console_word "kehrwerk-live: boot medium /dev/\([a-z0-9]*\) ")
lab_expect_console_line "kehrwerk-live: no partition labelled KEHRWERK: no report of the run can be written"
lab_expect_console_line "kehrwerk: /dev/$medium not offered: the boot medium"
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
e2e_all_zero "$E2E_WORK/cd-disk.img" || e2e_fail "the disk of the run over every disk is not all zeros"
cmp -s "$E2E_WORK/keep-disk.md5" <(md5sum <"$E2E_WORK/keep-disk.img") || e2e_fail "the kept disk changed"
e2e_all_zero "$E2E_WORK/lone-disk.img" || e2e_fail "the disk of the run without report is not all zeros"
cmp -s -n $((report_start * 512)) "$iso" "$stick" || e2e_fail "the stick's ISO data changed"
cmp -s -n $((report_start * 512)) "$iso" "$nameless" ||
  e2e_fail "the ISO data of the stick without KEHRWERK changed"
! mdir -i "$nameless@@$((report_start * 512))" ::KEHRWERK.LOG >/dev/null 2>&1 ||
  e2e_fail "a report on the stick without KEHRWERK"
lab_copy_from_partition "$report_stick" 0 KEHRWERK.LOG | tr -d '\r' >"$E2E_WORK/other-report"
grep -q "^Serienummer: LABCD0009 " "$E2E_WORK/other-report" &&
  grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" "$E2E_WORK/other-report" &&
  ! grep -q "LABKEEP0010" "$E2E_WORK/other-report" || {
  cat "$E2E_WORK/other-report" >&2
  e2e_fail "the report on the other stick does not name the disk erased, or names the kept one"
}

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
# The unattended run: the NVMe disk formatted by its drive before the
# passes, the others named as not erased by theirs.
if [[ " ${unattended[*]} " == *" nvme "* ]]; then
  grep -qE "^Format NVM \(Secure Erase\): erfolgreich, Dauer +[0-9]+\.[0-9] s$" "$E2E_WORK/report" ||
    report_fail "the report does not tell the NVMe disk's format with secure erase"
fi
[ "$(grep -c '^\*\*\* Sanitize nicht ausgefuehrt: vom Laufwerk nicht angeboten$' "$E2E_WORK/report")" -ge 1 ] ||
  report_fail "the report does not name the disks whose drive offers no erase of its own"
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
  [ -z "$model" ] || model=$(shown_model_of "$bus" "$model")
  reported=$(report_detail $((size * 2048)) "Serienummer:" | sed -E 's/^ *([^ ]*) +Firmware: *(.*)$/\1|\2/; s/ *$//')
  [ "${reported%|*}" = "$serial" ] && { [ -z "$firmware" ] || [ "${reported#*|}" = "$firmware" ]; } ||
    report_fail "the report names the $bus disk «$reported», not by its serial «$serial» and firmware «$firmware»"
  reported_model=$(report_detail $((size * 2048)) "Hersteller/Modell: " | sed 's/ *$//')
  [ -z "$model" ] || [ "$reported_model" = "$model" ] ||
    report_fail "the report names the $bus disk's model «$reported_model», given «$model»"
  echo "lab: $bus: the report names model «$reported_model» serial «${reported%|*}» firmware «${reported#*|}»"
done

# Beside the report: a record line of each erased disk of both runs, which
# python3's json reads, each disk named by its device path and serial, the
# NVMe disk's format by its drive named; and a certificate of each, named
# by its record id, which pdftotext reads.
lab_copy_from_partition "$stick" "$report_start" KEHRWERK.JSONL >"$E2E_WORK/records.jsonl"
serials=()
for disk in "${disks[@]}"; do
  read -r name _ _ identity <<<"$disk"
  IFS='|' read -r _ serial _ <<<"$identity"
  serials+=("$name=$serial")
done
formatted=no
[[ " ${unattended[*]} " != *" nvme "* ]] || formatted=yes
python3 - "$E2E_WORK/records.jsonl" "${#disks[@]}" "$formatted" "${serials[@]}" <<'PYTHON' >"$E2E_WORK/record-ids" ||
import json, sys
records = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
assert len(records) == int(sys.argv[2]), len(records)
formatted = sys.argv[3] == "yes"
serials = dict(entry.split("=", 1) for entry in sys.argv[4:])
for r in records:
    disk = r["disk"]
    assert disk["path"].startswith("/dev/") and disk["bus"] != "image", disk
    assert r["outcome"]["result"] == "complete" and r["outcome"]["errors"] == 0, r["outcome"]
    assert r["clock"] == "unchecked", r["clock"]
    if disk["bus"] == "nvme" and formatted:
        assert r["sanitize"]["command"] == "NVMe Format NVM", r["sanitize"]
        assert r["sanitize"]["result"] == "succeeded", r["sanitize"]
    print(r["record_id"], disk["bus"])
named = {r["disk"]["serial"] for r in records}
assert set(serials.values()) - {""} <= named, (named, serials)
PYTHON
  e2e_fail "the record on the stick does not hold every erased disk: $(cat "$E2E_WORK/records.jsonl")"
mdir -b -i "$stick@@$((report_start * 512))" ::ZERTIFIKATE >"$E2E_WORK/certificates" ||
  e2e_fail "no folder ZERTIFIKATE on the stick"
while read -r id bus; do
  certificate=$(grep "/$id" "$E2E_WORK/certificates") ||
    e2e_fail "no certificate of record $id: $(cat "$E2E_WORK/certificates")"
  [ "$bus" = nvme ] || [ "$id" = "$(head -1 "$E2E_WORK/record-ids" | cut -d' ' -f1)" ] || continue
  lab_copy_from_partition "$stick" "$report_start" "${certificate#::}" >"$E2E_WORK/certificate.pdf"
  text=$(pdftotext -layout "$E2E_WORK/certificate.pdf" -)
  grep -qE "^Record-ID +$id" <<<"$text" || e2e_fail "the certificate of record $id does not carry it: $text"
  [ "$bus" != nvme ] || [ "$formatted" = no ] ||
    grep -qE "^Eigenes Löschen des Laufwerks +Format NVM \(Secure Erase\), erfolgreich, Dauer [0-9.]+ s" <<<"$text" ||
    e2e_fail "the NVMe disk's certificate does not name its format: $text"
done <"$E2E_WORK/record-ids"
echo "lab: interactive run: ${erased[*]}; unattended run: ${unattended[*]}"
echo "lab: the whole test took $SECONDS s"
echo "passed"
