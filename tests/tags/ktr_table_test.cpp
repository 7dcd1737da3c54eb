// Tests of the KTR item table: "ktrdb.txt" loaded by DBOpen, the DBKTR look-ups by entry
// number and by tag name, the save at the last DBClose, and the writer's lines, which
// the loader reads back as the same entries.
#include "tests/tags/tag_database_fixture.h"

#include "platform/fault_injection.h"
#include "tags/ktr_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using test_support::read_bytes;
using test_support::TagDatabaseFixture;
using test_support::TextEncoding;

class KtrTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Pump1|0|1|-|p",
                                                 u"#1|Valve|0|1|-|v", u"#2|_Hidden|0|1|-|h"});
    }
    std::filesystem::path ktr_file() const {
        return fixture.product.application_subfolder("database") / "ktrdb.txt";
    }
    // The switch must be set before the open, because DBOpen decides then whether a table is made
    // and loaded.
    void open_enabled() {
        SetKTRDatabaseEnabled(1);
        ASSERT_EQ(DBOpen(), 1);
    }
    static std::u16string tag_name(int number, int length = 255) {
        char16_t name[300] = {u'x', 0};
        return DBKTRGetTagName(number, name, length) ? std::u16string(name) : u"<none>";
    }

    TagDatabaseFixture fixture;
};

// The file as a tool of the product writes it: unsorted, a name twice in two cases, a
// line without an ordinal and one without its numbers.
const char16_t* const sample_lines[] = {
    u"#1\tValve\tPLC1:DB1.W4\tWord\tfour\t7\t-3",
    u"#2\tPump1\tPLC1:DB1.W0\tBit\tf\t1\t2",
    u"",
    u"#3\tPUMP1\tPLC9:Other\tX\tx\t9\t9",
    u"#4\t_Hidden\tPLC1:DB1.W8",
};

void write_sample(const TagDatabaseFixture& fixture, TextEncoding encoding) {
    std::u16string text;
    for (const char16_t* line : sample_lines)
        text += std::u16string(line) + u"\r\n";
    fixture.write_database_file("ktrdb.txt", text, encoding);
}

TEST_F(KtrTableTest, LoadsTheFileAndAnswersByNumberAndByName) {
    write_sample(fixture, TextEncoding::utf16_with_mark);
    open_enabled();
    EXPECT_EQ(DBKTREnabled(), 1);
    // Five lines give three entries: the blank line is skipped and PUMP1 counts as a second Pump1.
    // Entry numbers follow the sorted names, not the ordinals in the file.
    ASSERT_EQ(DBKTRGetTotalCount(), 3);
    EXPECT_EQ(tag_name(0), u"_Hidden");
    EXPECT_EQ(tag_name(1), u"Pump1");
    EXPECT_EQ(tag_name(2), u"Valve");
    EXPECT_EQ(tag_name(3), u"<none>");
    EXPECT_EQ(tag_name(-1), u"<none>");
    EXPECT_EQ(tag_name(2, 3), u"Val");

    char16_t item[64] = {};
    char16_t third[64] = {u'x'};
    ASSERT_EQ(DBKTRGetItemName(1, item, 63, third, 63), 1);
    EXPECT_EQ(std::u16string(item), u"PLC1:DB1.W0") << "the first line of a name wins";
    EXPECT_EQ(std::u16string(third), u"Bit");
    // The lengths are numbers of characters without the terminating null, so 4 gives "PLC1" and 2
    // gives "Wo".
    ASSERT_EQ(DBKTRGetItemName(2, item, 4, third, 2), 1);
    EXPECT_EQ(std::u16string(item), u"PLC1");
    EXPECT_EQ(std::u16string(third), u"Wo");
    // The buffer is dirtied before each of the next two calls, to show that it is emptied both for
    // a missing field and for an entry number out of range.
    third[0] = u'x';
    EXPECT_EQ(DBKTRGetItemName(0, item, 63, third, 63), 1);
    EXPECT_EQ(std::u16string(third), u"") << "a line without its further fields";
    third[0] = u'x';
    EXPECT_EQ(DBKTRGetItemName(7, item, 63, third, 63), 0);
    EXPECT_EQ(third[0], 0);

    EXPECT_EQ(DBKTRIsTagNameFromKTR(u"pump1"), 1);
    // The whole name has to match, a leading part is not enough, while case is ignored.
    EXPECT_EQ(DBKTRIsTagNameFromKTR(u"Pump"), 0);
    EXPECT_EQ(DBKTRIsVarFromKTR(TagDatabaseFixture::tag(u"Valve")), 1);
    EXPECT_EQ(DBKTRIsVarFromKTR(9999), 0);

    char16_t name[64] = {};
    int tag = -1;
    EXPECT_EQ(DBKTRGetTagNameEx(2, name, 63, &tag), 1);
    EXPECT_EQ(tag, TagDatabaseFixture::tag(u"Valve"));
    EXPECT_EQ(DBKTRGetTagNameEx(5, name, 63, &tag), 0);
    // A failing call sets the tag to 0 and does not leave the -1 or the former number in place.
    EXPECT_EQ(tag, 0);

    const char16_t* names[] = {u"", u"_Hidden", u"VALVE", u"Unknown"};
    // The results start at 9 so that each one is seen to be written. "_Hidden" gives 0 here
    // although the table holds it. The count of 2 fits the two names that are neither empty nor
    // begin with an underscore, VALVE and Unknown, found or not.
    int results[4] = {9, 9, 9, 9};
    int counted = -1;
    DBKTRIsTagNameFromKTRBlock(names, 4, results, &counted);
    EXPECT_EQ(results[0], 0);
    EXPECT_EQ(results[1], 0);
    EXPECT_EQ(results[2], 1);
    EXPECT_EQ(results[3], 0);
    EXPECT_EQ(counted, 2);

    DBClose(0);
    EXPECT_EQ(DBKTRGetTotalCount(), 0) << "no table after the last close";
    EXPECT_EQ(DBKTRIsTagNameFromKTR(u"Valve"), 0);
}

