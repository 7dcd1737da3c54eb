// The table engines on every engine: transfers between the primary and the secondary
// database, updates by key columns, rows into tag elements and tag elements into the
// current rows, deletes and inserts, with their codes; conditions that do not parse touch
// nothing; texts and table names that look like SQL are only data.
#include "tests/ado/table_engines_fixture.h"

#include "platform/module_table.h"
#include "tests/support/scoped_time_zone.h"

#include <string>
#include <vector>

namespace ado_test {
namespace {

using Rows = std::vector<std::string>;

// Runs each test body once per engine. The fixture is built afresh for each test because gtest
// makes a new object of this class every time, so rows and tag values of one test do not reach the
// next through it. Tests get table names from fixture.Table, fill them with MakeTable, call one
// engine and then read the result back with Rows or Text.
class TableEnginesTest : public ::testing::TestWithParam<const CDatabaseEngine*> {
protected:
    // GetParam() may already be used in the constructor, so the engine is known before the fixture
    // starts.
    TableEnginesTest() : fixture(*GetParam()) {}
    // The check stands here and not in the constructor because ASSERT_EQ returns from its
    // function, which a constructor does not allow. A fatal failure in SetUp also makes gtest skip
    // the test body.
    void SetUp() override { ASSERT_EQ(fixture.opened, 1); }

    // Rows 1..count: Name "N<i>", Level i + 0.5, Count i, On i odd, When 10:0i.
    static std::vector<std::vector<std::u16string>> numbered_rows(int count) {
        std::vector<std::vector<std::u16string>> rows;
        // The minute is "0" plus the number, so count must stay at 9 or below: row 10 would get
        // the time "10:010".
        for (int i = 1; i <= count; ++i) {
            const std::u16string n = test_support::to_u16(std::to_string(i));
            rows.push_back({u"N" + n, n + u".5", n, i % 2 ? u"1" : u"0", u"2026-01-01 10:0" + n});
        }
        return rows;
    }
    // The text that fixture.Rows gives for row i of numbered_rows: the fields joined by bars, the
    // time filled up to milliseconds. For i = 3 it is "N3|3.5|3|1|2026-01-01 10:03:00.000". The
    // two functions must change together.
    static std::string numbered_row(int i) {
        return "N" + std::to_string(i) + "|" + std::to_string(i) + ".5|" + std::to_string(i) + "|" +
               (i % 2 ? "1" : "0") + "|2026-01-01 10:0" + std::to_string(i) + ":00.000";
    }

