#include "platform/linux/record/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Whatever bytes a drive or a path holds, the text is JSON of valid UTF-8
// (the parser refuses anything else), and the bytes that are valid UTF-8
// come back as they were.
TEST(JsonWriter, WritesAnyBytesAsValidUtf8) {
    const struct {
        std::string bytes;
        std::string parsed;
    } cases[] = {
        {"WD-WCC4E1234567", "WD-WCC4E1234567"},
        {"a\"b\\c", "a\"b\\c"},
        {std::string("tab\there\nnul\0x\x7f", 15), std::string("tab\there\nnul\0x\x7f", 15)},
        {"Pr\xc3\xbc"
         "fung \xe2\x96\xba \xf0\x9f\x92\xbe",
         "Pr\xc3\xbc"
         "fung \xe2\x96\xba \xf0\x9f\x92\xbe"},
        // A lone continuation byte, a cut sequence, an overlong form, a
        // surrogate, a code point beyond U+10FFFF, Latin-1 and FFh.
        {"a\x80"
         "b",
         "a\xef\xbf\xbd"
         "b"},
        {"\xe2\x96", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"M\xfcller\xff", "M\xef\xbf\xbdller\xef\xbf\xbd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        JsonWriter writer;
        writer.beginObject().field("text", c.bytes).endObject();
        const nlohmann::json parsed = nlohmann::json::parse(writer.text());
        EXPECT_EQ(parsed.at("text").get<std::string>(), c.parsed);
    }
}

TEST(JsonWriter, NestsObjectsAndArraysWithTheirCommas) {
    JsonWriter writer;
    writer.beginObject()
        .field("version", 1)
        .key("sweeps")
        .beginArray()
        .beginObject()
        .field("bytes", int64_t{1} << 40)
        .key("speed")
        .number(12.3456, 3)
        .endObject()
        .beginObject()
        .endObject()
        .endArray()
        .key("empty")
        .beginArray()
        .endArray()
        .field("done", true)
        .key("health")
        .null()
        .key("infinite")
        .number(std::numeric_limits<double>::infinity(), 3)
        .key("big")
        .number(std::numeric_limits<double>::max(), 1)
        .endObject();
    const nlohmann::json parsed = nlohmann::json::parse(writer.text());
    EXPECT_EQ(parsed.at("version"), 1);
    EXPECT_EQ(parsed.at("sweeps").size(), 2u);
    EXPECT_EQ(parsed.at("sweeps")[0].at("bytes"), int64_t{1} << 40);
    EXPECT_EQ(parsed.at("sweeps")[0].at("speed"), 12.346);
    EXPECT_TRUE(parsed.at("sweeps")[1].empty());
    EXPECT_TRUE(parsed.at("empty").empty());
    EXPECT_EQ(parsed.at("done"), true);
    EXPECT_TRUE(parsed.at("health").is_null());
    EXPECT_TRUE(parsed.at("infinite").is_null());
    EXPECT_EQ(parsed.at("big"), std::numeric_limits<double>::max());
    EXPECT_EQ(writer.text().find(' '), std::string::npos);
}

}  // namespace

namespace {

// A text cut to fit its room ends before the escape or the character that
// would pass it.
TEST(JsonWriter, CutsATextNeverInsideAnEscapeOrACharacter) {
    const struct {
        std::string bytes;
        std::size_t longest;
        std::string written;
    } cases[] = {
        {"\"\"\"", 5, "\"\\\"\\\"\""},
        {"\xc3\xa4\xc3\xa4\xc3\xa4", 5, "\"\xc3\xa4\xc3\xa4\""},
        {"\x01"
         "ab",
         7, "\"\\u0001a\""},
        {"\x80\x80", 11, "\"\\ufffd\""},
        {"short", 100, "\"short\""},
    };
    for (const auto& c : cases) {
        JsonWriter writer;
        writer.string(c.bytes, c.longest);
        EXPECT_EQ(writer.text(), c.written) << c.bytes;
    }
}

}  // namespace
