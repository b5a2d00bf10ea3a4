// Text from outside the program (paths, above all) made safe to print on a
// terminal after the program has ended.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that could act on a terminal written as \xNN: the
// control characters (00h-1Fh, 7Fh, and 80h-9Fh as UTF-8 encodes them) and
// every byte that is not part of valid UTF-8, since a terminal may take such a
// byte for a control character of its own. A backslash is written as \\, so
// the escapes read unambiguously. Printable ASCII stays as it is, and so does
// UTF-8 where the terminal reads it (`utf8Terminal`); to a terminal that reads
// bytes (Latin-1, ASCII) every byte from 80h on is an escape, as those from
// 80h to 9Fh are control characters there, even inside a UTF-8 character.
std::string harmlessText(std::string_view text, bool utf8Terminal);
