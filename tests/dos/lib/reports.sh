# Helpers of the DOS tests, sourced after the end-to-end harness: the Linux
# program as the reference for the reports the DOS program writes.

# The disks of the DOS tests: 10 cylinders of 16 heads and 63 sectors.
dos_disk_bytes=$((10 * 16 * 63 * 512))

# Selects disk D, starts the run and types Esc together with the J that
# confirms it, so that the run finds Esc waiting at its first hand-over.
dos_abort_at_first_hand_over() {
  local disk=$1 i
  e2e_keys Home
  for ((i = 0; i < 4 + disk; i++)); do e2e_keys Down; done
  e2e_keys Space Home Down Down Down Enter
  e2e_wait_row 7 "Sind Sie sicher?"
  # Late enough for the question to take it.
  sleep 0.4
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" j Escape
}

# The Linux program's reports of the runs the emulator tests make, in
# KEHRWERK.LOG of the work directory: the default settings over the disks
# FIRST and SECOND, then a run on disk ABORTED aborted at its first
# hand-over. The remaining arguments name the images as for kehrwerk; the
# last of them is awaited in the disk list.
dos_linux_reports() {
  local first=$1 second=$2 aborted=$3
  shift 3
  local last=$(($# - 1)) run
  for run in default abort; do
    e2e_start "$@"
    e2e_wait_at $((3 * last + 14)) 3 "$(printf '%xh' $((0x80 + last)))"
    if [ $run = default ]; then
      e2e_select_and_start "$first" "$second"
    else
      dos_abort_at_first_hand_over "$aborted"
      e2e_wait_at 5 24 "Löschvorgang abbrechen?  Ja ►Nein"
      e2e_keys j
    fi
    e2e_wait_at 8 11 "Vorgang in Protokolldatei KEHRWERK.LOG speichern?"
    e2e_keys Enter
    # The Linux program tells an aborted run by its status.
    if [ $run = default ]; then e2e_expect_clean_end; else e2e_expect_end 4; fi
    e2e_next_case
  done
}

# A report with what differs between machines replaced: the timestamps, the
# disks' identity texts (model, serial number, firmware) and the version of
# the BIOS extensions in the addressing mode.
dos_normalised_report() {
  LC_ALL=C sed -E \
    -e 's/^(=+ (Beginn|Ende) )[0-9]{2}\.[0-9]{2}\.[0-9]{4}, [0-9]{2}:[0-9]{2}:[0-9]{2}Uhr/\1<time>/' \
    -e 's/^Hersteller\/Modell: .*/Hersteller\/Modell: <identity>\r/' \
    -e 's/^Serienummer: .*/Serienummer: <identity>\r/' \
    -e 's/^BIOS-Adressierung: LBA[0-9A-F]{2}h /BIOS-Adressierung: LBA<version>h /' "$1"
}

# Fails unless the two reports are the same apart from what differs between
# machines.
dos_expect_same_reports() {
  local linux=$1 dos=$2
  [ -s "$dos" ] || e2e_fail "the DOS program wrote no report"
  if ! cmp -s <(dos_normalised_report "$linux") <(dos_normalised_report "$dos"); then
    echo "--- Linux report / DOS report, normalised ---" >&2
    diff <(dos_normalised_report "$linux" | cat -A) <(dos_normalised_report "$dos" | cat -A) >&2 || true
    e2e_fail "the DOS report differs from the Linux report"
  fi
}
