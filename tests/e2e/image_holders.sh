#!/usr/bin/env bash
# Images that someone else holds are never erased. Held when the program
# starts (a FUSE mount, a mount straight from the file, a process, a swap
# file), an image is not offered and is named with its holder on exit;
# taken up while the menu waits (a loop device bound to it, a mount made
# from it), it fails the check after Ja: nothing is written, every such disk
# is named, exit status 6. Each image's bytes stay as they were. An image
# opened during a run: the opener is not held up, the run goes on, and the
# image is named on exit.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "mounts, loop devices and swap need root"
for tool in fuse2fs mkfs.erofs mkfs.ext4 mkswap swapon losetup mount python3 sha256sum; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

ran=0
case_skipped() {
  echo "case skipped: $*"
}

hash_of() {
  sha256sum <"$1" | cut -d' ' -f1
}

# An ext4 image of 4 MiB.
ext4_image() {
  e2e_image "$1" $((4 * 1024 * 1024))
  mkfs.ext4 -q -F "$E2E_WORK/$1"
}

# Mounts IMAGE at FOLDER with mount(2) itself, which takes a regular file as
# it is (mount(8) would bind a loop device to it first).
mount_from_file() {
  python3 - "$@" <<'PYTHON'
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
MS_RDONLY = 1
if libc.mount(sys.argv[1].encode(), sys.argv[2].encode(), b"erofs", MS_RDONLY, None) != 0:
    sys.exit(os.strerror(ctypes.get_errno()))
PYTHON
}

# The program on IMAGE alone, which is held: with no disk to offer it
# leaves the terminal alone and ends with status 6, naming the image with
# REASON. The image keeps its bytes.
expect_refused() {
  local image=$1 reason=$2 before status
  before=$(hash_of "$E2E_WORK/$image")
  e2e_start "$image"
  status=$(e2e_wait_exit)
  [ "$status" = 6 ] || e2e_fail "$image: exit status $status, expected 6"
  [ -z "$(e2e_screen | tr -d ' \n')" ] || e2e_fail "$image: the program drew on the terminal"
  e2e_expect_stderr_line "kehrwerk: $image not offered: $reason"
  [ "$(hash_of "$E2E_WORK/$image")" = "$before" ] || e2e_fail "$image was changed"
  ran=$((ran + 1))
  e2e_next_case
}

# The program on IMAGE, offered; HOLD (a shell command) takes it up while
# the menu waits, then the image is chosen and Ja given: the program ends
# with status 6 without writing, naming the image with the reason that
# REASON_COMMAND prints.
expect_refused_after_ja() {
  local image=$1 hold=$2 reason_command=$3 before reason
  e2e_start "$image"
  e2e_wait_at 14 3 "80h (C:\\)"
  eval "$hold"
  before=$(hash_of "$E2E_WORK/$image")
  reason=$(eval "$reason_command")
  e2e_select_and_start 0
  e2e_expect_end 6
  e2e_expect_stderr_line "kehrwerk: $image not erased: $reason"
  e2e_expect_stderr_line "kehrwerk: the run did not start; nothing was written to any disk."
  [ "$(hash_of "$E2E_WORK/$image")" = "$before" ] || e2e_fail "$image was changed"
  ran=$((ran + 1))
  e2e_next_case
}

# A FUSE daemon that serves the file system of the image holds it open,
# and its mount names the image relative to the daemon's folder.
if [ -c /dev/fuse ] && grep -qw fuse /proc/filesystems; then
  ext4_image fuse.img
  mkdir "$E2E_WORK/fuse-mnt"
  (cd "$E2E_WORK" && fuse2fs -o ro fuse.img fuse-mnt) >/dev/null || e2e_fail "fuse2fs could not mount fuse.img"
  e2e_on_exit "umount '$E2E_WORK/fuse-mnt'"
  expect_refused fuse.img "in use: mounted at $E2E_WORK/fuse-mnt"
else
  case_skipped "FUSE: the kernel has no FUSE"
fi

# erofs mounted straight from its file: the kernel holds it, no process.
mkdir -p "$E2E_WORK/erofs-tree" "$E2E_WORK/erofs-mnt"
echo "keep me" >"$E2E_WORK/erofs-tree/file"
mkfs.erofs --quiet "$E2E_WORK/erofs.img" "$E2E_WORK/erofs-tree" >/dev/null
if ! grep -qw erofs /proc/filesystems; then
  case_skipped "erofs: the kernel has no erofs"
elif ! error=$(mount_from_file "$E2E_WORK/erofs.img" "$E2E_WORK/erofs-mnt" 2>&1); then
  case_skipped "erofs: the kernel mounts no erofs from a file ($error)"
else
  e2e_on_exit "umount '$E2E_WORK/erofs-mnt'"
  expect_refused erofs.img "in use: mounted at $E2E_WORK/erofs-mnt"
  [ "$(cat "$E2E_WORK/erofs-mnt/file")" = "keep me" ] || e2e_fail "the erofs mount lost its file"
fi

# A process with the image on a descriptor and no lock.
e2e_image held.img $((1024 * 1024))
sleep 600 <"$E2E_WORK/held.img" &
holder=$!
e2e_on_exit "kill $holder"
expect_refused held.img "in use: open in process $holder (sleep)"

# An active swap file.
e2e_image swap.img $((4 * 1024 * 1024))
chmod 600 "$E2E_WORK/swap.img"
mkswap "$E2E_WORK/swap.img" >/dev/null
if swapon "$E2E_WORK/swap.img" 2>/dev/null; then
  e2e_on_exit "swapoff '$E2E_WORK/swap.img'"
  expect_refused swap.img "in use as swap"
else
  case_skipped "swap file: swapon is not permitted here"
fi

# A loop device bound while the menu waits: losetup ignores the program's locks.
e2e_image bound.img $((1024 * 1024))
expect_refused_after_ja bound.img \
  'loop=$(losetup --find --show "$E2E_WORK/bound.img") && e2e_on_exit "losetup -d $loop"' \
  'echo "in use as the backing file of $loop"'

# A mount made while the menu waits, read-only so that it writes nothing itself.
ext4_image mounted.img
mkdir "$E2E_WORK/loop-mnt"
expect_refused_after_ja mounted.img \
  'mount -o loop,ro "$E2E_WORK/mounted.img" "$E2E_WORK/loop-mnt" && e2e_on_exit "umount '"'"'$E2E_WORK/loop-mnt'"'"'"' \
  'echo "in use as the backing file of $(losetup --noheadings --output NAME --associated "$E2E_WORK/mounted.img")"'

# Opened during a run: given way to at once (not after the 45 s the kernel
# would wait), the run goes on, the image is named on exit with its opener.
e2e_image running.img $((4 * 1024 * 1024))
e2e_start running.img
e2e_start_long_run
started=$(date +%s%N)
exec 3<"$E2E_WORK/running.img"
held_ms=$((($(date +%s%N) - started) / 1000000))
exec 3<&-
[ "$held_ms" -lt 5000 ] || e2e_fail "the opener was held for $held_ms ms"
echo "the opener was held for $held_ms ms"
e2e_expect_run_going_on "$E2E_WORK/running.img"
e2e_keys Escape
e2e_confirm_abort
[ "$(cat "$E2E_WORK/status")" = 4 ] || e2e_fail "exit status $(cat "$E2E_WORK/status"), expected 4"
e2e_expect_stderr_line "kehrwerk: running.img: opened by process $$ ($(cat /proc/$$/comm)) during the run; the run went on"
ran=$((ran + 1))

echo "passed ($ran cases)"
