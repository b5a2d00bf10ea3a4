// One JSON text made piece by piece, as the record of a run writes its
// lines: objects and arrays, their members in the order written, and no
// blank between the pieces (RFC 8259).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter {
  public:
    // A value: at the top, as an array's next element, or as the value of
    // the member whose key was written last.
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The key of the next member of the object open now.
    JsonWriter& key(std::string_view name);
    // Any bytes, written as valid UTF-8: each valid UTF-8 sequence as it is,
    // each byte that is not part of one as U+FFFD (written "\ufffd"); '"',
    // '\' and the control characters (00h-1Fh, 7Fh) escaped.
    JsonWriter& string(std::string_view bytes);
    // The same, cut where its text between the quotes would pass `longest`
    // bytes, never inside an escape or a character.
    JsonWriter& string(std::string_view bytes, std::size_t longest);
    JsonWriter& number(int64_t value);
    // With `decimals` digits after the point; a value that is not finite is
    // written as null.
    JsonWriter& number(double value, int decimals);
    JsonWriter& boolean(bool value);
    JsonWriter& null();

    // key(name) and the value.
    JsonWriter& field(std::string_view name, std::string_view text) {
        return key(name).string(text);
    }
    JsonWriter& field(std::string_view name, const char* text) { return key(name).string(text); }
    JsonWriter& field(std::string_view name, int64_t value) { return key(name).number(value); }
    JsonWriter& field(std::string_view name, int value) { return key(name).number(int64_t{value}); }
    JsonWriter& field(std::string_view name, bool value) { return key(name).boolean(value); }

    // What was written so far.
    const std::string& text() const { return text_; }

  private:
    // Before a value or a key: a comma after an element or member before it.
    void separate();

    std::string text_;
    // For each open object or array: whether it has an element yet.
    std::vector<bool> filled_;
    bool afterKey_ = false;
};
