#!/usr/bin/env bash
# Storage behind loop devices: the image of a mounted loop device given as a
# file, and a loop device given together with its backing file. Only the
# loop device that is free is offered, once; the rest is named on exit.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "loop devices need root"
command -v losetup >/dev/null || e2e_skip "losetup is not installed"
command -v mkfs.ext4 >/dev/null || e2e_skip "mkfs.ext4 is not installed"

e2e_image mounted.img $((4 * 1024 * 1024))
mkfs.ext4 -q -E lazy_itable_init=0,lazy_journal_init=0 "$E2E_WORK/mounted.img" ||
  e2e_skip "no ext4 file system can be made here"
mkdir "$E2E_WORK/mnt"
mount -o loop "$E2E_WORK/mounted.img" "$E2E_WORK/mnt" 2>/dev/null ||
  e2e_skip "no loop image can be mounted here"
e2e_on_exit "umount '$E2E_WORK/mnt'"
mounted=$(losetup --noheadings --output NAME --associated "$E2E_WORK/mounted.img")
[ -n "$mounted" ] || e2e_fail "the mounted image has no loop device"
echo "keep me" >"$E2E_WORK/mnt/file"

e2e_image backing.img $((1024 * 1024))
loop=$(losetup --find --show "$E2E_WORK/backing.img" 2>/dev/null) ||
  e2e_skip "no loop device can be set up here"
e2e_on_exit "losetup -d $loop"

e2e_start mounted.img "$loop" backing.img
e2e_wait_at 14 3 "80h (C:\\) LBA30h           2048      512"
e2e_expect_at 15 3 "Modell:${loop#/dev/}"
[ -z "$(e2e_row 17 | tr -d ' ')" ] || e2e_fail "a second disk is listed: $(e2e_row 17)"
e2e_keys Escape
e2e_expect_end 6

e2e_expect_stderr_line "kehrwerk: mounted.img not offered: in use as the backing file of $mounted"
e2e_expect_stderr_line "kehrwerk: backing.img not offered: in use as the backing file of $loop"
[ "$(cat "$E2E_WORK/mnt/file")" = "keep me" ] || e2e_fail "the mounted file system lost its file"
echo "passed"