    TableEnginesFixture fixture;
};

// Direction 0 copies from the first table in the primary database to the second table in the
// secondary. The answer is the number of rows copied, -2 when no source row matches, and -1 when a
// table does not open, the condition does not parse or no row could be added.
TEST_P(TableEnginesTest, TransferTableRowsCopiesMatchingRowsBetweenTheTwoDatabases) {
    const std::u16string first = fixture.Table("first"), second = fixture.Table("second");
    fixture.MakeTable(0, first, numbered_rows(4));
    fixture.MakeTable(1, second, {});
    const CTableColumnList columns = test_table_columns();

    EXPECT_EQ(TransferTableRows(0, first, second, u"Count >= 2", columns), 3);
    EXPECT_EQ(fixture.Rows(1, second), (Rows{numbered_row(2), numbered_row(3), numbered_row(4)}));
    // Any other direction copies from the second table (secondary) into the first.
    EXPECT_EQ(TransferTableRows(7, first, second, u"count = 4", columns), 1);
    // Four rows were there and row 4 came back as a duplicate, since nothing makes the rows
    // unique: five. The condition above says "count" in small letters and still finds the column
    // Count.
    EXPECT_EQ(fixture.Rows(0, first).size(), 5u);
    // No match is told apart from a failure: -2 here, -1 in the calls below.
    EXPECT_EQ(TransferTableRows(0, first, second, u"Count > 100", columns), -2);
    EXPECT_EQ(TransferTableRows(0, first, fixture.Table("missing"), u"", columns), -1);
    EXPECT_EQ(TransferTableRows(0, fixture.Table("missing"), second, u"", columns), -1);
    EXPECT_EQ(TransferTableRows(0, first, second, u"Count >", columns), -1);
    // Every add refused (the rows are there under a unique index): -1.
    ASSERT_TRUE(fixture.RunSql(1, "CREATE UNIQUE INDEX " + test_support::to_utf8(second) +
                                      "_unique ON \"" + test_support::to_utf8(second) +
                                      "\" (\"Count\")"));
    EXPECT_EQ(TransferTableRows(0, first, second, u"Count >= 2 AND Count <= 3", columns), -1);
    // Still rows 2, 3 and 4: the refused adds neither doubled nor removed a row.
    EXPECT_EQ(fixture.Rows(1, second).size(), 3u);
}

// The keys pick the target row for each source row. With stop flag 0 a source row without a target
// is passed over and the answer is still 0; with flag 1 it ends the run with -1.
TEST_P(TableEnginesTest, TransferTableUpdateFindsRowsByTheirKeys) {
    const std::u16string first = fixture.Table("first"), second = fixture.Table("second");
    const CTableColumnList columns = test_table_columns();
    fixture.MakeTable(0, first, numbered_rows(3));
    // The targets differ from the source in every column but the key, so a column that was not
    // copied shows in the comparison.
    fixture.MakeTable(1, second,
                      {{u"N1", u"0", u"0", u"0", u"2026-01-01 09:00"},
                       {u"N3", u"0", u"0", u"0", u"2026-01-01 09:00"}});
    // Key names in another letter case find their columns; row N2 has no target row.
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {u"nAmE"}, 0), 0);
    // All columns are carried over, the time too: 09:00 has become 10:01 for N1 and 10:03 for N3.
    // No row N2 was added.
    EXPECT_EQ(fixture.Rows(1, second), (Rows{numbered_row(1), numbered_row(3)}));
    // A key that names no column, or an empty key list, is refused, as nothing would then say
    // which target row to write.
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {u"Nope"}, 0), -1);
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {}, 0), -1);
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"Count = 9", columns, {u"Name"}, 0), -2);
    // Stop flag 1: N1 is updated, N2 fails and ends the engine before N3.
    ASSERT_TRUE(
        fixture.RunSql(1, "UPDATE \"" + test_support::to_utf8(second) + "\" SET \"Count\" = 0"));
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {u"Name"}, 1), -1);
    // Count was set to 0 above, so its value tells which rows this run reached: N1 has its 1 back.
    EXPECT_EQ(fixture.Rows(1, second)[0], numbered_row(1));
    // Nine characters cover Name, Level and Count. Level 3.5 is left from the first update, and
    // Count 0 shows that the run ended before N3.
    EXPECT_EQ(fixture.Rows(1, second)[1].substr(0, 9), "N3|3.5|0|");
    // Two keys: a row must match both (N3's count differs now).
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {u"Name", u"Count"}, 0), 0);
    // The source row is N3 with Count 3, the target N3 with Count 0. Matching on Name alone would
    // have written the 3.
    EXPECT_EQ(fixture.Rows(1, second)[1].substr(0, 9), "N3|3.5|0|");
}

TEST_P(TableEnginesTest, TransferTableUpdateComparesLongKeyTextsWhole) {
    const std::u16string first = fixture.Table("first"), second = fixture.Table("second");
    const CTableColumnList columns = test_table_columns();
    // The two names differ only in their 301st character, so a key cut at 300 characters or fewer
    // would match the A row as well.
    const std::u16string common(300, u'k');
    fixture.MakeTable(0, first, {{common + u"B", u"9", u"9", u"1", u"2026-01-01 10:00"}});
    fixture.MakeTable(1, second,
                      {{common + u"A", u"1", u"1", u"0", u"2026-01-01 10:00"},
                       {common + u"B", u"2", u"2", u"0", u"2026-01-01 10:00"}});
    // Stop flag 1 turns a key that finds no row into -1, so 0 also proves that the B row was
    // found.
    EXPECT_EQ(TransferTableUpdate(0, first, second, u"", columns, {u"Name"}, 1), 0);
    const Rows rows = fixture.Rows(1, second);
    ASSERT_EQ(rows.size(), 2u);
    // Skips the 300 common characters and the letter after them; the rest starts at the bar before
    // Level.
    EXPECT_EQ(rows[0].substr(301), "|1|1|0|2026-01-01 10:00:00.000") << "the A row is untouched";
    EXPECT_EQ(rows[1].substr(301), "|9|9|1|2026-01-01 10:00:00.000");
}

