// The character set that the terminal's glyphs are written in.
#pragma once

// Takes the environment's character set when it is UTF-8, and otherwise
// switches to the first UTF-8 locale the system has, so the code page 437
// glyphs reach the terminal whatever the environment says. False when no
// UTF-8 locale can be had.
bool chooseUtf8Locale();

// True when the current character set is UTF-8.
bool utf8LocaleActive();
