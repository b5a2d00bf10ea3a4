#include "platform/linux/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string bytesOf(const KeyText& k) {
    return std::string(k.bytes, k.length);
}

std::string extended(char scan) {
    return std::string(1, '\0') + scan;
}

const std::string unmapped = extended(0);
const std::string esc = "\x1b";

// The terminal's wait for the rest of a key begun.
constexpr int escapeDelayMilliseconds = 30;
// Stands among the bursts for the time after which a paste without its end
// is over, with nothing arriving.
const std::string quietForAPaste = "(quiet for a paste)";

// Decodes the bursts of input one after the other, as the terminal does
// poll after poll: after each, nothing more arrives within the escape delay.
std::vector<std::string> keysOf(const std::vector<std::string>& bursts, bool utf8 = true) {
    KeyDecoder decoder(utf8);
    std::vector<std::string> keys;
    const auto collect = [&keys](const DecodedKeys& decoded) {
        for (std::size_t i = 0; i < decoded.count; ++i) {
            keys.push_back(bytesOf(decoded.keys[i]));
        }
    };
    for (const std::string& burst : bursts) {
        if (burst == quietForAPaste) {
            collect(decoder.finish(KeyDecoder::pasteQuietMilliseconds));
            continue;
        }
        for (char byte : burst) {
            collect(decoder.take(static_cast<uint8_t>(byte)));
        }
        collect(decoder.finish(escapeDelayMilliseconds));
    }
    return keys;
}