// Rows go to consecutive elements from the start index on. The answer counts the rows that
// matched, also those for which there is no element left.
TEST_P(TableEnginesTest, SelectRowsIntoTagsWritesOneRowPerElementAndCountsThemAll) {
    const std::u16string table = fixture.Table("levels");
    fixture.MakeTable(0, table, numbered_rows(5));
    const CTableColumnList levels{{u"Level"}, {hvado_double}};
    // A marker beyond the elements that may be written: if it changes, a row was stored too far.
    fixture.SetText(u"Lv", 3, u"-1");
    // Rows 1 to 3 fill elements 0 to 2; rows 4 and 5 have no place but are counted, hence 5.
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"", levels, {1}), 5);
    EXPECT_EQ(fixture.Text(u"Lv", 0), "1.5");
    EXPECT_EQ(fixture.Text(u"Lv", 2), "3.5");
    EXPECT_EQ(fixture.Text(u"Lv", 3), "-1") << "element N of an array of size N is not written";
    // Levels 4.5 and 5.5 match, so the answer is 2 although the plain tag can hold only one of
    // them.
    EXPECT_EQ(SelectRowsIntoTags(0, u"Plain", table, u"Level >= 4", levels, {1}), 2);
    EXPECT_EQ(fixture.Text(u"Plain", 0), "4.5") << "a plain tag takes the first row";
    // A name indexed by a tag starts at that tag's value.
    fixture.SetText(u"Idx", 0, u"1");
    // Cleared so that a write that wrongly starts at element 0 would show.
    fixture.SetText(u"Lv", 0, u"0");
    // Levels 3.5, 4.5 and 5.5 match. Starting at 1, the first two go to elements 1 and 2, and the
    // third is counted but not stored.
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv[Idx]", table, u"Level >= 3", levels, {1}), 3);
    EXPECT_EQ(fixture.Text(u"Lv", 0), "0");
    EXPECT_EQ(fixture.Text(u"Lv", 1), "3.5");
    EXPECT_EQ(fixture.Text(u"Lv", 2), "4.5");
    EXPECT_EQ(fixture.Text(u"Lv", 3), "-1");
    // A class array, one member per column; a time stamp as its local text.
    const CTableColumnList motors{{u"Name", u"When"}, {hvado_text, hvado_time_stamp}};
    // A fixed start index: N1 goes to M[1] and N2 to M[2], each column to the member of its own
    // name.
    EXPECT_EQ(SelectRowsIntoTags(0, u"M[1]", table, u"Name <= 'N2'", motors, {1, 4}), 2);
    EXPECT_EQ(fixture.Text(u"M", 1, u"Name"), "N1");
    EXPECT_EQ(fixture.Text(u"M", 2, u"When"), "2026-01-01 10:02:00.000");

    // The codes tell the causes apart: -99 for an empty column list, -21 for a table that does not
    // open, -22 for a refused condition, here a text compared with a number column. No matching
    // row is not an error and gives 0, unlike the -2 of the transfers.
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"", CTableColumnList{}, {}), -99);
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", fixture.Table("missing"), u"", levels, {1}), -21);
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"Level = 'x'", levels, {1}), -22);
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"Level > 100", levels, {1}), 0);
}

