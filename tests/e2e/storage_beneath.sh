#!/usr/bin/env bash
# Storage in use beneath another name is never erased. A loop device is
# judged with its backing file, an image on overlayfs by its file in the
# upper layer (which is what is erased), a mapped block device by the
# device it refers to; an image on FUSE, the report file itself, and an
# image that an ordinary user can neither lease nor see every holder of are
# refused. Each row: the DISK, whether it is offered, the exit status, the
# bytes of the storage beneath before and after, and the reason named.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "loop devices, mounts and overlays need root"
for tool in losetup mount mkfs.ext4 fuse2fs python3 runuser sha256sum; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
grep -qw overlay /proc/filesystems || e2e_skip "the kernel has no overlayfs"
[ -c /dev/fuse ] && grep -qw fuse /proc/filesystems || e2e_skip "the kernel has no FUSE"
work=$(realpath "$E2E_WORK")

hash_of() {
  sha256sum <"$1" | cut -d' ' -f1
}

# A process that holds FILE open in the background (< to read, >> to
# write) until the test ends; its id in $held.
hold() {
  local how=$1 file=$2
  case $how in
    read) sleep 600 <"$file" & ;;
    write) sleep 600 3>>"$file" & ;;
  esac
  held=$!
  e2e_on_exit "kill $held"
}

# A loop device over FILE, detached when the test ends; its path in $loop.
bind() {
  loop=$(losetup --find --show "$@") || e2e_fail "no loop device over $*"
  e2e_on_exit "losetup -d $loop"
}

# An ext4 image of 8 MiB.
ext4_image() {
  e2e_image "$1" $((8 * 1024 * 1024))
  mkfs.ext4 -q -F "$E2E_WORK/$1"
}

rows=0
# Runs the program on DISK (and the options before it), which must not be
# offered: it ends at once with status 6 and names DISK with REASON, and
# the storage beneath, the file BENEATH, keeps its bytes.
expect_refused() {
  local beneath=$1 reason=$2 before status
  shift 2
  local disk=${*: -1}
  before=$(hash_of "$E2E_WORK/$beneath")
  e2e_start "$@"
  status=$(e2e_wait_exit)
  echo "row: $* | not offered | $status | $beneath $before -> $(hash_of "$E2E_WORK/$beneath") | $reason"
  [ "$status" = 6 ] || e2e_fail "$disk: exit status $status, expected 6"
  e2e_expect_stderr_line "kehrwerk: $disk not offered: $reason"
  [ "$(hash_of "$E2E_WORK/$beneath")" = "$before" ] || e2e_fail "$disk: $beneath was changed"
  rows=$((rows + 1))
  e2e_next_case
}

# Runs one pass over DISK, which must be offered: the run ends with status
# 0, and the file BENEATH holds the zeros of the last pass; KEPT, where
# given, keeps its bytes.
expect_erased() {
  local disk=$1 beneath=$2 kept=${3:-} before kept_before=""
  before=$(hash_of "$E2E_WORK/$beneath")
  [ -z "$kept" ] || kept_before=$(hash_of "$E2E_WORK/$kept")
  e2e_start "$disk"
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_one_pass
  e2e_select_and_start 0
  e2e_wait_row 8 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
  e2e_keys n
  e2e_expect_clean_end
  echo "row: $disk | offered | 0 | $beneath $before -> $(hash_of "$E2E_WORK/$beneath")"
  e2e_all_zero "$E2E_WORK/$beneath" || e2e_fail "$disk: $beneath is not all zeros"
  [ -z "$kept" ] || [ "$(hash_of "$E2E_WORK/$kept")" = "$kept_before" ] ||
    e2e_fail "$disk: $kept was changed"
  rows=$((rows + 1))
  e2e_next_case
}

# A loop device whose backing file a second loop device, mounted, also
# writes to.
ext4_image twice.img
bind "$E2E_WORK/twice.img"
first=$loop
bind "$E2E_WORK/twice.img"
mkdir "$E2E_WORK/twice-mnt"
mount -o ro "$loop" "$E2E_WORK/twice-mnt"
e2e_on_exit "umount '$E2E_WORK/twice-mnt'"
expect_refused twice.img "in use: its backing file is the backing file of $loop" "$first"

# One whose backing file fuse2fs serves, mounted by a name relative to its
# folder.
ext4_image served.img
bind "$E2E_WORK/served.img"
mkdir "$E2E_WORK/served-mnt"
(cd "$E2E_WORK" && fuse2fs -o ro served.img served-mnt) >/dev/null ||
  e2e_fail "fuse2fs could not mount served.img"