// A changed table is written as UTF-16, so a needless save would show as different bytes for the
// files in other encodings. The repeated line would be lost by it too.
TEST_F(KtrTableTest, UnchangedTableLeavesItsFileByteForByte) {
    for (const auto& [name, encoding] : test_support::every_text_encoding) {
        write_sample(fixture, encoding);
        const std::string before = read_bytes(ktr_file());
        open_enabled();
        EXPECT_EQ(DBKTRGetTotalCount(), 3) << name;
        EXPECT_FALSE(TagsRuntime().m_ktrTable->IsModified()) << name;
        DBClose(0);
        EXPECT_EQ(read_bytes(ktr_file()), before) << name;
    }
}

TEST_F(KtrTableTest, DisabledTableAnswersNothingAndReadsNothing) {
    write_sample(fixture, TextEncoding::utf16_with_mark);
    SetKTRDatabaseEnabled(0);
    ASSERT_EQ(DBOpen(), 1);
    // With the switch off DBOpen makes no table at all, and the look-ups must cope with the null
    // pointer.
    EXPECT_EQ(TagsRuntime().m_ktrTable, nullptr);
    EXPECT_EQ(DBKTREnabled(), 0);
    EXPECT_EQ(DBKTRGetTotalCount(), 0);
    EXPECT_EQ(tag_name(0), u"<none>");
    EXPECT_EQ(DBKTRIsTagNameFromKTR(u"Valve"), 0);
    EXPECT_EQ(DBKTRIsVarFromKTR(TagDatabaseFixture::tag(u"Valve")), 0);
}