// The reverse of the select: the first matching row takes element 0, the next one element 1. The
// last list holds positions in the column list, counted from 0, and only those columns are
// written.
TEST_P(TableEnginesTest, UpdateRowsFromTagsSendsEachColumnByItsType) {
    const std::u16string table = fixture.Table("updates");
    fixture.MakeTable(0, table, numbered_rows(3));
    fixture.SetText(u"M", 0, u"7.25", u"Level");
    fixture.SetText(u"M", 0, u"70", u"Count");
    // A time far from the stored one, so that it would show in the row if it were sent.
    fixture.SetText(u"M", 0, u"2030-01-01 00:00", u"When");
    fixture.SetText(u"M", 1, u"8.25", u"Level");
    fixture.SetText(u"M", 1, u"80", u"Count");
    const CTableColumnList columns{{u"Name", u"Level", u"Count", u"When"},
                                   {hvado_text, hvado_double, hvado_integer, hvado_time_stamp}};
    // Level, Count and When: the time stamp is sent empty and keeps its value.
    EXPECT_EQ(UpdateRowsFromTags(0, u"M", table, u"Count <= 2", columns, {1, 2, 3, 4}, {1, 2, 3}),
              2);
    const Rows rows = fixture.Rows(0, table);
    // On keeps its 1 because it is not in the column list; Name is in that list but not among the
    // columns to update.
    EXPECT_EQ(rows[0], "N1|7.25|70|1|2026-01-01 10:01:00.000");
    EXPECT_EQ(rows[1], "N2|8.25|80|0|2026-01-01 10:02:00.000");
    // Count 3 is outside the condition, so this row is as it was made.
    EXPECT_EQ(rows[2], numbered_row(3));
    EXPECT_EQ(
        UpdateRowsFromTags(0, u"M", fixture.Table("missing"), u"", columns, {1, 2, 3, 4}, {1}),
        -21);
    EXPECT_EQ(UpdateRowsFromTags(0, u"M", table, u"Count = ", columns, {1, 2, 3, 4}, {1}), -22);
    // The counts are now 70, 80 and 3, so nothing is above 100.
    EXPECT_EQ(UpdateRowsFromTags(0, u"M", table, u"Count > 100", columns, {1, 2, 3, 4}, {1}), 0);
    // A tag that does not resolve changes nothing (its reads would give zeros).
    EXPECT_EQ(UpdateRowsFromTags(0, u"Nobody", table, u"", columns, {1, 2, 3, 4}, {1, 2}), 0);
    EXPECT_EQ(fixture.Rows(0, table)[0], "N1|7.25|70|1|2026-01-01 10:01:00.000");
    // Update columns outside the list are refused by the library; nothing is read past
    // the lists.
    EXPECT_EQ(UpdateRowsFromTags(0, u"M", table, u"", columns, {1, 2, 3, 4}, {9}), 0);
}

// Values arrive as texts and are converted by the type of their column. The second argument
// decides whether a missing table is made. The answer is 1 for an added row, 0 for a refused one,
// and a negative code if the insert does not get that far.
TEST_P(TableEnginesTest, InsertTableRowReadsEachValueByItsColumnType) {
    const std::u16string table = fixture.Table("inserts");
    const CTableColumnList columns = test_table_columns();
    EXPECT_EQ(InsertTableRow(0, 0, table, columns, {u"A", u"2.5", u"3", u"1", u"2026-05-01 12:30"}),
              -21)
        << "a missing table is made only with the configuration flag";
    // Flag 1 makes the table that the call before did not find. "3x" is read up to its first
    // character that is no digit and gives 3.
    EXPECT_EQ(
        InsertTableRow(0, 1, table, columns, {u"A", u"2.5", u"3x", u"1", u"2026-05-01 12:30:15.5"}),
        1);
    // A leading space and an exponent are accepted, so " -1e1" gives -10. "late" is no time: the
    // field stays empty, but the row is still added.
    EXPECT_EQ(InsertTableRow(0, 0, table, columns, {u"B", u" -1e1", u"-4", u"0", u"late"}), 1);
    EXPECT_EQ(fixture.Rows(0, table), (Rows{"A|2.5|3|1|2026-05-01 12:30:15.500", "B|-10|-4|0|"}));
    EXPECT_EQ(InsertTableRow(0, 0, table, CTableColumnList{}, {}), -99);
    // A table that cannot take the row (a unique index) answers 0.
    ASSERT_TRUE(fixture.RunSql(0, "CREATE UNIQUE INDEX " + test_support::to_utf8(table) +
                                      "_unique ON \"" + test_support::to_utf8(table) +
                                      "\" (\"Name\")"));
    // The table opens, so the answer is not -21; the second "A" breaks the index and gives 0.
    EXPECT_EQ(InsertTableRow(0, 0, table, columns, {u"A", u"1", u"1", u"1", u""}), 0);
}

