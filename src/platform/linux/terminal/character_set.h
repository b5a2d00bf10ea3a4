// The character set the terminal is written in: the locale's.
#pragma once

#include <string>

// Takes the locale's character type from the environment (LC_ALL, LC_CTYPE,
// LANG). A locale that the system lacks still names the terminal's
// character set: for a UTF-8 one the first UTF-8 locale the system has
// stands in, for any other the C locale, whose ASCII every terminal shows.
void chooseLocale();

// True when the current locale's character set is UTF-8.
bool utf8LocaleActive();

// True when the current locale's character set has `codePoint`.
bool localeHas(char32_t codePoint);

// `codePoint` in the current locale's character set, "?" where it has none.
std::string localeTextOf(char32_t codePoint);
