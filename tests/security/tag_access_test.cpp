// The tag access handed to the core library: reads and writes by reference text, the
// constants it may accept in place of a tag, and the names that do not resolve.
#include "tests/security/security_fixture.h"

#include "tags/tag_access.h"

#include <gtest/gtest.h>

namespace {

using test_support::SecuritySample;

// Turns UTF-16 into UTF-8 so that gtest prints a failed comparison as readable text.
std::string to_utf8(const std::u16string& text) {
    return platform::utf16_to_utf8(text);
}

// Each test gets its own instance, so it starts with a freshly opened database and the tag values
// of one test do not reach the next. Within one test the values persist from step to step.
class TagAccessTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a database that did not open; the
    // constructor could not use ASSERT_EQ for this.
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    SecuritySample sample;
    // Must stay declared after sample: members are initialized in order, so the reference is bound
    // only once the sample's constructor has called DBOpen.
    VoxTaneInterfaces::CTagAccess& access = *TagsRuntime().m_tagAccess;
};

TEST_F(TagAccessTest, NamesThatDoNotResolveGiveFalseAndWriteNothing) {
    std::u16string text = u"kept";
    double real = 1.5;
    int32_t integer = 7;
    int16_t small = 3;
    uint8_t flag = 9;
    // The cast gives the null entry the same type as the literals; a bare nullptr would break the
    // deduction of the list's type.
    for (const char16_t* name :
         {u"NoSuchTag", u"Count[", u"Count.Member", static_cast<const char16_t*>(nullptr)}) {
        SCOPED_TRACE(name != nullptr ? to_utf8(name) : "null");
        EXPECT_FALSE(access.ReadString(name, &text));
        // Constants are accepted here (last argument 1), so a text that is neither a tag nor a
        // number still has to fail.
        EXPECT_FALSE(access.ReadDouble(name, &real, 1));
        EXPECT_FALSE(access.ReadInt(name, &integer, 1));
        EXPECT_FALSE(access.ReadShort(name, &small, 1));
        EXPECT_FALSE(access.ReadBool(name, &flag));
        EXPECT_FALSE(access.WriteString(name, u"x"));
        EXPECT_FALSE(access.WriteDouble(name, 2.0));
        EXPECT_FALSE(access.WriteShort(name, 2));
        EXPECT_FALSE(access.WriteInt(name, 2));
        EXPECT_FALSE(access.WriteBool(name, 1));
    }
    // The starting values differ from zero and from the 2 and "x" written above, so a failed read
    // that cleared its output would show.
    EXPECT_EQ(to_utf8(text), "kept");
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(integer, 7);
    EXPECT_EQ(small, 3);
    EXPECT_EQ(flag, 9);
    EXPECT_FALSE(access.NotImplementedA(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(access.NotImplementedB(0, 0, 0, 0, 0));
}

TEST_F(TagAccessTest, ConstantsStandInForTagsOnlyWhenAccepted) {
    int32_t integer = 0;
    EXPECT_TRUE(access.ReadInt(u"12.9", &integer, 1));
    EXPECT_EQ(integer, 12);
    EXPECT_TRUE(access.ReadInt(u"-12.9", &integer, 1));
    EXPECT_EQ(integer, -12) << "toward zero";
    integer = 5;
    // The same text as above, refused only because the last argument is 0; the output keeps its 5.
    EXPECT_FALSE(access.ReadInt(u"12.9", &integer, 0));
    EXPECT_EQ(integer, 5);
    double real = 0.0;
    EXPECT_TRUE(access.ReadDouble(u"2.5", &real, 1));
    EXPECT_EQ(real, 2.5);
    EXPECT_FALSE(access.ReadDouble(u"2.5", &real, 0));
    // A text too short for a tag name is the number it reads as.
    EXPECT_TRUE(access.ReadInt(u"", &integer, 1));
    EXPECT_EQ(integer, 0);
    EXPECT_FALSE(access.ReadInt(u"", &integer, 0));
    int16_t small = 0;
    EXPECT_TRUE(access.ReadShort(u"70000", &small, 1));
    // 70000 - 65536 = 4464.
    EXPECT_EQ(small, 4464) << "cut to 16 bits";
}

TEST_F(TagAccessTest, WritesReachTheTagsAndReadsGiveThemBack) {
    EXPECT_TRUE(access.WriteBool(u"Flag", 2));
    // The 2 written is stored as 1: a Boolean tag keeps only whether the value was nonzero.
    EXPECT_EQ(to_utf8(SecuritySample::text(u"Flag")), "1");
    uint8_t flag = 0;
    EXPECT_TRUE(access.ReadBool(u"Flag", &flag));
    EXPECT_EQ(flag, 1);

    EXPECT_TRUE(access.WriteShort(u"Count", -1));
    int32_t integer = 0;
    EXPECT_TRUE(access.ReadInt(u"Count", &integer, 0));
    // The 16 bits of -1 are 0xFFFF, which widen to 65535 instead of staying negative.
    EXPECT_EQ(integer, 65535) << "zero-extended";
    EXPECT_TRUE(access.WriteInt(u"Count", 70000));
    int16_t small = 0;
    EXPECT_TRUE(access.ReadShort(u"Count", &small, 0));
    EXPECT_EQ(small, 4464);

    EXPECT_TRUE(access.WriteDouble(u"Level", 3.25));
    double real = 0.0;
    EXPECT_TRUE(access.ReadDouble(u"Level", &real, 0));
    EXPECT_EQ(real, 3.25);

    EXPECT_TRUE(access.WriteString(u"Label", u"Pump on"));
    std::u16string text;
    EXPECT_TRUE(access.ReadString(u"Label", &text));
    EXPECT_EQ(to_utf8(text), "Pump on");
    EXPECT_EQ(to_utf8(access.ExecuteString(u"Pump on")), "Pump on");
    // Level is 3.25 from the write above, so the expression gives 6.5, shown with six decimals.
    // The last brace opens nothing that closes and is dropped.
    EXPECT_EQ(to_utf8(access.ExecuteString(u"{Label}: {Level * 2} m{")), "Pump on: 6.500000 m");
    EXPECT_EQ(access.ExecuteString(nullptr), u"");
    // A long text keeps room for twice its length.
    const std::u16string long_text(1500, u'x');
    // Relies on Count still holding the full 70000, although ReadShort returned it cut.
    EXPECT_EQ(access.ExecuteString((long_text + u"{Count}").c_str()), long_text + u"70000");
}

TEST_F(TagAccessTest, OnlySetUserMayWriteTheUserTags) {
    EXPECT_TRUE(access.WriteString(u"UserName", u"intruder")) << "the name resolves";
    EXPECT_EQ(to_utf8(SecuritySample::text(u"UserName")), "Guest") << "but the tag is locked";
    EXPECT_TRUE(access.SetUser(u"Zed", u"Admins", 3, 4, 5, 6));
    // The four numbers follow the order of user_tags: GroupLoLevel, GroupHiLevel, GroupCNFLoLevel,
    // GroupCNFHiLevel.
    EXPECT_EQ(SecuritySample::user_tags(),
              (std::vector<std::u16string>{u"Zed", u"Admins", u"3", u"4", u"5", u"6"}));
    // SetUser must leave the flag at zero when it returns.
    EXPECT_EQ(TagsRuntime().UserTagUnlockFlag, 0);
}

} // namespace