TEST_P(TableEnginesTest, DeleteTableRowsAnswersTheLibrarysCount) {
    const std::u16string table = fixture.Table("deletes");
    const CTableColumnList columns = test_table_columns();
    fixture.MakeTable(0, table, numbered_rows(5));
    EXPECT_EQ(DeleteTableRows(0, table, u"Count = 2 OR Count = 4", columns), 2);
    // Row 2 went with the call before, so there is nothing to count.
    EXPECT_EQ(DeleteTableRows(0, table, u"Count = 2", columns), 0);
    EXPECT_EQ(DeleteTableRows(0, fixture.Table("missing"), u"", columns), -21);
    // An empty condition selects every row, so this call must fail on its empty column list before
    // it deletes anything.
    EXPECT_EQ(DeleteTableRows(0, table, u"", CTableColumnList{}), -99);
    // Rows 1, 3 and 5 are left; the two failed calls took none.
    EXPECT_EQ(fixture.Rows(0, table).size(), 3u);
}

// A condition that fails must not be taken for an empty one, because an empty condition deletes
// the whole table.
TEST_P(TableEnginesTest, AConditionThatDoesNotParseDeletesNothing) {
    const std::u16string table = fixture.Table("kept");
    const CTableColumnList columns = test_table_columns();
    fixture.MakeTable(0, table, numbered_rows(3));
    // In order: a column without a comparison, an open AND, an open parenthesis, an unknown
    // column, a text for a number, a text that is no time, a comparison without a column, and a
    // second statement. As plain SQL, "Count = 1 OR 1 = 1" would match every row.
    for (const char16_t* condition :
         {u"Count", u"Count = 1 AND", u"(Count = 1", u"Missing = 1", u"Count = 'one'",
          u"When = 'yesterday'", u"Count = 1 OR 1 = 1", u"Count = 1; DELETE FROM x"}) {
        EXPECT_EQ(DeleteTableRows(0, table, condition, columns), -22)
            << test_support::to_utf8(condition);
    }
    EXPECT_EQ(fixture.Rows(0, table).size(), 3u);
}

TEST_P(TableEnginesTest, TextsAndNamesThatLookLikeSqlAreOnlyData) {
    // The table that the DROP in the value names; it must survive the whole test.
    const std::u16string other = fixture.Table("t");
    fixture.MakeTable(0, other, numbered_rows(1));
    // The double quote in the name would end a quoted SQL identifier if it were not escaped.
    const std::u16string table = fixture.Table("a\"b");
    const CTableColumnList columns = test_table_columns();
    const std::u16string value = u"'; DROP TABLE " + other + u"; --";
    ASSERT_EQ(InsertTableRow(0, 1, table, columns, {value, u"1", u"1", u"1", u""}), 1);
    // A second row, so that the condition below has to choose: one that matched everything would
    // answer 2.
    ASSERT_EQ(InsertTableRow(0, 0, table, columns, {u"plain", u"2", u"2", u"0", u""}), 1);
    // In the condition a quote inside a text is written twice. Of the three quotes the first opens
    // the text and the next two stand for one, so the text equals value.
    const std::u16string condition = u"Name = '''; DROP TABLE " + other + u"; --'";
    const CTableColumnList names{{u"Name"}, {hvado_text}};
    EXPECT_EQ(SelectRowsIntoTags(0, u"Txt", table, condition, names, {1}), 1);
    EXPECT_EQ(fixture.Text(u"Txt", 0), test_support::to_utf8(value));
    EXPECT_EQ(DeleteTableRows(0, table, condition, columns), 1);
    // Only the row "plain" is left.
    EXPECT_EQ(fixture.Rows(0, table).size(), 1u);
    EXPECT_EQ(fixture.Rows(0, other).size(), 1u) << "the other table is still there";
}

