// Tests of the tag list files: field splitting and escapes, line limits, encodings,
// continuation blocks and their records, and the lines that end or are skipped.
#include "tests/tags/tag_database_fixture.h"

#include "alarms/alarm_type_record.h"
#include "alarms/alarm_seams.h"
#include "exports/al.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "foundation/trace.h"
#include "tags/vox_database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;
using test_support::TextEncoding;

// The fixture is a member, so each test gets a new one, built before its body runs and destroyed
// after it.
class TagListTest : public ::testing::Test {
protected:
    // Writes the application's list and loads it. A failed ASSERT returns from this helper only;
    // the calling test goes on.
    void open_application(std::initializer_list<std::u16string_view> lines,
                          TextEncoding encoding = TextEncoding::utf16_with_mark) {
        fixture.write_database_file("tagl.txt", lines, encoding);
        ASSERT_EQ(DBOpen(), 1);
    }
    // The pointer leads into the open database, so it has to be used before DBClose.
    static TAGBASE* header(std::u16string_view name) {
        return TagDatabaseFixture::database()->Header(TagDatabaseFixture::tag(name));
    }
    TagDatabaseFixture fixture;
};

// The character 2 in front of a bar makes the bar part of the field: "a\x02|b" reads as "a|b". In
// "a\x02||b" the first bar is escaped and the second still separates. Bars, tabs and form feeds
// ahead of a field are skipped together, which is why an empty field cannot be told from a missing
// one.
TEST(BarFields, EscapesJoinFieldsAndRunsOfSeparatorsCountAsOne) {
    const struct {
        std::u16string line;
        std::u16string fields[3];
    } cases[] = {
        {u"lead|a\x02|b|c", {u"a|b", u"c", u""}},
        {u"lead|a\x02||b", {u"a|", u"b", u""}},
        {u"lead||\t\fa|b", {u"a", u"b", u""}},
        {u"lead|a\x02|", {u"a|", u"", u""}},
        {u"lead", {u"", u"", u""}},
    };
    for (const auto& c : cases) {
        // Reading starts behind the first bar. A line without a bar starts at its end, where each
        // read gives an empty field. The reader moves the position on, so the three reads below
        // continue one another.
        size_t position =
            c.line.find(u'|') == std::u16string::npos ? c.line.size() : c.line.find(u'|') + 1;
        for (const std::u16string& expected : c.fields) {
            std::u16string field;
            ReadBarFieldToString(c.line, position, field);
            EXPECT_EQ(field, expected) << test_support::to_utf8(c.line);
        }
    }
    const std::u16string line = u"x|abcdef\x02|gh|";
    size_t position = 2;
    // The limit of 4 does not count the terminator, so the buffer needs one place more. The "#"
    // filling would show up in the compared text if the terminator were missing. The position 2 is
    // the "a" behind the first bar.
    char16_t buffer[5] = {u'#', u'#', u'#', u'#', u'#'};
    ReadBarFieldToBuffer(line, position, buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"abcd");
}

// The type is a single bit. 3 has two bits set and 128 lies above the seven named ones, so both
// give an empty name, as 0 does.
TEST(AlarmTypeNames, SevenBitsHaveNamesAndOthersAreEmpty) {
    const struct {
        int type;
        const char16_t* name;
    } cases[] = {{1, u"HiHi"},    {2, u"Hi"},          {4, u"Lo"},          {8, u"LoLo"},
                 {16, u"Change"}, {32, u"Deviation+"}, {64, u"Deviation-"}, {3, u""},
                 {0, u""},        {128, u""}};
    for (const auto& c : cases) {
        // The buffer starts with a text, so an empty result shows that the call cleared it.
        char16_t buffer[32] = u"x";
        EXPECT_EQ(ALGetTypeName(c.type, buffer, 32), buffer);
        EXPECT_EQ(std::u16string(buffer), c.name) << c.type;
    }
    // Here the size does include the terminator: 3 places hold "De" and the end mark, unlike the
    // limit of ReadBarFieldToBuffer.
    char16_t small[3];
    ALGetTypeName(32, small, 3);
    EXPECT_EQ(std::u16string(small), u"De");
}

