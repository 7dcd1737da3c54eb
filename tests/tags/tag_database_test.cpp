// Tests of the tag database object: loading a small application, the numbering and
// counts by origin, the questions by number and by name, the reference-counted opening
// and closing, "dbversio.bin" and the messages of a failed open.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/fault_injection.h"
#include "platform/sync.h"
#include "tags/vox_database.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// Writes small tag and class lists into a temporary product folder, opens the database on them and
// compares what the exports and the tag headers then report. Lists must be written before DBOpen,
// because the load happens there, and a further open while the database is loaded reads nothing.
// Tags are numbered from 1 by origin: internal, soft PLC, base, then application tags. The tests
// therefore work out expected numbers from the lengths of the lists that come first. Failing opens
// are judged by the fixture's captured message boxes and by the trace.
class TagDatabaseTest : public ::testing::Test {
protected:
    // Must run before DBOpen. It replaces the fixture's single internal tag with two, so the
    // application tag at list position n gets number n + 2: Counter is 3 and Motor1 is 9.
    void write_sample() {
        fixture.write_program_file(
            "tagi.bin", {u"Internal tags", u"0|_Clock|0|1|-|Seconds", u"#1|_Date|0|3|-|Date"});
        // Motor has two members, which is why the class tag Motor1 takes two cells in the size
        // check.
        fixture.write_database_file("class.lst",
                                    {u"Classes", u"Class:Motor", u"Speed|x|2|Speed of the motor",
                                     u"Running|x|0|Running flag"});
        // A tag line holds position, name, array size, type, class and description. The line in
        // angle brackets carries settings for the tag above it, such as Counter's dead band 0.5,
        // range 0 to 100, unit pcs and startup value 12. The @ marks an indirect tag and is not
        // part of its name.
        fixture.write_database_file("tagl.txt",
                                    {u"Application tags", u"0|Counter|0|1|-|Counter of parts",
                                     u"<[0]>|1|1|0|0|0|0.5|0|100|pcs|12||", u"#A",
                                     u"#1|Level|0|2|-|Tank level", u"#2|Values|5|1|-|Five values",
                                     u"<[0]>|1|0|0|0|0|0|0|0||0|PLC1:DB1.W[%%i%%]|", u"#A",
                                     u"#3|Index|0|1|-|Index tag", u"#4|Label|0|3||A text",
                                     u"#5|@Ptr|0|1|-|Indirect", u"#6|Motor1|0|4|Motor|Class tag"});
    }

    static int type_of(int tag, std::u16string* class_name = nullptr) {
        // Not a type used in these lists, so a call that writes nothing cannot pass for type 0.
        int type = -5;
        char16_t name[300] = {};
        DBGetTagType(tag, &type, name);
        if (class_name != nullptr)
            *class_name = name;
        return type;
    }

    // The test framework builds a new test object for each test, so the folder, the runtime and
    // the captured messages start fresh. The fixture's destructor closes a database that a test
    // leaves open.
    TagDatabaseFixture fixture;
};

TEST_F(TagDatabaseTest, SmallApplicationLoadsWithItsNumbersTypesSizesAndCells) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetInternalCount(), 2);
    EXPECT_EQ(VXGetAppCount(), 7);
    EXPECT_EQ(VXGetTotalCount(), 9);
    // Two internal tags come first, so 2 + 1 = 3.
    EXPECT_EQ(VXGetAppTagsFirstIndex(), 3);
    int tag = -1;
    // The position counts application tags from 1. Position 8 is past the seven tags, so the call
    // fails and also overwrites the output with 0.
    EXPECT_EQ(DBGetNTag(1, &tag), 1);
    EXPECT_EQ(tag, 3);
    EXPECT_EQ(DBGetNTag(8, &tag), 0);
    EXPECT_EQ(tag, 0);
    // Size is the declared array size, 0 for a plain tag. It is not the cell count: Values has
    // size 5 but six cells, elements 0 to 5.
    struct Expected {
        const char16_t* name;
        int number;
        int type;
        int size;
    };
    const Expected expected[] = {
        {u"Counter", 3, 1, 0}, {u"Level", 4, 2, 0}, {u"Values", 5, 1, 5}, {u"Index", 6, 1, 0},
        {u"Label", 7, 3, 0},   {u"Ptr", 8, 1, 0},   {u"Motor1", 9, 4, 0},
    };
    for (const Expected& e : expected) {
        const std::string label = to_utf8(e.name);
        EXPECT_EQ(TagDatabaseFixture::tag(e.name), e.number) << label;
        EXPECT_EQ(type_of(e.number), e.type) << label;
        int size = -1;
        EXPECT_EQ(DBGetTagSize(e.number, &size), 1) << label;
        EXPECT_EQ(size, e.size) << label;
    }
    std::u16string class_name;
    EXPECT_EQ(type_of(9, &class_name), 4);
    EXPECT_EQ(class_name, u"Motor");
    EXPECT_EQ(DBIsIndirect(8), 1);
    EXPECT_EQ(DBIsIndirect(7), 0);
    // Counter, Level, Index, Label, Ptr one cell each, Values 6, Motor1 two members.
    EXPECT_EQ(VXGetAppDatabaseSize(), 13);
    EXPECT_EQ(VXGetInternalDatabaseSize(), 2);
    EXPECT_EQ(TagDatabaseFixture::description(3), u"Counter of parts");
}

