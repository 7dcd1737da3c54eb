// The "ANSI" code page of the runtime's 8-bit texts: Windows-1252. Bytes 0x00-0x7F and
// 0xA0-0xFF are the code points of the same value; 0x80-0x9F hold the typographic
// characters of the code page, and its five undefined bytes (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, so every byte survives a round trip
// through UTF-16.

#include "platform/text.h"

namespace platform {

namespace {

constexpr char16_t bytes_80_to_9f[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80-0x87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88-0x8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90-0x97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98-0x9F
};

bool is_surrogate_pair(std::u16string_view text, size_t position) {
    return text[position] >= 0xD800 && text[position] <= 0xDBFF && position + 1 < text.size() &&
           text[position + 1] >= 0xDC00 && text[position + 1] <= 0xDFFF;
}

} // namespace

char16_t ansi_to_wide(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return bytes_80_to_9f[byte - 0x80];
    return byte;
}

// The byte of the code page for the character, or '?' when the code page has none.
unsigned char wide_to_ansi(char16_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<unsigned char>(character);
    for (unsigned index = 0; index < 32; ++index) {
        if (bytes_80_to_9f[index] == character)
            return static_cast<unsigned char>(0x80 + index);
    }
    return '?';
}

std::u16string ansi_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char byte : text)
        out.push_back(ansi_to_wide(static_cast<unsigned char>(byte)));
    return out;
}

// A character outside the plane (a surrogate pair) is one character without a byte,
// so it becomes a single '?'.
std::string utf16_to_ansi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t position = 0; position < text.size(); ++position) {
        if (is_surrogate_pair(text, position)) {
            out.push_back('?');
            ++position;
            continue;
        }
        out.push_back(static_cast<char>(wide_to_ansi(text[position])));
    }
    return out;
}

} // namespace platform
