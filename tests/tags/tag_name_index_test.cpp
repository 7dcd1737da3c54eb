// Tests of the name look-up of the tag database: names that differ only in letter case,
// names that begin other names, letters beyond ASCII that fold, names inserted after a
// search, and dotted names that a reference text writes with blanks or after an index.
#include "tests/tags/reference_sample.h"
#include "tests/tags/tag_database_fixture.h"

#include "exports/db.h"
#include "platform/format.h"
#include "tags/vox_database.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::ReferenceSample;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;

struct NameCase {
    const char16_t* name;
    int tag;
};

void expect_tags(const NameCase* begin, const NameCase* end) {
    for (const NameCase* c = begin; c != end; ++c)
        EXPECT_EQ(TagDatabaseFixture::tag(c->name), c->tag) << to_utf8(c->name);
}

TEST(TagNameIndexTest, CaseOnlyDifferencesPrefixesAndFoldedLetters) {
    TagDatabaseFixture fixture;
    // Tag 1 is the fixture's internal tag; the list's tags count from 2.
    fixture.write_database_file("tagl.txt",
                                {u"Application tags", u"0|Motor|0|1||", u"#1|MOTOR|0|1||",
                                 u"#2|Tank|0|1||", u"#3|Tank1|0|1||", u"#4|Tank10|0|1||",
                                 u"#5|Ärger|0|1||", u"#6|ÄRGER|0|1||", u"#7|ΟΔΟΣ|0|1||",
                                 u"#8|Straße|0|1||", u"#9|µFlow|0|1||", u"#10|\u212Aelvin|0|1||"});
    ASSERT_EQ(DBOpen(), 1);
    const NameCase cases[] = {
        // A name taken without regard to case gets the suffix; both stay reachable.
        {u"motor", 2},
        {u"MOTOR", 2},
        {u"MOTOR_2", 3},
        {u"motor_2", 3},
        // A name that begins another is found alone, and neither finds a longer one.
        {u"Tank", 4},
        {u"TANK1", 5},
        {u"tank10", 6},
        {u"Tan", 0},
        {u"Tank100", 0},
        {u"ank1", 0},
        // Letters beyond ASCII fold one to one; accents and "ß" are not expanded.
        {u"ärger", 7},
        {u"ÄRGER_7", 8},
        {u"Arger", 0},
        {u"οδος", 9},
        {u"οδοσ", 9},
        {u"straße", 10},
        {u"STRA\u1E9EE", 10},
        {u"STRASSE", 0},
        {u"\u03BCflow", 11},
        {u"\u039CFLOW", 11},
        {u"kelvin", 12},
        {u"KELVIN", 12},
    };
    expect_tags(std::begin(cases), std::end(cases));
    CVar var{};
    EXPECT_EQ(DBGetVarExt(&var, u"motor_2->Quality", nullptr), 1);
    EXPECT_EQ(var.tag, 3);
    EXPECT_EQ(DBGetVarExt(&var, u"TANK1", nullptr), 1);
    EXPECT_EQ(var.tag, 5);
}

// A database filled tag by tag: the index grows many times over, and a tag inserted
// after a search is found by the next one.
TEST(TagNameIndexTest, EveryInsertedNameIsFoundAlsoAfterASearch) {
    TagDatabaseFixture fixture;
    CTagDatabaseCounts counts;
    CVoxDatabase database(counts);
    ASSERT_TRUE(database.Initialize(CTagDatabaseFiles{}));
    constexpr int count = 3000;
    for (int number = 1; number <= count; ++number) {
        const std::u16string name = platform::Format(u"Pump%d", number);
        ASSERT_EQ(database.InsertTag(name.c_str()), number);
        if (number % 500 == 0) {
            EXPECT_EQ(database.FindTag(platform::Format(u"PUMP%d", number)), number);
        }
    }
    database.IndexNames();
    for (int number = 1; number <= count; ++number)
        ASSERT_EQ(database.FindTag(platform::Format(u"pump%d", number)), number) << number;
    EXPECT_EQ(database.FindTag(u"Pump0"), 0);
    EXPECT_EQ(database.FindTag(platform::Format(u"Pump%d", count + 1)), 0);
    const int again = database.InsertTag(u"PUMP7");
    EXPECT_EQ(database.GetTagName(again), platform::Format(u"PUMP7_%d", again));
    EXPECT_EQ(database.FindTag(u"pump7"), 7);
    EXPECT_EQ(database.FindTag(database.GetTagName(again)), again);
}

TEST(TagNameIndexTest, DottedNamesJoinAcrossBlanksAndAfterAnIndex) {
    ReferenceSample sample;
    ASSERT_EQ(sample.opened, 1);
    const int dotted_scalar = ReferenceSample::tag(u"A.B.C");
    const int dotted_class = ReferenceSample::tag(u"A.B");
    const struct {
        const char16_t* text;
        int tag;
        int member;
        int field;
    } cases[] = {
        {u"a.b.c", dotted_scalar, 0, 0},
        {u"A.B . C", dotted_scalar, 0, 0},
        {u"A.B. C->Quality", dotted_scalar, 0, 24},
        {u"A.B .Speed", dotted_class, 1, 0},
        {u"a.b.running", dotted_class, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        CVar var{};
        ASSERT_EQ(DBGetVarExt(&var, c.text, nullptr), 1);
        EXPECT_EQ(var.tag, c.tag);
        EXPECT_EQ(var.member, c.member);
        EXPECT_EQ(var.field, c.field);
    }
    char16_t name[256], member[256];
    int index = -1;
    auto split = [&](const char16_t* text, char16_t* member_out) {
        return DBSplitVarExt(text, name, nullptr, nullptr, nullptr, &index, nullptr, nullptr,
                             member_out, nullptr);
    };
    ASSERT_EQ(split(u"A.B . C", member), 1);
    EXPECT_EQ(std::u16string(name), u"A.B.C");
    EXPECT_EQ(std::u16string(member), u"");
    // Without a member output the name is not joined.
    ASSERT_EQ(split(u"A.B . C", nullptr), 1);
    EXPECT_EQ(std::u16string(name), u"A.B");
    // After an index the joined text is split again at its last ".".
    ASSERT_EQ(split(u"Tank[2].X.Y", member), 1);
    EXPECT_EQ(std::u16string(name), u"Tank.X");
    EXPECT_EQ(std::u16string(member), u"Y");
}

} // namespace
