#!/usr/bin/env bash
# Builds the live medium kehrwerk-live.iso: one hybrid image that boots as a
# CD and, written raw to a USB stick, as a disk, on BIOS (GRUB's own El
# Torito and hybrid MBR images) and on UEFI with or without Secure Boot
# (Debian's signed shim, GRUB and kernel), into the program linked
# statically. Behind the ISO data it carries the FAT partition KEHRWERK for
# the reports. Beside it, the folder kehrwerk-netboot holds the same kernel
# and initramfs for machines that boot over the network (PXE, BIOS and
# UEFI): an iPXE script, Debian's iPXE loaders and a pxelinux
# configuration with Debian's pxelinux. Everything comes from Debian's
# packages: the kernel,
# shim and signed GRUB are downloaded (apt-get download) into BUILD_DIR/live
# and unpacked there; busybox, GRUB's BIOS modules and the tools come from
# the machine, where scripts/install-deps.sh live puts them.
#
# Usage: live-image.sh BUILD_DIR [OUT]   (OUT: BUILD_DIR/kehrwerk-live.iso;
# the netboot folder beside it)
# A BUILD_DIR that is not yet a build is configured for the program alone;
# missing tools are installed first.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "${1:?usage: $0 BUILD_DIR [OUT]}"
build=$(cd "$1" && pwd)
out=${2:-$build/kehrwerk-live.iso}
"$root/scripts/install-deps.sh" live
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
fi
work=$build/live
cache=$work/cache
stage=$work/stage
# The partition for the reports, in KiB.
report_partition_size=8192

cmake --build "$build" --target kehrwerk_static
program=$work/kehrwerk

# The packages from Debian's archive, each downloaded once and unpacked into
# a folder of its own name. The kernel is the one linux-image-amd64 names.
apt_quiet=(-qq -o APT::Sandbox::User=root)
mkdir -p "$cache"
kernel_package=$(apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-.*\)$/\1/p' | head -1)
if [ -z "$kernel_package" ]; then
  apt-get update "${apt_quiet[@]}"
  kernel_package=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-.*\)$/\1/p' | head -1)
fi
unpacked() {
  local package=$1 folder=$cache/$1
  if [ ! -d "$folder" ]; then
    (cd "$cache" && rm -f "${package}"_*.deb && apt-get download "${apt_quiet[@]}" "$package")
    dpkg-deb -x "$cache/${package}"_*.deb "$folder.tmp"
    mv "$folder.tmp" "$folder"
  fi
  echo "$folder"
}
kernel_tree=$(unpacked "$kernel_package")
shim_tree=$(unpacked shim-signed)
mok_tree=$(unpacked shim-helpers-amd64-signed)
grub_tree=$(unpacked grub-efi-amd64-signed)
mdadm_tree=$(unpacked mdadm)
version=$(ls "$kernel_tree/lib/modules")
[ -f "$kernel_tree/lib/modules/$version/modules.dep" ] || depmod -b "$kernel_tree" "$version"

rm -rf "$stage"
mkdir -p "$stage"
initramfs=$stage/initramfs
iso=$stage/iso

# The initramfs: busybox with its applets as links, the init, the program,
# the terminal types and the UTF-8 character types it reads, mdadm with its
# libraries, and the drivers.
mkdir -p "$initramfs"/{bin,sbin,usr/bin,usr/sbin,etc/kehrwerk,lib/modules,proc,sys,dev,run,tmp,mnt,media}
cp /bin/busybox "$initramfs/bin/busybox"
for applet in $(busybox --list-full); do
  [ -e "$initramfs/$applet" ] || ln -s /bin/busybox "$initramfs/$applet"
done
install -m 755 "$root/scripts/live/init" "$initramfs/init"
install -m 755 "$root/scripts/live/udhcpc.script" "$initramfs/etc/kehrwerk/udhcpc.script"
install -m 755 "$program" "$initramfs/usr/sbin/kehrwerk"
strip "$initramfs/usr/sbin/kehrwerk"
for type in linux xterm xterm-256color vt100 vt102 vt220 screen screen-256color tmux tmux-256color ansi; do
  entry=$(find /lib/terminfo /usr/share/terminfo -path "*/${type:0:1}/$type" 2>/dev/null | head -1)
  [ -n "$entry" ] || continue
  mkdir -p "$initramfs/usr/share/terminfo/${type:0:1}"
  cp -L "$entry" "$initramfs/usr/share/terminfo/${type:0:1}/"
