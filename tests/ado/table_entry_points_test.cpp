// The entry points of the table engines on every engine: the folder's default
// configuration, opening the primary half's table with and without making it, updates of
// the row last fetched, and criteria holding an unfilled entry.
#include "tests/ado/database_fixture.h"

#include <sqlite3.h>

#include <string>
#include <vector>

namespace ado_test {
namespace {

// Runs the table calls of the database library against a real database, once for each engine. The
// constructor writes a defaults file naming a table for each half; a test loads it through
// Defaults, which changes only the primary half, and passes the result to OpenEx for a table
// handle. Rows then go in and come back through that handle, and fixture.ReadRows gives the stored
// state to compare. A handle must be closed before the test ends, and a query ended before the
// table is read another way.
class TableEntryPointsTest : public ::testing::TestWithParam<const CDatabaseEngine*> {
protected:
    TableEntryPointsTest() : fixture(*GetParam()) {
        fixture.WriteConfiguration(u"DatabaseDefaults.xml",
                                   fixture.Half("first.db", fixture.Table("first")),
                                   fixture.Half("second.db", fixture.Table("second")));
    }

    // The defaults with the primary half's table and create setting.
    HvADODBConfig Defaults(const std::string& table, int create) const {
        HvADODBConfig config;
        HvADOLoadDefaultDBConfigEx(config, folder_text().c_str());
        config.primary.table_name.assign(test_support::to_u16(table));
        config.primary.create_missing_table = create;
        return config;
    }
    // Returns a temporary, so a c_str() taken from it holds only until the end of the calling
    // statement.
    std::u16string folder_text() const { return test_support::path_text(fixture.folder()); }

    void* OpenEx(HvADODBConfig& config) const {
        std::vector<const char16_t*> names;
        // The loop variable is a reference because the pointers must point into test_column_names
        // itself; a copy would leave them dangling.
        for (const std::u16string& name : test_column_names)
            names.push_back(name.c_str());
        return HvADOOpenEx(config, folder_text().c_str(), test_column_count, names.data(),
                           test_column_types.data());
    }

