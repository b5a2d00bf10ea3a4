#!/usr/bin/env bash
# Installs what building, testing, packaging and trying Kehrwerk needs on a
# Debian machine, every tool the project's scripts and tests call included.
# Run as root (or through sudo); packages already present are left alone.
# Only unversioned package names, so the machine's default compilers are used.
set -euo pipefail

packages=(
  # Building: the compilers, the sanitizer runtime, the format check, the
  # test framework, curses, and the 16-bit build of the freestanding check.
  cmake ninja-build g++ clang libclang-rt-dev clang-format binutils
  libgtest-dev libncurses-dev libc6-dev-i386 g++-multilib
  # The scripts and the end-to-end tests: the source list, the terminal and
  # its terminal types, the processes, users, loop devices and file systems,
  # the manual page and the Debian package.
  git tmux ncurses-term ncurses-bin procps util-linux mount e2fsprogs coreutils diffutils
  man-db groff-base dpkg-dev file gzip
  # The holders of an image that the in-use tests set up: a FUSE mount, a
  # file-backed erofs mount (made through python3's mount(2)), a swap file.
  fuse3 fuse2fs erofs-utils python3
  # The locale test makes Latin-1 locales of its own from these sources.
  locales
  # The DOS program's end-to-end tests: node for the DOSBox-X package of
  # npm, Debian's DOSBox, and a display for it.
  nodejs dosbox xvfb xdotool
  # The batched disk transfers and the benchmark.
  liburing-dev pkg-config fio
  # The end-to-end tests' own FUSE file system, whose sectors fail in the
  # kernel: its library and fusermount3.
  libfuse3-dev fuse3
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
# The emulator tests install their npm packages with npm, which Debian
# packages apart from nodejs (other builds of nodejs bring their own).
if ! command -v npm >/dev/null; then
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
