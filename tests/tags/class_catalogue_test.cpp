// Tests of the class catalogue: its three list files, member lines, the DBClass
// questions and the edits that add to the database version.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"

#include <gtest/gtest.h>

namespace {

using test_support::TagDatabaseFixture;

class ClassCatalogueTest : public ::testing::Test {
protected:
    // The files must be in place before DBOpen, which loads them. Numbers run through the database
    // list first and then the internal one: Motor 1, Valve 2, Alarm 3.
    void SetUp() override {
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class: Motor ", u"Speed|x|2|Speed of the motor", u"",
                          u"|x|1|spare", u"Odd||2|Speed", u"Class:Valve", u"Open|x|0|"});
        fixture.write_program_file("classi.lst", {u"Internal", u"Class:Alarm", u"On|x|0|on"});
        fixture.write_database_file("tagl.txt",
                                    {u"Header", u"0|V1|0|5|Valve|", u"#1|M1|0|4|motor|"});
        ASSERT_EQ(DBOpen(), 1);
    }
    static std::u16string member_name(int number, int member) {
        // The name starts as "x", so an empty result shows that the call wrote an empty name
        // rather than left the buffer alone.
        char16_t name[300] = u"x";
        DBClassGetMemberName(number, member, name);
        return name;
    }
    static int member_type(int number, int member) {
        int type = -1;
        DBClassGetMemberType(number, member, &type);
        return type;
    }
    TagDatabaseFixture fixture;
};

TEST_F(ClassCatalogueTest, ClassesAreNumberedInFileOrderWithTheirFlags) {
    int count = 0;
    DBClassGetCount(&count);
    EXPECT_EQ(count, 3);
    int number = 0;
    // The list has "Class: Motor " with blanks around the name; the search finds it without them
    // and in other letter case.
    EXPECT_EQ(DBClassFindName(u"MOTOR", &number), 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(DBClassFindName(u"Valve", &number), 1);
    EXPECT_EQ(number, 2);
    EXPECT_EQ(DBClassIsInternal(3), 1);
    EXPECT_EQ(DBClassIsInternal(1), 0);
    EXPECT_EQ(DBClassIsBase(1), 0);
    int type = 0;
    DBGetTagType(TagDatabaseFixture::tag(u"V1"), &type, nullptr);
    EXPECT_EQ(type, 5);
}

TEST_F(ClassCatalogueTest, MemberLinesGiveNameTypeAndDescription) {
    // The empty line after Speed is no member, which leaves Speed, the nameless line and Odd.
    int count = 0;
    DBClassGetMemberCount(1, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(member_name(1, 1), u"Speed");
    EXPECT_EQ(member_type(1, 1), 2);
    char16_t description[300] = {};
    DBClassGetMemberDescription(1, 1, description);
    EXPECT_EQ(std::u16string(description), u"Speed of the motor");
    EXPECT_EQ(member_name(1, 2), u"");
    EXPECT_EQ(member_type(1, 2), 1);
    // In "Odd||2|Speed" the two bars count as one, so the type is read from "Speed" instead of "2"
    // and comes out as 0.
    EXPECT_EQ(member_type(1, 3), 0) << "the empty second field is not seen";
    // Members 0 and 4 lie just outside 1 to 3; both give type 1, not the -1 the helper starts
    // with.
    EXPECT_EQ(member_type(1, 0), 1);
    EXPECT_EQ(member_type(1, 4), 1);
    EXPECT_EQ(member_name(9, 1), u"");
}

TEST_F(ClassCatalogueTest, EditsChangeTheCatalogueAndAddToTheVersion) {
    // Taken before the first edit, because the last check measures the rise over the whole run:
    // seven calls, five steps.
    const int version = VXGetVersion();
    int number = -1;
    EXPECT_EQ(DBClassInsert(u"   ", &number), 1);
    // A blank name still returns 1, but adds no class and leaves the number untouched.
    EXPECT_EQ(number, -1);
    EXPECT_EQ(DBClassInsert(u"Motor", &number), 1);
    // A name already in use is no obstacle: the second Motor goes to the end, after the three
    // loaded classes.
    EXPECT_EQ(number, 4);
    EXPECT_EQ(DBBaseClassInsert(u"Pump", &number), 1);
    EXPECT_EQ(DBClassIsBase(5), 1);
    DBClassDelete(1);
    char16_t name[300] = {};
    DBClassGetName(1, name);
    // Deleting class 1 moves the later ones down, so Valve goes from 2 to 1 and the next call
    // removes its only member, Open.
    EXPECT_EQ(std::u16string(name), u"Valve");
    DBClassDeleteMember(1, 1);
    int count = -1;
    DBClassGetMemberCount(1, &count);
    EXPECT_EQ(count, 0);
    DBClassDelete(99);
    DBClassSave();
    EXPECT_EQ(VXGetVersion(), version + 5);
}

// Needs other files than the class fixture writes, hence its own. The member line straight after
// the header makes the whole list void, "Class:Lost" included; the one class counted is Alarm from
// the internal list.
TEST(ClassCatalogueFiles, ClassListWhoseSecondLineIsNoClassAddsNothing) {
    TagDatabaseFixture fixture;
    fixture.write_database_file("class.lst", {u"Classes", u"Speed|x|2|Speed", u"Class:Lost"});
    fixture.write_program_file("classi.lst", {u"Internal", u"Class:Alarm", u"On|x|0|on"});
    fixture.write_database_file("tagl.txt", {u"Header"});
    ASSERT_EQ(DBOpen(), 1);
    int count = 0;
    DBClassGetCount(&count);
    EXPECT_EQ(count, 1);
}

} // namespace
