// The byte format of a compiled expression: a 4-byte header (int16 size, header
// included; int16 stamp) and a postfix token stream. Every token starts with a signed
// 16-bit code; multi-byte fields are little-endian and unaligned, so they are read and
// written byte-wise. The compiler writes tokens with the put_* helpers; the executor,
// the worksheet runner and the listings read them with CExpressionReader, which never
// reads past the block it was given.
//
//   CExpressionReader reader(block, block_size);       // block_size from the header
//   int16_t code;
//   while (reader.more() && reader.read_int16(code)) { ... }
#pragma once

#include "exports/types.h"
#include "platform/text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

enum ExpressionToken : int16_t {
    TokChanged = -2,
    TokForStep = -1,
    TokTag = 1,
    TokInteger = 2,
    TokReal = 3,
    TokText = 4,
    TokNegate = 5,
    TokLabelledConstant = 6,
    TokMnemonic = 10,
    TokTagWithMnemonicIndex = 11,
    TokBitAnd = 38,   // &
    TokMultiply = 42, // *
    TokAdd = 43,      // +
    TokSubtract = 45, // -
    TokDivide = 47,   // /
    TokLess = 60,     // <
    TokEqual = 61,    // =
    TokGreater = 62,  // >
    TokBitXor = 94,   // ^
    TokBitOr = 124,   // |
    TokGreaterOrEqual = 128,
    TokLessOrEqual = 129,
    TokNotEqual = 130,
    TokNot = 131,
    TokAnd = 132,
    TokOr = 133,
    TokXor = 134,
    TokFor = 135,
    TokShiftRight = 150,
    TokShiftLeft = 151,
    TokComplement = 152,
    TokIfCondition = 512,
    TokIfThen = 513,
    TokIfElse = 514,
    TokCallBase = 1024, // 1024 + k: call catalogue function k
};

// Header of a compiled expression.
inline constexpr int expression_header_size = 4;
// The size field is read signed: a block is at most this many bytes.
inline constexpr int expression_max_size = 32767;
// Size of a tag reference image in the stream (the CVar, field by field).
inline constexpr int tag_reference_image_size = 10;
// A text constant holds at most this many characters.
inline constexpr int expression_max_text = 1025;
// First two bytes of the UTF-16 string form.
inline constexpr uint8_t string_form_wide_mark[2] = {0xFF, 0xFE};

// The size field of a block (read signed), or 0 when the block is shorter than a header.
inline int expression_block_size(const uint8_t* block, int available) {
    if (block == nullptr || available < expression_header_size)
        return 0;
    return static_cast<int16_t>(static_cast<uint16_t>(block[0] | (block[1] << 8)));
}
inline int expression_block_stamp(const uint8_t* block) {
    return static_cast<int16_t>(static_cast<uint16_t>(block[2] | (block[3] << 8)));
}

// On a little-endian machine the image is the CVar's own layout, copied as it stands.
inline constexpr bool var_image_is_layout =
    std::endian::native == std::endian::little && sizeof(CVar) == tag_reference_image_size &&
    offsetof(CVar, tag) == 0 && offsetof(CVar, index) == 2 && offsetof(CVar, member) == 4 &&
    offsetof(CVar, field) == 6 && offsetof(CVar, flags) == 7 && offsetof(CVar, offset) == 8;

// The fields of the stream at `p`, which the caller has checked lie inside the block.
inline int32_t int32_at(const uint8_t* p) {
    uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits);
    } else {
        for (int i = 3; i >= 0; --i)
            bits = (bits << 8) | p[i];
    }
    return static_cast<int32_t>(bits);
}
inline double double_at(const uint8_t* p) {
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, p, sizeof bits);
    } else {
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | p[i];
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
// The 10-byte tag reference image.
inline CVar var_at(const uint8_t* p) {
    CVar var;
    if constexpr (var_image_is_layout) {
        std::memcpy(&var, p, tag_reference_image_size);
        return var;
    }
    var.tag = static_cast<uint16_t>(p[0] | (p[1] << 8));
    var.index = static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8)));
    var.member = static_cast<uint16_t>(p[4] | (p[5] << 8));
    var.field = p[6];
    var.flags = p[7];
    var.offset = static_cast<uint16_t>(p[8] | (p[9] << 8));
    return var;
}

