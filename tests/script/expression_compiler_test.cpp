// Tests of the expression compiler through MTCompile: the byte streams of whole
// expressions, precedence and grouping, every operand form the scanner delivers, the
// compile errors, the limits of nesting and size, and the header's stamp, reuse and
// force flag.
#include "tests/script/compile_sample.h"

#include "exports/mt.h"
#include "exports/vx.h"
#include "script/expression_compiler.h"
#include "tags/tag_fields.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::CDecodedToken;
using test_support::CompileSample;
using test_support::decode_block;
using test_support::join;
using test_support::le16;
using test_support::to_utf8;
using test_support::token_codes;

// Compiles texts through MTCompile and compares either the exact bytes of the block or the tokens
// decoded from it. Most tests are tables: a row gives a text and its expected outcome, and a
// scoped trace names the row that failed. Successful blocks go through tokens_of, which also
// checks that the tokens leave one value on the stack, while failures are judged by the error code
// and the four-byte empty block. The later tests call the entry points directly, because they
// depend on what the buffer and the force flag hold between calls. All of them use the tag
// database opened by the sample, and some change its version or close it.
std::vector<uint8_t> image_of_tag(int tag) {
    return {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), 0, 0, 0, 0, 0, 0, 0, 0};
}
// The low byte comes first. The cast to unsigned keeps the shifts well defined for negative
// values, so -1 gives four bytes of 0xFF.
std::vector<uint8_t> le32(int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

class ExpressionCompilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sample.opened, 1);
        // The byte images and several tables write the number of tag A as a plain 5, so a change
        // in the sample's tag order has to stop here and not in every row.
        ASSERT_EQ(CompileSample::tag(u"A"), 5);
    }
    // Only for blocks that hold an expression: an empty block leaves no value and would fail the
    // second check. The checks are not fatal, so callers assert on the token count before they
    // index the result.
    static std::vector<CDecodedToken> tokens_of(const CompileSample::Result& result) {
        std::vector<CDecodedToken> tokens;
        EXPECT_TRUE(
            decode_block(result.block.data(), static_cast<int>(result.block.size()), tokens));
        EXPECT_TRUE(test_support::leaves_one_value(tokens));
        return tokens;
    }
    static std::vector<int> codes_of(const char16_t* text, int allow = 0) {
        const CompileSample::Result result = CompileSample::compile(text, allow);
        EXPECT_EQ(result.error, 0) << to_utf8(text);
        return token_codes(tokens_of(result));
    }
    // gtest constructs a new fixture for each test, so a version changed or a database closed by
    // one test is met by a newly constructed sample in the next.
    CompileSample sample;
};

