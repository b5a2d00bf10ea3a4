/*
 * Appends JSON straight to one string, with no tree in between. Every value and key first passes
 * through separate(), which decides on the comma from a stack with one flag per open object or
 * array. The caller must pair each begin with its end and write a value after each key; neither is
 * checked.
 */
#include "platform/linux/record/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/linux/utf8_character.h"

// For [1,2] the first number finds the flag false and sets it, the second finds it true and writes
// the comma. A value after a key gets none, since the key has already been through here.
void JsonWriter::separate() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back()) {
            text_ += ',';
        }
        filled_.back() = true;
    }
}

JsonWriter& JsonWriter::beginObject() {
    separate();
    text_ += '{';
    filled_.push_back(false);
    return *this;
}

// Needs an open object, as popping an empty stack is undefined. The parent's flag was set when the
// object began.
JsonWriter& JsonWriter::endObject() {
    text_ += '}';
    filled_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    separate();
    text_ += '[';
    filled_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    text_ += ']';
    filled_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    string(name);
    text_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view bytes) {
    return string(bytes, std::string::npos);
}

// `longest` counts bytes as written, escapes included: with 3, the input ab" stops after ab,
// because \" would make 4.
JsonWriter& JsonWriter::string(std::string_view bytes, std::size_t longest) {
    separate();
    text_ += '"';
    const std::size_t start = text_.size();
    while (!bytes.empty()) {
        const std::size_t before = text_.size();
        // Unsigned, or bytes from 80h up could compare as below 20h and be taken for control
        // characters.
        const auto byte = static_cast<uint8_t>(bytes[0]);
        if (byte == '"' || byte == '\\') {
            text_ += '\\';
            text_ += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte < 0x7F) {
            text_ += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            text_ += escape;
        } else if (const std::size_t length = leadingUtf8Character(bytes).length; length > 0) {
            text_.append(bytes.substr(0, length));
            // The last byte of the character is left for the common step at the loop's end.
            bytes.remove_prefix(length - 1);
        } else {
            text_ += "\\ufffd";
        }
        if (text_.size() - start > longest) {
            text_.resize(before);
            break;
        }
        bytes.remove_prefix(1);
    }
    text_ += '"';
    return *this;
}

JsonWriter& JsonWriter::number(int64_t value) {
    separate();
    text_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::number(double value, int decimals) {
    // Checked before separate(), because null() calls it too; a second call after a key would put
    // a comma before the value.
    if (!std::isfinite(value)) {
        return null();
    }
    separate();
    // Room for the largest double in full; to_chars, unlike printf, keeps
    // to the point whatever the locale.
    char digits[400];
    const std::to_chars_result end =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    text_.append(digits, end.ptr);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    separate();
    text_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    text_ += "null";
    return *this;
}