done
# The program's C library is the machine's: so are the locale's tables.
mkdir -p "$initramfs/usr/lib/locale/C.utf8"
cp /usr/lib/locale/C.utf8/LC_CTYPE "$initramfs/usr/lib/locale/C.utf8/"
install -m 755 "$mdadm_tree/sbin/mdadm" "$initramfs/sbin/mdadm"
for library in $(ldd "$mdadm_tree/sbin/mdadm" | grep -o '/[^ ]*'); do
  mkdir -p "$initramfs/$(dirname "$library")"
  cp -L "$library" "$initramfs/$library"
done

# Every driver of the kernel's storage, USB, input, HID and serial folders,
# and the wired network drivers of PCs and of virtual machines (for a boot
# over the network), with what they need; the init loads those the
# hardware asks for.
modules=$kernel_tree/lib/modules/$version
target_modules=$initramfs/lib/modules/$version
chosen=$stage/modules.list
(
  cd "$modules"
  find kernel/drivers/{ata,scsi,nvme,usb,mmc,md,virtio,block,hid,input,message,tty/serial,pci/controller,cdrom} \
    kernel/fs/{fat,nls} -name '*.ko*' 2>/dev/null
  find kernel/drivers/net/ethernet/{intel/e1000,intel/e1000e,intel/igb,intel/igc,intel/ixgbe,realtek} \
    kernel/drivers/net/ethernet/{atheros,nvidia,via,jme.ko*} \
    kernel/drivers/net/ethernet/broadcom/{tg3,bnx2,b44}.ko* kernel/drivers/net/ethernet/marvell/sky*.ko* \
    kernel/drivers/net/ethernet/marvell/skge.ko* kernel/drivers/net/ethernet/amd/pcnet32.ko* \
    kernel/drivers/net/virtio_net.ko* kernel/drivers/net/{vmxnet3,hyperv,usb} -name '*.ko*' 2>/dev/null ||
    true  # a driver folder that this kernel has not
) | sort -u >"$chosen"
# modules.dep lists each module's dependencies, transitively.
awk -v list="$chosen" 'BEGIN { while ((getline line < list) > 0) want[line] = 1 }
  { name = $1; sub(":$", "", name)
    if (name in want) { print name; for (i = 2; i <= NF; i++) print $i } }' \
  "$modules/modules.dep" | sort -u >"$chosen.all"
while read -r module; do
  mkdir -p "$target_modules/$(dirname "$module")"
  cp "$modules/$module" "$target_modules/$module"
done <"$chosen.all"
cp "$modules"/modules.{order,builtin,builtin.modinfo} "$target_modules/" 2>/dev/null || true
depmod -b "$initramfs" "$version"

# The medium's identity, which the init looks for on the disks: the ISO
# volume's identifier and creation date (to the hundredth of a second).
volume_id=KEHRWERK_LIVE
volume_date=$(date -u +%Y%m%d%H%M%S)$(printf '%02d' $((RANDOM % 100)))
cat >"$initramfs/etc/kehrwerk/medium" <<EOF
MEDIUM_VOLUME_ID=$volume_id
MEDIUM_VOLUME_DATE=$volume_date
EOF

mkdir -p "$iso/live" "$iso/boot/grub/i386-pc" "$iso/.disk"
cp "$kernel_tree/boot/vmlinuz-$version" "$iso/live/vmlinuz"
(cd "$initramfs" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) |
  zstd -q -19 -T2 >"$iso/live/initrd.img"
echo "Kehrwerk live $volume_date, kernel $version" >"$iso/.disk/info"
cp "$root/scripts/live/grub.cfg" "$iso/boot/grub/grub.cfg"

