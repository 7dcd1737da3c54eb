// Compiled expressions assembled token by token for the executor, worksheet and listing
// tests, and the application they run on: integer tags A, B, I, X, Bad, a real R, a text
// T, an array Arr[0..4] and its index tag Idx.
//
//   ExpressionBlock block;
//   block.integer(7).integer(2).op(TokDivide);
//   MTExecute(block.data(), &result, 0, 0, -1, nullptr);
#pragma once

#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "script/expression_tokens.h"
#include "script/math_value.h"

#include "tests/tags/tag_database_fixture.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// Builds compiled expression blocks by hand and supplies the tag database they run against. Each
// builder method appends a token code and its operands to one byte vector and returns the block,
// so calls chain in execution order: operands first, then the operator or call that consumes them.
// The data method writes the size into the header and hands out the pointer for the executor.
// Tokens that name a tag look it up in the open database, so a ScriptSample has to be constructed
// first; its static helpers then write and read the same tags.
class ExpressionBlock {
public:
    // Four bytes are reserved for the header: the size in the first two, filled in by data(), and
    // the stamp in the last two, which stay 0 unless a test changes them.
    ExpressionBlock() : bytes_(4, 0) {}

    void Write(const void* data, int n) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }

    ExpressionBlock& code(int16_t value) {
        put_int16(*this, value);
        return *this;
    }
    ExpressionBlock& integer(int32_t value) {
        code(TokInteger);
        put_int32(*this, value);
        return *this;
    }
    ExpressionBlock& real(double value) {
        code(TokReal);
        put_double(*this, value);
        return *this;
    }
    ExpressionBlock& text(std::u16string_view value) {
        code(TokText);
        put_string_form(*this, value);
        return *this;
    }
    ExpressionBlock& labelled(std::u16string_view value) {
        code(TokLabelledConstant);
        put_string_form(*this, value);
        return *this;
    }
    ExpressionBlock& tag(const CVar& var) {
        code(TokTag);
        put_var(*this, var);
        return *this;
    }
    ExpressionBlock& tag(const char16_t* name) { return tag(var(name)); }
    // CHANGED is a postfix token: the tag is appended first and the token that tests it follows.
    ExpressionBlock& changed(const char16_t* name) { return tag(name).code(TokChanged); }
    ExpressionBlock& op(int16_t token) { return code(token); }
    // The arguments must already be in the block. The token is the function number added to
    // TokCallBase, followed by the argument count as 16 bits; the count is not checked against
    // what was appended.
    ExpressionBlock& call(int function, int16_t count) {
        code(static_cast<int16_t>(TokCallBase + function));
        put_int16(*this, count);
        return *this;
    }
    ExpressionBlock& for_step() {
        code(TokForStep);
        // The count is always 3, for the start, limit and step appended before it.
        put_int16(*this, 3);
        return *this;
    }
    // A mnemonic with a number default.
    ExpressionBlock& mnemonic(std::u16string_view name, double number) {
        code(TokMnemonic);
        put_name_string(*this, name);
        // This word tells the kind of default that follows: 0 a tag image, 1 a double, 2 a text.
        put_int16(*this, 1);
        put_double(*this, number);
        return *this;
    }
    ExpressionBlock& mnemonic_text(std::u16string_view name, std::u16string_view text) {
        code(TokMnemonic);
        put_name_string(*this, name);
        put_int16(*this, 2);
        // The length goes in front as 32 bits and counts characters, not bytes; no terminator
        // follows them.
        put_int32(*this, static_cast<int32_t>(text.size()));
        for (char16_t c : text)
            put_int16(*this, static_cast<int16_t>(c));
        return *this;
    }
    ExpressionBlock& mnemonic_tag(std::u16string_view name, const CVar& fallback) {
        code(TokMnemonic);
        put_name_string(*this, name);
        put_int16(*this, 0);
        put_var(*this, fallback);
        return *this;
    }
    ExpressionBlock& tag_with_mnemonic_index(const CVar& var, std::u16string_view name) {
        code(TokTagWithMnemonicIndex);
        put_var(*this, var);
        put_name_string(*this, name);
        return *this;
    }
    // Appends bytes as they are, with no token code and no check, for streams that the other
    // methods cannot form.
    ExpressionBlock& raw(std::initializer_list<uint8_t> values) {
        bytes_.insert(bytes_.end(), values);
        return *this;
    }

    // The block with its header filled in (size, stamp 0).
    const unsigned char* data() {
        // The size counts the header too and is stored low byte first: two integers and an
        // operator take 4 + 6 + 6 + 2 = 18 bytes, so 0x12 0x00. A later append leaves the size
        // stale and may move the buffer, so call data() again after it.
        const auto size = static_cast<uint16_t>(bytes_.size());
        bytes_[0] = static_cast<uint8_t>(size & 0xFF);
        bytes_[1] = static_cast<uint8_t>(size >> 8);
        return bytes_.data();
    }
    std::vector<uint8_t>& bytes() { return bytes_; }

    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return reference;
    }