TEST_F(TagDatabaseTest, SettingsRecordsAndStartupValuesReachTheCells) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    TAGBASE* counter = TagDatabaseFixture::database()->Header(3);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->settings.flags & CTagSettings::retentive_flag, 1u);
    EXPECT_DOUBLE_EQ(counter->settings.dead_band, 0.5);
    EXPECT_DOUBLE_EQ(counter->settings.maximum, 100.0);
    EXPECT_EQ(std::u16string(counter->settings.unit), u"pcs");
    // The startup value from the record is already in the cell when DBOpen returns.
    EXPECT_EQ(counter->single_cell.integer_value(), 12);
    TAGBASE* values = TagDatabaseFixture::database()->Header(5);
    // The index macro is stored as written; the settings belong to the whole array, so no single
    // index could be filled in here.
    EXPECT_EQ(std::u16string(values->settings.comm_reference.GetString()), u"PLC1:DB1.W[%%i%%]");
    // The header answers type 3 for Ptr, while DBGetTagType gives its declared type 1.
    TAGBASE* pointer = TagDatabaseFixture::database()->Header(8);
    EXPECT_EQ(pointer->Type(), 3) << "an indirect tag's cells hold the target's name";
}

TEST_F(TagDatabaseTest, AddressTagIgnoresCaseButNotBlanks) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    // A result of 0 means not found, which is unambiguous because tag numbers start at 1. A blank
    // before or after the name is part of the name, so it prevents a match.
    const struct {
        const char16_t* name;
        int tag;
    } cases[] = {{u"Counter", 3},  {u"COUNTER", 3}, {u"counter", 3}, {u" Counter", 0},
                 {u"Counter ", 0}, {u"_clock", 1},  {u"", 0},        {u"Nothing", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TagDatabaseFixture::tag(c.name), c.tag) << to_utf8(c.name);
}

TEST_F(TagDatabaseTest, DuplicateNamesGetTheSuffixAndStayUnique) {
    // A repeated name gets "_" and its position in the list, counted from 1: the Pump in line #4
    // is the fifth tag and becomes Pump_5. A blank name is treated as empty and gets the suffix
    // alone, so line #6 becomes _7. Tag numbers are one higher than these positions because of the
    // internal tag.
    fixture.write_database_file("tagl.txt",
                                {u"Header", u"0|Pump|0|1||", u"#1|A|0|1||", u"#2|Pump_3|0|1||",
                                 u"#3|B|0|1||", u"#4|Pump|0|1||", u"#5|Pump|0|1||", u"#6| |0|1|"});
    ASSERT_EQ(DBOpen(), 1);
    std::vector<std::u16string> names;
    for (int tag = 2; tag <= VXGetTotalCount(); ++tag) {
        char16_t name[300] = {};
        DBGetTagName(tag, name);
        names.emplace_back(name);
    }
    // The internal tag is 1; application tags count from 2.
    const std::vector<std::u16string> expected = {u"Pump",   u"A",      u"Pump_3", u"B",
                                                  u"Pump_5", u"Pump_6", u"_7"};
    EXPECT_EQ(names, expected);
    // The changed names must be in the name lookup too, not just in the headers.
    for (const std::u16string& name : names)
        EXPECT_NE(TagDatabaseFixture::tag(name), 0) << to_utf8(name);
}

