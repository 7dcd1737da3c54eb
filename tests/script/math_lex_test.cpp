// Tests of the scanner on its own: the token codes that never reach a compiled stream
// (the group reference, the tilde, CHANGED, the punctuation), where names and texts end,
// and the order in which a name is classified.
#include "tests/script/compile_sample.h"

#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "script/math_lex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using test_support::CompileSample;
using test_support::to_utf8;

// CompileSample is opened anew for each test; SetUp asserts it, so a test body does not run on a
// sample that failed to open.
class MathLexTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }

    // The codes up to the end, or up to a failed scan (then -error is the last code).
    static std::vector<int> scan_all(const char16_t* text, int allow = 1) {
        // The lock is held for the whole scan, from before the scanner is made until the codes are
        // returned.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CMathLex lex(allow);
        lex.SetText(text, 0);
        std::vector<int> codes;
        // A scanner that stopped advancing would otherwise loop for ever; 100 is far above the
        // longest row, which has seven codes.
        for (int i = 0; i < 100; ++i) {
            if (!lex.ScanToken()) {
                codes.push_back(-lex.m_error);
                break;
            }
            if (lex.m_token == LexEnd)
                break;
            codes.push_back(lex.m_token);
        }
        return codes;
    }
    CompileSample sample;
};

TEST_F(MathLexTest, TokensOfTheScanner) {
    struct Case {
        const char16_t* text;
        std::vector<int> codes;
    };
    // Single characters come back as their character code, such as 40 for the opening bracket.
    // Longer operators win over shorter ones: >> gives 150, not 62 twice. A doubled quote does not
    // escape, so "a""b" is two texts, 4 and 4. A tag with its index is one token, and so is a
    // mnemonic with its default.
    const Case cases[] = {
        {u"#Offset(3)", {8, 40, 2, 41}},
        {u"~A", {126, 1}},
        {u"CHANGED(A)", {136, 40, 1, 41}},
        {u"for(", {135, 40}},
        {u"a , b", {1, 44, 1}},
        {u"\"a\"\"b\"", {4, 4}},
        {u"A // B C", {1}},
        {u"A/B", {1, 47, 1}},
        {u"A>=B>>C>B", {1, 128, 1, 150, 1, 62, 1}},
        {u"A<=B<>C<<D<E", {1, 129, 1, 130, 1, 151, -2}},
        {u"$A+$.5", {1, 43, -2}},
        {u"Tank[ Idx + 2 ]", {1}},
        {u"Tank[Idx + 2 + 1]", {-2}},
        {u"Tank[1]+2", {1, 43, 2}},
        {u"#Level-1", {10, 45, 2}},
        {u"#A:\"x y\" + 1", {10, 43, 2}},
        {u"#A:\"x\"\"y\"", {10, 4}},
        {u"#A (1)", {10, 40, 2, 41}},
        {u"Abs", {1024 + 3}},
        {u"A!", {1, -3}},
        {u"A ; B", {1, -3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        EXPECT_EQ(scan_all(c.text), c.codes);
    }
    // With allow at 1 the table gets 135 and 136 for these two words; with 0 the scan fails with
    // error 3.
    EXPECT_EQ(scan_all(u"FOR", 0), (std::vector<int>{-3}));
    EXPECT_EQ(scan_all(u"changed", 0), (std::vector<int>{-3}));
}

TEST_F(MathLexTest, ValuesOfTheScannedTokens) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CMathLex lex(0);
    // One text holds three tokens whose values sit in different members, so each is checked before
    // the next scan.
    lex.SetText(u"\"two words\" #Tag:\"d\" Tank[#n+1]", 0);
    ASSERT_TRUE(lex.ScanToken());
    EXPECT_EQ(lex.m_token, TokText);
    EXPECT_EQ(to_utf8(std::u16string(lex.m_literal)), "two words");
    ASSERT_TRUE(lex.ScanToken());
    EXPECT_EQ(lex.m_token, TokMnemonic);
    EXPECT_EQ(to_utf8(std::u16string(lex.m_mnemonicName)), "#Tag");
    EXPECT_EQ(lex.m_mnemonicDefault.kind, CMneumonicValue::kind_text);
    EXPECT_EQ(to_utf8(lex.m_mnemonicDefault.text.GetString()), "d");
    ASSERT_TRUE(lex.ScanToken());
    EXPECT_EQ(lex.m_token, TokTagWithMnemonicIndex);
    EXPECT_EQ(to_utf8(std::u16string(lex.m_mnemonicName)), "#n");
    EXPECT_EQ(lex.m_var.tag, CompileSample::tag(u"Tank"));
    ASSERT_TRUE(lex.ScanToken());
    EXPECT_EQ(lex.m_token, LexEnd);
    ASSERT_TRUE(lex.ScanToken()) << "the end stays the end";
    EXPECT_EQ(lex.m_token, LexEnd);
}

} // namespace
