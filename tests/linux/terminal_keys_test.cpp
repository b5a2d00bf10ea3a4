/*
 * Checks how decodeKey turns terminal input into the bytes of a key. A scripted queue stands in
 * for the terminal: the caller takes the first input itself and passes it on together with the
 * queue, from which decodeKey can pull what follows an Esc. Single inputs are decoded against an
 * empty queue. Whole strings go through a loop that runs until the queue is empty, which shows
 * where one key ends and the next begins.
 */
#include "platform/linux/terminal_keys.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

// Has to stand before the include of curses.h, which reads it while its declarations are compiled.
#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace {

class ScriptedInput final : public TerminalInputSource {
  public:
    explicit ScriptedInput(const std::string& characters) {
        // As unsigned char, a byte from 0x80 up stays positive instead of turning into a negative
        // character code.
        for (unsigned char c : characters) {
            waiting.push_back(TerminalInput::character(c));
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
    // Goes back to the front, so the next call of nextWaiting returns it before the rest.
    void unread(TerminalInput input) override { waiting.push_front(input); }

    std::deque<TerminalInput> waiting;
};

std::string bytesOf(const KeyText& k) {
    return std::string(k.bytes, k.length);
}

std::string extended(char scan) {
    // Built by count because the literal "\0" would be taken as an empty C string and lose the
    // leading zero byte.
    return std::string(1, '\0') + scan;
}

// Decodes every key of `input`, as the terminal does poll after poll.
std::vector<std::string> keysOf(const std::string& input) {
    ScriptedInput source(input);
    std::vector<std::string> keys;
    // The first input is removed before the call, so a plain character shortens the queue even if
    // decodeKey pulls nothing more.
    while (!source.waiting.empty()) {
        const TerminalInput first = source.nextWaiting();
        keys.push_back(bytesOf(decodeKey(first, source)));
    }
    return keys;
}

TEST(TerminalKeys, FunctionKeysBecomeTheirScanCodes) {
    const struct {
        int code;
        std::string key;
    } cases[] = {
        {KEY_UP, extended(0x48)},
        {KEY_DOWN, extended(0x50)},
        {KEY_LEFT, extended(0x4B)},
        {KEY_RIGHT, extended(0x4D)},
        {KEY_HOME, extended(0x47)},
        {KEY_END, extended(0x4F)},
        {KEY_BTAB, extended(0x0F)},
        {KEY_F(1), extended(0x3B)},
        {KEY_F(12), extended('\x86')},
        {KEY_BACKSPACE, "\x08"},
        {KEY_ENTER, "\r"},
        {KEY_SLEFT, extended(0)},
        {KEY_RESIZE, ""},
    };
    for (const auto& c : cases) {
        ScriptedInput none("");
        EXPECT_EQ(bytesOf(decodeKey(TerminalInput::functionKey(c.code), none)), c.key) << c.code;
    }
}

TEST(TerminalKeys, CharactersBecomeTheKeysTheProgramTests) {
    const struct {
        int character;
        std::string key;
    } cases[] = {
        {'\t', "\t"}, {0x7F, "\x08"}, {0x08, "\x08"}, {'\n', "\n"},
        {'\r', "\r"}, {' ', " "},     {'+', "+"},     {'-', "-"},
        {'j', "j"},   {'N', "N"},     {U'ä', "\x84"}, {U'€', extended(0)},
    };
    for (const auto& c : cases) {
        ScriptedInput none("");
        EXPECT_EQ(bytesOf(decodeKey(TerminalInput::character(c.character), none)), c.key)
            << c.character;
    }
}

TEST(TerminalKeys, EscAloneIsEscAndTwiceIsTwoKeys) {
    EXPECT_EQ(keysOf("\x1b"), std::vector<std::string>{"\x1b"});
    // The second Esc must not be swallowed as the rest of a sequence that the first one opened.
    EXPECT_EQ(keysOf("\x1b\x1b"), (std::vector<std::string>{"\x1b", "\x1b"}));
}

TEST(TerminalKeys, AnUnknownEscapeSequenceIsOneUnmappedKey) {
    // Ctrl+Shift+F5 of xterm, an SS3 key, Alt+x; each followed by a real key.
    EXPECT_EQ(keysOf("\x1b[15;6~j"), (std::vector<std::string>{extended(0), "j"}));
    EXPECT_EQ(keysOf("\x1bOQ\r"), (std::vector<std::string>{extended(0), "\r"}));
    EXPECT_EQ(keysOf("\x1bx+"), (std::vector<std::string>{extended(0), "+"}));
    // Cut short: what arrived is still one key.
    EXPECT_EQ(keysOf("\x1b[1;"), std::vector<std::string>{extended(0)});
}

}  // namespace
