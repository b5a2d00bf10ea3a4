#!/usr/bin/env bash
# The live medium booted over the network: the build's netboot folder
# served by QEMU's user network (its TFTP server and DHCP's boot file), the
# test's own rsyslog with imrelp on the host's loopback, which the guests
# reach at 10.0.2.2. Three machines boot at once, with the same words of an
# unattended run (one pass over the disks with the serials LABNET01 and
# LABNET02, the report to the syslog server, power off after):
#   A  SeaBIOS, the iPXE script, named in kehrwerk.machines by its DMI serial,
#      two disks;
#   B  OVMF, the iPXE script, named by its MAC address, two disks;
#   C  SeaBIOS, pxelinux, named by neither, one disk with such a serial.
# rsyslog starts only once a machine has said that the server has not taken
# its report, which it keeps on its console meanwhile. Then on the host:
# A's and B's disks are all zeros and their reports and each disk's JSON
# record arrived at the server whole and once, each in its own record; C
# shows the menu, erases nothing
# and sends nothing. Skipped (77) only where QEMU, OVMF or rsyslog with
# RELP is missing: scripts/test.sh installs them.
source "$(dirname "$0")/../e2e/lib/harness.sh" "$1"
source "$(dirname "$0")/../e2e/lib/rsyslog.sh"
source "$(dirname "$0")/lib/machine.sh"

lab_require_tools
rsyslog_require
lab_medium "$E2E_WORK/kehrwerk-live.iso"
lab_choose_accel
netboot=$E2E_BUILD/kehrwerk-netboot
[ -f "$netboot/kehrwerk.ipxe" ] && [ -f "$netboot/pxelinux.cfg/default" ] ||
  e2e_fail "the build has no netboot folder at $netboot"
rsyslog_prepare

# The TFTP server's folder: the build's netboot folder, its iPXE script and
# pxelinux configuration with the test's words added, the program on the
# serial port (its console named last).
tftp=$E2E_WORK/tftp
mkdir -p "$tftp/pxelinux.cfg"
cp "$netboot"/{vmlinuz,initrd.img,pxelinux.0,ldlinux.c32} "$tftp/"
words="kehrwerk.machines=LABNETA,52:54:00:4b:57:0b kehrwerk.erase=LABNET01,LABNET02"
words+=" kehrwerk.passes=1 kehrwerk.syslog=10.0.2.2:$RSYSLOG_PORT kehrwerk.end=poweroff"
for file in kehrwerk.ipxe pxelinux.cfg/default; do
  grep -q "console=ttyS0,115200n8 console=tty0 quiet kehrwerk.netboot=1" "$netboot/$file" ||
    e2e_fail "$file does not boot with kehrwerk.netboot=1"
  sed "s/console=ttyS0,115200n8 console=tty0 quiet kehrwerk.netboot=1/console=tty0 console=ttyS0,115200n8 quiet kehrwerk.netboot=1 $words/" \
    "$netboot/$file" >"$tftp/$file"
done

# name, firmware, boot file, DMI serial, MAC, disks (serial:MiB ...)
machines=(
  "a bios kehrwerk.ipxe LABNETA 52:54:00:4b:57:0a LABNET01:8 LABNET02:12"
  "b ovmf kehrwerk.ipxe LABNETB 52:54:00:4b:57:0b LABNET01:10 LABNET02:6"
  "c bios pxelinux.0 LABNETC 52:54:00:4b:57:0c LABNET02:6"
)
erased=(a b)

