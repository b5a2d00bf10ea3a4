#!/usr/bin/env bash
# The screen in the locale's character set, read back by the bytes the
# program sends: UTF-8, Latin-1 and Latin-9 have the program's letters and
# the letters of an image's name, plain ASCII (the C locale) their closest
# stand-ins; nothing is sent in another character set. Under each, Esc right
# behind a byte that is no UTF-8 (a Latin-1 "ä") still leaves. The lines on
# standard error name a path in UTF-8 only where the locale's set is UTF-8:
# elsewhere its bytes from 80h on are escapes, since a terminal that reads
# bytes takes 80h to 9Fh ("Ü" is C3h 9Ch) for control characters.
source "$(dirname "$0")/lib/harness.sh" "$1"

# Locales of the test's own, so the system's are left as they are.
command -v localedef >/dev/null || e2e_skip "localedef is not installed"
mkdir -p "$E2E_WORK/locale"
for charset in ISO-8859-1 ISO-8859-15; do
  localedef -i de_DE -f "$charset" "$E2E_WORK/locale/de_DE.$charset" 2>/dev/null ||
    e2e_skip "no de_DE locale of $charset can be made (the locales package is missing)"
done

e2e_image "Prüfung.img" $((1024 * 1024))

# Columns: LC_ALL | bytes that must be sent, as printf escapes ("Schreib-
# vorgänge", "Diskgrösse", the image's name, the mark of a disk not chosen
# where the set has one) | a pattern of bytes that must not be sent | how
# standard error names the missing image "Übung.img".
cases=(
  'C.UTF-8|vorg\303\244nge Diskgr\303\266sse Pr\303\274fung.img \302\267|[\344\366\374]|Übung.img'
  'de_DE.ISO-8859-1|vorg\344nge Diskgr\366sse Pr\374fung.img \267|[\302\303\342]|\xC3\x9Cbung.img'
  'de_DE.ISO-8859-15|vorg\344nge Diskgr\366sse Pr\374fung.img \267|[\302\303\342]|\xC3\x9Cbung.img'
  'C|vorgange Diskgrosse Prufung.img|[\200-\377]|\xC3\x9Cbung.img'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r locale sent forbidden refused <<<"$entry"
  echo "case: $locale"
  E2E_BEFORE="sleep 0.5" E2E_ENV="LOCPATH=$E2E_WORK/locale LC_ALL=$locale" e2e_start "Prüfung.img"
  # (tmux shows no Latin-1: where it drops a byte, the row moves left.)
  e2e_wait_row 14 "80h (C:"
  sleep 0.3
  tmux -L "$E2E_SOCKET" send-keys -t "$E2E_SESSION" -H e4 1b
  e2e_expect_clean_end
  for bytes in $sent; do
    # shellcheck disable=SC2059 # the bytes are printf escapes
    LC_ALL=C grep -qaF -- "$(printf "$bytes")" "$E2E_OUTPUT" ||
      e2e_fail "$locale: the bytes «$bytes» were not sent"
  done
  # shellcheck disable=SC2059
  if LC_ALL=C grep -qa -- "$(printf "$forbidden")" "$E2E_OUTPUT"; then
    e2e_fail "$locale: bytes of another character set were sent"
  fi
  (cd "$E2E_WORK" && env LOCPATH="$E2E_WORK/locale" LC_ALL="$locale" "$E2E_BINARY" --unattended \
    "Übung.img" </dev/null >/dev/null 2>refused.stderr) || true
  LC_ALL=C grep -qxF -- "kehrwerk: $refused not offered: not found" "$E2E_WORK/refused.stderr" ||
    e2e_fail "$locale: standard error says $(cat -v "$E2E_WORK/refused.stderr")"
  # shellcheck disable=SC2059
  if LC_ALL=C grep -qa -- "$(printf "$forbidden")" "$E2E_WORK/refused.stderr"; then
    e2e_fail "$locale: bytes of another character set on standard error"
  fi
  e2e_next_case
done
echo "passed"
