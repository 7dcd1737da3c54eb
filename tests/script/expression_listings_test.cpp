// Tests of the expression listings: tag references in token order with duplicates, the
// capacity cut, mnemonics resolved through a screen or listed with their defaults, and
// the tokens walked over on the way.
#include "exports/mt.h"

#include "tests/script/expression_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::ExpressionBlock;
using test_support::ScriptSample;

// Lists the block's tag references. The vector has one element more than the capacity, so data()
// points at a real element even for capacity 0.
std::vector<CVar> list_vars(ExpressionBlock& block, int capacity = 16,
                            const char16_t* screen = nullptr) {
    std::vector<CVar> vars(static_cast<size_t>(capacity) + 1);
    // Starts at a value no listing gives, so a count left unwritten can't pass for an empty list.
    int count = -1;
    EXPECT_EQ(MTListVarsExt(block.data(), &count, vars.data(), capacity, screen), 1);
    vars.resize(static_cast<size_t>(count));
    return vars;
}

// Each text gets its own buffer of 1026 units, filled with question marks rather than zeros, so
// the terminator that ends each copied string has to come from the call.
std::vector<std::u16string> list_mnemonics(ExpressionBlock& block, int capacity = 8,
                                           const char16_t* screen = nullptr) {
    std::vector<std::vector<char16_t>> buffers(static_cast<size_t>(capacity),
                                               std::vector<char16_t>(1026, u'?'));
    std::vector<char16_t*> texts;
    for (auto& buffer : buffers)
        texts.push_back(buffer.data());
    int count = -1;
    EXPECT_EQ(MTListMneumonicsExt(block.data(), &count, texts.data(), capacity, screen), 1);
    std::vector<std::u16string> listed;
    // Reads only the first count buffers, so the count must not exceed the capacity.
    for (int i = 0; i < count; ++i)
        listed.emplace_back(texts[static_cast<size_t>(i)]);
    return listed;
}

std::vector<uint16_t> tags_of(const std::vector<CVar>& vars) {
    std::vector<uint16_t> tags;
    for (const CVar& var : vars)
        tags.push_back(var.tag);
    return tags;
}

class ExpressionListingsTest : public ::testing::Test {
protected:
    // Stays ahead of a and b: members are initialised in declaration order, so the sample is
    // constructed before the tags are looked up.
    ScriptSample sample;
    uint16_t a = ScriptSample::var(u"A").tag;
    uint16_t b = ScriptSample::var(u"B").tag;
};

TEST_F(ExpressionListingsTest, TagsInTokenOrderWithDuplicates) {
    ExpressionBlock block;
    // Operators follow their operands, so this is A + B * A; the second A is listed again, not
    // merged with the first.
    block.tag(u"A").tag(u"B").tag(u"A").op(TokMultiply).op(TokAdd);
    EXPECT_EQ(tags_of(list_vars(block)), (std::vector<uint16_t>{a, b, a}));
    ExpressionBlock changed;
    changed.changed(u"A");
    EXPECT_EQ(tags_of(list_vars(changed)), (std::vector<uint16_t>{a}));
    // Every other token is walked over by its size.
    ExpressionBlock mixed;
    mixed.real(1.5).text(u"x:y").tag(u"B").labelled(u"L:1").integer(3).call(11, 3);
    // A stands near the end, behind tokens of many sizes, so one wrong step before it would make
    // the walk miss it.
    mixed.mnemonic(u"#N", 2).op(TokAdd).code(TokFor).tag(u"A").for_step().op(TokAdd);
    EXPECT_EQ(tags_of(list_vars(mixed)), (std::vector<uint16_t>{b, a}));
}