TEST_F(TagListTest, EveryEncodingReadsTheSameTags) {
    // The database is closed at the end of each round, so that the next DBOpen reads the file in
    // its new encoding. The accented letter is the one character whose bytes differ between ANSI
    // and plain ASCII, and the lookup of "tank1" shows that names match in any case.
    for (const auto& encoding :
         {TextEncoding::utf16_with_mark, TextEncoding::utf16_without_mark, TextEncoding::ansi}) {
        fixture.write_database_file(
            "tagl.txt", {u"Header", u"0|Tank1|0|2|-|Level \u00e9", u"#1|Tank2|3|1|-|x"}, encoding);
        ASSERT_EQ(DBOpen(), 1);
        EXPECT_EQ(VXGetAppCount(), 2) << static_cast<int>(encoding);
        EXPECT_EQ(TagDatabaseFixture::description(TagDatabaseFixture::tag(u"tank1")),
                  u"Level \u00e9");
        EXPECT_EQ(header(u"Tank2")->ArraySize(), 3);
        DBClose(0);
    }
}

TEST_F(TagListTest, FieldsShiftOverAnEmptyFieldAndDescriptionsUnescape) {
    // The fields are number, name, size, type code, class name and description. In
    // "0|Shift||7|-|d" the two bars count as one separator, so 7 is read as the size and "-" as
    // the type code. The "@" in front of Ptr marks an indirect tag and is not part of the name it
    // is found by.
    open_application({u"Header", u"0|Shift||7|-|d", u"#1|Desc|0|3|-|a\x02|b", u"#2|@Ptr|0|1|-|p",
                      u"#3|Text|0|9|NoSuchClass|t"});
    EXPECT_EQ(header(u"Shift")->ArraySize(), 7) << "the type code moved into the size";
    EXPECT_EQ(header(u"Shift")->Type(), 0) << "the class name field '-' is the type code";
    EXPECT_EQ(TagDatabaseFixture::description(TagDatabaseFixture::tag(u"Desc")), u"a|b");
    EXPECT_TRUE(header(u"Ptr")->IsIndirect());
    EXPECT_EQ(header(u"Text")->Type(), 3) << "an unknown class makes a text tag";
}

TEST_F(TagListTest, LineLimitsOfEachListCutLongLines) {
    struct Case {
        const char* file;
        size_t limit;
        bool internal;
    };
    const Case cases[] = {{"tagi.bin", 259, true},
                          {"tagl.plc", 1023, false},
                          {"basetagl.txt", 2047, false},
                          {"tagl.txt", 1023, false}};
    // These two lists are read when their switches are on, so both are set for the loop and put
    // back after it.
    TagsRuntime().m_counts.soft_plc_enabled = 1;
    TagsRuntime().m_counts.base_tags_enabled = 1;
    for (const Case& c : cases) {
        const std::u16string lead = u"0|Long|0|1|-|";
        // The lead is 13 characters long. For the limit 259 the description keeps 246 characters
        // at both lengths: at 260 the last "d" is cut off and comes as a line of its own, which
        // makes no tag.
        for (size_t length : {c.limit, c.limit + 1}) {
            const std::u16string line = lead + std::u16string(length - lead.size(), u'd');
            if (c.internal)
                fixture.write_program_file(c.file, {u"Header", line});
            else
                fixture.write_database_file(c.file, {u"Header", line});
            // The application list is emptied to its header, so that the tag Long can come from
            // the list under test alone.
            if (std::string(c.file) != "tagl.txt")
                fixture.write_database_file("tagl.txt", {u"Header"});
            ASSERT_EQ(DBOpen(), 1) << c.file;
            const std::u16string description =
                TagDatabaseFixture::description(TagDatabaseFixture::tag(u"Long"));
            EXPECT_EQ(description.size(), c.limit - lead.size()) << c.file << " " << length;
            DBClose(0);
        }
        // The list just tested is put back to harmless contents; left as it is, it would load its
        // own Long again in the next rounds.
        if (c.internal)
            fixture.write_program_file(c.file, {u"Header", u"0|_Clock|0|1|-|Seconds"});
        else
            fixture.write_database_file(c.file, {u"Header"});
    }
    TagsRuntime().m_counts.soft_plc_enabled = 0;
    TagsRuntime().m_counts.base_tags_enabled = 0;
}

