// Tests of the compiled expression's byte format: every token written by the stream's
// writers gives its exact bytes and reads back with its operands, and the older 8-bit
// string forms, which only readers meet, decode with their padding.
#include "tests/script/compiled_block_walk.h"

#include "foundation/my_buffer.h"
#include "script/expression_tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::CDecodedToken;
using test_support::decode_block;

// A block of the given token bytes behind a header with stamp 0.
std::vector<uint8_t> block_of(const std::vector<uint8_t>& tokens) {
    // The size field counts its own 4 header bytes as well as the tokens and is stored low byte
    // first. Six token bytes give size 10, so the header is 0A 00 00 00.
    const size_t size = tokens.size() + 4;
    std::vector<uint8_t> block = {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8), 0,
                                  0};
    block.insert(block.end(), tokens.begin(), tokens.end());
    return block;
}

// Runs a writer on a fresh stream and returns a copy of its bytes, so the result outlives the
// stream. The stream's position after writing marks the end of the data.
std::vector<uint8_t> written(const std::function<void(CMyBuffer&)>& write) {
    CMyBuffer stream;
    write(stream);
    return {stream.GetData(), stream.GetData() + stream.GetPosition()};
}

// The image below is these fields in order, low byte first: 0x0102 as 02 01, -3 as FD FF, 0x1FFF
// as FF 1F, then 24 and 1 in one byte each, then 0x03FF as FF 03. That makes ten bytes, and a
// change to one constant must be made in the other.
const CVar sample_var = {0x0102, -3, 0x1FFF, 24, 1, 0x03FF};
const std::vector<uint8_t> sample_image = {0x02, 0x01, 0xFD, 0xFF, 0xFF,
                                           0x1F, 0x18, 0x01, 0xFF, 0x03};

