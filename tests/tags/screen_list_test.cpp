// Tests of screens and mnemonics: the list parsed once per screen, normalised names,
// the kinds of mnemonic values, VXGetVarCte and the open screens of the diagnostic log.
#include "tests/tags/reference_sample.h"

#include "tags/mneumonic_value.h"
#include "tags/tag_seams.h"

namespace {

using test_support::ReferenceSample;
using test_support::to_utf8;

// Registers screens with lists of mnemonics and checks what a mnemonic resolves to when asked for
// with a screen name. The tests run on an opened ReferenceSample, whose tags the lists and
// operands name. A list goes in with VXAddScreen, is asked through VXGetMneumonicValue and stays
// with its screen until VXRemoveScreen. VXGetVarCte consults the same lists when it turns a text
// into an operand.
class ScreenListTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    static CMneumonicValue value(const char16_t* mnemonic, const char16_t* screen) {
        CMneumonicValue found;
        // A start value that no list here contains, so the 0.0 expected for a mnemonic without a
        // value must have been written by the call.
        found.number = -99;
        EXPECT_EQ(VXGetMneumonicValue(mnemonic, screen, &found), 1) << to_utf8(mnemonic);
        return found;
    }
    ReferenceSample sample;
};

TEST_F(ScreenListTest, ListIsParsedOnceAndNamesIgnoreCaseAndExtension) {
    ASSERT_EQ(VXAddScreen(u"main.scr", u"#Limit: 100 #Tag: Tank[1]"), 1);
    const CMneumonicValue limit = value(u"limit", u"MAIN");
    EXPECT_EQ(limit.kind, CMneumonicValue::kind_number);
    EXPECT_EQ(limit.number, 100.0);
    // The leading #, the case and the extension are dropped on both sides, so "#tag" on "main.SCC"
    // finds "#Tag" of "main.scr".
    const CMneumonicValue tag = value(u"#tag", u"main.SCC");
    EXPECT_EQ(tag.kind, CMneumonicValue::kind_tag);
    EXPECT_EQ(tag.var.tag, ReferenceSample::tag(u"Tank"));
    EXPECT_EQ(tag.array_flag, 1);
    ASSERT_EQ(VXAddScreen(u"MAIN", u"#Limit: 5"), 1);
    EXPECT_EQ(value(u"Limit", u"main").number, 100.0) << "the first list stays";
    CMneumonicValue none;
    // "scx" is not an ignored extension, so this names another, unregistered screen.
    EXPECT_EQ(VXGetMneumonicValue(u"Limit", u"main.scx", &none), 0);
    EXPECT_EQ(VXGetMneumonicValue(u"", u"main", &none), 0);
    EXPECT_EQ(VXGetMneumonicValue(u"Limit", nullptr, &none), 0);
}

TEST_F(ScreenListTest, ItemsGiveNumbersTextsAndTags) {
    // Text before the first # is ignored, a # inside quotes does not start an item, and an item
    // without a usable value still exists as a number.
    ASSERT_EQ(VXAddScreen(u"S", u"text before #A: \"x y\" #B: 5 #C #: 5 #D: Level #E: \"a#b\" "
                                u"#F: Nothing #G:"),
              1);
    const CMneumonicValue a = value(u"A", u"S");
    EXPECT_EQ(a.kind, CMneumonicValue::kind_text);
    EXPECT_EQ(std::u16string(a.text.GetString()), u"x y");
    EXPECT_EQ(value(u"B", u"S").number, 5.0);
    EXPECT_EQ(value(u"C", u"S").number, 0.0);
    const CMneumonicValue d = value(u"D", u"S");
    EXPECT_EQ(d.kind, CMneumonicValue::kind_tag);
    EXPECT_EQ(d.array_flag, 0);
    EXPECT_EQ(std::u16string(value(u"E", u"S").text.GetString()), u"a#b");
    const CMneumonicValue f = value(u"F", u"S");
    EXPECT_EQ(f.kind, CMneumonicValue::kind_number) << "a name that resolves to no tag";
    EXPECT_EQ(value(u"G", u"S").kind, CMneumonicValue::kind_number);
    CMneumonicValue none;
    EXPECT_EQ(VXGetMneumonicValue(u"#", u"S", &none), 0) << "the item #: 5 is skipped";
    EXPECT_EQ(VXHasScreenListOfMneumonics(u"s"), 1);
}

