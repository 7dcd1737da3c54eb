// Tests of the tag value store: cells and their text conversions, and the shaping of
// headers by type, class and array size with the value-cell count.
#include "tags/class_catalogue.h"
#include "tags/tag_base.h"

#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

namespace {

// One cell takes five, then six, then three characters, so the text crosses the limit in both
// directions; after the last step nothing of the longer text may show.
TEST(TagValue, TextsUpToFiveCharactersStayInsideTheCell) {
    CTagValue cell;
    EXPECT_EQ(cell.quality, 192);
    cell.SetType(tag_type_text);
    cell.SetFromText(u"abcde");
    EXPECT_EQ(cell.text_value(), u"abcde");
    cell.SetFromText(u"abcdef");
    EXPECT_EQ(cell.text_value(), u"abcdef");
    cell.SetFromText(u"abc");
    EXPECT_EQ(cell.text_value(), u"abc");
}

TEST(TagValue, TextConversionsFollowTheCellType) {
    // A cell keeps what its type can hold: 12abc stops at the first letter, 0.9 reads as boolean 0
    // although it is above zero, 2 is stored as 1, and reals come back with six decimals.
    const struct {
        int type;
        const char16_t* text;
        const char16_t* back;
    } cases[] = {{tag_type_integer, u"12abc", u"12"},
                 {tag_type_boolean, u"0.9", u"0"},
                 {tag_type_boolean, u"2", u"1"},
                 {tag_type_real, u"1.5e3", u"1500.000000"},
                 {tag_type_text, u"Pump 4", u"Pump 4"}};
    for (const auto& c : cases) {
        CTagValue cell;
        cell.SetType(c.type);
        cell.SetFromText(c.text);
        char16_t out[64];
        cell.ToText(out, 63);
        EXPECT_EQ(std::u16string(out), c.back) << test_support::to_utf8(c.text);
    }
    CTagValue real;
    real.SetType(tag_type_real);
    real.SetFromText(u"2.5");
    // Three characters and the terminator fill the buffer, so 2.500000 is cut to 2.5.
    char16_t out[4];
    real.ToText(out, 3);
    EXPECT_EQ(std::u16string(out), u"2.5");
    EXPECT_EQ(real.AsInteger(), 2);
}

class TagBaseTest : public ::testing::Test {
protected:
    test_support::ProductFolder product;
    test_support::QuietRuntime runtime{product};
    CClassList classes;
    int cells = 1; // a new header counts as one cell
    // The shaping object is given the addresses of classes and cells, so both are declared before
    // it and outlive it.
    CTagShaping shaping{&classes, &cells, 16384};
};

TEST_F(TagBaseTest, ScalarToArrayAndBackKeepsElementOne) {
    TAGBASE header;
    header.SetType(shaping, tag_type_integer, 0, 0);
    header.single_cell.quality = 64;
    header.single_cell.set_integer_value(7);
    header.SetArraySize(shaping, 4);
    // Size 4 means elements 0 to 4, five cells in place of the single one. Element 1 takes over
    // the quality 64 but not the value 7.
    EXPECT_EQ(cells, 5);
    EXPECT_EQ(header.Element(1)->quality, 64);
    EXPECT_EQ(header.Element(1)->integer_value(), 0);
    EXPECT_EQ(header.Element(0)->quality, 192);
    header.Element(1)->quality = 0;
    header.SetArraySize(shaping, 0);
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(header.single_cell.quality, 0);
    // One above the 16384 given to the shaping object: the header stays a scalar.
    header.SetArraySize(shaping, 16385);
    EXPECT_EQ(header.ArraySize(), 0);
}

TEST_F(TagBaseTest, ClassTagCountsMembersTimesElements) {
    int number = 0;
    classes.Insert(u"Three", number, false);
    for (int type : {0, 1, 2})
        classes.Class(number)->AppendMember(u"m" + std::u16string(1, u'0' + type), type, u"");
    classes.Class(number)->BuildMemberIndex();
    TAGBASE header;
    header.SetArraySize(shaping, 10);
    header.SetType(shaping, tag_type_text, 1, number);
    // Three members with elements 0 to 10 each: 3 * 11 = 33 cells. Members count from 1, so number
    // 3 is m2, of type 2.
    EXPECT_EQ(cells, 33);
    EXPECT_EQ(header.MemberCount(), 3);
    EXPECT_NE(header.Member(3)->Element(10), nullptr);
    EXPECT_EQ(header.Member(3)->Type(), tag_type_real);
    EXPECT_EQ(header.SetType(shaping, tag_type_text, 1, 99), 0) << "a class without members";
    EXPECT_EQ(cells, 33);
}

} // namespace