TEST_F(ExpressionListingsTest, TheCapacityCutsTheList) {
    ExpressionBlock block;
    block.tag(u"A").tag(u"B").op(TokAdd);
    // A cut list still returns 1, and its count is the number of entries kept, here 1 of 2.
    EXPECT_EQ(tags_of(list_vars(block, 1)), (std::vector<uint16_t>{a}));
    EXPECT_TRUE(list_vars(block, 0).empty());
    ExpressionBlock mnemonics;
    mnemonics.mnemonic(u"#One", 1).mnemonic(u"#Two", 2).op(TokAdd);
    EXPECT_EQ(list_mnemonics(mnemonics, 1), (std::vector<std::u16string>{u"#One:1"}));
}

TEST_F(ExpressionListingsTest, AnEmptyExpressionListsNothing) {
    ExpressionBlock block;
    EXPECT_TRUE(list_vars(block).empty());
    EXPECT_TRUE(list_mnemonics(block).empty());
    int count = -1;
    // A null block counts as an empty one, and the null array is acceptable because nothing is
    // written to it.
    EXPECT_EQ(MTListVars(nullptr, &count, nullptr, 4), 1);
    EXPECT_EQ(count, 0);
}

TEST_F(ExpressionListingsTest, MnemonicsWithoutAScreenListTheirDefaults) {
    ExpressionBlock block;
    // One name with two defaults gives two entries: the integer prints as 100, the real with six
    // decimals.
    block.mnemonic(u"#Lim", 100).mnemonic(u"#Lim", 1.5).op(TokAdd);
    block.mnemonic_text(u"#Msg", u"Hi").op(TokAdd).labelled(u"Lbl:\"x\"").op(TokAdd);
    block.mnemonic_tag(u"#Tag", ScriptSample::var(u"A")).op(TokAdd);
    // The index mnemonic carries no default, so its entry ends at the colon.
    block.tag_with_mnemonic_index(ScriptSample::var(u"Arr"), u"#K").op(TokAdd);
    EXPECT_EQ(list_mnemonics(block),
              (std::vector<std::u16string>{u"#Lim:100", u"#Lim:1.500000", u"#Msg:\"Hi\"",
                                           u"Lbl:\"x\"", u"#Tag:A", u"#K:"}));
    // Of the mnemonics only the tag-valued one is a reference.
    const std::vector<CVar> vars = list_vars(block);
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].tag, a);
    EXPECT_EQ(vars[1].tag, ScriptSample::var(u"Arr").tag);
}

TEST_F(ExpressionListingsTest, MnemonicsResolveThroughTheScreen) {
    ASSERT_EQ(VXAddScreen(u"Main", u"#Tag: B #K: 2 #Lim: 5 #Msg: Level"), 1);
    ExpressionBlock block;
    block.mnemonic_tag(u"#Tag", ScriptSample::var(u"A"));
    block.tag_with_mnemonic_index(ScriptSample::var(u"Arr"), u"#K").op(TokAdd);
    block.mnemonic(u"#Lim", 100).op(TokAdd);
    // The order is that of the tokens, not of the screen's string, and #Msg is left out because no
    // token uses it.
    EXPECT_EQ(list_mnemonics(block, 8, u"Main"),
              (std::vector<std::u16string>{u"#Tag:B", u"#K:2", u"#Lim:5"}));
    const std::vector<CVar> vars = list_vars(block, 16, u"Main");
    ASSERT_EQ(vars.size(), 2u);
    // The screen's B replaces the default A in the tag listing too.
    EXPECT_EQ(vars[0].tag, b);
    EXPECT_EQ(vars[1].tag, ScriptSample::var(u"Arr").tag);
    // A constant index is held negated, so the screen's 2 for #K comes back as -2.
    EXPECT_EQ(vars[1].index, -2);
    VXRemoveScreen(u"Main");
}

TEST_F(ExpressionListingsTest, ACorruptBlockIsListedUpToTheCorruptToken) {
    ExpressionBlock block;
    block.tag(u"A").code(TokText).raw({0xFF, 0xFE, 'a', 0});
    // The call still returns 1, which list_vars checks, and A, read before the corrupt token, is
    // kept.
    EXPECT_EQ(tags_of(list_vars(block)), (std::vector<uint16_t>{a}));
}

} // namespace