TEST_F(ScreenListTest, RemovedScreenLosesItsMnemonics) {
    ASSERT_EQ(VXAddScreen(u"Pumps.scr", u"#M: 3"), 1);
    ASSERT_EQ(VXAddScreen(u"Empty", nullptr), 1);
    EXPECT_EQ(VXHasScreenListOfMneumonics(u"Empty"), 0);
    {
        // The names are listed under the runtime lock. They come back normalised and sorted: EMPTY
        // stands first although Pumps was added earlier, and it is there even without a list.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        EXPECT_EQ(OpenScreenNames(), (std::vector<std::u16string>{u"EMPTY", u"PUMPS"}));
    }
    EXPECT_EQ(VXRemoveScreen(u"PUMPS"), 1);
    CMneumonicValue none;
    EXPECT_EQ(VXGetMneumonicValue(u"M", u"Pumps", &none), 0);
    EXPECT_EQ(VXRemoveScreen(u"Pumps"), 1) << "also when it is not registered";
    EXPECT_EQ(VXRemoveScreen(u""), 0);
    EXPECT_EQ(VXAddScreen(nullptr, u"#M: 3"), 0);
    ASSERT_EQ(VXAddScreen(u"Pumps", u"#M: 4"), 1);
    EXPECT_EQ(value(u"M", u"Pumps").number, 4.0) << "added again, the new list counts";
}

TEST_F(ScreenListTest, OperandsAreNumbersTagsOrMnemonics) {
    ASSERT_EQ(VXAddScreen(u"Main", u"#M: 3 #T: Level #S: \"Hello\""), 1);
    ReferenceSample::cell(u"Level")->set_real_value(7.5);
    // The kinds are 1 for a number, 3 for a tag and 5 for a mnemonic text. Number is compared for
    // kind 1 only, and a null tag or mnemonic_text skips that check.
    struct Case {
        const char16_t* text;
        const char16_t* screen;
        int result, kind;
        double number;
        const char16_t* tag;
        const char16_t* mnemonic_text;
    };
    // The part after the colon is a default: "#M:7" gives 3 on Main, whose list has M, and 7 on
    // Other. "#T:M1.Speed" keeps M1 although Main's list gives T as Level.
    const Case cases[] = {
        {u"42", nullptr, 1, 1, 42.0, nullptr, nullptr},
        {u"-Level", nullptr, 1, 1, 0.0, nullptr, nullptr},
        {u"X", nullptr, 1, 1, 0.0, nullptr, nullptr},
        {u" Level ", nullptr, 1, 3, 0.0, u"Level", nullptr},
        {u"Nothing", nullptr, 0, 3, 0.0, nullptr, nullptr},
        {u"#M:7", u"Main", 1, 1, 3.0, nullptr, nullptr},
        {u"#M:7", u"Other", 1, 1, 7.0, nullptr, nullptr},
        {u"#M", nullptr, 1, 1, 0.0, nullptr, nullptr},
        {u"#T:Idx", u"Main", 1, 3, 0.0, u"Level", nullptr},
        {u"#T:Idx", nullptr, 1, 3, 0.0, u"Idx", nullptr},
        {u"#T:M1.Speed", u"Main", 1, 3, 0.0, u"M1", nullptr},
        {u"#S:\"Bye\"", u"Main", 1, 5, 0.0, nullptr, u"#S:Hello"},
        {u"#S:\"Bye\"", nullptr, 1, 5, 0.0, nullptr, u"#S:Bye"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        CTagOrConstant operand;
        EXPECT_EQ(VXGetVarCte(&operand, c.text, c.screen), c.result);
        EXPECT_EQ(operand.kind, c.kind);
        if (c.kind == 1) {
            EXPECT_EQ(operand.number, c.number);
        }
        if (c.tag != nullptr) {
            EXPECT_EQ(operand.var.tag, ReferenceSample::tag(c.tag));
        }
        if (c.mnemonic_text != nullptr) {
            EXPECT_EQ(std::u16string(operand.text.GetString()), c.mnemonic_text);
        }
        EXPECT_EQ(VXIsVarVC(&operand), c.kind == 3 ? 1 : 0);
    }
    CTagOrConstant operand;
    VXGetVarCte(&operand, u"Level", nullptr);
    double number = 0;
    // For a tag operand this reads the tag's present value, the 7.5 set above; for a mnemonic text
    // it converts the quoted default.
    VXGetCteVC(&operand, &number);
    EXPECT_EQ(number, 7.5);
    EXPECT_EQ(VXGetVarVC(&operand), &operand.var);
    VXGetVarCte(&operand, u"#Q:\"12.5\"", nullptr);
    VXGetCteVC(&operand, &number);
    EXPECT_EQ(number, 12.5);
}

} // namespace