TEST_F(TagListTest, ShortLineEndsTheListAndTheIgnoredLinesAreTraced) {
    std::vector<std::u16string> traces;
    // The sink holds a reference to the local vector, so it must be replaced before the test ends.
    // That happens right after the load, and also when the load fails, since the ASSERT inside
    // open_application does not leave this test.
    SetTraceSink([&](std::u16string_view line) { traces.emplace_back(line); });
    // The line beginning with a backslash is passed over, while the lone "#" ends the list, so the
    // two Lost lines behind it are the 2 that the trace counts.
    open_application({u"Header", u"\\ comment", u"0|First|0|1|-|", u"#1|Second|0|1|-|", u"#",
                      u"#2|Lost|0|1|-|", u"#3|Lost2|0|1|-|"});
    SetTraceSink([](std::u16string_view) {});
    EXPECT_EQ(VXGetAppCount(), 2);
    EXPECT_EQ(TagDatabaseFixture::tag(u"Lost"), 0);
    bool traced = false;
    for (const std::u16string& line : traces)
        traced = traced || line.find(u"2 later lines ignored") != std::u16string::npos;
    EXPECT_TRUE(traced);
}

// Every line the readers skip or ignore is traced with its file, its line number and
// the reason, and counted; the records they take are counted as read.
TEST_F(TagListTest, EveryLineLeftOutIsTracedWithItsLineAndReason) {
    // A complete settings record of version 1: maximum 100, unit "m3" and start-up value "7". The
    // cases below reuse it with different closing lines.
    const std::u16string settings = u"<[0]>|1|0|0|0|0|0|0|100|m3|7||";
    const std::u16string long_settings =
        u"<[0]>|1|0|0|0|0|0|0|100|m3|" + std::u16string(5000, u'd') + u"||";
    struct Case {
        const char* label;
        bool internal; // the lines are those of tagi.bin, else of tagl.txt
        std::vector<std::u16string> lines;
        std::u16string trace; // after "Tag list <path> "; empty: no line is traced
        int records;
        int ignored;
        int tags;
    };
    // What a record is read as depends on the line that closes its block, not on the record: "#A"
    // makes it settings, "#H" alarms and "#I" history. A block closed by the next tag line or by
    // the end of the file is read as history, or as used marks once "#I" has come. So the same
    // good settings record is taken before "#A" and left out elsewhere.
    const Case cases[] = {
        {"a tag line without its #",
         false,
         {u"Header", u"0|Tank|0|1|-|", u"1|Level|0|2|-|Level", u"#2|Label|0|3|-|Label"},
         u"line 3: reads as a tag line but does not begin with \"#\": it is taken as "
         u"continuation text of tag 'Tank' and makes no tag",
         0,
         1,
         2},
        {"a settings record of version 2",
         false,
         {u"Header", u"0|Tank|0|2|-|", settings, u"<[0]>|2|0|0|0|0|0|0|100|m3|7||", u"#A"},
         u"line 4: a settings record of version 2 is not read: only version 1 is",
         1,
         1,
         1},
        {"an alarm record of version 5",
         false,
         {u"Header", u"0|Tank|0|2|-|", u"<[0]>|5|1|2.5|0|sp|ra|0|", u"#H"},
         u"line 3: an alarm record of version 5 is not read: only versions 1 to 4 are",
         0,
         1,
         1},
        {"a settings record ended by the next tag line",
         false,
         {u"Header", u"0|Tank|0|2|-|", settings, u"#1|Next|0|1|-|"},
         u"line 3: a record of 11 fields is read as a history record, which has 4",
         0,
         1,
         2},
        {"a settings record ended by the end of the file",
         false,
         {u"Header", u"0|Tank|0|2|-|", settings},
         u"line 3: a record of 11 fields is read as a history record, which has 4",
         0,
         1,
         1},
        {"a settings record after #I is read as used",
         false,
         {u"Header", u"0|Tank|0|2|-|", u"<[0]>|1|1|7|3.5|", u"#I", settings, u"#1|Next|0|1|-|"},
         u"line 5: a record of 11 fields is read as a used record, which has 2",
         1,
         1,
         2},
        {"a line longer than the limit keeps the numbering",
         false,
         {u"Header", u"0|Tank|0|2|-|", long_settings, u"<[0]>|2|0|0|0|0|0|0|100|m3|7||", u"#A"},
         u"line 4: a settings record of version 2",
         1,
         1,
         1},
        {"a short line ends the list",
         false,
         {u"Header", u"0|A|0|1|-|", u"#", u"#1|Lost|0|1|-|", u"#2|Lost2|0|1|-|"},
         u"line 3: a line of at most 2 characters ends the list: 2 later lines ignored",
         0,
         2,
         1},
        {"an internal line without a name",
         true,
         {u"Header", u"", u"0|_A|0|1|-|"},
         u"line 2: a line without a tag name skipped",
         0,
         1,
         1},
        {"a clean list",
         false,
         {u"Header", u"0|Tank|0|2|-|", settings, u"#A", u"<[0]>|1|1|7|3.5|", u"#I", u"<[0]>|1|1|",
          u"#1|Next|0|1|-|"},
         u"",
         3,
         0,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::u16string text;
        for (const std::u16string& line : c.lines)
            text += line + u"\r\n";
        // The path is kept because the expected trace names the file in full.
        const std::filesystem::path list =
            c.internal ? fixture.product.bin() / "tagi.bin"
                       : fixture.product.application_subfolder("database") / "tagl.txt";
        test_support::write_text_file(list, text);
        if (c.internal)
            fixture.write_database_file("tagl.txt", {u"Header"});
        // The capture has to exist before DBOpen, since the lines are traced while the lists load.
        test_support::TraceCapture capture;
        ASSERT_EQ(DBOpen(), 1);
        // Starting from -1 shows that the call wrote both counts, even where 0 is expected.
        int records = -1;
        int ignored = -1;
        EXPECT_EQ(DBGetTagListCounts(&records, &ignored), 1);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(ignored, c.ignored);
        // With an application list the total also holds the one internal tag, _Clock. An internal
        // case replaces that list, so its own tags are the whole total.
        EXPECT_EQ(VXGetTotalCount(), c.internal ? c.tags : c.tags + 1);
        const std::u16string prefix = u"Tag list " + test_support::path_text(list) + u" ";
        // The clean list may not trace any line that names a tag list, whatever the reason given.
        if (c.trace.empty())
            EXPECT_FALSE(capture.holds(u"Tag list "));
        else
            EXPECT_TRUE(capture.holds(prefix + c.trace)) << test_support::to_utf8(c.trace);
        DBClose(0);
        // An internal case has overwritten this file, so the usual one-tag list is restored before
        // the next case counts on it.
        fixture.write_program_file("tagi.bin", {u"Internal tags", u"0|_Clock|0|1|-|Seconds"});
    }
    int records = -1;
    int ignored = -1;
    // With the database closed the call returns 0 and still writes both counts, replacing the -1
    // by 0.
    EXPECT_EQ(DBGetTagListCounts(&records, &ignored), 0) << "closed";
    EXPECT_EQ(records, 0);
    EXPECT_EQ(ignored, 0);
}

// Tags beyond the largest count are not loaded: the first is traced with its line, the
// rest in one line with their range.
TEST_F(TagListTest, TagsBeyondTheLargestCountAreTraced) {
    const int internal = 1;
    // With a largest count of 65535 and one internal tag, 65534 application tags fit. 65535 - 1 +
    // 3 = 65537 are written, so the last three, T65535 to T65537, are left out.
    const int written = CVoxDatabase::max_tag_count - internal + 3;
    std::u16string text = u"Header\r\n";
    for (int n = 1; n <= written; ++n)
        text += u"#" + test_support::to_u16(std::to_string(n)) + u"|T" +
                test_support::to_u16(std::to_string(n)) + u"|0|1|-|\r\n";
    fixture.write_database_file("tagl.txt", text);
    test_support::TraceCapture capture;
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetTotalCount(), CVoxDatabase::max_tag_count);
    int ignored = 0;
    // A null pointer is accepted for a count that is not wanted.
    DBGetTagListCounts(nullptr, &ignored);
    EXPECT_EQ(ignored, 3);
    const std::u16string list =
        u"Tag list " +
        test_support::path_text(fixture.product.application_subfolder("database") / "tagl.txt");
    const int first_left_out = written - 1; // line number: the header is line 1
    EXPECT_TRUE(capture.holds(list + u" line " +
                              test_support::to_u16(std::to_string(first_left_out)) +
                              u": tag 'T65535' is not loaded: the database holds its largest "
                              u"count of 65535 tags"));
    EXPECT_TRUE(capture.holds(
        list + u" lines " + test_support::to_u16(std::to_string(first_left_out + 1)) + u" to " +
        test_support::to_u16(std::to_string(first_left_out + 2)) + u": 2 more tags not loaded"));
}

