/*
 * Checks how a record becomes one or more syslog messages: the header fields, the escaping, and
 * the cutting of long texts. Origin and time are fixed, so whole messages can be compared
 * literally. For long texts the tests take the text out of each part again and join it, which must
 * give the original octet for octet. The size bound covers the whole message, header included, so
 * several tests first work out how much room the header leaves.
 */
#include "platform/linux/syslog/syslog_message.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// 2025-01-03T16:48:05.000123Z
constexpr timespec someTime{1735922885, 123456};

SyslogOrigin origin(const std::string& hostName = "lab-pc") {
    return {hostName, 4242, someTime};
}

// The MSG of a message: what follows its structured data.
std::string textOf(const std::string& message) {
    // The first quote, bracket and space in a row end the structured data; inside a value, quotes
    // and brackets are escaped and cannot match. The 3 skips those octets. A message without text
    // has no space after the bracket and gives an empty string.
    const std::size_t end = message.find("\"] ");
    return end == std::string::npos ? std::string() : message.substr(end + 3);
}

// Checks lead and continuation octets, which is enough to find a character cut in two: a part that
// starts with a continuation octet fails at once, one that ends too early fails the length check.
// For "\xc3\xa4\xe2\x82\xac" it steps over 2 octets, then 3.
bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead >= 0x80 && (lead & 0xC0) == 0x80) {
            return false;
        }
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

TEST(SyslogMessages, AShortRecordIsOneMessageWithEveryHeaderField) {
    const std::vector<std::string> messages = syslogMessages(
        origin(), {"f81d4fae-7dec-4d0b-a765-00a0c91e6bf6", "report", "Zeile 1\nZeile 2\n"});
    ASSERT_EQ(messages.size(), 1u);
    // The 123456 nanoseconds of someTime appear as .000123, cut to microseconds.
    EXPECT_EQ(messages[0],
              "<13>1 2025-01-03T16:48:05.000123Z lab-pc kehrwerk 4242 report "
              "[kehrwerk@32473 record=\"f81d4fae-7dec-4d0b-a765-00a0c91e6bf6\" part=\"1\" "
              "parts=\"1\"] Zeile 1\nZeile 2\n");
}

TEST(SyslogMessages, HeaderFieldsKeepPrintableAsciiWithinTheirLengthsAndValuesAreEscaped) {
    // An empty field becomes "-". Spaces, control characters and non-ASCII octets are dropped,
    // which leaves "labpc". Host name and kind are cut to the 255 and 32 characters RFC 5424
    // allows. In the record's value, quote, closing bracket and backslash get a backslash.
    const struct {
        std::string hostName;
        std::string kind;
        std::string recordId;
        std::string head;
    } cases[] = {
        {"", "report", "1", "- kehrwerk 4242 report [kehrwerk@32473 record=\"1\""},
        {"lab pc\x01\xc3\xa4", "", "1", "labpc kehrwerk 4242 - [kehrwerk@32473 record=\"1\""},
        {std::string(300, 'h'), std::string(40, 'k'), "a\"b]c\\d",
         std::string(255, 'h') + " kehrwerk 4242 " + std::string(32, 'k') +
             " [kehrwerk@32473 record=\"a\\\"b\\]c\\\\d\""},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> messages =
            syslogMessages(origin(c.hostName), {c.recordId, c.kind, "x"});
        ASSERT_EQ(messages.size(), 1u);
        const std::string prefix = "<13>1 2025-01-03T16:48:05.000123Z ";
        // Compares just the start of the message, because the part numbers follow the record.
        EXPECT_EQ(messages[0].substr(0, prefix.size() + c.head.size()), prefix + c.head)
            << c.hostName;
    }
}