# BIOS: GRUB's core for El Torito, which the hybrid MBR also starts from a
# disk, and its modules.
cp /usr/lib/grub/i386-pc/*.mod /usr/lib/grub/i386-pc/*.lst "$iso/boot/grub/i386-pc/"
cat >"$stage/early.cfg" <<'EOF'
search --no-floppy --file --set=root /.disk/info
set prefix=($root)/boot/grub
EOF
grub-mkimage -O i386-pc-eltorito -p /boot/grub -c "$stage/early.cfg" \
  -o "$iso/boot/grub/i386-pc/eltorito.img" \
  biosdisk iso9660 part_msdos part_gpt fat search search_fs_file search_label configfile normal \
  linux serial terminal test echo regexp

# UEFI: the EFI system partition with the signed shim as the removable
# medium's boot program and Debian's signed GRUB for CDs beside it, which
# shim starts; and the MOK manager, which shim may ask for.
efi=$stage/efi.img
mkfs.vfat -C -n EFIBOOT "$efi" 8192 >/dev/null
mmd -i "$efi" ::/EFI ::/EFI/BOOT
mcopy -i "$efi" "$shim_tree/usr/lib/shim/shimx64.efi.signed" ::/EFI/BOOT/BOOTX64.EFI
mcopy -i "$efi" "$grub_tree/usr/lib/grub/x86_64-efi-signed/gcdx64.efi.signed" ::/EFI/BOOT/grubx64.efi
mcopy -i "$efi" "$mok_tree/usr/lib/shim/mmx64.efi.signed" ::/EFI/BOOT/mmx64.efi

# The reports' partition.
report=$stage/report.img
mkfs.vfat -C -n KEHRWERK "$report" "$report_partition_size" >/dev/null

rm -f "$out"
xorriso -as mkisofs -quiet -o "$out" -R -J -V "$volume_id" --modification-date="$volume_date" \
  -b boot/grub/i386-pc/eltorito.img -no-emul-boot -boot-load-size 4 -boot-info-table \
  --grub2-boot-info --grub2-mbr /usr/lib/grub/i386-pc/boot_hybrid.img \
  -eltorito-alt-boot -e --interval:appended_partition_2:all:: -no-emul-boot \
  -append_partition 2 0xef "$efi" -append_partition 3 0x0c "$report" \
  "$iso"
# The netboot folder, for a TFTP or HTTP server: the kernel and initramfs;
# the iPXE script, which loads them from where it came from; iPXE's own
# loaders, for a machine whose firmware's PXE is to start iPXE first (BIOS:
# undionly.kpxe, ipxe.pxe; UEFI: ipxe.efi, snponly.efi); and pxelinux with
# its configuration, for BIOS. Both boot the menu on the screen, with the
# word kehrwerk.netboot=1 that tells the init it came over the network; a
# site adds its words (kehrwerk.machines, kehrwerk.erase, kehrwerk.syslog:
# see the README).
netboot=$(dirname "$out")/kehrwerk-netboot
rm -rf "$netboot"
mkdir -p "$netboot/pxelinux.cfg"
cp "$iso/live/vmlinuz" "$iso/live/initrd.img" "$netboot/"
cp /usr/lib/ipxe/undionly.kpxe /usr/lib/ipxe/ipxe.pxe /usr/lib/ipxe/ipxe.efi /usr/lib/ipxe/snponly.efi \
  "$netboot/"
cp /usr/lib/PXELINUX/pxelinux.0 /usr/lib/syslinux/modules/bios/ldlinux.c32 "$netboot/"
netboot_words="console=ttyS0,115200n8 console=tty0 quiet kehrwerk.netboot=1"
cat >"$netboot/kehrwerk.ipxe" <<EOF
#!ipxe
# Kehrwerk over the network: the kernel and initramfs from where this
# script came from. Add the words of an unattended run to the kernel line,
# for example (the machines by DMI serial, MAC or IP address):
#   kehrwerk.machines=CZC1234XYZ,52:54:00:12:34:56 kehrwerk.erase=S3Z9NB0K123456 kehrwerk.passes=1 kehrwerk.syslog=192.0.2.10:2514 kehrwerk.end=poweroff
kernel vmlinuz initrd=initrd.img $netboot_words
initrd initrd.img
boot
EOF
cat >"$netboot/pxelinux.cfg/default" <<EOF
# Kehrwerk over the network for BIOS machines through pxelinux: add the
# words of an unattended run to APPEND, as in kehrwerk.ipxe.
SERIAL 0 115200
DEFAULT kehrwerk
PROMPT 0
LABEL kehrwerk
  KERNEL vmlinuz
  INITRD initrd.img
  APPEND $netboot_words
EOF
echo "$out: $(stat -c %s "$out") bytes (kernel $(stat -c %s "$iso/live/vmlinuz"), initramfs $(stat -c %s "$iso/live/initrd.img"))"
echo "$netboot: the netboot folder"
