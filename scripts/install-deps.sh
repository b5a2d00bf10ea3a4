#!/usr/bin/env bash
# Installs what Kehrwerk needs on a Debian machine; packages already present
# are left alone. Run as root (or through sudo). Only unversioned package
# names, so the machine's default compilers are used.
#
# Usage: install-deps.sh [program|package|live|all]
#   program  what building the program and its manual page needs (the demo)
#   package  that, and what building the Debian package needs
#   live     that, and the tools that build the live medium
#            (scripts/live-image.sh) and boot it under QEMU (the lab test)
#   all      (the default) everything the tests, the DOS program, the
#            benchmarks and the project's scripts call as well
set -euo pipefail

need=${1:-all}
case $need in
  program | package | live | all) ;;
  *)
    echo "usage: $0 [program|package|live|all]" >&2
    exit 2
    ;;
esac

# The program: compiler and build tools, curses, io_uring, librelp for the
# syslog server's messages, libharu for the certificates, and gzip for the
# manual page.
packages=(cmake ninja-build g++ libncurses-dev liburing-dev librelp-dev libhpdf-dev pkg-config gzip)
if [ "$need" != program ]; then
  # The Debian package: dpkg-buildflags and dpkg-shlibdeps, and file, with
  # which CPack finds the programs to strip and to look at.
  packages+=(dpkg-dev file binutils)
fi
if [ "$need" = live ] || [ "$need" = all ]; then
  packages+=(
    # The live medium: the ISO and its FAT partitions, GRUB's BIOS images
    # and modules, busybox, the initramfs and its drivers' index; Debian's
    # kernel, shim and signed GRUB are downloaded by the script itself.
    xorriso mtools dosfstools grub-pc-bin busybox-static cpio zstd kmod
    # Its netboot folder: iPXE's loaders, pxelinux and its modules.
    ipxe pxelinux syslinux-common
    # The lab tests: QEMU, its BIOS and UEFI firmware (with and without
    # Secure Boot), the partitions of the images, the serial console in
    # tmux, and the syslog server of the netboot test, rsyslog with RELP.
    qemu-system-x86 ovmf util-linux tmux rsyslog rsyslog-relp python3
  )
fi
if [ "$need" = all ]; then
  packages+=(
    # The tests and the other builds: clang and its sanitizer runtime, the
    # format check, the test framework, and the 16-bit build of the
    # freestanding check and of KEHRWERK.COM.
    clang libclang-rt-dev clang-format libgtest-dev libc6-dev-i386 g++-multilib
    # The scripts and the end-to-end tests: the source list, the terminal and
    # its terminal types, the processes, users, loop devices and file
    # systems, the manual page and the check of the Debian package.
    git tmux ncurses-term ncurses-bin procps util-linux mount e2fsprogs coreutils diffutils
    man-db groff-base lintian
    # The holders of an image that the in-use tests set up: a FUSE mount, a
    # file-backed erofs mount (made through python3's mount(2)), a swap file.
    fuse3 fuse2fs erofs-utils python3
    # The syslog tests' server: rsyslog with its RELP input.
    rsyslog rsyslog-relp
    # The locale test makes Latin-1 locales of its own from these sources.
    locales
    # The records read back by a real JSON parser (in the unit tests; the
    # end-to-end tests use python3's), the certificates as text and images.
    nlohmann-json3-dev poppler-utils
    # The DOS program's end-to-end tests: node for the DOSBox-X package of
    # npm, Debian's DOSBox, and a display for it.
    nodejs dosbox xvfb xdotool
    # The benchmarks: fio, and the peak memory of the real program.
    fio time
    # The end-to-end tests' own FUSE file system, whose sectors fail in the
    # kernel: its library and fusermount3.
    libfuse3-dev
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# The emulator tests install their npm packages with npm, which Debian
# packages apart from nodejs (other builds of nodejs bring their own).
if [ "$need" = all ] && ! command -v npm >/dev/null; then
  missing+=(npm)
fi
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
