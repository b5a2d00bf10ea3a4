#!/usr/bin/env bash
# Installs what building and testing Kehrwerk needs on a Debian machine.
# Run as root (or through sudo); packages already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev clang-format
  libgtest-dev libncurses-dev
  libc6-dev-i386 g++-multilib
  tmux util-linux mount e2fsprogs
  nodejs dosbox xvfb xdotool
  liburing-dev pkg-config fio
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