    CDatabaseFixture fixture;
};

TEST_P(TableEntryPointsTest, DefaultsFillBothHalvesAndOpenExMakesATableOnlyWhenAsked) {
    HvADODBConfig config;
    HvADOLoadDefaultDBConfigEx(config, folder_text().c_str());
    EXPECT_EQ(test_support::to_utf8(std::u16string(config.primary.table_name.view())),
              fixture.Table("first"));
    EXPECT_EQ(test_support::to_utf8(std::u16string(config.secondary.table_name.view())),
              fixture.Table("second"));
    EXPECT_EQ(test_support::to_utf8(std::u16string(config.primary.connection1.view())),
              fixture.engine.engine);

    // The order matters: the open with 0 must come while no table exists, since the open with 1
    // makes it and the last open with 0 then finds it.
    HvADODBConfig missing = Defaults(fixture.Table("made"), 0);
    EXPECT_EQ(OpenEx(missing), nullptr) << "create 0 opens only a table that is there";
    HvADODBConfig making = Defaults(fixture.Table("made"), 1);
    void* made = OpenEx(making);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(HvADOAdd(made, row_values(test_row(1)).data()), 1);
    HvADOClose(made);
    HvADODBConfig existing = Defaults(fixture.Table("made"), 0);
    void* reopened = OpenEx(existing);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(fixture.ReadRows(reopened).size(), 1u);
    HvADOClose(reopened);
}

TEST_P(TableEntryPointsTest, UpdateCurrentChangesEachFetchedRowOnceAndKeepsEmptyColumns) {
    HvADODBConfig config = Defaults(fixture.Table("current"), 1);
    void* table = OpenEx(config);
    ASSERT_NE(table, nullptr);
    for (int step = 0; step < 5; ++step)
        ASSERT_EQ(HvADOAdd(table, row_values(test_row(step)).data()), 1);
    // Ordered by the count that each update raises past every other row's, through an
    // index on it: a cursor that walked the index while the rows change would meet them
    // again.
    if (&fixture.engine == &sqlite_engine()) {
        // A second connection adds the index to the file that the primary half names, and is
        // closed before the query starts.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((fixture.folder() / "first.db").c_str(), &database), SQLITE_OK);
        const std::string index =
            "CREATE INDEX counts ON \"" + fixture.Table("current") + "\" (\"Ev_Count\")";
        EXPECT_EQ(sqlite3_exec(database, index.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(database);
    }
    // Matches all five rows, and still matches them once raised, so the filter cannot hide a row
    // that is met twice.
    _CHvADOCriteria at_least_zero;
    HvADOSetIntCriteria(at_least_zero, 3, hvado_greater_or_equal, 0);
    const int32_t order[] = {3, 1};
    ASSERT_EQ(HvADOQuery(table, 0, nullptr, 1, &at_least_zero, 1, order, 0), 5);
    std::vector<_CHvADOValue> row(test_column_count + 1);
    int fetched = 0;
    // The bound of 20 ends the loop if updated rows keep coming back; the count check after it
    // then fails instead of the test hanging.
    while (HvADONext(table, row.data()) && fetched < 20) {
        ++fetched;
        _CHvADOValue values[2];
        // Counts start at 0 to 4, so the row with 2 becomes 102 and sorts behind every row not yet
        // fetched.
        HvADOSetInt(values[0], HvADOGetInt(row[3]) + 100);
        // values[1] stays empty: the time stamp keeps its value.
        const int32_t columns[] = {3, 0};
        EXPECT_EQ(HvADOUpdateCurrent(table, 2, columns, values), 1) << fetched;
    }
    HvADOEndQuery(table);
    EXPECT_EQ(fetched, 5);
    const std::vector<CTestRow> rows = fixture.ReadRows(table);
    ASSERT_EQ(rows.size(), 5u);
    // A row updated twice would show step + 200, so the exact sum proves one update each.
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(rows[step].count, step + 100) << step;
        EXPECT_EQ(rows[step].time.dwLowDateTime, test_time(step).dwLowDateTime) << step;
        EXPECT_EQ(rows[step].tag, test_row(step).tag) << step;
    }
    const int32_t column = 3;
    _CHvADOValue value;
    HvADOSetInt(value, 1);
    // The query has ended, so there is no current row and the update reports 0 rows.
    EXPECT_EQ(HvADOUpdateCurrent(table, 1, &column, &value), 0) << "no row fetched";
    HvADOClose(table);
}

TEST_P(TableEntryPointsTest, AnUnfilledCriterionIsRefusedAndChangesNothing) {
    HvADODBConfig config = Defaults(fixture.Table("refused"), 1);
    void* table = OpenEx(config);
    ASSERT_NE(table, nullptr);
    for (int step = 0; step < 3; ++step)
        ASSERT_EQ(HvADOAdd(table, row_values(test_row(step)).data()), 1);
    std::vector<const char16_t*> names;
    for (const std::u16string& name : test_column_names)
        names.push_back(name.c_str());
    std::vector<_CHvADOCriteria> criteria;
    // The doubled operator cannot be parsed, yet the entry is kept and marked as not filled
    // instead of being dropped.
    HvADOGenerateCriterias(u"Ev_Count = = 1", test_column_count, names.data(),
                           test_column_types.data(), criteria);
    ASSERT_EQ(criteria.size(), 1u);
    ASSERT_EQ(criteria[0].code, hvado_not_filled);
    EXPECT_LT(HvADOQuery(table, 0, nullptr, 1, criteria.data(), 0, nullptr, 0), 0);
    // Ignoring the entry would leave the delete without a condition, so it must fail with a
    // negative result.
    EXPECT_LT(HvADODelete(table, 1, criteria.data()), 0);
    const int32_t column = 3;
    _CHvADOValue value;
    HvADOSetInt(value, 50);
    // Zero is accepted here as well as a negative result, so the row check below is what proves
    // that no count became 50.
    EXPECT_LE(HvADOUpdate(table, 1, &column, &value, 1, criteria.data()), 0);
    const std::vector<CTestRow> rows = fixture.ReadRows(table);
    ASSERT_EQ(rows.size(), 3u);
    for (int step = 0; step < 3; ++step)
        EXPECT_EQ(rows[step].count, step);
    HvADOClose(table);
}

// Engines are passed by address, and the index step above compares that address to recognise
// SQLite.
INSTANTIATE_TEST_SUITE_P(Engines, TableEntryPointsTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

} // namespace
} // namespace ado_test