TEST_F(TagListTest, InternalLineWithoutNameIsSkippedNotTheEnd) {
    // An empty line ends an application list but is skipped here, so both tags behind it must
    // load.
    fixture.write_program_file("tagi.bin", {u"Header", u"", u"0|_A|0|5|-|", u"#1|@_B|0|1|-|"});
    // Class One has one member and class Two has two, so the member count of 2 below shows that
    // code 5 picked Two from the program's own class list.
    fixture.write_database_file("class.lst", {u"H", u"Class:One", u"x|y|1|"});
    fixture.write_database_file("tagl.txt", {u"Header"});
    fixture.write_program_file("classi.lst", {u"H", u"Class:Two", u"m|y|1|", u"n|y|2|"});
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetInternalCount(), 2);
    EXPECT_TRUE(header(u"_A")->IsClass()) << "code 5 is class 2 in the internal list";
    EXPECT_EQ(header(u"_A")->MemberCount(), 2);
    EXPECT_FALSE(header(u"@_B")->IsIndirect()) << "the @ stays part of an internal name";
}

TEST_F(TagListTest, ContinuationBlocksSetSettingsAlarmsHistoryAndUsedMarks) {
    // Each closing line hands the block collected before it to one kind of record: settings at
    // "#A", alarms at "#H", history at "#I" and used marks at the next tag line. The record behind
    // "#P" has version 2, which is not read, so its 9s must not show in the settings.
    open_application(
        {u"Header", u"0|Tank|2|2|-|", u"<[0]>|1|0|1|0|1|0|0|50|m|1.5||", u"#P",
         u"<[7]>|2|1|1|1|1|9|9|9|x|9||", u"#A",
         u"<[1]>|3|1|0|0.5|0.25|sp|ra|off|on|ack|2|1|0|1|0|High|sel\x05x|90|2|0|1|0|HiHi|s|95|",
         u"#H", u"<[2]>|1|1|7|3.5|", u"#I", u"<[2]>|1|1|", u"#1|Next|0|1|-|", u"<[0]>|1|0|0|",
         u"<[0]>|1|1|"});
    TAGBASE* tank = header(u"Tank");
    // The four flag fields 0|1|0|1 set the second and the fourth bit: 2 + 8 = 0xA. The record
    // behind "#P" has all four set and would have given 0xF.
    EXPECT_EQ(tank->settings.flags & 0xF, 0xAu) << "flag 2 and smoothing set, #P joined the block";
    EXPECT_DOUBLE_EQ(tank->settings.maximum, 50.0);
    EXPECT_EQ(std::u16string(tank->settings.startup_parameter.GetString()), u"1.5");
    CAlrInfo* alarm = tank->Element(1)->alarm_info;
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->AlarmTypeCount(), 2);
    ASSERT_NE(alarm->alarm_types, nullptr);
    // The field is an untyped pointer to an array of AlarmTypeCount() records, so index 1 is valid
    // only because the count is two.
    const auto* types = static_cast<const CAlrTypeRecord*>(alarm->alarm_types);
    EXPECT_EQ(std::u16string(types[0].message.GetString()), u"High");
    // The text in the file is "sel", the character 5 and "x"; the selection ends before that
    // character.
    EXPECT_EQ(std::u16string(types[0].selection), u"sel");
    EXPECT_DOUBLE_EQ(types[1].limit, 95.0);
    EXPECT_EQ(std::u16string(alarm->off_value), u"off");
    EXPECT_EQ(std::u16string(alarm->remote_ack.GetString()), u"ra");
    // A size of 2 gives the elements 0 to 2, so the index 2 is the last valid one.
    CTagValue* element = tank->Element(2);
    EXPECT_NE(element->state_flags & CTagValue::trended_flag, 0u);
    // The record "<[2]>|1|1|7|3.5|" holds the version, the trend mark, the group 7 and the real
    // value. The group is packed into the flags, so it is masked first and then shifted down.
    EXPECT_EQ((element->state_flags & CTagValue::trend_group_mask) >> CTagValue::trend_group_shift,
              7u);
    EXPECT_DOUBLE_EQ(element->history_real, 3.5);
    EXPECT_NE(element->state_flags & CTagValue::used_flag, 0u);
    // The last tag's pending block is kept at the end of the file: history records.
    EXPECT_EQ(header(u"Next")->single_cell.state_flags & CTagValue::trended_flag,
              CTagValue::trended_flag);
}

