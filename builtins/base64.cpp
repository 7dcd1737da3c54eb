// The Base64 coder of the mail client.
#include "builtins/base64.h"

#include <cstring>

namespace {

// The 6-bit value of a character looked up by its low 7 bits; -1 outside the alphabet.
int alphabet_value(char character) {
    const char low = static_cast<char>(static_cast<unsigned char>(character) & 0x7F);
    const size_t position = CBase64::alphabet.find(low);
    return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

// Appends the UTF-8 form of the text (terminator excluded); false on an unpaired
// surrogate.
bool append_utf8(std::u16string_view text, std::string& out) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            // The low half is consumed here by ++i, so the loop does not meet it again as an
            // unpaired one. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return false;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

} // namespace

int CBase64::Decode(const char* text, unsigned char* out) {
    if (text == nullptr || out == nullptr || *text == 0)
        return 0;
    const size_t length = std::strlen(text);
    // The buffer must hold length + 1 bytes, more than the decoded bytes need; the zeros left
    // behind them also end a decoded text.
    std::memset(out, 0, length + 1);
    uint32_t accumulator = 0;
    int bits = 0;
    int written = 0;
    for (size_t i = 0; i < length; ++i) {
        // Padding is skipped wherever it stands and adds no bits.
        if (text[i] == '=')
            continue;
        const int value = alphabet_value(text[i]);
        // Bytes decoded before the bad character stay in the buffer, though the answer is 0.
        if (value < 0)
            return 0;
        // Bits already written are not cleared; they move up and out of the 32 bits, and the mask
        // below keeps them out of the next byte.
        accumulator = (accumulator << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>((accumulator >> bits) & 0xFF);
        }
    }
    return written;
}

void CBase64::Encode(std::u16string& out, const unsigned char* bytes, int count) {
    out.clear();
    bytes_ = bytes;
    count_ = bytes == nullptr ? 0 : count;
    bits_held_ = 0;
    accumulator_ = 0;
    for (int i = 0; i < count_; ++i) {
        accumulator_ = (accumulator_ << 8) | bytes_[i];
        bits_held_ += 8;
        // Up to 4 bits wait from earlier bytes, so every third byte makes 12 and yields two
        // characters.
        while (bits_held_ >= 6) {
            bits_held_ -= 6;
            out += static_cast<char16_t>(alphabet[(accumulator_ >> bits_held_) & 0x3F]);
        }
    }
    // One byte over leaves 2 bits, two leave 4; zeros fill them up on the right to a whole
    // character.
    if (bits_held_ > 0)
        out += static_cast<char16_t>(alphabet[(accumulator_ << (6 - bits_held_)) & 0x3F]);
    while (out.size() % 4 != 0)
        out += u'=';
    // The caller's bytes are only borrowed for the call, so no pointer to them is kept.
    bytes_ = nullptr;
    count_ = 0;
}

std::u16string CBase64::EncodeWide(std::u16string_view text) {
    std::string converted;
    if (!append_utf8(text, converted))
        return {};
    // The terminator is encoded too, so an empty text gives four characters, while an empty result
    // means an unpaired surrogate.
    converted += '\0';
    std::u16string out;
    Encode(out, reinterpret_cast<const unsigned char*>(converted.data()),
           static_cast<int>(converted.size()));
    return out;
}
