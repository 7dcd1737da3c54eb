// Writes to the protected tags: numbers 27..30 belong to the user tags, so behind a short
// internal list an application's own tags fall there and their writes are refused; the
// first refusal of each tag is traced. The sample product's internal list holds the
// internal tags the runtime writes by name, so that its application tags start after 30.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::TagDatabaseFixture;
using test_support::to_u16;
using test_support::to_utf8;

// The trace lines that tell of a refused write.
int refusal_lines(const test_support::TraceCapture& capture) {
    return static_cast<int>(
        std::count_if(capture.lines.begin(), capture.lines.end(), [](const std::u16string& line) {
            return line.find(u"are refused") != std::u16string::npos;
        }));
}

int integer_of(const char16_t* name) {
    CVar var{};
    if (DBGetVarExt(&var, name, nullptr) != 1)
        return -1;
    return VXReadInt(&var);
}

void write_integer(const char16_t* name, int value) {
    CVar var{};
    ASSERT_EQ(DBGetVarExt(&var, name, nullptr), 1) << to_utf8(name);
    VXWriteInt(&var, value, -1);
}

TEST(ProtectedTagsTest, ApplicationTagsOnTheUserTagNumbersAreRefusedAndTracedOncePerTag) {
    TagDatabaseFixture fixture; // its internal list holds one tag
    std::u16string text = u"Application tags\r\n";
    for (int n = 1; n <= 31; ++n)
        text +=
            u"#" + to_u16(std::to_string(n)) + u"|A" + to_u16(std::to_string(n)) + u"|0|1|-|\r\n";
    fixture.write_database_file("tagl.txt", text);
    ASSERT_EQ(DBOpen(), 1);
    ASSERT_EQ(TagDatabaseFixture::tag(u"A26"), 27);
    test_support::TraceCapture capture;

    for (int value : {5, 6, 7})
        write_integer(u"A26", value);
    write_integer(u"a26", 8);
    write_integer(u"A29", 5);
    write_integer(u"A29", 6);
    write_integer(u"A30", 9);

    EXPECT_EQ(integer_of(u"A26"), 0) << "the write is refused";
    EXPECT_EQ(integer_of(u"A29"), 0);
    EXPECT_EQ(integer_of(u"A30"), 9) << "number 31 is not protected";
    EXPECT_EQ(refusal_lines(capture), 2) << "one line for each of the two tags";
    EXPECT_TRUE(capture.holds(u"Writes to tag A26 are refused: its number 27 is one of the "
                              u"protected numbers 27 to 30 of the user tags, but the internal "
                              u"tag list ends at number 1"));
    EXPECT_TRUE(capture.holds(u"Writes to tag A29 are refused: its number 30"));
}

// The sample product's lists, as `./dev run` starts them.
void copy_sample_lists(const TagDatabaseFixture& fixture) {
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    fs::copy_file(sample / "bin" / "tagi.bin", fixture.product.bin() / "tagi.bin",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(sample / "Apps" / "Demo" / "database" / "tagl.txt",
                  fixture.product.application_subfolder("database") / "tagl.txt",
                  fs::copy_options::overwrite_existing);
}

TEST(ProtectedTagsTest, SampleInternalListHoldsTheNamedInternalTagsAndTheUserTagsOn27To30) {
    TagDatabaseFixture fixture;
    copy_sample_lists(fixture);
    ASSERT_EQ(DBOpen(), 1);
    const int internal = VXGetInternalCount();
    // The tags the runtime writes by name: the clock and blink tags and the user tags.
    for (const char16_t* name : {u"BlinkSlow",     u"BlinkFast",       u"Time",
                                 u"ServerTime_",   u"Second",          u"AnalogValue_",
                                 u"DigitalValue_", u"Minute",          u"Hour",
                                 u"Day",           u"Month",           u"Year",
                                 u"Date",          u"ServerDate_",     u"DayOfYear",
                                 u"Weekday",       u"Yesterday",       u"Tomorrow",
                                 u"UserName",      u"GroupName",       u"GroupLoLevel",
                                 u"GroupHiLevel",  u"GroupCNFLoLevel", u"GroupCNFHiLevel"}) {
        const int tag = TagDatabaseFixture::tag(name);
        EXPECT_GT(tag, 0) << to_utf8(name);
        EXPECT_LE(tag, internal) << to_utf8(name);
    }
    const char16_t* user_tags[] = {u"UserName", u"GroupName", u"GroupLoLevel", u"GroupHiLevel"};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(TagDatabaseFixture::tag(user_tags[n]), 27 + n) << to_utf8(user_tags[n]);
    EXPECT_GT(VXGetAppTagsFirstIndex(), 30);

    test_support::TraceCapture capture;
    write_integer(u"Tank[1]", 12);
    EXPECT_EQ(integer_of(u"Tank[1]"), 12);
    EXPECT_EQ(refusal_lines(capture), 0);
    write_integer(u"GroupLoLevel", 3);
    EXPECT_TRUE(capture.holds(u"Writes to tag GroupLoLevel (number 29) are refused: it is a "
                              u"user tag, written only when a user logs on"));
}

} // namespace
