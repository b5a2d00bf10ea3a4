// Fixed-capacity texts of code page 437 bytes.
//
// The core runs without a heap, so every text has its room inside the record
// or stack frame that holds it. Appending beyond the capacity drops the excess
// bytes: every text of the program has a known longest form, and the
// capacities below are chosen to hold it.
#pragma once

#include <cstddef>
#include <cstdint>

// A literal of the program, already in code page 437. Made by `cp437` at
// compile time from the UTF-8 source text, so that sources can spell
// "Prüfen" and the screen receives the byte 81h.
template <std::size_t N>
struct Cp437Literal {
    char bytes[N];
    uint8_t length;
};

namespace text_detail {
// UTF-8 code points the program uses, and their code page 437 bytes.
struct Cp437Mapping {
    uint32_t codePoint;
    uint8_t byte;
};
inline constexpr Cp437Mapping cp437Mappings[] = {
    {0x00E4, 0x84},  // ä
    {0x00F6, 0x94},  // ö
    {0x00FC, 0x81},  // ü
    {0x25BA, 0x10},  // ► right-pointing pointer
    {0x221A, 0xFB},  // √
    {0x00B7, 0xFA},  // · middle dot
    {0x2588, 0xDB},  // █ full block
    {0x258C, 0xDD},  // ▌ left half block
};

// Deliberately not constexpr: reaching it makes a literal fail to compile.
uint8_t characterOutsideCp437Table();

consteval uint8_t cp437Byte(uint32_t codePoint) {
    if (codePoint < 0x80) {
        return static_cast<uint8_t>(codePoint);
    }
    for (const Cp437Mapping& mapping : cp437Mappings) {
        if (mapping.codePoint == codePoint) {
            return mapping.byte;
        }
    }
    return characterOutsideCp437Table();
}
}  // namespace text_detail

// Converts a UTF-8 string literal to code page 437 at compile time.
template <std::size_t N>
consteval Cp437Literal<N> cp437(const char (&utf8)[N]) {
    Cp437Literal<N> result{};
    std::size_t out = 0;
    for (std::size_t in = 0; in + 1 < N;) {
        const uint8_t lead = static_cast<uint8_t>(utf8[in]);
        uint32_t codePoint = lead;
        std::size_t extra = 0;
        if (lead >= 0xF0) {
            codePoint = lead & 0x07u;
            extra = 3;
        } else if (lead >= 0xE0) {
            codePoint = lead & 0x0Fu;
            extra = 2;
        } else if (lead >= 0xC0) {
            codePoint = lead & 0x1Fu;
            extra = 1;
        }
        ++in;
        for (std::size_t k = 0; k < extra; ++k, ++in) {
            codePoint = (codePoint << 6) | (static_cast<uint8_t>(utf8[in]) & 0x3Fu);
        }
        result.bytes[out++] = static_cast<char>(text_detail::cp437Byte(codePoint));
    }
    result.length = static_cast<uint8_t>(out);
    return result;
}

// A text of at most Capacity bytes. Bytes are code page 437; a text may hold
// any byte value, including 0.
template <std::size_t Capacity>
struct TextOf {
    static_assert(Capacity <= 255, "lengths travel in one byte");
    static constexpr std::size_t capacity = Capacity;

    uint8_t length = 0;
    char bytes[Capacity] = {};

    constexpr TextOf() = default;

    // From a plain ASCII string literal.
    template <std::size_t N>
    constexpr TextOf(const char (&ascii)[N]) {  // NOLINT: implicit by design
        appendBytes(ascii, N - 1);
    }

    template <std::size_t N>
    constexpr TextOf(const Cp437Literal<N>& literal) {  // NOLINT: implicit by design
        appendBytes(literal.bytes, literal.length);
    }

    template <std::size_t Other>
    constexpr TextOf(const TextOf<Other>& other) {  // NOLINT: implicit by design
        appendBytes(other.bytes, other.length);
    }

    constexpr TextOf& appendBytes(const char* source, std::size_t count) {
        for (std::size_t i = 0; i < count && length < Capacity; ++i) {
            bytes[length++] = source[i];
        }
        return *this;
    }

    constexpr TextOf& append(char byte) { return appendBytes(&byte, 1); }

    template <std::size_t N>
    constexpr TextOf& append(const char (&ascii)[N]) {
        return appendBytes(ascii, N - 1);
    }

    template <std::size_t N>
    constexpr TextOf& append(const Cp437Literal<N>& literal) {
        return appendBytes(literal.bytes, literal.length);
    }

    template <std::size_t Other>
    constexpr TextOf& append(const TextOf<Other>& other) {
        return appendBytes(other.bytes, other.length);
    }

    // The 1-based character at position i (1..length), as the texts of the
    // disk identity count them.
    constexpr char at(std::size_t i) const { return bytes[i - 1]; }

    constexpr bool empty() const { return length == 0; }

    template <std::size_t Other>
    constexpr bool operator==(const TextOf<Other>& other) const {
        if (length != other.length) {
            return false;
        }
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes[i] != other.bytes[i]) {
                return false;
            }
        }
        return true;
    }
};

// The general text: a screen row, a report line, a question.
using Text = TextOf<160>;

template <std::size_t A, std::size_t B>
constexpr Text operator+(const TextOf<A>& left, const TextOf<B>& right) {
    Text result(left);
    result.append(right);
    return result;
}