TEST(KeyDecoder, EachTerminalsInputIsThePcsKeys) {
    const struct {
        std::vector<std::string> bursts;
        std::vector<std::string> keys;
    } cases[] = {
        // Cursor keys in normal and in application cursor mode.
        {{"\x1b[A"}, {extended(0x48)}},
        {{"\x1bOA"}, {extended(0x48)}},
        {{"\x1b[B"}, {extended(0x50)}},
        {{"\x1bOB"}, {extended(0x50)}},
        {{"\x1b[C"}, {extended(0x4D)}},
        {{"\x1bOC"}, {extended(0x4D)}},
        {{"\x1b[D"}, {extended(0x4B)}},
        {{"\x1bOD"}, {extended(0x4B)}},
        // Home and End of xterm, of VT220s (tmux, screen, the Linux console)
        // and of rxvt.
        {{"\x1b[H"}, {extended(0x47)}},
        {{"\x1bOH"}, {extended(0x47)}},
        {{"\x1b[1~"}, {extended(0x47)}},
        {{"\x1b[7~"}, {extended(0x47)}},
        {{"\x1b[F"}, {extended(0x4F)}},
        {{"\x1bOF"}, {extended(0x4F)}},
        {{"\x1b[4~"}, {extended(0x4F)}},
        {{"\x1b[8~"}, {extended(0x4F)}},
        {{"\x1b[Z"}, {extended(0x0F)}},
        {{"\x1b[5~"}, {extended(0x49)}},
        {{"\x1b[6~"}, {extended(0x51)}},
        {{"\x1b[2~"}, {extended(0x52)}},
        {{"\x1b[3~"}, {extended(0x53)}},
        {{"\x1b[G"}, {extended(0x4C)}},
        // Function keys of xterm and of the Linux console.
        {{"\x1bOP"}, {extended(0x3B)}},
        {{"\x1b[11~"}, {extended(0x3B)}},
        {{"\x1b[[A"}, {extended(0x3B)}},
        {{"\x1b[[E"}, {extended(0x3F)}},
        {{"\x1b[17~"}, {extended(0x40)}},
        {{"\x1b[21~"}, {extended(0x44)}},
        {{"\x1b[23~"}, {extended('\x85')}},
        {{"\x1b[24~"}, {extended('\x86')}},
        // The keypad in application keypad mode is the main keyboard's keys.
        {{"\x1bOk"}, {"+"}},
        {{"\x1bOm"}, {"-"}},
        {{"\x1bOM"}, {"\r"}},
        {{"\x1bOp"}, {"0"}},
        {{"\x1bOw"}, {"7"}},
        {{"\x1bOy"}, {"9"}},
        {{"\x1bOj"}, {"*"}},
        {{"\x1bOo"}, {"/"}},
        {{"\x1bOn"}, {"."}},
        // Characters, including the terminal's forms of Backspace.
        {{"\t"}, {"\t"}},
        {{"\x7f"}, {"\x08"}},
        {{"\x08"}, {"\x08"}},
        {{"\r"}, {"\r"}},
        {{" "}, {" "}},
        {{"+"}, {"+"}},
        {{"-"}, {"-"}},
        {{"j"}, {"j"}},
        {{"N"}, {"N"}},
        {{"ä"}, {"\x84"}},
        {{"€"}, {unmapped}},
        // Ctrl+Enter: a line feed, and the forms of xterm's modifyOtherKeys
        // and of CSI u; Ctrl+J is a line feed everywhere.
        {{"\n"}, {"\n"}},
        {{"\x1b[27;5;13~"}, {"\n"}},
        {{"\x1b[13;5u"}, {"\n"}},
        {{"\x1b[27;5;106~"}, {"\n"}},
        {{"\x1b[106;5u"}, {"\n"}},
        {{"\x1b[27;6;13~"}, {unmapped}},
        {{"\x1b[13;2u"}, {unmapped}},
        // Ctrl+C is the abort key, like Esc; Ctrl+S and Ctrl+Q are keys, not
        // flow control.
        {{"\x03"}, {esc}},
        {{"\x13"}, {"\x13"}},
        {{"\x11"}, {"\x11"}},
        // Text whose code page 437 glyph is a control byte is no control key:
        // ♪ is 0Dh (Enter), ○ 09h (Tab), ← 1Bh (Esc), ⌂ 7Fh. On " Start! ",
        // "♪○♪" would be Enter, Tab (to Ja) and Enter.
        {{"♪"}, {unmapped}},
        {{"○"}, {unmapped}},
        {{"←"}, {unmapped}},
        {{"⌂"}, {unmapped}},
        {{"☺"}, {unmapped}},
        {{"♪○♪"}, {unmapped, unmapped, unmapped}},
        {{std::string(1, '\0')}, {unmapped}},
        // Keys with modifiers and unknown sequences mean nothing.
        {{"\x1b[1;5A"}, {unmapped}},
        {{"\x1b[15;6~"}, {unmapped}},
        {{"\x1b[99~"}, {unmapped}},
        {{"\x1b[99999999999999999999999~"}, {unmapped}},
        {{"\x1b[1000000000001~"}, {unmapped}},
        {{"\x1b[?1;2;3;4;5c"}, {unmapped}},
        {{"\x1bO2P"}, {unmapped}},
        // An escape sequence is one key whatever follows it; cut short, what
        // arrived is one key, and the byte that cut it begins the next.
        {{"\x1b[15;6~j"}, {unmapped, "j"}},
        {{"\x1bOQ\r"}, {extended(0x3C), "\r"}},
        {{"\x1bO2Pj"}, {unmapped, "j"}},
        {{"\x1b[1;"}, {unmapped}},
        {{"\x1b[1\r"}, {unmapped, "\r"}},
        {{"\x1b[[x"}, {unmapped, "x"}},
        {{"\x1bO\x1b"}, {unmapped, esc}},
        {{"\x1b[1\x1b[A"}, {unmapped, extended(0x48)}},
        // Esc alone, twice, before a sequence, and before any other byte:
        // Esc and then that byte's key (Alt+key means nothing of its own).
        {{"\x1b"}, {esc}},
        {{"\x1b\x1b"}, {esc, esc}},
        {{"\x1b\x1b[A"}, {esc, extended(0x48)}},
        {{"\x1bj"}, {esc, "j"}},
        {{"\x1bJ"}, {esc, "J"}},
        {{"\x1bx+"}, {esc, "x", "+"}},
        {{"\x1b\r"}, {esc, "\r"}},
        {{"\x1b\x03"}, {esc, esc}},
        {{"\x1bä"}, {esc, "\x84"}},
        // Esc at the end of a burst is Esc once the escape delay has passed;
        // what arrives later is keys of its own.
        {{"\x1b", "[A"}, {esc, "[", "A"}},
        {{"j\x1b", "j"}, {"j", esc, "j"}},
        // A sequence split over two reads that came within the delay is one key.
        {{"\x1b[2", "4~"}, {unmapped, "4", "~"}},
        // Invalid UTF-8: one key without a meaning, and the byte that ended it
        // is decoded again. A lone continuation byte, an overlong form, a
        // surrogate and bytes that never begin a character mean nothing.
        {{"\xc3\x1b"}, {unmapped, esc}},
        {{"\xc3"}, {unmapped}},
        {{"\xc3j"}, {unmapped, "j"}},
        {{"\xe2\x99j"}, {unmapped, "j"}},
        {{"\xe4\x1bj"}, {unmapped, esc, "j"}},
        {{"\xa4"}, {unmapped}},
        {{"\xc0\xaf"}, {unmapped, unmapped}},
        {{"\xe0\x80\xaf"}, {unmapped}},
        {{"\xed\xa0\x80"}, {unmapped}},
        {{"\xff\r"}, {unmapped, "\r"}},
        {{"\xf0\x9f\x98\x80j"}, {unmapped, "j"}},
        // A paste is one key without a meaning, however it arrives, and the
        // keys typed after it are keys again.
        {{"\x1b[200~Test 1\r 2\r\x1b[201~"}, {unmapped}},
        {{"\x1b[200~\r", "j\x1b[2", "01~j"}, {unmapped, "j"}},
        {{"\x1b[200~Test", "1\r", quietForAPaste}, {unmapped}},
        // A paste whose end does not come is over once it was quiet long
        // enough, also with part of its end arrived.
        {{"\x1b[200~Test", quietForAPaste, "j"}, {unmapped, "j"}},
        {{"\x1b[200~T\x1b[20", quietForAPaste, "j"}, {unmapped, esc, "[", "2", "0", "j"}},
        // Esc and Ctrl+C in a paste end it and are Esc; what follows the ESC
        // is keys, a paste's end or start among them.
        {{"\x1b[200~Test", "\x1b"}, {unmapped, esc}},
        {{"\x1b[200~Te\x1bj\r"}, {unmapped, esc, "j", "\r"}},
        {{"\x1b[200~Te\x03j"}, {unmapped, esc, "j"}},
        {{"\x1b[200~\x1b\x1b[201~\x1b"}, {unmapped, esc, unmapped, esc}},
        {{"\x1b[200~\x1b[200~\x1b[201~\r"},
         {unmapped, esc, "[", "2", "0", "0", "~", unmapped, "\r"}},
        {{"\x1b[200~\x1b[20x\x1b[201~+"}, {unmapped, esc, "[", "2", "0", "x", unmapped, "+"}},
        {{"\x1b[200~\x1b[201j"}, {unmapped, esc, "[", "2", "0", "1", "j"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysOf(c.bursts), c.keys) << testing::PrintToString(c.bursts);
    }
}

TEST(KeyDecoder, ATerminalOfOneBytePerCharacterSendsNoUtf8) {
    // "ä" of a Latin-1 terminal, then Esc, typed quickly.
    EXPECT_EQ(keysOf({"\xe4\x1b"}, false), (std::vector<std::string>{unmapped, esc}));
    EXPECT_EQ(keysOf({"\xc3\xa4j"}, false), (std::vector<std::string>{unmapped, unmapped, "j"}));
}

TEST(KeyDecoder, WaitsForTheRestOfAKeyButNotOfAPaste) {
    KeyDecoder decoder;
    for (const char* begun :
         {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1bO2", "\x1b[[", "\xe2\x99"}) {
        KeyDecoder d;
        for (const char* c = begun; *c != '\0'; ++c) {
            EXPECT_EQ(d.take(static_cast<uint8_t>(*c)).count, 0u) << begun;
        }
        EXPECT_TRUE(d.awaitingRest()) << begun;
        EXPECT_EQ(d.finish(escapeDelayMilliseconds).count, 1u) << begun;
        EXPECT_FALSE(d.awaitingRest()) << begun;
    }
    for (char c : std::string("\x1b[200~Tes")) {
        decoder.take(static_cast<uint8_t>(c));
    }
    EXPECT_FALSE(decoder.awaitingRest());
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

TEST(KeyBuffer, AnEscThatMeetsAFullBufferEmptiesItAndIsKept) {
    KeyBuffer buffer;
    KeyText key;
    key.append('x');
    for (std::size_t i = 0; i < KeyBuffer::capacity; ++i) {
        EXPECT_TRUE(buffer.push(key));
    }
    KeyText escKey;
    escKey.append('\x1b');
    EXPECT_TRUE(buffer.push(escKey));
    EXPECT_EQ(bytesOf(buffer.pop()), esc);
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
