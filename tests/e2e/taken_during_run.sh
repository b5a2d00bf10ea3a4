#!/usr/bin/env bash
# A disk taken up while the run erases the one before it is not written at
# all: each chosen disk is checked again right before its own first write,
# and one that has been mounted (a loop device bound to it) or opened by a
# writer since Ja is named with the reason on exit. The first disk is served
# slowly by the tests' own FUSE file system, so that the second is taken up
# while the first one's sweep is under way; the run goes on and ends with
# status 6. Each row: how the second disk is taken up, the exit status, its
# bytes before and after, the reason.
source "$(dirname "$0")/lib/harness.sh" "$1"

[ "$(id -u)" = 0 ] || e2e_skip "loop devices and mounts need root"
for tool in losetup mount mkfs.ext4 sha256sum; do
  command -v "$tool" >/dev/null || e2e_fail "$tool is not installed (scripts/install-deps.sh installs it)"
done

hash_of() {
  sha256sum <"$1" | cut -d' ' -f1
}

# The first disk: 4 MiB, each transfer held up for 100 ms.
e2e_image slow.img $((4 * 1024 * 1024))
e2e_faulty_mount "$E2E_WORK/slow" "$E2E_WORK/slow.img" --slow=100
mkdir "$E2E_WORK/second-mnt"

rows=0
for how in mounted written; do
  echo "row: $how"
  e2e_image second.img $((8 * 1024 * 1024))
  mkfs.ext4 -q -F "$E2E_WORK/second.img"
  before=$(hash_of "$E2E_WORK/second.img")
  e2e_start slow/slow.img,unshared second.img
  e2e_wait_at 17 3 "81h (D:\\)"
  e2e_one_pass
  e2e_select_and_start 0 1
  e2e_wait_row 3 "Aktuelle Operation:"
  case $how in
    mounted)
      loop=$(losetup --find --show "$E2E_WORK/second.img")
      e2e_on_exit "losetup -d $loop"
      mount -o ro "$loop" "$E2E_WORK/second-mnt"
      e2e_on_exit "umount '$E2E_WORK/second-mnt'"
      reason="in use as the backing file of $loop"
      ;;
    written)
      sleep 600 3>>"$E2E_WORK/second.img" &
      writer=$!
      e2e_on_exit "kill $writer"
      reason="in use: open in process $writer (sleep)"
      ;;
  esac
  # Whatever the run's end asks, no report.
  deadline=$((SECONDS + E2E_TIMEOUT))
  until [ -f "$E2E_WORK/status" ]; do
    [[ "$(e2e_row 8)" != *"speichern?"* ]] || e2e_keys n
    [ $SECONDS -lt $deadline ] || e2e_fail "the program did not end"
    sleep 0.2
  done
  status=$(e2e_wait_exit)
  after=$(hash_of "$E2E_WORK/second.img")
  echo "row: $how | exit status $status | second.img $before -> $after | $reason"
  e2e_expect_stderr_line "kehrwerk: second.img not erased: $reason"
  [ "$after" = "$before" ] || e2e_fail "$how: second.img was written"
  [ "$status" = 6 ] || e2e_fail "$how: exit status $status, expected 6"
  e2e_all_zero "$E2E_WORK/slow.img" || e2e_fail "$how: the first disk was not erased"
  case $how in
    mounted)
      umount "$E2E_WORK/second-mnt"
      losetup -d "$loop"
      ;;
    written) kill "$writer" ;;
  esac
  rows=$((rows + 1))
  e2e_next_case
done
echo "passed ($rows rows)"