// Bounded little-endian reader over the token area [begin, end) of one block. Each read
// returns false and leaves the cursor where it was when the field would pass the end.
class CExpressionReader {
public:
    // data: the whole block; size: its size field (header included).
    CExpressionReader(const uint8_t* data, int size)
        : data_(data), end_(size < expression_header_size ? expression_header_size : size),
          position_(expression_header_size) {}

    bool more() const { return position_ < end_; }
    // Offset from the start of the block.
    int position() const { return position_; }
    // Offset counted from the first token (what the executor's traces report).
    int token_position() const { return position_ - expression_header_size; }
    int token_area_size() const { return end_ - expression_header_size; }
    int end() const { return end_; }
    void set_position(int position) { position_ = position; }

    bool peek_int16(int16_t& value) const {
        if (!fits(2))
            return false;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&value, data_ + position_, sizeof value);
        } else {
            value = static_cast<int16_t>(
                static_cast<uint16_t>(data_[position_] | (data_[position_ + 1] << 8)));
        }
        return true;
    }
    bool read_int16(int16_t& value) {
        if (!peek_int16(value))
            return false;
        position_ += 2;
        return true;
    }
    bool read_uint8(uint8_t& value) {
        if (!fits(1))
            return false;
        value = data_[position_++];
        return true;
    }
    bool read_int32(int32_t& value) {
        if (!fits(4))
            return false;
        value = int32_at(data_ + position_);
        position_ += 4;
        return true;
    }
    bool read_double(double& value) {
        if (!fits(8))
            return false;
        value = double_at(data_ + position_);
        position_ += 8;
        return true;
    }
    // The 10-byte tag reference image.
    bool read_var(CVar& var) {
        if (!fits(tag_reference_image_size))
            return false;
        var = var_at(data_ + position_);
        position_ += tag_reference_image_size;
        return true;
    }
    // Skips n bytes.
    bool skip(int n) {
        if (n < 0 || !fits(n))
            return false;
        position_ += n;
        return true;
    }
    // Raw access for the string forms, which their reader scans within the block.
    const uint8_t* data() const { return data_; }

private:
    // The cursor never leaves [header, end]: the constructor starts it at the first token
    // and every move is checked against the end.
    bool fits(int n) const { return n >= 0 && end_ - position_ >= n; }

    const uint8_t* data_;
    int end_;
    int position_;
};

// Appending token fields to a byte sink (anything with Write(const void*, int), such as
// CMyBuffer), little-endian.
template <class Sink> void put_int16(Sink& sink, int16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF),
                              static_cast<uint8_t>((static_cast<uint16_t>(value) >> 8) & 0xFF)};
    sink.Write(bytes, 2);
}
template <class Sink> void put_uint8(Sink& sink, uint8_t value) {
    sink.Write(&value, 1);
}
template <class Sink> void put_int32(Sink& sink, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    sink.Write(bytes, 4);
}
template <class Sink> void put_double(Sink& sink, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    sink.Write(bytes, 8);
}
template <class Sink> void put_var(Sink& sink, const CVar& var) {
    put_int16(sink, static_cast<int16_t>(var.tag));
    put_int16(sink, var.index);
    put_int16(sink, static_cast<int16_t>(var.member));
    put_uint8(sink, var.field);
    put_uint8(sink, var.flags);
    put_int16(sink, static_cast<int16_t>(var.offset));
}