// A table that the user made keeps its own time-stamp columns: ISO text on SQLite,
// timestamp and timestamptz on PostgreSQL, all holding UTC. The engines read, write and
// compare them as the library's own time stamps.
TEST_P(TableEnginesTest, NativeTimeStampColumnsKeepTheirType) {
    // Berlin is ahead of UTC the whole year, by one hour in March and two in May, so a conversion
    // left out or done twice changes the times below.
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    const bool postgresql = GetParam() == &postgresql_engine();
    const std::u16string table = fixture.Table("native");
    const std::string name = test_support::to_utf8(table);
    for (const char* type : postgresql ? std::vector<const char*>{"timestamp", "timestamptz"}
                                       : std::vector<const char*>{"DATETIME"}) {
        SCOPED_TRACE(type);
        // On PostgreSQL the second pass would otherwise meet the table of the first, with the
        // other type.
        fixture.RunSql(0, "DROP TABLE IF EXISTS \"" + name + "\"");
        // The timestamptz value needs its "+00", since without an offset the server reads it in
        // the time zone of the session. A plain timestamp has no zone and takes the digits as they
        // are.
        ASSERT_TRUE(fixture.RunSql(
            0, "CREATE TABLE \"" + name +
                   "\" (\"Name\" TEXT, \"Level\" DOUBLE PRECISION, \"Count\" INTEGER, \"On\" "
                   "INTEGER, \"When\" " +
                   type + "); INSERT INTO \"" + name +
                   "\" VALUES ('old', 1, 1, 1, '2024-03-01 08:00:00" +
                   (std::string(type) == "timestamptz" ? "+00" : "") + "')"));
        const CTableColumnList columns = test_table_columns();
        const CTableColumnList when{{u"When"}, {hvado_time_stamp}};
        // UTC 08:00 is 09:00 in Berlin in March.
        EXPECT_EQ(SelectRowsIntoTags(0, u"Txt", table, u"", when, {1}), 1);
        EXPECT_EQ(fixture.Text(u"Txt", 0), "2024-03-01 09:00:00.000");
        EXPECT_EQ(InsertTableRow(0, 0, table, columns,
                                 {u"new", u"2", u"2", u"0", u"2026-05-01 12:30:15.5"}),
                  1);
        // The time in the condition is local, like the one inserted. 12:30:15.5 is later than
        // 12:30:15, so the half second must have been kept for the new row to match; the old row
        // is from 2024.
        EXPECT_EQ(SelectRowsIntoTags(0, u"Txt", table, u"When > '2026-05-01 12:30:15'", when, {1}),
                  1);
        EXPECT_EQ(fixture.Text(u"Txt", 0), "2026-05-01 12:30:15.500");
        EXPECT_EQ(DeleteTableRows(0, table, u"When < '2025-01-01 00:00'", columns), 1);
        const std::vector<std::string> rows = fixture.Rows(0, table);
        ASSERT_EQ(rows.size(), 1u);
        // The same local time that was inserted, after one conversion to UTC and one back.
        EXPECT_EQ(rows[0], "new|2|2|0|2026-05-01 12:30:15.500");
    }
    if (!postgresql) {
        // The text stored is UTC, in the form SQLite's own time functions write.
        sqlite3* database = nullptr;
        // Opens the file directly, since a read through the library would convert the time and
        // hide what is stored.
        ASSERT_EQ(sqlite3_open((fixture.folder + "/first.db").c_str(), &database), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT \"When\" FROM \"" + name + "\"";
        ASSERT_EQ(sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
        // The old row was deleted above, so the first row is the inserted one.
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        // 12:30:15.5 in Berlin is 10:30:15.5 UTC in May. The text belongs to the statement, so it
        // is compared before the statement is finalized.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                     "2026-05-01 10:30:15.500");
        // The statement goes first: sqlite3_close refuses to close a connection that still has one
        // open.
        sqlite3_finalize(statement);
        sqlite3_close(database);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TableEnginesTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

// The primary database on SQLite, the secondary on PostgreSQL: a user who outgrows one
// machine moves a table there with one transfer.
class TableEnginesAcrossEnginesTest : public ::testing::Test {
protected:
    // The first engine is that of the primary database, the second that of the secondary.
    TableEnginesAcrossEnginesTest() : fixture(sqlite_engine(), postgresql_engine()) {}
    void SetUp() override { ASSERT_EQ(fixture.opened, 1); }
    TableEnginesFixture fixture;
};

// Both databases have a table of the same name, with one row in the primary and two in the
// secondary, so the counts tell which one was opened.
TEST_F(TableEnginesAcrossEnginesTest, SelectorOneOpensTheSecondaryDatabase) {
    const std::u16string table = fixture.Table("both");
    fixture.MakeTable(0, table, {{u"A", u"1", u"1", u"1", u""}});
    fixture.MakeTable(1, table, {{u"B", u"2", u"2", u"0", u""}, {u"C", u"3", u"3", u"0", u""}});
    const CTableColumnList levels{{u"Level"}, {hvado_double}};
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"", levels, {1}), 1);
    EXPECT_EQ(SelectRowsIntoTags(1, u"Lv", table, u"", levels, {1}), 2);
    EXPECT_EQ(DeleteTableRows(1, table, u"Name = 'C'", test_table_columns()), 1);
    // The primary's row A is still there: the delete went to the secondary only.
    EXPECT_EQ(fixture.Rows(0, table).size(), 1u);
    EXPECT_EQ(fixture.Rows(1, table).size(), 1u);
}

TEST_F(TableEnginesAcrossEnginesTest, ATableMovesToPostgresqlAndBack) {
    const std::u16string local = fixture.Table("local"), server = fixture.Table("server");
    std::vector<std::vector<std::u16string>> rows;
    // Levels end in .25, which a double holds exactly, so the texts from both engines can be
    // compared as they are.
    for (int i = 0; i < 50; ++i) {
        const std::u16string n = test_support::to_u16(std::to_string(i));
        rows.push_back({u"T" + n, n + u".25", n, u"1", u"2026-02-03 04:05:06.789"});
    }
    fixture.MakeTable(0, local, rows);
    fixture.MakeTable(1, server, {});
    const CTableColumnList columns = test_table_columns();
    EXPECT_EQ(TransferTableRows(0, local, server, u"", columns), 50);
    const std::vector<std::string> moved = fixture.Rows(1, server);
    EXPECT_EQ(moved, fixture.Rows(0, local));
    // The empty condition empties the local table, so the rows found there at the end can only
    // have come back from the server.
    EXPECT_EQ(DeleteTableRows(0, local, u"", columns), 50);
    // Direction 1 copies from the second table to the first; counts 0 to 9 match, which is ten
    // rows.
    EXPECT_EQ(TransferTableRows(1, local, server, u"Count < 10", columns), 10);
    std::vector<std::string> below_ten;
    for (const std::string& row : moved) {
        // Count is the third field, so the search passes two bars. In "T7|7.25|7|1|..." they are
        // at 2 and 7, and the number starts at 8; std::stoi stops at the next bar.
        const size_t count_at = row.find('|', row.find('|') + 1) + 1;
        if (std::stoi(row.substr(count_at)) < 10)
            below_ten.push_back(row);
    }
    EXPECT_EQ(fixture.Rows(0, local), below_ten)
        << "the rows come back whole, time stamps to the millisecond";
}

// The insert's table and the transfer's target are only asked whether they answer: one
// row is read of them, never all. A view whose second row cannot be computed (a division
// by zero) shows it: reading every row fails, reading one does not; rows inserted into
// the view go to its table.
TEST(TableEnginesOnAViewTest, TheInsertAndTheTransferReadOneRowOfTheirTable) {
    TableEnginesFixture fixture(postgresql_engine());
    ASSERT_EQ(fixture.opened, 1);
    const std::string base = test_support::to_utf8(fixture.Table("base"));
    const std::u16string view = fixture.Table("view");
    const std::string view_name = test_support::to_utf8(view);
    // The divisor is written as "Count" - "Count" because PostgreSQL may work out a constant 1 / 0
    // while planning, and then even reading row A would fail. Row A has Count 1 and takes the ELSE
    // branch, while row B has Count 2 and divides by zero. Level is computed in the view, so an
    // insert needs the trigger, which passes the new row on to the base table.
    const std::string sql =
        "CREATE TABLE \"" + base +
        "\" (\"Name\" TEXT, \"Level\" DOUBLE PRECISION, \"Count\" INTEGER, \"On\" INTEGER, "
        "\"When\" BIGINT); INSERT INTO \"" +
        base + "\" VALUES ('A', 1, 1, 1, NULL), ('B', 2, 2, 0, NULL); CREATE VIEW \"" + view_name +
        "\" AS SELECT \"Name\", CASE WHEN \"Count\" > 1 THEN 1 / (\"Count\" - \"Count\") ELSE "
        "\"Level\" END AS \"Level\", \"Count\", \"On\", \"When\" FROM \"" +
        base + "\"; CREATE FUNCTION \"" + view_name +
        "_add\"() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN INSERT INTO \"" + base +
        "\" VALUES (NEW.\"Name\", NEW.\"Level\", NEW.\"Count\", NEW.\"On\", NEW.\"When\"); "
        "RETURN NEW; END $$; CREATE TRIGGER \"" +
        view_name + "_add\" INSTEAD OF INSERT ON \"" + view_name +
        "\" FOR EACH ROW EXECUTE FUNCTION \"" + view_name + "_add\"()";
    ASSERT_TRUE(fixture.RunSql(0, sql));
    const CTableColumnList columns = test_table_columns();
    // Count 0 keeps the new row out of the dividing branch, so B stays the only row that cannot be
    // read.
    EXPECT_EQ(InsertTableRow(0, 0, view, columns, {u"C", u"3", u"0", u"0", u""}), 1);
    const std::u16string source = fixture.Table("source");
    fixture.MakeTable(0, source, {{u"D", u"4", u"0", u"0", u""}});
    EXPECT_EQ(TransferTableRows(0, source, view, u"", columns), 1);
    const CTableColumnList names{{u"Name"}, {hvado_text}};
    // Reads the base table, as a read of the whole view would fail at B. The four rows are A and
    // B, C from the insert and D from the transfer.
    EXPECT_EQ(SelectRowsIntoTags(0, u"Txt", test_support::to_u16(base), u"", names, {1}), 4);
}

// Hides "HalvetADO.dll" from the module table for the life of the object.
struct CHiddenDatabaseLibrary {
    CHiddenDatabaseLibrary() {
        GetVoxtaneApp();
        platform::set_module_hidden(u"HalvetADO.dll", true);
    }
    // Runs also when a failed ASSERT leaves the test early; otherwise later tests in this process
    // would not find the library either.
    ~CHiddenDatabaseLibrary() { platform::set_module_hidden(u"HalvetADO.dll", false); }
};

TEST(TableEnginesWithoutLibraryTest, EveryEngineReportsItsOpenFailure) {
    // Hidden before the runtime starts, so the binding of this start finds no library.
    CHiddenDatabaseLibrary hidden;
    // Declared after hidden and so destroyed before it: the library stays hidden until this
    // runtime is gone. Unlike in the other tests, opened is not asserted, since no database can be
    // opened here.
    TableEnginesFixture fixture(sqlite_engine());
    const CTableColumnList columns = test_table_columns();
    const std::u16string table = u"anything";
    // The two transfers have one code for failures, -1; the other engines answer -21, the same as
    // for a table that is missing.
    EXPECT_EQ(TransferTableRows(0, table, table, u"", columns), -1);
    EXPECT_EQ(TransferTableUpdate(0, table, table, u"", columns, {u"Name"}, 0), -1);
    EXPECT_EQ(SelectRowsIntoTags(0, u"Lv", table, u"", columns, {1, 1, 1, 1, 1}), -21);
    EXPECT_EQ(UpdateRowsFromTags(0, u"Lv", table, u"", columns, {1, 1, 1, 1, 1}, {0}), -21);
    EXPECT_EQ(DeleteTableRows(0, table, u"", columns), -21);
    // The flag to make a missing table does not help when there is no library to open it with.
    EXPECT_EQ(InsertTableRow(0, 1, table, columns, {u"A", u"1", u"1", u"1", u""}), -21);
}

} // namespace
} // namespace ado_test
