#include "platform/linux/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

class ScriptedInput final : public TerminalInputSource {
  public:
    explicit ScriptedInput(const std::u32string& characters) {
        for (char32_t c : characters) {
            waiting.push_back(TerminalInput::character(static_cast<int>(c)));
        }
    }
    TerminalInput nextWaiting() override {
        if (waiting.empty()) {
            return TerminalInput();
        }
        const TerminalInput next = waiting.front();
        waiting.pop_front();
        return next;
    }
    void unread(TerminalInput input) override {
        if (input.kind != TerminalInput::Kind::none) {
            waiting.push_front(input);
        }
    }

    std::deque<TerminalInput> waiting;
};

std::string bytesOf(const KeyText& k) {
    return std::string(k.bytes, k.length);
}

std::string extended(char scan) {
    return std::string(1, '\0') + scan;
}

const std::string unmapped = extended(0);

// Decodes every key of `input`, as the terminal does poll after poll.
std::vector<std::string> keysOf(const std::u32string& input) {
    ScriptedInput source(input);
    std::vector<std::string> keys;
    while (!source.waiting.empty()) {
        const TerminalInput first = source.nextWaiting();
        keys.push_back(bytesOf(decodeKey(first, source)));
    }
    return keys;
}

TEST(TerminalKeys, EachTerminalsFormOfAKeyIsThePcsKey) {
    const struct {
        std::u32string input;
        std::string key;
    } cases[] = {
        // Cursor keys in normal and in application cursor mode.
        {U"\x1b[A", extended(0x48)},
        {U"\x1bOA", extended(0x48)},
        {U"\x1b[B", extended(0x50)},
        {U"\x1bOB", extended(0x50)},
        {U"\x1b[C", extended(0x4D)},
        {U"\x1bOC", extended(0x4D)},
        {U"\x1b[D", extended(0x4B)},
        {U"\x1bOD", extended(0x4B)},
        // Home and End of xterm, of VT220s (tmux, screen, the Linux console)
        // and of rxvt.
        {U"\x1b[H", extended(0x47)},
        {U"\x1bOH", extended(0x47)},
        {U"\x1b[1~", extended(0x47)},
        {U"\x1b[7~", extended(0x47)},
        {U"\x1b[F", extended(0x4F)},
        {U"\x1bOF", extended(0x4F)},
        {U"\x1b[4~", extended(0x4F)},
        {U"\x1b[8~", extended(0x4F)},
        {U"\x1b[Z", extended(0x0F)},
        {U"\x1b[5~", extended(0x49)},
        {U"\x1b[6~", extended(0x51)},
        {U"\x1b[3~", extended(0x53)},
        {U"\x1b[G", extended(0x4C)},
        // Function keys of xterm and of the Linux console.
        {U"\x1bOP", extended(0x3B)},
        {U"\x1b[11~", extended(0x3B)},
        {U"\x1b[[A", extended(0x3B)},
        {U"\x1b[[E", extended(0x3F)},
        {U"\x1b[21~", extended(0x44)},
        {U"\x1b[24~", extended('\x86')},
        // The keypad in application keypad mode is the main keyboard's keys.
        {U"\x1bOk", "+"},
        {U"\x1bOm", "-"},
        {U"\x1bOM", "\r"},
        {U"\x1bOp", "0"},
        {U"\x1bOw", "7"},
        {U"\x1bOy", "9"},
        {U"\x1bOj", "*"},
        {U"\x1bOo", "/"},
        {U"\x1bOn", "."},
        // Characters, including the terminal's forms of Backspace.
        {U"\t", "\t"},
        {U"\x7f", "\x08"},
        {U"\x08", "\x08"},
        {U"\n", "\n"},
        {U"\r", "\r"},
        {U" ", " "},
        {U"+", "+"},
        {U"-", "-"},
        {U"j", "j"},
        {U"N", "N"},
        {U"ä", "\x84"},
        {U"€", unmapped},
        // Ctrl+C is the abort key, like Esc; Ctrl+S and Ctrl+Q are keys, not
        // flow control.
        {U"\x03", "\x1b"},
        {U"\x13", "\x13"},
        {U"\x11", "\x11"},
        {U"\x1b", "\x1b"},
        // Text whose code page 437 glyph is a control byte is no control key:
        // ♪ is 0Dh (Enter), ○ 09h (Tab), ← 1Bh (Esc), ⌂ 7Fh.
        {U"♪", unmapped},
        {U"○", unmapped},
        {U"←", unmapped},
        {U"⌂", unmapped},
        {U"☺", unmapped},
        {std::u32string(1, U'\0'), unmapped},
        // Keys with modifiers and unknown sequences mean nothing.
        {U"\x1b[1;5A", unmapped},
        {U"\x1b[15;6~", unmapped},
        {U"\x1b[99~", unmapped},
        {U"\x1b[99999999999999999999999~", unmapped},
        {U"\x1b[1000000000001~", unmapped},
        {U"\x1bO2P", unmapped},
        {U"\x1bx", unmapped},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> keys = keysOf(c.input);
        ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(keys);
        EXPECT_EQ(keys[0], c.key) << testing::PrintToString(keys);
    }
}

