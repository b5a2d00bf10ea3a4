// Text from outside the program (paths, above all) made safe to print on a
// terminal after the program has ended.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that could act on a terminal written as \xNN: the
// control characters (00h-1Fh, 7Fh, and 80h-9Fh as UTF-8 encodes them) and
// every byte that is not part of valid UTF-8, since a terminal may take such a
// byte for a control character of its own. A backslash is written as \\, so
// the escapes read unambiguously. Printable ASCII and UTF-8 stay as they are.
std::string harmlessText(std::string_view text);
