#include "programs/linux/harmless_text.h"

#include <gtest/gtest.h>

namespace {

TEST(HarmlessText, WritesEveryByteThatCouldActOnATerminalAsAnEscape) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/sdb", "/dev/sdb"},
        {"disk 1.img", "disk 1.img"},
        {"\x1b[2J\x1b]0;owned\x07.img", "\\x1B[2J\\x1B]0;owned\\x07.img"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\nnext\r\x7f", "tab\\x09here\\x0Anext\\x0D\\x7F"},
        {"back\\slash", "back\\\\slash"},
        // UTF-8 stays, but its C1 control characters do not.
        {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x92\xbe",
         "Gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x92\xbe"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"},
        {"\xc2\xa0", "\xc2\xa0"},
        // Bytes of no valid UTF-8: a lone 9Bh is CSI to a terminal that reads
        // bytes; overlong forms, surrogates, cut sequences, beyond U+10FFFF.
        {"\x9b"
         "2J",
         "\\x9B2J"},
        {"\xc0\xaf", "\\xC0\\xAF"},
        {"\xe0\x80\xaf", "\\xE0\\x80\\xAF"},
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
        {"\xe2\x82", "\\xE2\\x82"},
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"\xff\xfe", "\\xFF\\xFE"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(harmlessText(text, true), expected);
    }
}

// A terminal that reads bytes (Latin-1, ASCII) takes 80h to 9Fh for control
// characters wherever they stand, inside a UTF-8 character too ("Ü" is C3h
// 9Ch, and 9Ch ends a terminal's string command): no byte from 80h on
// reaches it.
TEST(HarmlessText, WritesEveryByteFrom80hOnAsAnEscapeForATerminalThatReadsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/sdb", "/dev/sdb"},
        {"\x1b[2J.img", "\\x1B[2J.img"},
        {"back\\slash", "back\\\\slash"},
        {"\xc3\x9c"
         "bung.img",
         "\\xC3\\x9Cbung.img"},
        {"Gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "Gr\\xC3\\xBC\\xC3\\x9F \\xE2\\x82\\xAC"},
        {"Pr\xfc"
         "f.img",
         "Pr\\xFCf.img"},
        {"\x9b"
         "2J",
         "\\x9B2J"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(harmlessText(text, false), expected);
    }
}

}  // namespace