// Joins byte lists so that sample_image can be placed inside an expected token. The left side is
// taken by value, so neither operand is changed.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ExpressionTokensTest, EveryTokenIsWrittenAndReadInItsExactBytes) {
    // One token seen from both sides: write produces it, bytes is the exact result, and check
    // inspects the operands after those same bytes are decoded.
    struct Case {
        const char* name;
        std::function<void(CMyBuffer&)> write;
        std::vector<uint8_t> bytes;
        std::function<void(const CDecodedToken&)> check;
    };
    // For tokens that consist of their 2-byte code alone; the loop still compares the code and the
    // length.
    const auto no_operands = [](const CDecodedToken&) {};
    std::vector<Case> cases = {
        {"tag",
         [](CMyBuffer& s) {
             put_int16(s, TokTag);
             put_var(s, sample_var);
         },
         std::vector<uint8_t>{0x01, 0x00} + sample_image,
         [](const CDecodedToken& t) {
             EXPECT_EQ(t.var.tag, 0x0102);
             EXPECT_EQ(t.var.index, -3);
             EXPECT_EQ(t.var.member, 0x1FFF);
             EXPECT_EQ(t.var.field, 24);
             EXPECT_EQ(t.var.flags, 1);
             EXPECT_EQ(t.var.offset, 0x03FF);
         }},
        {"changed mark", [](CMyBuffer& s) { put_int16(s, TokChanged); }, {0xFE, 0xFF}, no_operands},
        {"integer",
         [](CMyBuffer& s) {
             // The code comes first as 16 bits, then the operand in 32 bits: -2 is FE FF FF FF,
             // which also shows that the sign survives.
             put_int16(s, TokInteger);
             put_int32(s, -2);
         },
         {0x02, 0x00, 0xFE, 0xFF, 0xFF, 0xFF},
         [](const CDecodedToken& t) { EXPECT_EQ(t.integer, -2); }},
        {"real",
         [](CMyBuffer& s) {
             // -0.75 is exact in binary, 0xBFE8000000000000, so the bytes can be listed and the
             // value compared without a tolerance.
             put_int16(s, TokReal);
             put_double(s, -0.75);
         },
         {0x03, 0x00, 0, 0, 0, 0, 0, 0, 0xE8, 0xBF},
         [](const CDecodedToken& t) { EXPECT_EQ(t.real, -0.75); }},
        {"text",
         [](CMyBuffer& s) {
             // The string form starts with FF FE, then holds 16-bit characters low byte first and
             // closes with a zero character. The accented letter lies above 7 bits and must come
             // out as E9 00.
             put_int16(s, TokText);
             put_string_form(s, u"h\u00e9");
         },
         {0x04, 0x00, 0xFF, 0xFE, 0x68, 0x00, 0xE9, 0x00, 0x00, 0x00},
         [](const CDecodedToken& t) { EXPECT_EQ(t.text, u"h\u00e9"); }},
        {"empty text",
         [](CMyBuffer& s) {
             // An empty text still carries the FF FE mark and the closing zero, four bytes behind
             // the code.
             put_int16(s, TokText);
             put_string_form(s, u"");
         },
         {0x04, 0x00, 0xFF, 0xFE, 0x00, 0x00},
         [](const CDecodedToken& t) { EXPECT_EQ(t.text, u""); }},
        {"labelled constant",
         [](CMyBuffer& s) {
             put_int16(s, TokLabelledConstant);
             put_string_form(s, u"x");
         },
         {0x06, 0x00, 0xFF, 0xFE, 0x78, 0x00, 0x00, 0x00},
         [](const CDecodedToken& t) { EXPECT_EQ(t.text, u"x"); }},
        {"mnemonic with a number",
         [](CMyBuffer& s) {
             // The name string is a width flag of 1, a 32-bit character count and the characters
             // without a closing zero. The 16-bit kind behind it selects the default that follows:
             // 1 a double, 0 a tag, 2 a text.
             put_int16(s, TokMnemonic);
             put_name_string(s, u"#A");
             put_int16(s, 1);
             put_double(s, 1.5);
         },
         {0x0A, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x23, 0x00, 0x41, 0x00,
          0x01, 0x00, 0,    0,    0,    0,    0,    0,    0xF8, 0x3F},
         [](const CDecodedToken& t) {
             EXPECT_EQ(t.name, u"#A");
             EXPECT_EQ(t.kind, 1);
             EXPECT_EQ(t.real, 1.5);
         }},
        {"mnemonic with a tag",
         [](CMyBuffer& s) {
             put_int16(s, TokMnemonic);
             put_name_string(s, u"#T");
             put_int16(s, 0);
             put_var(s, sample_var);
         },
         std::vector<uint8_t>{0x0A, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x23, 0x00, 0x54, 0x00,
                              0x00, 0x00} +
             sample_image,
         [](const CDecodedToken& t) {
             EXPECT_EQ(t.kind, 0);
             EXPECT_EQ(t.var.tag, 0x0102);
         }},
        {"mnemonic with a text",
         [](CMyBuffer& s) {
             // A text default has a 32-bit character count and no closing zero, unlike the string
             // form behind TokText.
             put_int16(s, TokMnemonic);
             put_name_string(s, u"#S");
             put_int16(s, 2);
             put_int32(s, 2);
             put_int16(s, u'o');
             put_int16(s, u'k');
         },
         {0x0A, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x23, 0x00, 0x53, 0x00,
          0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x6F, 0x00, 0x6B, 0x00},
         [](const CDecodedToken& t) {
             EXPECT_EQ(t.kind, 2);
             EXPECT_EQ(t.text, u"ok");
         }},
        {"tag with a mnemonic index",
         [](CMyBuffer& s) {
             // The tag comes before the index name here, while a mnemonic token puts its name
             // first.
             put_int16(s, TokTagWithMnemonicIndex);
             put_var(s, sample_var);
             put_name_string(s, u"#n");
         },
         std::vector<uint8_t>{0x0B, 0x00} + sample_image +
             std::vector<uint8_t>{0x01, 0x02, 0x00, 0x00, 0x00, 0x23, 0x00, 0x6E, 0x00},
         [](const CDecodedToken& t) {
             EXPECT_EQ(t.var.offset, 0x03FF);
             EXPECT_EQ(t.name, u"#n");
         }},
        {"call",
         [](CMyBuffer& s) {
             // The function number is added to the base, so 62 gives the code 0x043E, stored as 3E
             // 04. The 16 bits behind it read back as count.
             put_int16(s, static_cast<int16_t>(TokCallBase + 62));
             put_int16(s, 1);
         },
         {0x3E, 0x04, 0x01, 0x00},
         [](const CDecodedToken& t) { EXPECT_EQ(t.count, 1); }},
        {"for step",
         [](CMyBuffer& s) {
             put_int16(s, TokForStep);
             put_int16(s, 3);
         },
         {0xFF, 0xFF, 0x03, 0x00},
         [](const CDecodedToken& t) { EXPECT_EQ(t.count, 3); }},
    };
    // Codes without operands. Those from 512 on have a nonzero high byte, 513 being 01 02, so a
    // reader that looked at the low byte alone would fail.
    for (int code : {5,   38,  42,  43,  45,  47,  60,  61,  62,  94,  124, 128, 129,
                     130, 131, 132, 133, 134, 135, 150, 151, 152, 512, 513, 514}) {
        // The code is captured by value because the writer runs in the later loop, when this loop
        // variable is gone.
        cases.push_back({"operator or mark",
                         [code](CMyBuffer& s) { put_int16(s, static_cast<int16_t>(code)); },
                         {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8)},
                         no_operands});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operator cases share one name, so the code is traced too to tell which of them
        // failed.
        SCOPED_TRACE(c.bytes[0] | (c.bytes[1] << 8));
        EXPECT_EQ(written(c.write), c.bytes);
        const std::vector<uint8_t> block = block_of(c.bytes);
        std::vector<CDecodedToken> tokens;
        ASSERT_TRUE(decode_block(block.data(), static_cast<int>(block.size()), tokens));
        // One token must account for the whole block; the assertion also guards the access to
        // tokens[0] below.
        ASSERT_EQ(tokens.size(), 1u);
        // The cast back to 16 bits makes FF FF compare as -1 and FE FF as -2, the signed form of
        // the decoded code.
        EXPECT_EQ(tokens[0].code, static_cast<int16_t>(c.bytes[0] | (c.bytes[1] << 8)));
        c.check(tokens[0]);
        // Any token cut short does not decode.
        std::vector<uint8_t> cut = block_of({c.bytes.begin(), c.bytes.end() - 1});
        // The header of the cut block was rebuilt for the shorter length, so the failure has to
        // come from the token and not from a size that disagrees.
        EXPECT_FALSE(decode_block(cut.data(), static_cast<int>(cut.size()), tokens));
    }
}

