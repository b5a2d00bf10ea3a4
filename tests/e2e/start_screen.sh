#!/usr/bin/env bash
# The start screen and the disk list of two image files as they are laid
# out, the menu left with Esc, and the images untouched.
source "$(dirname "$0")/lib/harness.sh" "$1"

e2e_image small.img $((1024 * 1024))
e2e_image large.img $((3 * 1024 * 1024))
cp "$E2E_WORK/small.img" "$E2E_WORK/small.copy"
cp "$E2E_WORK/large.img" "$E2E_WORK/large.copy"

e2e_start small.img large.img,sector=4096
e2e_wait_at 13 3 "Disk      Modus       #Sektoren Byt./Sekt. C/H/S          Kapazität Firmware"
e2e_wait_at 17 3 "81h (D:\\)"

e2e_expect_at 1 1 "Kehrwerk V1.0"
e2e_expect_at 3 1 "Auswahl der Optionen mittels Pfeiltasten, Werte ändern mit +/-"
e2e_expect_at 4 1 "Falls die unten angezeigte Diskgrösse nicht stimmt, bitte BIOS updaten"
e2e_expect_at 5 1 "oder die zu löschende(n) Festplatte(n) an moderneres Mainboard anschliessen"
e2e_expect_at 9 1 "► Anzahl Schreibvorgänge total:    4"
e2e_expect_at 10 1 "  davon zu Beginn ohne Prüfen:    1"
e2e_expect_at 11 1 "  Anzahl Verifikationen pro Schreibvorgang:    1"
e2e_expect_at 12 1 "   Start! "

# Disk 0: 2048 sectors of 512 bytes; disk 1: 768 sectors of 4096 bytes.
e2e_expect_at 14 2 "·80h (C:\\) LBA30h           2048      512   "
e2e_expect_at 14 57 "     0.001 GB "
e2e_expect_at 15 3 "Modell:small.img"
e2e_expect_at 15 50 " Serienr.:"
e2e_expect_at 17 2 "·81h (D:\\) LBA30h            768     4096   "
e2e_expect_at 17 57 "     0.003 GB "
e2e_expect_at 18 3 "Modell:large.img"

# " Start! " is red on bright white: blinking is off.
e2e_screen_coloured | sed -n 12p | grep -qE $'\e\\[(31;107|31m\e\\[107)m Start! ' ||
  e2e_fail "the Start field is not red on bright white: $(e2e_screen_coloured | sed -n 12p | cat -A)"

# Keys without a meaning here beep and change nothing; an escape sequence
# is one such key.
e2e_keys F5 C-Left
sleep 0.3
e2e_expect_at 9 1 "► Anzahl Schreibvorgänge total:    4"
[ ! -f "$E2E_WORK/status" ] || e2e_fail "the program ended on a key without a meaning"
# The terminal's keys arrive as the PC's: Ctrl+Enter (a line feed) and
# Backspace decrease, Enter and Right increase, Shift+Tab goes up from the
# first item to the last disk, Home back to the first item.
e2e_keys C-j
e2e_wait_at 9 32 "    3"
e2e_keys Enter
e2e_wait_at 9 32 "    4"
e2e_keys BSpace
e2e_wait_at 9 32 "    3"
e2e_keys Right
e2e_wait_at 9 32 "    4"
e2e_keys BTab
e2e_wait_at 17 1 "►"
e2e_keys Home
e2e_wait_at 9 1 "►"
e2e_expect_at 17 1 " "

# Alt+- is Esc, then "-": the menu ends.
e2e_keys M--
e2e_expect_clean_end
cmp -s "$E2E_WORK/small.img" "$E2E_WORK/small.copy" || e2e_fail "small.img was changed"
cmp -s "$E2E_WORK/large.img" "$E2E_WORK/large.copy" || e2e_fail "large.img was changed"
[ ! -e "$E2E_WORK/KEHRWERK.LOG" ] || e2e_fail "a report was written without a run"
echo "passed"