TEST_F(ExpressionCompilerTest, WorkedExamplesGiveTheirBytes) {
    const int a = 5;
    struct Case {
        const char16_t* text;
        int allow;
        std::vector<uint8_t> block;
    };
    // The first two bytes are the size with header, the next two the stamp 7. A + 2 * 3 takes 4 +
    // 12 + 6 + 6 + 2 + 2 = 32 bytes, 0x20, with the multiplication ahead of the addition. FOR puts
    // a token in front of its three operands and another, with the count 3, behind them. Texts
    // start with the bytes FF FE and end with a 16-bit zero, so even an empty text takes 4 bytes
    // after its code.
    const Case cases[] = {
        {u"A + 2 * 3", 0,
         join({{0x20, 0x00, 0x07, 0x00},
               le16(TokTag),
               image_of_tag(a),
               le16(TokInteger),
               le32(2),
               le16(TokInteger),
               le32(3),
               {0x2A, 0x00},
               {0x2B, 0x00}})},
        {u"FOR(1, 10, 1)", 1,
         join({{0x1C, 0x00, 0x07, 0x00},
               {0x87, 0x00},
               {0x02, 0x00},
               le32(1),
               {0x02, 0x00},
               le32(10),
               {0x02, 0x00},
               le32(1),
               {0xFF, 0xFF},
               {0x03, 0x00}})},
        {u"CHANGED(A)", 1,
         join({{0x12, 0x00, 0x07, 0x00}, {0x01, 0x00}, image_of_tag(a), {0xFE, 0xFF}})},
        {u"\"\"", 0, {0x0A, 0x00, 0x07, 0x00, 0x04, 0x00, 0xFF, 0xFE, 0x00, 0x00}},
        {u"\"ab\"", 0, {0x0E, 0x00, 0x07, 0x00, 0x04, 0x00, 0xFF, 0xFE, 'a', 0, 'b', 0, 0, 0}},
        {u"2.5", 0, {0x0E, 0x00, 0x07, 0x00, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0x04, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        const CompileSample::Result result = CompileSample::compile(c.text, c.allow);
        ASSERT_EQ(result.error, 0);
        // Only the bytes that the header counts are compared; the rest of the buffer is not part
        // of the block.
        EXPECT_EQ(std::vector<uint8_t>(result.block.begin(), result.block.begin() + result.size()),
                  c.block);
    }
}

TEST_F(ExpressionCompilerTest, OperatorsGroupByTheirLevels) {
    // IF is function 0, so its call token is the base itself.
    const int call_if = TokCallBase;
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
    };
    // Codes stand in execution order, operands before operators. Unary minus binds looser than *
    // but tighter than +: -A*B multiplies first and negates the product, -A+B negates A first.
    // Subtraction and ^ group to the left, but & groups to the right, so a & b & c loads all three
    // tags before the two 38s. NOT sits between arithmetic and comparison. Inside IF, 512 follows
    // the condition, 513 the second argument and 514 the third.
    const Case cases[] = {
        {u"IF(A > 1, X, Y)", {1, 2, 62, 512, 1, 513, 1, 514, call_if}},
        {u"-A*B", {1, 1, 42, 5}},
        {u"-A+B", {1, 5, 1, 43}},
        {u"1 - 2 - 3", {2, 2, 45, 2, 45}},
        {u"a & b & c", {1, 1, 1, 38, 38}},
        {u"A ^ B ^ C", {1, 1, 94, 1, 94}},
        {u"NOT A * B", {1, 1, 42, 131}},
        {u"NOT A = B", {1, 131, 1, 61}},
        {u"~A", {1, 152}},
        {u"not not A", {1, 131, 131}},
        {u"A OR B XOR C AND X", {1, 1, 1, 1, 132, 134, 133}},
        {u"A AND B | C", {1, 1, 1, 124, 132}},
        {u"A | B ^ C & X", {1, 1, 1, 1, 38, 94, 124}},
        {u"A & B = C", {1, 1, 1, 61, 38}},
        {u"A = B < C", {1, 1, 1, 60, 61}},
        {u"A <> B", {1, 1, 130}},
        {u"a!=b", {1, 1, 130}},
        {u"a<>b", {1, 1, 130}},
        {u"A >= B", {1, 1, 128}},
        {u"A <= B", {1, 1, 129}},
        {u"A >> 1 + 2", {1, 2, 2, 43, 150}},
        {u"A << B", {1, 1, 151}},
        {u"A / B * C", {1, 1, 47, 1, 42}},
        {u"(A + B) * C", {1, 1, 43, 1, 42}},
        {u"A // note", {1}},
        {u"A//B", {1}},
        {u"#Grp(A + 1)", {1, 2, 43}},
        {u"#Offset(3)", {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        EXPECT_EQ(codes_of(c.text), c.codes);
    }
    // A # reference in front of a parenthesis leaves exactly the bytes of the group.
    EXPECT_EQ(CompileSample::compile(u"#Grp(A + 1)").block,
              CompileSample::compile(u"(A + 1)").block);
}

TEST_F(ExpressionCompilerTest, NumbersAreIntegersWhenWholeAndInThirtyTwoBits) {
    struct Case {
        const char16_t* text;
        int16_t code;
        double value;
    };
    // Hexadecimal numbers keep their low 32 bits, so 0x1FFFFFFFF is -1. The seventeen-digit one is
    // -1 as well: cutting it to 32 bits alone would give 0xFFFFFFF0, or -16, so the value is first
    // limited to 64 bits. Decimal numbers do not wrap: 2147483648 is one past the largest integer
    // and becomes a real. A leading zero does not mean octal, and 4.0 or 1e3 count as whole.
    const Case cases[] = {
        {u"0x10", TokInteger, 16},
        {u"0XfF", TokInteger, 255},
        {u"0xFFFFFFFF", TokInteger, -1},
        {u"0x1FFFFFFFF", TokInteger, -1},
        {u"0xFFFFFFFFFFFFFFFF0", TokInteger, -1},
        {u"0x80000000", TokInteger, -2147483648.0},
        {u"0x7FFFFFFF", TokInteger, 2147483647},
        {u"12", TokInteger, 12},
        {u"010", TokInteger, 10},
        {u"4.0", TokInteger, 4},
        {u"3.", TokInteger, 3},
        {u"1e3", TokInteger, 1000},
        {u"2147483647", TokInteger, 2147483647},
        {u"2147483648", TokReal, 2147483648.0},
        {u"4294967296", TokReal, 4294967296.0},
        {u"4.5", TokReal, 4.5},
        {u".5", TokReal, 0.5},
        {u"1.5e-3", TokReal, 1.5e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        const CompileSample::Result result = CompileSample::compile(c.text);
        ASSERT_EQ(result.error, 0);
        const std::vector<CDecodedToken> tokens = tokens_of(result);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(tokens[0].code, c.code);
        // Comparing as double loses nothing, since a double holds each 32-bit integer exactly.
        EXPECT_EQ(c.code == TokInteger ? tokens[0].integer : tokens[0].real, c.value);
    }
    // Decimal syntax only: a hexadecimal real is the integer 1 and then the name p3.
    EXPECT_EQ(CompileSample::compile(u"0x1p3").error, 2);
}

TEST_F(ExpressionCompilerTest, TagReferencesCarryTheirResolvedImage) {
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
        int tag;   // of the first token
        int index; // stored index of the first token
        int field;
    };
    const int tank = CompileSample::tag(u"Tank");
    const int idx = CompileSample::tag(u"Idx");
    // The stored index has three forms: 0 for none, a positive tag number when a tag supplies the
    // index, and the negated number for a constant, so Tank[5] stores -5. A sign after the closing
    // bracket is an operator, as in Tank[2]-1. ORDER begins with the word OR but is read as one
    // name. A mnemonic index gives token 11, with its default stored like a constant index.
    const Case cases[] = {
        {u"Tank[Idx + 2]", {1}, tank, idx, 0},
        {u"Tank[1]+2", {1, 2, 43}, tank, -1, 0},
        {u"Tank[5]", {1}, tank, -5, 0},
        {u"Tank[1]->Max", {1}, tank, -1, field_max},
        {u"Tank[2]-1", {1, 2, 45}, tank, -2, 0},
        {u"$A", {1}, 5, 0, 0},
        {u"ORDER", {1}, CompileSample::tag(u"ORDER"), 0, 0},
        {u"order OR A", {1, 1, 133}, CompileSample::tag(u"ORDER"), 0, 0},
        {u"M1.Speed", {1}, CompileSample::tag(u"M1"), 0, 0},
        {u"Tank[#n:2]", {11}, tank, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        const CompileSample::Result result = CompileSample::compile(c.text);
        ASSERT_EQ(result.error, 0);
        const std::vector<CDecodedToken> tokens = tokens_of(result);
        EXPECT_EQ(token_codes(tokens), c.codes);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens[0].var.tag, c.tag);
        EXPECT_EQ(tokens[0].var.index, c.index);
        EXPECT_EQ(tokens[0].var.field, c.field);
    }
    const std::vector<CDecodedToken> indexed = tokens_of(CompileSample::compile(u"Tank[#n:2]"));
    EXPECT_EQ(to_utf8(indexed[0].name), "#n");
    EXPECT_EQ(tokens_of(CompileSample::compile(u"M1.Speed"))[0].var.member, 1);
}

TEST_F(ExpressionCompilerTest, MnemonicsCarryTheirNameAndDefault) {
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
        const char* name;
        int kind;
        double number;
        const char* text_default;
    };
    // The kind is 0 for a tag default, 1 for a number and 2 for a text. A default needs the colon:
    // #Level-1 is a mnemonic with default 0 minus 1, while in #Set:-5+1 the sign belongs to the
    // default -5 and only +1 remains an operator. A missing default is the number 0.
    const Case cases[] = {
        {u"#Level:5", {10}, "#Level", 1, 5, ""},
        {u"#A:\"x y\"", {10}, "#A", 2, 0, "x y"},
        {u"#A:-2", {10}, "#A", 1, -2, ""},
        {u"#Set:-5+1", {10, 2, 43}, "#Set", 1, -5, ""},
        {u"#A", {10}, "#A", 1, 0, ""},
        {u"#A:", {10}, "#A", 1, 0, ""},
        {u"#Level-1", {10, 2, 45}, "#Level", 1, 0, ""},
        {u"#lower:2.5*2", {10, 2, 42}, "#lower", 1, 2.5, ""},
        {u"#A:Tank[2]", {10}, "#A", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        const CompileSample::Result result = CompileSample::compile(c.text);
        ASSERT_EQ(result.error, 0);
        const std::vector<CDecodedToken> tokens = tokens_of(result);
        EXPECT_EQ(token_codes(tokens), c.codes);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(to_utf8(tokens[0].name), c.name);
        EXPECT_EQ(tokens[0].kind, c.kind);
        // The number is compared only for kind 1; for the other kinds the decoded real has to be
        // 0.
        EXPECT_EQ(tokens[0].real, c.kind == 1 ? c.number : 0.0);
        EXPECT_EQ(to_utf8(tokens[0].text), c.text_default);
    }
    const std::vector<CDecodedToken> tag_default = tokens_of(CompileSample::compile(u"#A:Tank[2]"));
    EXPECT_EQ(tag_default[0].var.tag, CompileSample::tag(u"Tank"));
    EXPECT_EQ(tag_default[0].var.index, -2);
    // A number default takes 21 bytes, so the next token starts at an odd offset.
    const std::vector<CDecodedToken> odd = tokens_of(CompileSample::compile(u"#A + 1"));
    ASSERT_EQ(odd.size(), 3u);
    EXPECT_EQ(odd[1].offset, 4 + 21);
}

TEST_F(ExpressionCompilerTest, CallsCarryTheirArgumentCount) {
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
        int count; // of the last token
    };
    // The count is the number of arguments written, and the markers 512 to 514 inside IF do not
    // add to it. IF also compiles with one, two or four arguments; the fourth gets no marker.
    // Nested calls close from the inside, so ABS(IF(A, 1, 2)) ends with the IF call and then ABS
    // with count 1.
    const Case cases[] = {
        {u"MAX(A, 1, 2)", {1, 2, 2, TokCallBase + 11}, 3},
        {u"max()", {TokCallBase + 11}, 0},
        {u"PI()", {TokCallBase + 13}, 0},
        {u"strlen(Label)", {1, TokCallBase + 62}, 1},
        {u"MOD(A, 3)", {1, 2, TokCallBase + 4}, 2},
        {u"IF(C, X)", {1, 512, 1, 513, TokCallBase}, 2},
        {u"IF(C)", {1, 512, TokCallBase}, 1},
        {u"IF(A, B, C, X)", {1, 512, 1, 513, 1, 514, 1, TokCallBase}, 4},
        {u"ABS(IF(A, 1, 2))", {1, 512, 2, 513, 2, 514, TokCallBase, TokCallBase + 3}, 1},
        {u"ABS(-A)", {1, 5, TokCallBase + 3}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        const CompileSample::Result result = CompileSample::compile(c.text);
        ASSERT_EQ(result.error, 0);
        const std::vector<CDecodedToken> tokens = tokens_of(result);
        EXPECT_EQ(token_codes(tokens), c.codes);
        ASSERT_FALSE(tokens.empty());
        EXPECT_EQ(tokens.back().count, c.count);
    }
}

TEST_F(ExpressionCompilerTest, EveryCompileErrorHasItsCause) {
    // These strings must outlive the table, which keeps only their character pointers.
    const std::u16string text_1025 = u"\"" + std::u16string(1025, u'x') + u"\"";
    const std::u16string text_1026 = u"\"" + std::u16string(1026, u'x') + u"\"";
    struct Case {
        const char16_t* text;
        int allow;
        int error;
    };
    // By cause: 1 is a text without its closing quote, 2 an unknown name, 3 a misplaced or missing
    // operand or a FOR or CHANGED not allowed there, 4 an argument list or group that is not
    // completed, 5 a function name without its parenthesis, 6 a wrong number or kind of arguments,
    // 7 something left after a complete expression, 8 an index outside the tag's range and 11 a
    // text constant over 1025 characters.
    const Case cases[] = {
        {u"\"abc", 0, 1},
        {u"A + \"", 0, 1},
        {u"#A:\"x", 0, 1},
        {u"Nope + 1", 0, 2},
        {u"Tank[Nope]", 0, 2},
        {u"#A:Nope", 0, 2},
        {u"A % B", 0, 3},
        {u"A;", 0, 3},
        {u"[A]", 0, 3},
        {u"A ! B", 0, 3},
        {u"$", 0, 3},
        {u"A + $5", 0, 3},
        {u".", 0, 3},
        {u"A +", 0, 3},
        {u")", 0, 3},
        {u"MAX(,A)", 0, 3},
        {u"A + FOR(1, 2, 3)", 1, 3},
        {u"FOR(1, 10, 1)", 0, 3},
        {u"CHANGED(A)", 0, 3},
        {u"MAX(A,)", 0, 4},
        {u"(A + 1", 0, 4},
        {u"ABS(A", 0, 4},
        {u"CHANGED(A", 1, 4},
        {u"FOR(1, 2, 3", 1, 4},
        {u"ABS", 0, 5},
        {u"ABS + 1", 0, 5},
        {u"CHANGED A", 1, 5},
        {u"FOR 1", 1, 5},
        {u"#Grp + 1", 0, 0},
        {u"MOD(1,2,3)", 0, 6},
        {u"ABS()", 0, 6},
        {u"PI(1)", 0, 6},
        {u"CHANGED(A + 1)", 1, 6},
        {u"CHANGED(1)", 1, 6},
        {u"CHANGED(Tank[#n:1])", 1, 6},
        {u"CHANGED(A B)", 1, 6},
        {u"FOR(1, 2)", 1, 6},
        {u"FOR(1, 2, 3, 4)", 1, 6},
        {u"FOR(1, 2, 3) + 1", 1, 7},
        {u"A B", 0, 7},
        {u"(A) (B)", 0, 7},
        {u"\"a\"\"b\"", 0, 7},
        {u"Tank[6]", 0, 8},
        {u"A[1]", 0, 8},
        {u"#A:Tank[9]", 0, 8},
        {text_1025.c_str(), 0, 0},
        {text_1026.c_str(), 0, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text).substr(0, 40));
        // The buffer is larger than usual because the text of 1025 characters needs 4 + 2 x 1025 +
        // 6 = 2060 bytes and would fail for lack of room in 2048.
        const CompileSample::Result result = CompileSample::compile(c.text, c.allow, 8192);
        EXPECT_EQ(result.error, c.error);
        if (c.error != 0) {
            EXPECT_EQ(result.size(), 4) << "a failed compile leaves an empty block";
            EXPECT_EQ(result.stamp(), CompileSample::version);
        }
    }
}

TEST_F(ExpressionCompilerTest, EmptyTextsGiveAnEmptyBlock) {
    // A null text counts as empty, and so does one with only blanks or a note. None of them is an
    // error.
    const char16_t* const texts[] = {u"", u"   \t\r\n", u"// only a note", u"  // note", nullptr};
    for (const char16_t* text : texts) {
        SCOPED_TRACE(to_utf8(text != nullptr ? text : u"(null)"));
        const CompileSample::Result result = CompileSample::compile(text);
        EXPECT_EQ(result.error, 0);
        EXPECT_EQ(result.size(), 4);
        EXPECT_EQ(result.stamp(), CompileSample::version);
    }
}

TEST_F(ExpressionCompilerTest, DeepNestingIsACompileErrorNotARecursion) {
    // A parser that recursed once per character without a limit would exhaust the stack on these
    // texts.
    const size_t deep = 1000000;
    const std::u16string groups(deep, u'(');
    const std::u16string negations = std::u16string(deep, u'-') + u"A";
    std::u16string chain = u"A";
    std::u16string calls;
    // The chain has no parentheses, but & groups to the right, so each further operator nests one
    // level deeper, as each open call does.
    for (int i = 0; i < 5000; ++i) {
        chain += u"&A";
        calls += u"ABS(";
    }
    for (const std::u16string* text :
         std::initializer_list<const std::u16string*>{&groups, &negations, &chain, &calls}) {
        const CompileSample::Result result = CompileSample::compile(text->c_str(), 0, 32767);
        EXPECT_EQ(result.error, 3);
        EXPECT_EQ(result.size(), 4);
    }
    // Nesting up to the limit compiles.
    const std::u16string nested = std::u16string(max_expression_nesting - 1, u'(') + u"A" +
                                  std::u16string(max_expression_nesting - 1, u')');
    EXPECT_EQ(CompileSample::compile(nested.c_str()).error, 0);
    // One more pair of parentheses crosses the limit, which pins it from both sides.
    const std::u16string deeper = u"(" + nested + u")";
    EXPECT_EQ(CompileSample::compile(deeper.c_str()).error, 3);
}

TEST_F(ExpressionCompilerTest, AFormThatDoesNotFitIsAFailedCompile) {
    // A text of 1019 characters takes 2 x 1019 + 6 = 2044 token bytes: a block of 2048.
    const std::u16string text = u"\"" + std::u16string(1019, u'x') + u"\"";
    EXPECT_EQ(CompileSample::compile(text.c_str(), 0, 2048).error, 0);
    EXPECT_EQ(CompileSample::compile(text.c_str(), 0, 2048).size(), 2048);
    // One byte short of what the block needs. The result is error 3 and an empty block, not a
    // truncated one.
    const CompileSample::Result short_buffer = CompileSample::compile(text.c_str(), 0, 2047);
    EXPECT_EQ(short_buffer.error, 3);
    EXPECT_EQ(short_buffer.size(), 4);
    EXPECT_EQ(short_buffer.block[4], 0xCD) << "no token byte is copied";

    // The 16-bit size: 21 bytes of a mnemonic, 16 joins of 1000 characters (2008 bytes
    // each) and one of 303 characters (614 bytes) make 32763 token bytes, a block of 32767.
    std::u16string largest = u"#M";
    // The sum is 21 + 16 x 2008 = 32149 bytes so far. The last join adds 614 for 303 characters
    // and reaches 32763, or 32767 with the header, the largest signed 16-bit number. One more
    // character adds two bytes and gives 32769.
    for (int i = 0; i < 16; ++i)
        largest += u"+\"" + std::u16string(1000, u'y') + u"\"";
    const std::u16string fits = largest + u"+\"" + std::u16string(303, u'z') + u"\"";
    const std::u16string too_large = largest + u"+\"" + std::u16string(304, u'z') + u"\"";
    const CompileSample::Result fitting = CompileSample::compile(fits.c_str(), 0, 40000);
    EXPECT_EQ(fitting.error, 0);
    EXPECT_EQ(fitting.size(), 32767);
    // The buffer has 40000 bytes, so only the limit on the size field can cause this error.
    const CompileSample::Result wrapped = CompileSample::compile(too_large.c_str(), 0, 40000);
    EXPECT_EQ(wrapped.error, 3);
    EXPECT_EQ(wrapped.size(), 4);

    // A buffer too small for the header is not written.
    uint8_t tiny[3] = {1, 2, 3};
    int force = 1;
    EXPECT_EQ(MTCompile(u"A", tiny, 3, 0, &force), 3);
    EXPECT_EQ(tiny[0], 1);
    EXPECT_EQ(MTCompile(u"A", nullptr, 100, 0, &force), 3);
}

TEST_F(ExpressionCompilerTest, TheStampDecidesWhetherABufferIsReused) {
    uint8_t block[256] = {};
    // The flag is 0, but the zeroed buffer has stamp 0, which differs from the database version,
    // so the compile runs and reports it by setting the flag.
    int force = 0;
    ASSERT_EQ(MTCompile(u"A + 1", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(force, 1) << "every compile that runs sets the flag";
    const std::vector<uint8_t> first(block, block + sizeof block);
    EXPECT_EQ(expression_block_stamp(block), CompileSample::version);

    // The stamp now matches and the flag is 0, so the new text is not even looked at: the block
    // still holds A + 1. A caller who changes the text has to set the flag.
    force = 0;
    EXPECT_EQ(MTCompile(u"B * 2", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + sizeof block), first) << "reused unchanged";
    EXPECT_EQ(force, 0);

    // A failed compile with the flag 0 does not run either.
    EXPECT_EQ(MTCompile(u"A %", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + sizeof block), first);

    // The flag overrides the matching stamp. B * 2 takes 4 + 12 + 6 + 2 = 24 bytes, 0x18.
    force = 1;
    EXPECT_EQ(MTCompile(u"B * 2", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 6), join({{0x18, 0x00, 0x07, 0x00}, le16(1)}));

    // Another version of the database: compiled again.
    TagsRuntime().m_database->Version() = 8;
    force = 0;
    EXPECT_EQ(MTCompile(u"A", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(force, 1);
    EXPECT_EQ(expression_block_stamp(block), 8);
    EXPECT_EQ(expression_block_size(block, sizeof block), 16);

    // Version 0 never reuses.
    TagsRuntime().m_database->Version() = 0;
    // The stamp 0 equals the version 0 here, and still both calls compile and set the flag.
    force = 0;
    EXPECT_EQ(MTCompile(u"A", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(force, 1);
    EXPECT_EQ(expression_block_stamp(block), 0);
    force = 0;
    EXPECT_EQ(MTCompile(u"B", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(force, 1);
}

TEST_F(ExpressionCompilerTest, WithTheDatabaseClosedTheBlockIsEmpty) {
    uint8_t block[64];
    std::fill(std::begin(block), std::end(block), 0xCD);
    int force = 1;
    ASSERT_EQ(MTCompile(u"A + 2 * 3", block, sizeof block, 0, &force), 0);
    DBClose(0);
    // Even with the flag 0 the earlier block is not kept. The header becomes size 4 and stamp 0,
    // and the call still returns 0, so a caller cannot tell a closed database from the error code.
    force = 0;
    EXPECT_EQ(MTCompile(u"A + 2 * 3", block, sizeof block, 0, &force), 0);
    EXPECT_EQ(std::vector<uint8_t>(block, block + 4), (std::vector<uint8_t>{4, 0, 0, 0}));
}

TEST_F(ExpressionCompilerTest, TheOtherEntryPointsForwardToMTCompile) {
    // All three buffers start zeroed, so the bytes behind the blocks are equal too and the full 64
    // bytes can be compared.
    uint8_t one[64] = {};
    uint8_t two[64] = {};
    uint8_t three[64] = {};
    int force = 1;
    EXPECT_EQ(MTCompile(u"A + 1", one, sizeof one, 0, &force), 0);
    // The further arguments differ between the entry points but leave no mark on the block.
    EXPECT_EQ(MTCompileCommon(u"A + 1", two, sizeof two, 0, &force, 9, 9), 0);
    EXPECT_EQ(MTCompile2(u"A + 1", three, sizeof three, 0, &force, 1, 2, 3, 4, 5, 6, 7, 8, 9), 0);
    EXPECT_EQ(std::vector<uint8_t>(one, one + 64), std::vector<uint8_t>(two, two + 64));
    EXPECT_EQ(std::vector<uint8_t>(one, one + 64), std::vector<uint8_t>(three, three + 64));
    EXPECT_EQ(MTCompileCommon(u"A %", two, sizeof two, 0, &force, 0, 0), 3);
}

TEST_F(ExpressionCompilerTest, DestroyValuesReturnsEachRecordAndClearsItsPointer) {
    // The null entry in the middle must be passed over without stopping the loop before the last
    // record.
    CMathValue* values[3] = {VXMallocMathValue(), nullptr, VXMallocMathValue()};
    ASSERT_NE(values[0], nullptr);
    // The pointers are saved first because the call clears the array entries.
    CMathValue* const first = values[0];
    CMathValue* const last = values[2];
    MTDestroyValues(values, 3);
    EXPECT_EQ(values[0], nullptr);
    EXPECT_EQ(values[2], nullptr);
    // The pool hands the returned records out again, the last returned first.
    CMathValue* again[2] = {VXMallocMathValue(), VXMallocMathValue()};
    EXPECT_EQ(again[0], last);
    EXPECT_EQ(again[1], first);
    MTDestroyValues(again, 2);
    MTDestroyValues(nullptr, 2);
}

TEST_F(ExpressionCompilerTest, OperatorWordsAndKeywords) {
    struct Case {
        const char16_t* name;
        int code;
        int keyword;
    };
    // A code of 0 means the name is no operator word. Function names such as strlen are keywords
    // without such a code. Case does not matter, but the whole name must match: NOTE and CHANGED2
    // are neither.
    const Case cases[] = {
        {u"NOT", 131, 1},    {u"and", 132, 1},     {u"Or", 133, 1},   {u"xOr", 134, 1},
        {u"FOR", 135, 1},    {u"changed", 136, 1}, {u"ORDER", 0, 0},  {u"NOTE", 0, 0},
        {u"CHANGED2", 0, 0}, {u"", 0, 0},          {u"strlen", 0, 1}, {u"IF", 0, 1},
        {u"Tank", 0, 0},     {u"StrLen2", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.name));
        // Starting at -1 shows that the code is written even for a name that is no operator, where
        // it has to become 0.
        int code = -1;
        EXPECT_EQ(MTIsOperatorName(c.name, &code), c.code != 0 ? 1 : 0);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(MTIsKeyword(c.name), c.keyword);
    }
    int code = -1;
    EXPECT_EQ(MTIsOperatorName(nullptr, &code), 0);
    EXPECT_EQ(MTIsKeyword(nullptr), 0);
}

} // namespace