TEST_F(TagDatabaseTest, SuffixedNameThatIsTakenIsMadeUniqueAgain) {
    // The third tag first becomes Pump_3, which the first tag holds, so a further suffix is added.
    // The first tag keeps its name and number.
    fixture.write_database_file("tagl.txt",
                                {u"Header", u"0|Pump_3|0|1||", u"#1|Pump|0|1||", u"#2|Pump|0|1||"});
    ASSERT_EQ(DBOpen(), 1);
    char16_t name[300] = {};
    DBGetTagName(4, name);
    // "Pump" + "_3" is the first tag's name already.
    EXPECT_EQ(std::u16string(name), u"Pump_3_2");
    EXPECT_EQ(TagDatabaseFixture::tag(u"Pump_3"), 2);
    EXPECT_EQ(TagDatabaseFixture::tag(u"Pump_3_2"), 4);
}

TEST_F(TagDatabaseTest, SecondOpenLoadsNothingAndTheLastCloseSavesAndFrees) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    CVoxDatabase* first = TagDatabaseFixture::database();
    // With the list gone a real reload would fail, so the success of the next call proves that no
    // file is read.
    std::filesystem::remove(fixture.product.application_subfolder("database") / "tagl.txt");
    EXPECT_EQ(DBOpen(), 1) << "a second open reads no file";
    EXPECT_EQ(TagDatabaseFixture::database(), first);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 2);
    // The count goes from 2 to 1 and the database stays; the next close brings it to 0 and frees
    // it.
    DBClose(1);
    EXPECT_NE(TagDatabaseFixture::database(), nullptr);
    DBClose(1);
    EXPECT_EQ(TagDatabaseFixture::database(), nullptr);
    EXPECT_EQ(VXGetTotalCount(), 0);
    // A close without a matching open must not take the count below 0.
    DBClose(1);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 0);
}

TEST_F(TagDatabaseTest, CloseWithFlagZeroClosesAtOnce) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    ASSERT_EQ(DBOpen(), 1);
    // Flag 0 ignores the count, which is 2 here. The later DBClose(1) stands for the second
    // opener's own close and must do no harm.
    DBClose(0);
    EXPECT_EQ(TagDatabaseFixture::database(), nullptr);
    DBClose(1);
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 0);
}

TEST_F(TagDatabaseTest, VersionIsReadAtOpenAndWrittenAsOneUtf16LineAtClose) {
    write_sample();
    fixture.write_database_file("dbversio.bin", u"41\r\n");
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetVersion(), 41);
    EXPECT_EQ(DBVersion(), 0);
    // Inserting a class counts as a change of the database and raises the version by one, from 41
    // to 42.
    DBClassInsert(u"Extra", nullptr);
    EXPECT_EQ(VXGetVersion(), 42);
    DBClose(1);
    const auto path = fixture.product.application_subfolder("database") / "dbversio.bin";
    // Raw bytes are compared so that the byte order mark and the line end are checked as well as
    // the digits.
    EXPECT_EQ(test_support::read_bytes(path),
              std::string("\xFF\xFE") + test_support::utf16le_bytes(u"42\r\n"));
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetVersion(), 42);
}

TEST_F(TagDatabaseTest, MissingApplicationListShowsItsMessageOnceAndFails) {
    const std::u16string list =
        test_support::path_text(fixture.product.application_subfolder("database") / "tagl.txt");
    // The capture has to exist before the open, whose trace lines it collects.
    test_support::TraceCapture capture;
    EXPECT_EQ(DBOpen(), 0);
    // The second failure is silent: the message is held back until an open succeeds.
    EXPECT_EQ(DBOpen(), 0);
    ASSERT_EQ(fixture.messages.size(), 1u);
    EXPECT_EQ(fixture.messages[0], u"Incompatible database format('" + list + u"').");
    EXPECT_TRUE(capture.holds(u"Tag list " + list + u" does not exist"))
        << "the trace names the path looked for";
    EXPECT_EQ(TagDatabaseFixture::database(), nullptr);
    // A failed open takes no reference, so its caller owes no close.
    EXPECT_EQ(TagsRuntime().m_databaseReferences, 0);
    // A list with only its header line is valid and opens with no application tags.
    fixture.write_database_file("tagl.txt", {u"Header"});
    ASSERT_EQ(DBOpen(), 1);
    // Without this close the database would stay loaded, and the DBOpen below would succeed
    // without looking for the removed list.
    DBClose(1);
    std::filesystem::remove(fixture.product.application_subfolder("database") / "tagl.txt");
    EXPECT_EQ(DBOpen(), 0);
    EXPECT_EQ(fixture.messages.size(), 2u) << "a successful open lets the message come again";
}