TEST(ExpressionTokensTest, EightBitStringFormsReadWithTheirPadding) {
    struct Case {
        const char* name;
        std::vector<uint8_t> form; // behind the code 4 or 6
        std::u16string text;
    };
    // The characters and their closing zero are padded to an even length: "ABC" needs 4 bytes
    // without a pad, "AB" needs 3 and gets one more. The byte 0x80 becomes the euro sign, so bytes
    // are converted through a code page and not simply widened.
    const Case cases[] = {
        {"odd length", {'A', 'B', 'C', 0}, u"ABC"},
        {"even length", {'A', 'B', 0, 0}, u"AB"},
        {"empty", {0, 0}, u""},
        {"code page", {0x80, 'x', 0, 0}, u"\u20acx"},
    };
    for (const Case& c : cases) {
        for (int16_t code : {TokText, TokLabelledConstant}) {
            SCOPED_TRACE(c.name);
            // The form, then a negation, which must start right behind it.
            const std::vector<uint8_t> tokens =
                std::vector<uint8_t>{static_cast<uint8_t>(code), 0} + c.form +
                std::vector<uint8_t>{0x05, 0x00};
            const std::vector<uint8_t> block = block_of(tokens);
            std::vector<CDecodedToken> decoded;
            ASSERT_TRUE(decode_block(block.data(), static_cast<int>(block.size()), decoded));
            ASSERT_EQ(decoded.size(), 2u);
            EXPECT_EQ(decoded[0].text, c.text);
            EXPECT_EQ(decoded[1].code, TokNegate);
            // The offset counts from the start of the block: 4 for the header, 2 for the code,
            // then the form. After "AB" the negation starts at 10; without skipping the pad it
            // would be looked for at 9.
            EXPECT_EQ(decoded[1].offset, 4 + 2 + static_cast<int>(c.form.size()));
        }
    }
    // The 8-bit name string (width flag other than 1) and an 8-bit text default.
    const std::vector<uint8_t> mnemonic =
        block_of({0x0A, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, '#', 'A', 0x02, 0x00, 0x02, 0x00, 0x00,
                  0x00, 'o', 'k'});
    // Both the name and the text default take one byte per character here, and neither has a
    // closing zero or a pad.
    std::vector<CDecodedToken> decoded;
    ASSERT_TRUE(decode_block(mnemonic.data(), static_cast<int>(mnemonic.size()), decoded));
    EXPECT_EQ(decoded[0].name, u"#A");
    EXPECT_EQ(decoded[0].text, u"ok");

    // Forms that are not closed inside the block.
    const std::vector<uint8_t> unclosed[] = {
        block_of({0x04, 0x00, 0xFF, 0xFE, 0x41, 0x00}), block_of({0x04, 0x00, 'A', 'B'}),
        block_of({0x04, 0x00, 'A', 'B', 0}), // the pad byte would pass the block
    };
    // The last block is 4 + 2 + 3 = 9 bytes long. Its string is closed at offset 8, but the pad
    // would lie at offset 9, just outside.
    for (const std::vector<uint8_t>& block : unclosed)
        EXPECT_FALSE(decode_block(block.data(), static_cast<int>(block.size()), decoded));
}

} // namespace