TEST(TerminalKeys, EscAloneIsEscAndTwiceIsTwoKeys) {
    EXPECT_EQ(keysOf(U"\x1b"), std::vector<std::string>{"\x1b"});
    EXPECT_EQ(keysOf(U"\x1b\x1b"), (std::vector<std::string>{"\x1b", "\x1b"}));
    EXPECT_EQ(keysOf(U"\x1b\x1b[A"), (std::vector<std::string>{"\x1b", extended(0x48)}));
}

TEST(TerminalKeys, AnEscapeSequenceIsOneKeyWhateverFollowsIt) {
    EXPECT_EQ(keysOf(U"\x1b[15;6~j"), (std::vector<std::string>{unmapped, "j"}));
    EXPECT_EQ(keysOf(U"\x1bOQ\r"), (std::vector<std::string>{extended(0x3C), "\r"}));
    EXPECT_EQ(keysOf(U"\x1bx+"), (std::vector<std::string>{unmapped, "+"}));
    EXPECT_EQ(keysOf(U"\x1bO2Pj"), (std::vector<std::string>{unmapped, "j"}));
    // Cut short: what arrived is one key, and a key behind it stays a key.
    EXPECT_EQ(keysOf(U"\x1b[1;"), std::vector<std::string>{unmapped});
    EXPECT_EQ(keysOf(U"\x1b[1\r"), (std::vector<std::string>{unmapped, "\r"}));
    EXPECT_EQ(keysOf(U"\x1bO\x1b"), (std::vector<std::string>{unmapped, "\x1b"}));
}

TEST(TerminalKeys, TypingTextThatLooksLikeControlKeysNeverAnswers) {
    // On " Start! ", "♪○♪" would be Enter, Tab (to Ja) and Enter.
    EXPECT_EQ(keysOf(U"♪○♪"), (std::vector<std::string>{unmapped, unmapped, unmapped}));
}

TEST(KeyBuffer, HoldsFifteenKeysOldestFirstAndDropsTheRest) {
    KeyBuffer buffer;
    for (int i = 0; i < 20; ++i) {
        KeyText key;
        key.append(static_cast<char>('a' + i));
        EXPECT_EQ(buffer.push(key), i < 15) << i;
    }
    std::string read;
    while (!buffer.empty()) {
        read += bytesOf(buffer.pop());
    }
    EXPECT_EQ(read, "abcdefghijklmno");
    EXPECT_TRUE(buffer.pop().empty());
    // Room again once keys were read.
    KeyText z;
    z.append('z');
    EXPECT_TRUE(buffer.push(z));
    EXPECT_EQ(bytesOf(buffer.front()), "z");
}

}  // namespace