TEST_F(TagDatabaseTest, ApplicationListThatDoesNotOpenIsTracedAsSuch) {
    fixture.write_database_file("tagl.txt", {u"Header"});
    const std::u16string list =
        test_support::path_text(fixture.product.application_subfolder("database") / "tagl.txt");
    test_support::TraceCapture capture;
    {
        // The file exists but its opening is made to fail, which separates this trace text from
        // the one for a missing file. The fault ends with the block.
        platform::scoped_file_fault fault(platform::file_operation::open, 1, "tagl.txt");
        EXPECT_EQ(DBOpen(), 0);
    }
    EXPECT_TRUE(capture.holds(u"Tag list " + list + u" cannot be opened"));
    EXPECT_FALSE(capture.holds(u"does not exist"));
}

TEST_F(TagDatabaseTest, MissingApplicationFileNamesTheProject) {
    std::filesystem::remove(fixture.product.application_file());
    EXPECT_EQ(DBOpen(), 0);
    ASSERT_EQ(fixture.messages.size(), 1u);
    const std::u16string folder = test_support::path_text(fixture.product.application_folder());
    EXPECT_EQ(fixture.messages[0],
              u"The project 'Demo.app' was not found in the:\n\n'" + folder + u"'.");
}

TEST_F(TagDatabaseTest, MissingInternalListFailsWithItsPath) {
    std::filesystem::remove(fixture.product.bin() / "tagi.bin");
    // The application list is present, so the missing internal list is the only cause left for the
    // failure.
    fixture.write_database_file("tagl.txt", {u"Header"});
    test_support::TraceCapture capture;
    EXPECT_EQ(DBOpen(), 0);
    ASSERT_EQ(fixture.messages.size(), 1u);
    const std::u16string list = test_support::path_text(fixture.product.bin() / "tagi.bin");
    EXPECT_EQ(fixture.messages[0], u"Incompatible database format('" + list + u"').");
    EXPECT_TRUE(capture.holds(u"Tag list " + list + u" does not exist"));
}

TEST_F(TagDatabaseTest, NumberingByOriginWithBaseAndSoftPlcLists) {
    // Both switches must be set before DBOpen, which reads the two extra lists only during the
    // load.
    TagsRuntime().m_counts.base_tags_enabled = 1;
    TagsRuntime().m_counts.soft_plc_enabled = 1;
    fixture.write_database_file("tagl.plc", {u"Soft", u"0|S1|0|1||", u"#1|S2|0|1||"});
    fixture.write_database_file("basetagl.txt",
                                {u"Base", u"0|B1|0|1||", u"#1|B2|0|1||", u"#2|B3|0|1||"});
    fixture.write_database_file("tagl.txt", {u"App", u"0|A1|0|1||", u"#1|A2|3|1||"});
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(VXGetSoftPLCCount(), 2);
    EXPECT_EQ(VXGetBaseAppCount(), 3);
    EXPECT_EQ(VXGetAppCount(), 2);
    // One internal tag, two soft PLC tags and three base tags come first, so 1 + 2 + 3 + 1 = 7.
    EXPECT_EQ(VXGetAppTagsFirstIndex(), 7);
    int tag = 0;
    // Positions of base tags count from 1 after the internal and soft PLC tags: 1 + 2 + 3 = 6.
    EXPECT_EQ(DBBaseGetNTag(3, &tag), 1);
    EXPECT_EQ(tag, 6);
    EXPECT_EQ(DBBaseGetNTag(4, &tag), 0);
    // Position 0 is accepted and gives the number just before the first application tag, here the
    // last base tag.
    EXPECT_EQ(DBGetNTag(0, &tag), 1);
    EXPECT_EQ(tag, 6);
    EXPECT_EQ(VXGetSoftPLCDatabaseSize(), 2);
    EXPECT_EQ(VXGetBaseDatabaseSize(), 3);
    // A1 has one cell, and A2 with array size 3 has four, elements 0 to 3.
    EXPECT_EQ(VXGetAppDatabaseSize(), 5);
    TagsRuntime().m_counts.base_tags_enabled = 0;
    TagsRuntime().m_counts.soft_plc_enabled = 0;
}