TEST_F(KtrTableTest, ChangeExportsDoNothing) {
    write_sample(fixture, TextEncoding::ansi);
    const std::string before = read_bytes(ktr_file());
    open_enabled();
    // The exports that would change the table report 0 and leave both the count and the file as
    // they were, although the names given here exist or would be valid.
    EXPECT_EQ(DBKTRAddItem(u"New", u"I", u"T", u"F", 1, 2), 0);
    EXPECT_EQ(DBKTRRemoveItemByTagName(u"Valve", nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(DBKTRRemoveItemByItemName(u"PLC1:DB1.W4", nullptr, nullptr, nullptr, nullptr), 0);
    DBKTRRemoveItemInOPCWorksheets(nullptr, nullptr);
    DBKTRSaveAllOPCWorksheets(nullptr);
    DBKTRAddItemInOPCWorksheets(nullptr);
    EXPECT_EQ(DBKTRGetTotalCount(), 3);
    DBClose(0);
    EXPECT_EQ(read_bytes(ktr_file()), before);
}

// Texts the separators of a line would split, and entries whose later fields are empty.
TEST_F(KtrTableTest, SavedTextsReadBackTheSame) {
    // The bars stand alone, doubled, at the start and at the end of a text. The numbers include a
    // negative one and the largest int, and the shorter entries check that omitted fields read
    // back as empty and 0.
    const CKTRItem cases[] = {
        {u"Bar", u"A|B", u"|lead", u"trail|", 1, 2},
        {u"Bars", u"||", u"|", u"a||b", -5, 2147483647},
        {u"Full", u"Item", u"Third", u"Fourth", 0, 0},
        {u"ItemOnly", u"I|", u"", u"", 0, 0},
        {u"NameOnly", u"", u"", u"", 0, 0},
        {u"Pipe|Tag", u"x", u"y", u"z", 3, 4},
    };
    const auto path = fixture.product.root() / "ktr.txt";
    CKTRItemTable table;
    // Add returns a reference to the new entry, which is then filled. The assigned record must
    // carry the same tag name, since the entry's place in the order was chosen by it.
    for (const CKTRItem& item : cases)
        table.Add(item.tag_name) = item;
    ASSERT_TRUE(table.Save(test_support::path_text(path)));
    EXPECT_FALSE(table.IsModified());

    CKTRItemTable again;
    again.Load(test_support::path_text(path));
    ASSERT_EQ(again.Count(), static_cast<int>(std::size(cases)));
    for (const CKTRItem& item : cases) {
        int position = 0;
        ASSERT_TRUE(again.Find(item.tag_name, position)) << test_support::to_utf8(item.tag_name);
        const CKTRItem& read = *again.At(position);
        const std::string label = test_support::to_utf8(item.tag_name);
        EXPECT_EQ(read.item_name, item.item_name) << label;
        EXPECT_EQ(read.third_text, item.third_text) << label;
        EXPECT_EQ(read.fourth_text, item.fourth_text) << label;
        EXPECT_EQ(read.first_number, item.first_number) << label;
        EXPECT_EQ(read.second_number, item.second_number) << label;
    }

    // The writer gives the lines it read back byte for byte: a table loaded from its
    // own file and grown by one entry at the end writes the old bytes and one line.
    const std::string saved = read_bytes(path);
    again.Add(u"Zz");
    ASSERT_TRUE(again.Save(test_support::path_text(path)));
    EXPECT_EQ(read_bytes(path), saved + test_support::utf16le_bytes(u"#7\tZz\r\n"));
}

TEST_F(KtrTableTest, ChangedTableIsSavedAtTheLastClose) {
    write_sample(fixture, TextEncoding::ansi);
    open_enabled();
    // Opens are counted: after this second one the first DBClose leaves the database open, and
    // only the next one saves the table.
    ASSERT_EQ(DBOpen(), 1);
    TagsRuntime().m_ktrTable->Add(u"Added") = {u"Added", u"I|1", u"T", u"F", 5, 6};
    DBClose(1);
    EXPECT_EQ(read_bytes(ktr_file()).substr(0, 1), "#") << "not saved before the last close";
    DBClose(1);
    // The lines are sorted and numbered afresh, and the second Pump1 line of the old file is gone.
    // The bar in "I|1" is written with character 2 in front of it, which marks it as part of the
    // text.
    EXPECT_EQ(test_support::read_utf16_text(ktr_file()),
              u"#1\t_Hidden\tPLC1:DB1.W8\r\n"
              u"#2\tAdded\tI\x02|1\tT\tF\t5\t6\r\n"
              u"#3\tPump1\tPLC1:DB1.W0\tBit\tf\t1\t2\r\n"
              u"#4\tValve\tPLC1:DB1.W4\tWord\tfour\t7\t-3\r\n");
}

TEST_F(KtrTableTest, SaveThatCannotCreateTheFileKeepsTheOldOne) {
    write_sample(fixture, TextEncoding::ansi);
    const std::string before = read_bytes(ktr_file());
    open_enabled();
    TagsRuntime().m_ktrTable->Add(u"Added");
    {
        // The fault makes the first open of a file matching this name fail, and its scope covers
        // nothing but the close.
        platform::scoped_file_fault fault(platform::file_operation::open, 1, "ktrdb.txt");
        DBClose(0);
    }
    EXPECT_EQ(read_bytes(ktr_file()), before);
    // The table is released even though it could not be saved, so the added entry is lost while
    // the old file stays whole.
    EXPECT_EQ(TagsRuntime().m_ktrTable, nullptr);
}

TEST_F(KtrTableTest, SaveThatFailsWhileWritingKeepsTheOldOne) {
    write_sample(fixture, TextEncoding::ansi);
    const std::string before = read_bytes(ktr_file());
    open_enabled();
    TagsRuntime().m_ktrTable->Add(u"Added");
    // The new content goes to a file with the ending ".new" that is then renamed over the old one.
    // The faults hit each of these two stages.
    for (const auto operation :
         {platform::file_operation::write, platform::file_operation::rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        // The second round saves the same table again, so a failed save must leave it in place.
        EXPECT_TRUE(TagsRuntime().m_ktrTable != nullptr);
        {
            platform::scoped_file_fault fault(operation, 1, "ktrdb.txt");
            EXPECT_FALSE(TagsRuntime().m_ktrTable->Save(ktr_file().u16string()));
            // Proves that the save got as far as the faulty operation and did not fail earlier for
            // another reason.
            EXPECT_TRUE(fault.fired());
        }
        EXPECT_EQ(read_bytes(ktr_file()), before);
        // The unfinished file must be removed after a failure. The ending is appended to the
        // temporary path that ktr_file returns.
        EXPECT_FALSE(std::filesystem::exists(ktr_file() += ".new"));
    }
}

// This test does without the fixture class because the setting has to be in the program ini before
// the runtime starts and reads it.
TEST(KtrStartupTest, ProgramIniSwitchesTheTableOn) {
    test_support::ProductFolder product;
    product.write_program_ini(product.default_program_ini() + u"[KTRDatabase]\r\nEnabled=1\r\n");
    test_support::QuietRuntime runtime(product);
    EXPECT_EQ(DBKTREnabled(), 1);
    EXPECT_EQ(DBKTRGetTotalCount(), 0) << "no table before DBOpen";
}

} // namespace