// The string form of TokText and TokLabelledConstant at the cursor: UTF-16 (0xFF 0xFE,
// the characters, a zero character) or the older 8-bit form (zero-terminated, padded to
// an even size). Keeps at most max_chars characters in text and moves behind the form;
// false when the form is not closed inside the block (the cursor stays).
inline bool read_string_form(CExpressionReader& reader, std::u16string& text,
                             int max_chars = expression_max_text) {
    text.clear();
    const uint8_t* data = reader.data();
    int position = reader.position();
    const int end = reader.end();
    if (end - position >= 2 && data[position] == 0xFF && data[position + 1] == 0xFE) {
        for (int at = position + 2; end - at >= 2; at += 2) {
            const auto character = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
            if (character == 0) {
                reader.set_position(at + 2);
                return true;
            }
            if (static_cast<int>(text.size()) < max_chars)
                text.push_back(character);
        }
        text.clear();
        return false;
    }
    for (int at = position; at < end; ++at) {
        if (data[at] == 0) {
            const int length = at - position;
            const int behind = at + 1 + (length % 2 == 0 ? 1 : 0);
            if (behind > end)
                break;
            text = platform::ansi_to_utf16(std::string_view(
                reinterpret_cast<const char*>(data + position), static_cast<size_t>(length)));
            if (static_cast<int>(text.size()) > max_chars)
                text.resize(static_cast<size_t>(max_chars));
            reader.set_position(behind);
            return true;
        }
    }
    text.clear();
    return false;
}

// The string form at the cursor into a caller buffer of max_chars + 1 characters, without
// a heap: keeps at most max_chars characters, terminates and moves behind the form.
// Returns the length kept, or -1 when the form is not closed inside the block (the
// cursor stays, out is empty).
inline int read_string_form_into(CExpressionReader& reader, char16_t* out, int max_chars) {
    out[0] = 0;
    const uint8_t* data = reader.data();
    const int position = reader.position();
    const int end = reader.end();
    int length = 0;
    if (end - position >= 2 && data[position] == 0xFF && data[position + 1] == 0xFE) {
        for (int at = position + 2; end - at >= 2; at += 2) {
            const auto character = static_cast<char16_t>(data[at] | (data[at + 1] << 8));
            if (character == 0) {
                out[length] = 0;
                reader.set_position(at + 2);
                return length;
            }
            if (length < max_chars)
                out[length++] = character;
        }
        out[0] = 0;
        return -1;
    }
    for (int at = position; at < end; ++at) {
        if (data[at] == 0) {
            const int behind = at + 1 + ((at - position) % 2 == 0 ? 1 : 0);
            if (behind > end)
                break;
            for (int i = position; i < at && length < max_chars; ++i)
                out[length++] = platform::ansi_to_wide(data[i]);
            out[length] = 0;
            reader.set_position(behind);
            return length;
        }
    }
    out[0] = 0;
    return -1;
}

// n characters at the cursor, 2n bytes when wide, else n 8-bit bytes; no terminator.
inline bool read_counted_chars(CExpressionReader& reader, int32_t count, bool wide,
                               std::u16string& text) {
    text.clear();
    if (count < 0)
        return false;
    const int64_t bytes = wide ? int64_t{count} * 2 : int64_t{count};
    if (bytes > reader.end() - reader.position())
        return false;
    const uint8_t* p = reader.data() + reader.position();
    if (wide) {
        text.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            text[static_cast<size_t>(i)] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    } else {
        text = platform::ansi_to_utf16(
            std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(count)));
    }
    reader.skip(static_cast<int>(bytes));
    return true;
}

// The name string of TokMnemonic and TokTagWithMnemonicIndex: uint8 width flag (1 wide),
// int32 count, the characters. wide tells the width for a text default that follows.
inline bool read_name_string(CExpressionReader& reader, std::u16string& name, bool& wide) {
    const int start = reader.position();
    uint8_t flag = 0;
    int32_t count = 0;
    if (!reader.read_uint8(flag) || !reader.read_int32(count)) {
        reader.set_position(start);
        return false;
    }
    wide = flag == 1;
    if (!read_counted_chars(reader, count, wide, name)) {
        reader.set_position(start);
        return false;
    }
    return true;
}

// Writes the UTF-16 string form: 0xFF 0xFE, the characters, a zero character.
template <class Sink> void put_string_form(Sink& sink, std::u16string_view text) {
    sink.Write(string_form_wide_mark, 2);
    for (char16_t character : text)
        put_int16(sink, static_cast<int16_t>(character));
    put_int16(sink, 0);
}
// Writes a wide name string: flag 1, the count, the characters.
template <class Sink> void put_name_string(Sink& sink, std::u16string_view name) {
    put_uint8(sink, 1);
    put_int32(sink, static_cast<int32_t>(name.size()));
    for (char16_t character : name)
        put_int16(sink, static_cast<int16_t>(character));
}
