#!/usr/bin/env bash
# Where the report goes: KEHRWERK.LOG in the current directory, the file
# that --report names in another directory (the question names it), and a
# directory the program may not write to, where the retry question stands
# over the file and the cause, and Nein ends with status 5 and a word on
# standard error. After every run standard error says where the report went,
# or would have gone when the report question was answered Nein. Without a
# place for the report (--no-report) row 6 says so before the menu, no
# question follows the run, and standard error says why none was written.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Read-only for the program: as root the run drops to nobody, for whom a
# folder of mode 555 is one.
if [ "$(id -u)" = 0 ]; then
  command -v runuser >/dev/null || e2e_fail "runuser is not installed"
  readOnlyUser=nobody
fi

# The question on row 8 as askYesNo centres it, with Ja marked.
question_at() {
  local question=$1 anchor
  anchor=$((${#question} / 2 + 36))
  e2e_wait_at 8 $((anchor - ${#question})) "$question ►Ja"
}

work=$(realpath "$E2E_WORK")
mkdir "$E2E_WORK/other" "$E2E_WORK/readonly" "$E2E_WORK/spool"
chmod 555 "$E2E_WORK/readonly"
chmod 777 "$E2E_WORK/spool"

# Columns: --report argument ("" for none) | the file the report goes to,
# under the work directory | the name the question shows | "written",
# "declined" (Nein to the question) or "refused" (the file cannot be made;
# Nein to the retry) | exit status.
cases=(
  "|KEHRWERK.LOG|KEHRWERK.LOG|written|0"
  "--report=other/Rack 7.log|other/Rack 7.log|Rack 7.log|declined|0"
  "--report=other/Rack 7.log|other/Rack 7.log|Rack 7.log|written|0"
  "--report=$E2E_WORK/readonly/KEHRWERK.LOG|readonly/KEHRWERK.LOG|KEHRWERK.LOG|refused|5"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r option file name how status <<<"$entry"
  echo "case: $entry"
  e2e_image disk.img $((64 * 1024))
  chmod 666 "$E2E_WORK/disk.img"
  # An ordinary user takes only an image it owns: it cannot see whether
  # another's is in use.
  if [ "$how" = refused ] && [ -n "${readOnlyUser:-}" ]; then
    chown "$readOnlyUser" "$E2E_WORK/disk.img"
  fi
  arguments=(disk.img)
  [ -z "$option" ] || arguments=("$option" "${arguments[@]}")
  if [ "$how" = refused ]; then
    E2E_AS_USER=${readOnlyUser:-} e2e_start "${arguments[@]}"
  else
    e2e_start "${arguments[@]}"
  fi
  e2e_wait_at 14 3 "80h (C:\\)"
  e2e_one_pass
  e2e_select_and_start 0
  question_at "Vorgang in Protokolldatei $name speichern?"
  if [ "$how" = declined ]; then
    e2e_keys n
    e2e_expect_end "$status"
    [ ! -e "$E2E_WORK/$file" ] || e2e_fail "$file was made"
    e2e_expect_stderr_line "kehrwerk: the report of the run was NOT written to $work/$file: Nein to the report question"
    e2e_next_case
    continue
  fi
  e2e_keys Enter
  if [ "$how" = refused ]; then
    question_at "E/A-Fehler 52. Wiederholen?"
    cause="KEHRWERK.LOG: Zugriff verweigert"
    column=$(((80 - ${#cause}) / 2 + 1))
    e2e_expect_at 9 "$column" "$cause"
    [ "$(e2e_style_at 9 "$column")" = "9/0" ] ||
      e2e_fail "the cause is not in the question's colour: $(e2e_style_at 9 "$column")"
    e2e_keys n
    e2e_expect_end "$status"
    [ ! -e "$E2E_WORK/$file" ] || e2e_fail "$file was made"
    e2e_expect_stderr_line "kehrwerk: the report of the run was NOT written to $work/$file: Permission denied"
    # Kept in the spool folder, and not printed over the closing screen.
    spooled=("$E2E_WORK"/spool/kehrwerk-*.log)
    [ -f "${spooled[0]}" ] || e2e_fail "no report in the spool folder"
    tr -d '\r' <"${spooled[0]}" | grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" ||
      e2e_fail "the spooled report is not the run's"
    grep -qxF "kehrwerk: the report of the run was written to ${spooled[0]}" "$E2E_WORK/stderr" ||
      e2e_fail "standard error does not name the spooled report: $(cat "$E2E_WORK/stderr")"
  else
    e2e_expect_end "$status"
    tr -d '\r' <"$E2E_WORK/$file" | grep -qxF "*** Festplattenloeschung komplett durchgefuehrt ***" ||
      e2e_fail "no report in $file"
    e2e_expect_stderr_line "kehrwerk: the report of the run was appended to $work/$file"
  fi
  [ "$file" = KEHRWERK.LOG ] || [ ! -e "$E2E_WORK/KEHRWERK.LOG" ] ||
    e2e_fail "a report in the current directory besides $file"
  rm -f "$E2E_WORK/$file"
  e2e_next_case
done

echo "case: --no-report"
e2e_image disk.img $((64 * 1024))
e2e_start --no-report disk.img
note="Kein Ort für die Protokolldatei: der Vorgang wird nicht protokolliert"
e2e_wait_at 6 1 "$note"
[ "$(e2e_style_at 6 1)" = "13/0" ] || e2e_fail "the note is not in the hints' colour: $(e2e_style_at 6 1)"
e2e_one_pass
e2e_select_and_start 0
e2e_expect_end 0
e2e_all_zero "$E2E_WORK/disk.img" || e2e_fail "disk.img is not all zeros"
[ ! -e "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "a report was written"
e2e_expect_stderr_line "kehrwerk: there is no place for the report of a run (--no-report): none will be written"
e2e_expect_stderr_line "kehrwerk: no report of the run was written: there was no place for it (--no-report)"
echo "passed"