TEST_F(TagDatabaseTest, ExportsAnswerAsClosedWithoutADatabase) {
    // Starts at a value other than 0, so the check below shows that a failing call resets the
    // output.
    int out = 7;
    char16_t text[16] = u"x";
    EXPECT_EQ(DBGetNTag(1, &out), 0);
    EXPECT_EQ(DBAddressTag(u"Counter", &out), 0);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(DBGetTagName(1, text), 0);
    EXPECT_EQ(DBGetTagType(1, &out, text), 0);
    // With no tags counted, the first application tag would be number 1.
    EXPECT_EQ(VXGetAppTagsFirstIndex(), 1);
    EXPECT_EQ(DBLoadVersion(), 0);
}

TEST_F(TagDatabaseTest, FieldNamesAreFoundIgnoringCase) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    // The bit fields have consecutive codes, so B0 at 26 puts B31 at 26 + 31 = 57.
    const struct {
        const char16_t* name;
        int code;
    } cases[] = {{u"Size", 1}, {u"hilimit", 4}, {u"B0", 26}, {u"b31", 57}, {u"Used", 78}};
    for (const auto& c : cases) {
        int code = -1;
        EXPECT_EQ(DBAddressField(c.name, &code), 1) << to_utf8(c.name);
        EXPECT_EQ(code, c.code) << to_utf8(c.name);
    }
    int code = -1;
    EXPECT_EQ(DBAddressField(u"Nothing", &code), 0);
    // A field name that is not found leaves the output as it was, unlike DBGetNTag, which writes
    // 0.
    EXPECT_EQ(code, -1);
}

TEST_F(TagDatabaseTest, TagBlockFillsBeyondTheTotalWithTypeMinusOne) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    // The caller provides the storage for each row; the call gets arrays of pointers to it.
    char16_t name_buffers[3][300], class_buffers[3][300], text_buffers[3][8];
    char16_t* names[3] = {name_buffers[0], name_buffers[1], name_buffers[2]};
    char16_t* classes[3] = {class_buffers[0], class_buffers[1], class_buffers[2]};
    char16_t* texts[3] = {text_buffers[0], text_buffers[1], text_buffers[2]};
    int sizes[3], types[3], values[3], found = -1;
    // Three rows are asked for from tag 8 on, but the total is 9. Rows 0 and 1 hold Ptr and
    // Motor1, and row 2 is marked as unused by type -1 and an empty name.
    DBGetTagBlock(8, 3, names, sizes, types, classes, texts, values, &found);
    EXPECT_EQ(found, 2);
    EXPECT_EQ(std::u16string(names[0]), u"Ptr");
    EXPECT_EQ(types[1], 4);
    EXPECT_EQ(std::u16string(classes[1]), u"Motor");
    EXPECT_EQ(types[2], -1);
    EXPECT_EQ(std::u16string(names[2]), u"");
}

TEST_F(TagDatabaseTest, LogTagSeamResolvesPlainNamesIndexesAndMembers) {
    write_sample();
    ASSERT_EQ(DBOpen(), 1);
    CVoxDatabase* database = TagDatabaseFixture::database();
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    // The seam returns the address of the flags inside the cell itself, so comparing pointers
    // proves which cell was found.
    EXPECT_EQ(FindTagValueStateFlags(u"counter"), &database->Header(3)->single_cell.state_flags);
    EXPECT_EQ(FindTagValueStateFlags(u"Values[5]"), &database->Header(5)->Element(5)->state_flags);
    // Beyond the array's end the reference resolves to its last element.
    EXPECT_EQ(FindTagValueStateFlags(u"Values[6]"), &database->Header(5)->Element(5)->state_flags);
    // An index without its closing bracket is not a valid reference and gives null, whereas an
    // index that is merely too large is clamped.
    EXPECT_EQ(FindTagValueStateFlags(u"Values[1"), nullptr);
    // Members count from 1, and Speed is the first one in the class list.
    EXPECT_EQ(FindTagValueStateFlags(u"Motor1.speed"),
              &database->Header(9)->Member(1)->single_cell.state_flags);
    EXPECT_EQ(FindTagValueStateFlags(u"Motor1.Torque"), nullptr);
    EXPECT_EQ(FindTagValueStateFlags(u"Nothing"), nullptr);
    // Logging a tag works by setting a bit in its cell's state flags.
    VXSetLogTag(u"Level", 1);
    EXPECT_NE(database->Header(4)->single_cell.state_flags & tag_value_trace_writes, 0u);
}

} // namespace