# Boots machine NAME in the background, its serial port into NAME.console.
boot_machine() {
  local name=$1 firmware=$2 bootfile=$3 serial=$4 mac=$5 disk id size arguments=()
  shift 5
  mapfile -t arguments < <(lab_firmware_arguments "$firmware" "$E2E_WORK/$name.vars.fd")
  for disk in "$@"; do
    id=${disk%%:*}
    size=${disk#*:}
    lab_pattern_image "$E2E_WORK/$name-$id.img" "$size" "$name-$id"
    md5sum <"$E2E_WORK/$name-$id.img" >"$E2E_WORK/$name-$id.md5"
    arguments+=(-drive "if=none,id=$id,file=$E2E_WORK/$name-$id.img,format=raw,cache=none,aio=threads"
      -device "virtio-blk-pci,drive=$id,serial=$id")
  done
  # shellcheck disable=SC2046 # the accelerator's words
  qemu-system-x86_64 $(lab_accel) -m 1024 -display none -no-reboot -monitor none \
    -serial "file:$E2E_WORK/$name.console" -smbios "type=1,serial=$serial" "${arguments[@]}" \
    -netdev "user,id=net,tftp=$tftp,bootfile=$bootfile" \
    -device "virtio-net-pci,netdev=net,mac=$mac,bootindex=0" \
    </dev/null >"$E2E_WORK/$name.qemu" 2>&1 &
  echo $! >"$E2E_WORK/$name.pid"
  e2e_on_exit "kill $! 2>/dev/null"
}

console_of() {
  lab_plain_console "$E2E_WORK/$1.console"
}

machine_fail() {
  echo "--- console of machine $1 (its last lines) ---" >&2
  console_of "$1" | grep -v '^ *$' | tail -30 >&2
  shift
  e2e_fail "$@"
}

running() {
  kill -0 "$(cat "$E2E_WORK/$1.pid")" 2>/dev/null
}

started=$SECONDS
for machine in "${machines[@]}"; do
  # shellcheck disable=SC2086 # the machine's words
  boot_machine $machine
done

# The server is down until a machine has found it so.
waiting=
deadline=$((SECONDS + 300))
until [ -n "$waiting" ]; do
  for name in "${erased[@]}"; do
    if console_of "$name" | grep -q "has not taken the run's records"; then
      waiting=$name
    elif ! running "$name"; then
      machine_fail "$name" "machine $name powered off before it found the syslog server down"
    fi
  done
  [ $SECONDS -lt $deadline ] || machine_fail a "no machine came to the delivery of its report"
  sleep 0.5
done
echo "lab: machine $waiting found the syslog server down $((SECONDS - started)) s after the boots began"
# Meanwhile its console shows its report.
sleep 1
console_of "$waiting" | grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" ||
  machine_fail "$waiting" "machine $waiting does not show its report while the server is down"
rsyslog_start

for name in "${erased[@]}"; do
  deadline=$((SECONDS + 300))
  while running "$name"; do
    [ $SECONDS -lt $deadline ] || machine_fail "$name" "machine $name did not power off"
    sleep 0.5
  done
  echo "lab: machine $name powered off $((SECONDS - started)) s after the boots began"
  console_of "$name" | grep -q "kehrwerk-live: this machine (serial LABNET${name^^}) is named in kehrwerk.machines: the unattended run starts" ||
    machine_fail "$name" "machine $name did not start its unattended run as a named machine"
  console_of "$name" | grep -q "kehrwerk-live: the program ended with exit status 0" ||
    machine_fail "$name" "the program did not end with exit status 0 on machine $name"
done

# C: the menu, over the network and not named.
deadline=$((SECONDS + 120))
until console_of c | grep -q "Kehrwerk V1.0"; do
  [ $SECONDS -lt $deadline ] || machine_fail c "machine C does not show the program's menu"
  running c || machine_fail c "machine C ended"
  sleep 0.5
done
console_of c | grep -q "kehrwerk-live: this machine (serial LABNETC, 52:54:00:4b:57:0c 10.0.2.15) is not named in kehrwerk.machines: no unattended run, the menu" ||
  machine_fail c "machine C does not say that it is not named"
kill "$(cat "$E2E_WORK/c.pid")"

# The images.
for machine in "${machines[@]}"; do
  read -r name _ _ _ _ disks <<<"$machine"
  for disk in $disks; do
    image=$E2E_WORK/$name-${disk%%:*}.img
    if [ "$name" = c ]; then
      cmp -s "$E2E_WORK/$name-${disk%%:*}.md5" <(md5sum <"$image") || e2e_fail "machine C's disk changed"
    else
      e2e_all_zero "$image" || e2e_fail "the disk ${disk%%:*} of machine $name is not all zeros"
    fi
  done
done

# The server: from each of A and B one report and one JSON record line per
# disk, each message once, the parts of each record whole, the report's
# text a whole report of that machine's disks, each record line one of its
# disks' records, which python3's json reads, under the record id of its
# message.
rsyslog_wait_for 6
count=$(rsyslog_count)
declare -A records=() hosts=() lines=()
for ((i = 1; i <= count; i++)); do
  rsyslog_message "$i" "$E2E_WORK/message.$i"
  header=$(head -c 400 "$E2E_WORK/message.$i" | head -1)
  [[ "$header" =~ ^\<13\>1\ [0-9T:.-]+Z\ (kehrwerk-labnet[ab])\ kehrwerk\ [0-9]+\ (report|record)\ \[kehrwerk@32473\ record=\"([0-9a-f-]{36})\"\ part=\"([0-9]+)\"\ parts=\"([0-9]+)\"\]\  ]] ||
    e2e_fail "message $i is not a report or record of machine A or B: $header"
  host=${BASH_REMATCH[1]} kind=${BASH_REMATCH[2]} id=${BASH_REMATCH[3]}
  part=${BASH_REMATCH[4]} parts=${BASH_REMATCH[5]}
  [ -z "${records[$id.$part]:-}" ] || e2e_fail "part $part of record $id arrived twice"
  records[$id.$part]=$i
  if [ "$kind" = record ]; then
    [ "$parts" = 1 ] || e2e_fail "the record line $id of $host came in $parts messages"
    lines[$host]+=" $id:$i"
    continue
  fi
  [ -z "${hosts[$host]:-}" ] || [ "${hosts[$host]}" = "$id $parts" ] ||
    e2e_fail "$host sent two reports: ${hosts[$host]} and $id"
  hosts[$host]="$id $parts"
done
[ ${#hosts[@]} = 2 ] || e2e_fail "the server has reports of ${!hosts[*]}, not of machines A and B"
for name in "${erased[@]}"; do
  read -r id parts <<<"${hosts[kehrwerk-labnet$name]}"
  : >"$E2E_WORK/report.$name"
  for ((part = 1; part <= parts; part++)); do
    [ -n "${records[$id.$part]:-}" ] || e2e_fail "part $part of $parts of machine $name's record is missing"
    sed -z 's/^[^]]*\] //' "$E2E_WORK/message.${records[$id.$part]}" >>"$E2E_WORK/report.$name"
  done
  report=$E2E_WORK/report.$name
  head -1 "$report" | grep -q "^========== Beginn .* =========$" &&
    tail -1 "$report" | grep -q "^=========== Ende .* ==========$" ||
    e2e_fail "machine $name's report did not arrive whole: $(head -c 300 "$report")"
  grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" "$report" ||
    e2e_fail "machine $name's report is not of a complete run"
  read -r _ _ _ _ _ disks < <(printf '%s\n' "${machines[@]}" | grep "^$name ")
  for disk in $disks; do
    grep -q "^Serienummer: *${disk%%:*} " "$report" || e2e_fail "machine $name's report does not name ${disk%%:*}"
  done
  grep -qxF "Total $(wc -w <<<"$disks") Festplatte(n) geloescht" "$report" ||
    e2e_fail "machine $name's report does not count its disks"
  host=kehrwerk-labnet$name
  python3 - "$E2E_WORK" "$host" "${lines[$host]:-}" $disks <<'PYTHON' ||
import json, sys
work, host, sent = sys.argv[1], sys.argv[2], sys.argv[3].split()
serials = sorted(disk.split(":")[0] for disk in sys.argv[4:])
seen = []
for entry in sent:
    record_id, number = entry.split(":")
    text = open(f"{work}/message.{number}", encoding="utf-8").read().split("] ", 1)[1]
    record = json.loads(text)
    assert record["record_id"] == record_id, (record["record_id"], record_id)
    assert record["machine"]["host_name"] == host, record["machine"]
    assert record["outcome"]["result"] == "complete", record["outcome"]
    assert record["disk"]["path"].startswith("/dev/"), record["disk"]
    seen.append(record["disk"]["serial"])
assert sorted(seen) == serials, (seen, serials)
PYTHON
    e2e_fail "machine $name's record lines are not one of each of its disks"
  echo "lab: machine $name: report $id in $parts message(s), $(wc -l <"$report") lines;" \
    "$(wc -w <<<"${lines[$host]:-}") record line(s)"
done
echo "lab: the whole test took $SECONDS s"
echo "passed"