e2e_on_exit "umount '$E2E_WORK/served-mnt'"
expect_refused served.img "in use: its backing file is mounted at $work/served-mnt" "$loop"

# One whose backing file a process holds open for writing.
e2e_image written.img $((1024 * 1024))
bind "$E2E_WORK/written.img"
hold write "$E2E_WORK/written.img"
expect_refused written.img "in use: its backing file is open in process $held (sleep)" "$loop"

# One that a process has mapped, its descriptor closed since.
e2e_image mapped.img $((1024 * 1024))
bind "$E2E_WORK/mapped.img"
python3 - "$loop" "$E2E_WORK/mapped.ready" <<'PYTHON' &
import mmap, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
mapping = mmap.mmap(fd, 4096, mmap.MAP_SHARED)
os.close(fd)
open(sys.argv[2], "w").close()
time.sleep(600)
PYTHON
mapper=$!
e2e_on_exit "kill $mapper"
until [ -e "$E2E_WORK/mapped.ready" ]; do sleep 0.05; done
expect_refused mapped.img "in use: open in process $mapper (python3)" "$loop"

# An overlay: an image made through it lies in its upper layer.
mkdir "$E2E_WORK/lower" "$E2E_WORK/upper" "$E2E_WORK/ovl-work" "$E2E_WORK/merged"
e2e_image lower/low.img $((1024 * 1024))
e2e_image lower/copied.img $((1024 * 1024))
mount -t overlay overlay \
  -o "lowerdir=$work/lower,upperdir=$work/upper,workdir=$work/ovl-work" "$E2E_WORK/merged"
e2e_on_exit "umount '$E2E_WORK/merged'"
for name in held free; do
  head -c $((1024 * 1024)) /dev/urandom >"$E2E_WORK/merged/$name.img"
done
ext4_image merged/mounted.img
# The upper file held open and loop-mounted under its own name, which the
# overlay's file knows nothing of.
hold read "$E2E_WORK/upper/held.img"
expect_refused upper/held.img "in use: open in process $held (sleep)" merged/held.img
mkdir "$E2E_WORK/upper-mnt"
mount -o loop,ro "$E2E_WORK/upper/mounted.img" "$E2E_WORK/upper-mnt"
e2e_on_exit "umount '$E2E_WORK/upper-mnt'"
loop=$(losetup --noheadings --output NAME --associated "$E2E_WORK/upper/mounted.img")
expect_refused upper/mounted.img "in use as the backing file of $loop" merged/mounted.img
# Still in the lower layer: writing would copy it up and leave it there.
expect_refused lower/low.img \
  "its data lies in a lower layer of the overlay at $work/merged, which writing would not reach" \
  merged/low.img
# Free, and copied up from the lower layer: erased in the upper one.
expect_erased merged/free.img upper/free.img
: >>"$E2E_WORK/merged/copied.img"
expect_erased merged/copied.img upper/copied.img lower/copied.img

# A file that FUSE serves from elsewhere: here from an ext4 image.
ext4_image inner-fs.img
mkdir "$E2E_WORK/fuse-mnt"
fuse2fs "$E2E_WORK/inner-fs.img" "$E2E_WORK/fuse-mnt" >/dev/null ||
  e2e_fail "fuse2fs could not mount inner-fs.img"
e2e_on_exit "umount '$E2E_WORK/fuse-mnt'"
head -c $((1024 * 1024)) /dev/urandom >"$E2E_WORK/fuse-mnt/inner.img"
expect_refused fuse-mnt/inner.img \
  "cannot tell who else uses its storage beneath fuse.ext4 (name it with ,unshared if no one does)" \
  fuse-mnt/inner.img

# The report file itself: writing it would open the image during the run.
e2e_image report.img $((1024 * 1024))
expect_refused report.img "holds the report file of the run" --report=report.img report.img

# An ordinary user on a world-writable image of root's that root holds
# open: the user sees neither root's processes nor gets a lease.
e2e_image shared.img $((1024 * 1024))
chmod 666 "$E2E_WORK/shared.img"
hold read "$E2E_WORK/shared.img"
E2E_AS_USER=nobody expect_refused shared.img \
  "cannot tell whether it is in use (run as root or as the file's owner)" shared.img

echo "passed ($rows rows)"
