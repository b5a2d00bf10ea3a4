#!/usr/bin/env bash
# Faults of the kernel: four images whose chosen sectors fail with EIO in a
# FUSE file system of the tests' own (one of them a dead disk, whose every
# transfer fails) are erased as the same images with the program's own
# fail-write=/fail-read= options are. Error counts and positions, screens,
# report, what the disks hold and the exit status must be the same, on the
# batched path and block by block.
source "$(dirname "$0")/lib/harness.sh" "$1"

# 64 whole blocks of 32 sectors and a tail of 7.
sectors=2055
# The faults of disks 0 to 3 (error rows 16, 19, 22, 25): failing writes in
# a block and in the tail; failing reads in a block and in the tail;
# failing reads over more blocks than the report lists (first and last
# five); a dead disk.
faults=(
  "fail-write=100,fail-write=2050"
  "fail-read=300-301,fail-read=2050"
  "fail-write=40,fail-read=1000-1100"
  "dead"
)
dead="fail-write=0-$((sectors - 1)),fail-read=0-$((sectors - 1))"

e2e_image original.img $((sectors * 512))
mkdir -p "$E2E_WORK/plain" "$E2E_WORK/backing"
for d in 0 1 2 3; do
  cp "$E2E_WORK/original.img" "$E2E_WORK/backing/disk$d.img"
  if [ "${faults[d]}" = dead ]; then
    e2e_faulty_mount "$E2E_WORK/mnt$d" "$E2E_WORK/backing/disk$d.img" --dead
  else
    e2e_faulty_mount "$E2E_WORK/mnt$d" "$E2E_WORK/backing/disk$d.img,${faults[d]}"
  fi
done

# The screen without the speed and the times, which differ from run to run.
screen_without_times() {
  e2e_screen | sed -E 's/(Geschwindigkeit|[Zz]eit):.*$/\1:/'
}

# Erases the four disks of KIND (plain: image files with the program's fault
# options; fuse: the FUSE images) with the default settings, each DISK
# argument followed by MODE, and keeps all that the run shows in
# result.KIND.
erase() {
  local kind=$1 mode=$2 d options arguments=()
  local result="$E2E_WORK/result.$kind"
  rm -f "$E2E_WORK/KEHRWERK.LOG"
  for d in 0 1 2 3; do
    if [ "$kind" = plain ]; then
      cp "$E2E_WORK/original.img" "$E2E_WORK/plain/disk$d.img"
      options=${faults[d]}
      [ "$options" = dead ] && options=$dead
      arguments+=("plain/disk$d.img,$options$mode")
    else
      # The file system's file: its backing file changes under it. What
      # lies beneath a FUSE file the program cannot see: unshared says
      # that nothing else uses it.
      cp "$E2E_WORK/original.img" "$E2E_WORK/backing/disk$d.img"
      arguments+=("mnt$d/disk$d.img,unshared$mode")
    fi
  done
  e2e_start "${arguments[@]}"
  e2e_wait_at 23 3 "83h (F:\\)"
  e2e_select_and_start 0 1 2 3
  e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
  {
    echo "--- screen at the end of the run"
    screen_without_times
    e2e_keys Enter
    echo "--- exit status $(e2e_wait_exit)"
    echo "--- the terminal after the end"
    e2e_screen
    echo "--- standard error"
    sed -E 's#(plain|mnt[0-9])/##g' "$E2E_WORK/stderr"
    echo "--- the report"
    e2e_report | grep -vE '^=+ (Beginn|Ende) '
    echo "--- the disks"
    for d in 0 1 2 3; do
      if [ "$kind" = plain ]; then
        md5sum <"$E2E_WORK/plain/disk$d.img"
      else
        md5sum <"$E2E_WORK/backing/disk$d.img"
      fi
    done
  } >"$result"
  e2e_next_case
}

# Columns: the option that chooses the way | the dead disk's errors: each of
# its blocks in each of the seven sweeps | the first and the last five
# positions the report lists for it.
cases=(
  # Batched transfers, the default.
  "|455|0 32 64 96 128 1920 1952 1984 2016 2048"
  # The cylinder/head/sector functions have no batched transfer: every block
  # goes alone. Their geometry (2/16/63) reaches the first 2016 sectors, 63
  # whole blocks.
  ",bios=chs|441|0 32 64 96 128 1856 1888 1920 1952 1984"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r mode deadErrors deadPositions <<<"$entry"
  echo "case: ${mode:-batched}"
  erase plain "$mode"
  erase fuse "$mode"
  if [ -z "$mode" ]; then
    # The batched path reached the FUSE image: disk 1 took runs of blocks.
    largest=$(sed -n 's/^largest transfer: \([0-9]*\) bytes$/\1/p' "$E2E_WORK/mnt1.log" | tail -1)
    [ "${largest:-0}" -gt 16384 ] || e2e_fail "no transfer of several blocks reached the FUSE image"
  fi
  diff -u "$E2E_WORK/result.plain" "$E2E_WORK/result.fuse" >&2 ||
    e2e_fail "${mode:-batched}: the kernel's faults are not handled as the program's own"
  grep -qx -- "--- exit status 3" "$E2E_WORK/result.fuse" || e2e_fail "exit status is not 3"
  grep -q "^ Anz. Fehler: *$deadErrors @Pos:" "$E2E_WORK/result.fuse" ||
    e2e_fail "the dead disk has not $deadErrors errors"
  # The dead disk's report: its count, then the first five positions, a
  # gap, and the last five.
  listed=$(sed -n "/^\\*\\*\\* Gefundene Fehler: $deadErrors \$/,/^\$/p" "$E2E_WORK/result.fuse" |
    sed -n 's/^Fehler @LBA-Pos\. \([0-9]*\) $/\1/p' | tr '\n' ' ')
  [ "$listed" = "$deadPositions " ] || e2e_fail "the dead disk's report lists «$listed»"
done
echo "passed"