private:
    std::vector<uint8_t> bytes_;
};

// The application the script tests run on.
class ScriptSample {
public:
    ScriptSample() {
        // The fourth field is the type: 1 integer, 2 real, 3 text. The third is the highest index,
        // so Arr with 4 has the elements 0 to 4.
        fixture.write_database_file(
            "tagl.txt",
            {u"Application tags", u"0|A|0|1|-|Integer", u"#1|B|0|1|-|Integer", u"#2|R|0|2|-|Real",
             u"#3|T|0|3|-|Text", u"#4|I|0|1|-|Loop", u"#5|X|0|1|-|Sum", u"#6|Bad|0|1|-|Bad quality",
             u"#7|Arr|4|1|-|Array", u"#8|Idx|0|1|-|Index", u"#9|S|0|2|-|Real sum",
             u"#10|J|0|1|-|Loop", u"#11|Next|0|1|-|Row kind", u"#12|Goto|0|1|-|Row kind"});
        // The tag list must be on disk before the database is opened.
        opened = DBOpen();
    }

    static CVar var(const char16_t* name) { return ExpressionBlock::var(name); }
    // The default 192 is the quality the tests expect from good operands; pass 0 to make a bad
    // one.
    static void set(const char16_t* name, int value, uint16_t quality = 192) {
        const CVar reference = var(name);
        VXWriteIntEx(&reference, value, quality, nullptr, -1);
    }
    static void set_real(const char16_t* name, double value) {
        const CVar reference = var(name);
        VXWriteDouble(&reference, value, -1);
    }
    static void set_text(const char16_t* name, const char16_t* value) {
        const CVar reference = var(name);
        VXWriteString(&reference, value, -1);
    }
    static int integer(const char16_t* name) {
        const CVar reference = var(name);
        return VXReadInt(&reference);
    }
    static double real(const char16_t* name) {
        const CVar reference = var(name);
        double value = 0;
        VXReadDouble(&reference, &value);
        return value;
    }

    TagDatabaseFixture fixture;
    // Keeps the result of DBOpen for the test to check, since the fatal assertions of gtest cannot
    // be used in a constructor.
    int opened = 0;
};

// A result record filled with a pattern, so that a field the executor forgets shows.
inline CMathValue dirty_value() {
    CMathValue value;
    // A 16-bit field left unwritten reads 0x5A5A, which is 23130 and unlike the types and
    // qualities the tests expect.
    std::memset(&value, 0x5A, sizeof value);
    return value;
}

// The buffer starts zeroed and holds 1025 characters and a terminator, the longest text constant
// that the compiler accepts.
inline std::u16string text_of(const CMathValue& value) {
    char16_t text[1026] = {};
    MTGetString(text, &value);
    return text;
}

} // namespace test_support