TEST_F(TagListTest, InvalidAlarmTypeDropsAllTypesButKeepsTheRest) {
    // Taken before the load, so the check at the end counts just what this list added.
    const int before = VXGetNumAlarmInfo();
    // The record announces two types. The first, 1, is valid; the second, 3, has two bits set and
    // is no type. One bad type discards the good one too, but the record itself stays with its
    // first real value 2.5.
    open_application({u"Header", u"0|Tank|0|2|-|",
                      u"<[0]>|1|1|2.5|0|sp|ra|2|1|0|1|0|High||90|3|0|1|0|Bad||10|", u"#H"});
    CAlrInfo* alarm = header(u"Tank")->single_cell.alarm_info;
    ASSERT_NE(alarm, nullptr);
    EXPECT_EQ(alarm->AlarmTypeCount(), 0);
    EXPECT_EQ(alarm->alarm_types, nullptr);
    EXPECT_DOUBLE_EQ(alarm->first_real, 2.5);
    // The count grows by one for the alarm record, although it ended up without types.
    EXPECT_EQ(VXGetNumAlarmInfo(), before + 1);
}

TEST_F(TagListTest, ClassMembersGetTheirRecordsAndDeletedMembersAreNotAddressed) {
    fixture.write_database_file("class.lst",
                                {u"H", u"Class:Motor", u"Speed|x|2|Speed", u"Run|x|0|Run"});
    open_application({u"Header", u"0|M1|3|4|Motor|", u"<[2].speed>|1|1|0|0|0|0|0|9|rpm|4||",
                      u"<[1]>|1|1|0|0|0|0|0|9|rpm|4||", u"#A"});
    TAGBASE* motor = header(u"M1");
    EXPECT_EQ(motor->Member(1)->settings.maximum, 9.0);
    // Neither record names element 3, yet it starts with 4: settings belong to the member as a
    // whole, not to the element in the brackets.
    EXPECT_EQ(motor->Member(1)->Element(3)->real_value(), 4.0);
    // The size 3 gives the elements 0 to 3, so the two members hold 2 * 4 = 8.
    EXPECT_EQ(VXGetAppDatabaseSize(), 8) << "two members of four elements";
    int member = -1;
    DBClassDeleteMember(1, 1);
    // Once the class has lost its member 1, Run is found under the number 1. The lookup of
    // "M1[1].Run" below follows the same number and ends at element 1 of the tag's Member(1).
    EXPECT_EQ(DBAddressMember(TagDatabaseFixture::tag(u"M1"), u"Run", &member, 0), 1);
    EXPECT_EQ(member, 1);
    DBClassInsert(u"Motor", nullptr);
    // The lock object lives to the end of the test, so it covers both the lookup and the
    // comparison of the raw pointers into the tag.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    EXPECT_EQ(FindTagValueStateFlags(u"M1[1].Run"), &motor->Member(1)->Element(1)->state_flags);
}

TEST_F(TagListTest, MemberAboveTheTagsOwnCountIsRefused) {
    fixture.write_database_file("class.lst", {u"H", u"Class:Motor", u"Speed|x|2|Speed"});
    open_application({u"Header", u"0|M1|0|4|Motor|"});
    // A member appended to the class after loading has no header in the tag.
    TagDatabaseFixture::database()->Classes()->Class(1)->AppendMember(u"Extra", 1, u"");
    // The name index is rebuilt so that the class knows Extra; the refusal then comes from the
    // tag, which was loaded with one member while its class now has two.
    TagDatabaseFixture::database()->Classes()->Class(1)->BuildMemberIndex();
    int member = -1;
    EXPECT_EQ(DBAddressMember(TagDatabaseFixture::tag(u"M1"), u"Extra", &member, 0), 0);
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    // The lookup by full name keeps the same bound and gives null instead of an address behind the
    // tag's last member.
    EXPECT_EQ(FindTagValueStateFlags(u"M1.Extra"), nullptr);
}

} // namespace