TEST(SyslogMessages, AnEmptyTextIsOneMessageWithoutMsg) {
    EXPECT_EQ(syslogMessages(origin(), {"1", "report", ""}),
              std::vector<std::string>{"<13>1 2025-01-03T16:48:05.000123Z lab-pc kehrwerk 4242 "
                                       "report [kehrwerk@32473 record=\"1\" part=\"1\" "
                                       "parts=\"1\"]"});
}

TEST(SyslogMessages, ATextThatFillsTheBoundExactlyStaysWholeAndOneOctetMoreIsCut) {
    const std::string head = syslogMessages(origin(), {"1", "report", ""})[0];
    // The 1 is the space between header and text, which the message for an empty text does not
    // have.
    const std::size_t room = syslogMessageBound - head.size() - 1;
    const std::vector<std::string> fitting =
        syslogMessages(origin(), {"1", "report", std::string(room, 'x')});
    ASSERT_EQ(fitting.size(), 1u);
    EXPECT_EQ(fitting[0].size(), syslogMessageBound);

    const std::vector<std::string> cut =
        syslogMessages(origin(), {"1", "report", std::string(room + 1, 'x')});
    // The header stays equally long with "2" in place of "1", so the one octet too many is the
    // sole reason for the second part.
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NE(cut[0].find("part=\"1\" parts=\"2\"]"), std::string::npos);
    EXPECT_NE(cut[1].find("part=\"2\" parts=\"2\"]"), std::string::npos);
    EXPECT_LE(cut[0].size(), syslogMessageBound);
    EXPECT_EQ(textOf(cut[0]) + textOf(cut[1]), std::string(room + 1, 'x'));
}

// A long text in many parts, cut at line ends where there are some and at
// whole characters where there are none; the parts' count passing 9 and
// 99 makes the part numbers wider.
TEST(SyslogMessages, ALongTextIsCutIntoPartsWithinTheBoundThatMakeItWholeAgain) {
    std::string lines;
    for (int i = 0; lines.size() < 40000; ++i) {
        lines += "Details Festplatte " + std::to_string(i) + ": Fehler @LBA-Pos. 12345\r\n";
    }
    std::string umlauts;
    // 15000 octets without a line end, alternating characters of 2 and 3 octets, so that cuts at a
    // fixed distance would soon split one.
    for (int i = 0; i < 3000; ++i) {
        umlauts += "\xc3\xa4\xe2\x82\xac";
    }
    const struct {
        std::string text;
        std::size_t bound;
        bool cutAtLineEnds;
    } cases[] = {
        {lines, syslogMessageBound, true},
        {lines, 400, true},
        {umlauts, 301, false},
        {lines + umlauts + "Ende", 250, false},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> messages =
            syslogMessages(origin(), {"42", "report", c.text}, c.bound);
        ASSERT_GT(messages.size(), 1u) << c.bound;
        std::string whole;
        for (std::size_t i = 0; i < messages.size(); ++i) {
            const std::string& message = messages[i];
            EXPECT_LE(message.size(), c.bound) << i;
            // `parts` must be the final count in every message, although the width of that number
            // itself takes room from the text.
            EXPECT_NE(message.find(" record=\"42\" part=\"" + std::to_string(i + 1) +
                                   "\" parts=\"" + std::to_string(messages.size()) + "\"] "),
                      std::string::npos)
                << i;
            const std::string part = textOf(message);
            EXPECT_TRUE(validUtf8(part)) << i;
            // The last part is exempt, as it ends where the text ends.
            if (c.cutAtLineEnds && i + 1 < messages.size()) {
                EXPECT_EQ(part.back(), '\n') << i;
            }
            whole += part;
        }
        // Nothing may be lost or added at a cut, the line ends included.
        EXPECT_EQ(whole, c.text) << c.bound;
    }
}

TEST(SyslogMessages, ABoundWithoutRoomForTextGivesNoMessage) {
    // The header with its structured data alone takes 108 octets here, more than the bound of 100.
    EXPECT_TRUE(syslogMessages(origin(), {"1", "report", "x"}, 100).empty());
}

}  // namespace
