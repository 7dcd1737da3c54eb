// The database library's behaviour through the runtime's wrappers, on every engine
// alike: adding rows, criteria with brackets, OR and AND, newest first with a row limit,
// the bias after each row, updates and deletes matching exact time stamps, the primary
// and secondary databases with their synchronisation, and missing tables.
#include "tests/ado/database_fixture.h"

#include "tests/support/runtime_helpers.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ado_test {
namespace {

// Runs each test once per engine. GoogleTest builds a new object for every test, so every test has
// its own fixture, and a test that needs several handles opens them from configurations written
// through that one fixture. Handles are plain pointers with no owner here: whoever opens one must
// pass it to HvADOClose.
class DatabaseSuiteTest : public ::testing::TestWithParam<const CDatabaseEngine*> {
protected:
    // GoogleTest sets the parameter before it builds the test object, so GetParam() can already be
    // used here.
    DatabaseSuiteTest() : fixture(*GetParam()) {}

    // Opens a table on one database of this engine, adding the rows of `steps`.
    void* OpenWithRows(const std::vector<int>& steps, const std::string& table_base = "alarms") {
        // The file name matters to callers: a test wanting a second handle on the same table opens
        // AlarmHistory.xml again.
        fixture.WriteConfiguration(u"AlarmHistory.xml",
                                   fixture.Half("history.db", fixture.Table(table_base)));
        void* table = fixture.Open(u"AlarmHistory.xml");
        // An ASSERT cannot stand here, because it returns without a value and this method returns
        // the handle.
        EXPECT_NE(table, nullptr);
        // Rows go in exactly in the order given, so a caller can store them out of time order to
        // tell sorting from insertion order.
        for (int step : steps)
            EXPECT_EQ(HvADOAdd(table, row_values(test_row(step)).data()), 1) << "step " << step;
        return table;
    }

    CDatabaseFixture fixture;
};

// Reduces rows to their counts in the order read. test_row(step) gives a row whose count is its
// step, so one comparison with a list of steps checks which rows came back, their order and that
// none came twice.
std::vector<int> counts_of(const std::vector<CTestRow>& rows) {
    std::vector<int> counts;
    for (const CTestRow& row : rows)
        counts.push_back(row.count);
    return counts;
}

// Makes an entry that carries only a code: a bracket, AND or OR. It has no column or value and
// takes its place between comparisons in the flat list.
_CHvADOCriteria connector(int code) {
    _CHvADOCriteria criterion;
    HvADOSetCriteria(criterion, code);
    return criterion;
}
// Column 3 is the count, which equals the step, so bounds on it select rows by step.
_CHvADOCriteria count_is(int code, int count) {
    _CHvADOCriteria criterion;
    HvADOSetIntCriteria(criterion, 3, code, count);
    return criterion;
}
// Column 1 is the tag. The setter takes no comparison code, and the cases below rely on it meaning
// equality. Even steps carry "A" and odd steps "B".
_CHvADOCriteria tag_is(const char16_t* tag) {
    _CHvADOCriteria criterion;
    HvADOSetStringCriteria(criterion, 1, tag);
    return criterion;
}
// Column 0 is the time stamp, made from the step by the same test_time that the period and delete
// tests use.
_CHvADOCriteria time_is(int code, int step) {
    _CHvADOCriteria criterion;
    HvADOSetTSCriteria(criterion, 0, code, test_time(step));
    return criterion;
}
// Column 4 is the acknowledged flag, which test_row sets on steps divisible by three: 0, 3, 6 and
// 9 among the first ten.
_CHvADOCriteria acked_is(bool acked) {
    _CHvADOCriteria criterion;
    HvADOSetBoolCriteria(criterion, 4, acked);
    return criterion;
}

TEST_P(DatabaseSuiteTest, AddedRowsComeBackWhole) {
    void* table = OpenWithRows({0, 1, 2, 3});
    const std::vector<CTestRow> rows = fixture.ReadRows(table);
    // Stops the test on a wrong size, since the loop below indexes rows by step.
    ASSERT_EQ(rows.size(), 4u);
    for (int step = 0; step < 4; ++step) {
        const CTestRow expected = test_row(step);
        const CTestRow& row = rows[step];
        // Both halves of the time stamp are compared, so a value rounded in storage, even by one
        // tick, would fail.
        EXPECT_EQ(row.time.dwLowDateTime, expected.time.dwLowDateTime) << step;
        EXPECT_EQ(row.time.dwHighDateTime, expected.time.dwHighDateTime) << step;
        EXPECT_EQ(row.tag, expected.tag) << step;
        EXPECT_EQ(row.value, expected.value) << step;
        EXPECT_EQ(row.count, expected.count) << step;
        EXPECT_EQ(row.acked, expected.acked) << step;
        EXPECT_EQ(row.deleted, expected.deleted) << step;
    }
    HvADOClose(table);
}

TEST_P(DatabaseSuiteTest, CriteriaWithBracketsOrAndAndSelectTheirRows) {
    void* table = OpenWithRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    struct Case {
        const char* name;
        std::vector<_CHvADOCriteria> criteria;
        std::vector<int> counts;
    };
    // The two OR cases hold the same comparisons and differ only in brackets. With them, counts
    // below 2 or above 7 give 0, 1, 8, 9, and tag A then leaves 0 and 8. Without them, AND first
    // joins "above 7" with tag A, giving 8, and OR adds 0 and 1, so row 1 stays although its tag
    // is B.
    const Case cases[] = {
        {"none", {}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"time range",
         {time_is(hvado_greater_or_equal, 2), connector(hvado_and),
          time_is(hvado_less_or_equal, 5)},
         {2, 3, 4, 5}},
        {"exact time", {time_is(hvado_equal, 6)}, {6}},
        {"strict bounds",
         {count_is(hvado_greater, 2), connector(hvado_and), count_is(hvado_less, 5)},
         {3, 4}},
        {"OR inside brackets, then AND",
         {connector(hvado_open_bracket), count_is(hvado_less, 2), connector(hvado_or),
          count_is(hvado_greater, 7), connector(hvado_close_bracket), connector(hvado_and),
          tag_is(u"A")},
         {0, 8}},
        {"AND binds before OR without brackets",
         {count_is(hvado_less, 2), connector(hvado_or), count_is(hvado_greater, 7),
          connector(hvado_and), tag_is(u"A")},
         {0, 1, 8}},
        {"nested brackets",
         {tag_is(u"B"), connector(hvado_and), connector(hvado_open_bracket),
          connector(hvado_open_bracket), count_is(hvado_equal, 1), connector(hvado_close_bracket),
          connector(hvado_or), count_is(hvado_equal, 9), connector(hvado_close_bracket)},
         {1, 9}},
        {"boolean", {acked_is(true)}, {0, 3, 6, 9}},
        {"no match", {tag_is(u"C")}, {}},
    };
    for (const Case& c : cases) {
        // No case expects a negative count, so a query that leaves this variable untouched fails
        // the check below.
        int count = -2;
        // The 1 asks for oldest first and the 0 for no row limit, which is why the expected lists
        // are ascending and complete.
        const std::vector<CTestRow> rows = fixture.ReadRows(table, c.criteria, 1, 0, &count);
        EXPECT_EQ(counts_of(rows), c.counts) << c.name;
        EXPECT_EQ(count, static_cast<int>(c.counts.size())) << c.name;
    }

    struct Refused {
        const char* name;
        std::vector<_CHvADOCriteria> criteria;
    };
    // Lists that cannot form a condition. They must be told apart from the "no match" case above,
    // which is a valid query with a count of 0; a refused one gives a negative count.
    const Refused refused[] = {
        {"unclosed bracket", {connector(hvado_open_bracket), tag_is(u"A")}},
        {"closing bracket first", {connector(hvado_close_bracket)}},
        {"ends in a connector", {tag_is(u"A"), connector(hvado_or)}},
        {"unfilled entry", {_CHvADOCriteria()}},
        {"column out of range", {[] {
             // Columns are numbered from 0, so test_column_count is the first number past the last
             // column.
             _CHvADOCriteria criterion;
             HvADOSetIntCriteria(criterion, test_column_count, hvado_equal, 1);
             return criterion;
         }()}},
    };
    // Created after the valid cases, so the trace looked for below is not one left by them.
    test_support::TraceCapture trace;
    for (const Refused& r : refused) {
        // Starts at 0, which the check below rejects, so the negative count has to come from the
        // query.
        int count = 0;
        EXPECT_TRUE(fixture.ReadRows(table, r.criteria, 1, 0, &count).empty()) << r.name;
        EXPECT_LT(count, 0) << r.name;
    }
    EXPECT_TRUE(trace.holds(u"HalvetADO: HvADOQuery")) << "a refusal is traced";
    HvADOClose(table);
}

TEST_P(DatabaseSuiteTest, NewestFirstWithARowLimit) {
    // The steps are shuffled so that neither order tested below matches the order of insertion.
    void* table = OpenWithRows({3, 1, 4, 0, 5, 2});
    int count = 0;
    // Order is applied before the limit: the three newest of six rows are 5, 4, 3, whereas cutting
    // first would keep 3, 1, 4.
    EXPECT_EQ(counts_of(fixture.ReadRows(table, {}, 0, 3, &count)), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(counts_of(fixture.ReadRows(table, {}, 1, 2, &count)), (std::vector<int>{0, 1}));
    EXPECT_EQ(counts_of(fixture.ReadRows(table, {}, 0, 0, &count)),
              (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(count, 6);

    // Selected columns come in the order asked, with the bias after them.
    const int32_t selected[] = {3, 1};
    // Passed with an order count of 1. The first number is the time column; with the limit of 1
    // the row expected is step 5, so the second number, 0, stands for newest first, as it does in
    // ReadRows.
    const int32_t order[] = {0, 0};
    EXPECT_EQ(HvADOQuery(table, 2, selected, 0, nullptr, 1, order, 1), 1);
    // Two selected columns plus one place for the bias; HvADONext fills one value more than the
    // columns asked for.
    std::vector<_CHvADOValue> values(3);
    // Filled with 99 beforehand, so the 0 found later shows that HvADONext wrote the bias rather
    // than left it alone.
    HvADOSetInt(values[2], 99);
    ASSERT_EQ(HvADONext(table, values.data()), 1);
    EXPECT_EQ(HvADOGetInt(values[0]), 5);
    char16_t tag[4];
    HvADOGetString(values[1], tag, 4);
    EXPECT_EQ(std::u16string_view(tag), u"B");
    EXPECT_EQ(values[2].type, hvado_integer);
    EXPECT_EQ(HvADOGetInt(values[2]), 0);
    // The limit of 1 has been used up, so the second fetch reports the end although six rows are
    // stored.
    EXPECT_EQ(HvADONext(table, values.data()), 0);
    HvADOClose(table);
}

TEST_P(DatabaseSuiteTest, UpdatesAndDeletesMatchExactTimeStamps) {
    void* table = OpenWithRows({0, 1, 2, 3});
    // Mark one row deleted, as the history viewers do, through a reading connection.
    void* reader = fixture.Open(u"AlarmHistory.xml", 2);
    ASSERT_NE(reader, nullptr);
    // Three entries, two comparisons and the AND between them, hence the 3 passed with this list
    // to the update and the delete.
    const std::vector<_CHvADOCriteria> at_two = {time_is(hvado_equal, 2), connector(hvado_and),
                                                 tag_is(u"A")};
    const int32_t deleted_column[] = {5};
    _CHvADOValue yes;
    HvADOSetBool(yes, 1);
    // The result is the number of rows changed; here the time and tag together match one.
    EXPECT_EQ(HvADOUpdate(reader, 1, deleted_column, &yes, 3, at_two.data()), 1);
    const std::vector<_CHvADOCriteria> marked = {[] {
        _CHvADOCriteria criterion;
        HvADOSetBoolCriteria(criterion, 5, 1);
        return criterion;
    }()};
    // Read through the other handle, so the change made on the reader's connection must be visible
    // outside it.
    EXPECT_EQ(counts_of(fixture.ReadRows(table, marked)), (std::vector<int>{2}));

    // A time one tick away matches nothing.
    _CHvADOCriteria near;
    FILETIME off = test_time(2);
    off.dwLowDateTime += 1;
    HvADOSetTSCriteria(near, 0, hvado_equal, off);
    // A delete that matches nothing returns 0. Row 2 must survive it, because the next call
    // expects to delete exactly that row.
    EXPECT_EQ(HvADODelete(table, 1, &near), 0);
    EXPECT_EQ(HvADODelete(table, 3, at_two.data()), 1);
    EXPECT_EQ(counts_of(fixture.ReadRows(table)), (std::vector<int>{0, 1, 3}));
    const std::vector<_CHvADOCriteria> before_three = {time_is(hvado_less, 3)};
    // Rows 0 and 1 are left before step 3, since row 2 is already gone, so the result is 2. The
    // bound is strict and row 3 stays.
    EXPECT_EQ(HvADODelete(table, 1, before_three.data()), 2);
    EXPECT_EQ(counts_of(fixture.ReadRows(table)), (std::vector<int>{3}));
    HvADOClose(reader);
    HvADOClose(table);
}

TEST_P(DatabaseSuiteTest, AMissingTableIsMadeOnlyWhenTheConfigurationSaysSo) {
    fixture.WriteConfiguration(u"Made.xml", fixture.Half("made.db", fixture.Table("made")));
    // Same database as Made.xml but another table, so the refusal concerns the table alone.
    fixture.WriteConfiguration(u"NotMade.xml",
                               fixture.Half("made.db", fixture.Table("not_made"), "create=\"0\""));
    test_support::TraceCapture trace;
    // Tried before Made.xml is opened; the trace must already be capturing at this point.
    EXPECT_EQ(fixture.Open(u"NotMade.xml"), nullptr);
    EXPECT_TRUE(trace.holds(u"does not exist")) << "the refusal names its cause";
    void* made = fixture.Open(u"Made.xml");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(HvADOAdd(made, row_values(test_row(1)).data()), 1);
    HvADOClose(made);
    // Made once, the table is found with its row, even with create="0".
    fixture.WriteConfiguration(u"Found.xml",
                               fixture.Half("made.db", fixture.Table("made"), "create=\"0\""));
    void* found = fixture.Open(u"Found.xml", 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(counts_of(fixture.ReadRows(found)), (std::vector<int>{1}));
    HvADOClose(found);

    EXPECT_EQ(fixture.Open(u"Absent.xml"), nullptr) << "a missing file opens nothing";
    // Written by hand because the database here is the engine's unreachable one, not a file of the
    // fixture. The table name does not matter, as the connection is what fails.
    fixture.WriteConfiguration(u"NoDatabase.xml",
                               std::string("engine=\"") + fixture.engine.engine + "\" database=\"" +
                                   fixture.engine.unreachable() + "\" table=\"t\"");
    EXPECT_EQ(fixture.Open(u"NoDatabase.xml"), nullptr) << "a missing database opens nothing";
}

TEST_P(DatabaseSuiteTest, RowsGoToTheSecondaryWhenThePrimaryCannotBeReached) {
    const std::string table_name = fixture.Table("fallback");
    // Both halves name the same table; only the database differs, and the primary one cannot be
    // reached.
    fixture.WriteConfiguration(u"Fallback.xml",
                               std::string("engine=\"") + fixture.engine.engine + "\" database=\"" +
                                   fixture.engine.unreachable() + "\" table=\"" + table_name + "\"",
                               fixture.Half("secondary.db", table_name));
    // Names the secondary database as its only one, so that a later read through it shows where
    // the row was really stored.
    fixture.WriteConfiguration(u"Secondary.xml", fixture.Half("secondary.db", table_name));
    void* table = fixture.Open(u"Fallback.xml");
    ASSERT_NE(table, nullptr);
    // One reachable side is enough for the add to report success; the status below then tells that
    // the two sides are not in step.
    EXPECT_EQ(HvADOAdd(table, row_values(test_row(4)).data()), 1);
    EXPECT_EQ(HvADOSyncStatus(table), 0);
    EXPECT_EQ(HvADOSync(table, test_time(0), test_time(9)), 0) << "the primary is still away";
    // Reads fall back as writes do: the row comes from the secondary through the same handle.
    EXPECT_EQ(counts_of(fixture.ReadRows(table)), (std::vector<int>{4}));
    HvADOClose(table);
    void* secondary = fixture.Open(u"Secondary.xml", 2);
    EXPECT_EQ(counts_of(fixture.ReadRows(secondary)), (std::vector<int>{4}));
    HvADOClose(secondary);
}

TEST_P(DatabaseSuiteTest, SyncCopiesTheRowsMissingOnEitherSideOverThePeriod) {
    // The two halves are joined in Both.xml and also used alone, which lets the test write to one
    // side and inspect it without the other.
    const std::string primary = fixture.Half("primary.db", fixture.Table("synced_primary"));
    const std::string secondary = fixture.Half("secondary.db", fixture.Table("synced_secondary"));
    fixture.WriteConfiguration(u"Both.xml", primary, secondary);
    fixture.WriteConfiguration(u"PrimaryOnly.xml", primary);
    fixture.WriteConfiguration(u"SecondaryOnly.xml", secondary);

    void* only_primary = fixture.Open(u"PrimaryOnly.xml");
    ASSERT_NE(only_primary, nullptr);
    EXPECT_EQ(HvADOSyncStatus(only_primary), 1) << "no secondary: always in step";
    EXPECT_EQ(HvADOSync(only_primary, test_time(0), test_time(100)), 1);
    // Step 2 is put on both sides and must not be doubled by the copy. Steps 50 here and 60 below
    // lie outside the period synchronised later and must stay where they are.
    for (int step : {1, 2, 3, 50})
        HvADOAdd(only_primary, row_values(test_row(step)).data());
    void* only_secondary = fixture.Open(u"SecondaryOnly.xml");
    ASSERT_NE(only_secondary, nullptr);
    for (int step : {2, 4, 5, 60})
        HvADOAdd(only_secondary, row_values(test_row(step)).data());

    void* both = fixture.Open(u"Both.xml");
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(HvADOSyncStatus(both), 0) << "not yet synchronised";
    // Over steps 0 to 10, rows 4 and 5 go to the primary and rows 1 and 3 to the secondary.
    EXPECT_EQ(HvADOSync(both, test_time(0), test_time(10)), 1);
    EXPECT_EQ(HvADOSyncStatus(both), 1);
    EXPECT_EQ(counts_of(fixture.ReadRows(only_primary)), (std::vector<int>{1, 2, 3, 4, 5, 50}));
    EXPECT_EQ(counts_of(fixture.ReadRows(only_secondary)), (std::vector<int>{1, 2, 3, 4, 5, 60}));

    // Rows match by their keys (time and tag) alone: a row of the same keys with other
    // values counts as present. The alarm keys set later (0, 10, 1, 12, 13) keep the
    // columns this table has.
    HvADOSetSyncKeys(both);
    // Has the time and tag of step 3 but a count of 33, so its keys are already present on the
    // primary.
    CTestRow changed = test_row(3);
    changed.count = 33;
    HvADOAdd(only_secondary, row_values(changed).data());
    HvADOAdd(only_secondary, row_values(test_row(8)).data());
    EXPECT_EQ(HvADOSync(both, test_time(0), test_time(10)), 1);
    // Only 8 has been copied. A 33 in this list would mean that rows were compared by all their
    // values instead of their keys.
    EXPECT_EQ(counts_of(fixture.ReadRows(only_primary)), (std::vector<int>{1, 2, 3, 4, 5, 8, 50}));
    EXPECT_EQ(HvADOAdd(both, row_values(test_row(9)).data()), 1);
    EXPECT_EQ(HvADOSyncStatus(both), 0) << "a new row is on one side only";
    // Starts with two elements, so an empty vector afterwards shows that the call cleared it.
    std::vector<CVar> tags(2);
    HvADOGetUpdateTags(both, tags);
    EXPECT_TRUE(tags.empty());
    HvADOClose(both);
    HvADOClose(only_primary);
    HvADOClose(only_secondary);
}

// No value becomes SQL text and names are quoted: a criterion holding SQL and a column
// whose name holds a double quote store and find their rows in a table named "t".
TEST_P(DatabaseSuiteTest, SqlInValuesAndQuotesInNamesStayData) {
    const std::string table_name = "t" + fixture.Table("");
    fixture.WriteConfiguration(u"Odd.xml", fixture.Half("odd.db", table_name));
    // A copy, so that the shared list of names used by the other tests stays as it is.
    std::vector<std::u16string> names = test_column_names;
    // In SQL a double quote ends a quoted name unless it is doubled, so this name breaks any
    // statement that merely puts quotes around it.
    names[1] = u"a\"b";
    names[3] = u"Count'); DROP TABLE t; --";
    void* table = fixture.Open(u"Odd.xml", 10, names);
    ASSERT_NE(table, nullptr);
    // The leading single quote would end a string literal, and the rest would run as a statement,
    // if the value were pasted into SQL.
    const char16_t* hostile = u"'; DROP TABLE t; --";
    CTestRow row = test_row(1);
    row.tag = hostile;
    EXPECT_EQ(HvADOAdd(table, row_values(row).data()), 1);
    EXPECT_EQ(HvADOAdd(table, row_values(test_row(2)).data()), 1);

    const std::vector<_CHvADOCriteria> criteria = {tag_is(hostile)};
    const std::vector<CTestRow> found = fixture.ReadRows(table, criteria);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].tag, hostile);
    EXPECT_EQ(counts_of(fixture.ReadRows(table)), (std::vector<int>{1, 2})) << "nothing dropped";
    // Uses the same criterion in a delete: one row goes and row 2, which has an ordinary tag,
    // stays.
    EXPECT_EQ(HvADODelete(table, 1, criteria.data()), 1);
    EXPECT_EQ(counts_of(fixture.ReadRows(table)), (std::vector<int>{2}));
    HvADOClose(table);
    // Opened with the same odd names, so the stored columns must still be matched by them.
    void* again = fixture.Open(u"Odd.xml", 2, names);
    EXPECT_NE(again, nullptr) << "the table is still there";
    HvADOClose(again);
}

// Openers that find the table missing at the same moment all make it or find it made:
// none is refused because another made it first.
TEST_P(DatabaseSuiteTest, OpenersRacingToMakeATableAllOpenIt) {
    constexpr int openers = 8;
    for (int round = 0; round < 5; ++round) {
        // Each round has its own file and table, so the table is missing again when the openers
        // start. The digit is made from a single character, which holds for rounds 0 to 9.
        const std::u16string file =
            u"Race" + std::u16string(1, static_cast<char16_t>(u'0' + round)) + u".xml";
        fixture.WriteConfiguration(file, fixture.Half("race.db",
                                                      fixture.Table("race" + std::to_string(round)),
                                                      "timeout=\"30\""));
        std::atomic<int> ready{0};
        // Sized before the threads start, so each one writes its own element without a lock and
        // the vector never moves.
        std::vector<void*> tables(openers, nullptr);
        std::vector<std::thread> threads;
        // The index is captured by value, because the loop variable goes on changing while the
        // threads run.
        for (int i = 0; i < openers; ++i)
            threads.emplace_back([&, i] {
                // A starting gate: each thread counts itself in and waits for the other seven, so
                // that the opens overlap instead of following thread creation one by one.
                ready.fetch_add(1);
                while (ready.load() < openers)
                    std::this_thread::yield();
                tables[i] = fixture.Open(file);
            });
        // After the joins the handles can be read here without further synchronisation.
        for (std::thread& thread : threads)
            thread.join();
        for (int i = 0; i < openers; ++i) {
            EXPECT_NE(tables[i], nullptr) << "round " << round << ", opener " << i;
            if (tables[i] != nullptr)
                HvADOClose(tables[i]);
        }
    }
}

// The parameters are addresses of the engine objects, so those objects must outlive the tests.
// engine_name supplies the ending of each test's name.
INSTANTIATE_TEST_SUITE_P(Engines, DatabaseSuiteTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

} // namespace
} // namespace ado_test

namespace ado_test {
namespace {

// SQLite finds a table whatever the letter case of its name, as its SQL does; a table
// made before is found even when the configuration forbids making one.
TEST(DatabaseSqliteTest, ATableIsFoundWhateverTheLetterCaseOfItsName) {
    CDatabaseFixture fixture(sqlite_engine());
    // Uses a fixed table name instead of one from fixture.Table, since the two configurations must
    // differ in letter case only.
    fixture.WriteConfiguration(u"Lower.xml", fixture.Half("case.db", "alarms"));
    fixture.WriteConfiguration(u"Upper.xml", fixture.Half("case.db", "ALARMS", "create=\"0\""));
    void* lower = fixture.Open(u"Lower.xml");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(HvADOAdd(lower, row_values(test_row(3)).data()), 1);
    HvADOClose(lower);
    // Creation is forbidden in Upper.xml, so a handle here means the existing table was found, and
    // reading row 3 confirms it is the same one.
    void* upper = fixture.Open(u"Upper.xml", 2);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(counts_of(fixture.ReadRows(upper)), (std::vector<int>{3}));
    HvADOClose(upper);
}

// A delete that the primary refuses (its table is gone) still reaches the secondary.
TEST(DatabaseFallbackTest, AChangeThePrimaryRefusesStillReachesTheSecondary) {
    CDatabaseFixture fixture(postgresql_engine());
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    ASSERT_NE(server, nullptr);
    const std::string table = fixture.Table("refusing");
    const std::string secondary_file = sqlite_engine().database(fixture.folder(), "second.db");
    const std::string secondary =
        "engine=\"sqlite\" database=\"" + secondary_file + "\" table=\"" + table + "\"";
    // The primary is on PostgreSQL and the secondary is an SQLite file, each with a table of the
    // same name.
    fixture.WriteConfiguration(u"Both.xml", fixture.Half("", table), secondary);
    fixture.WriteConfiguration(u"Secondary.xml", secondary);
    // Opened while the primary's table still exists, so the refusal happens at the delete and not
    // at the opening.
    void* both = fixture.Open(u"Both.xml");
    ASSERT_NE(both, nullptr);
    void* second = fixture.Open(u"Secondary.xml");
    ASSERT_NE(second, nullptr);
    // Added through the secondary's own handle, so the primary's table holds no rows.
    for (int step : {1, 2})
        HvADOAdd(second, row_values(test_row(step)).data());

    bool dropped = false;
    server->RunSql("DROP TABLE \"" + table + "\"", &dropped);
    // If the table were still there, the primary would accept the delete and match nothing, and
    // the test would not exercise a refusal.
    ASSERT_TRUE(dropped);
    _CHvADOCriteria first;
    HvADOSetTSCriteria(first, 0, hvado_equal, test_time(1));
    // The 1 is the row deleted on the secondary, as the primary has no table to delete from.
    EXPECT_EQ(HvADODelete(both, 1, &first), 1);
    EXPECT_EQ(counts_of(fixture.ReadRows(second)), (std::vector<int>{2}));
    HvADOClose(second);
    HvADOClose(both);
}

// A primary server that goes away while the table is open: rows go to the secondary
// database meanwhile, and a synchronisation after its return brings them over.
TEST(DatabaseFallbackTest, RowsAddedWhileThePrimaryServerIsDownReachItAfterTheSync) {
    CDatabaseFixture fixture(postgresql_engine());
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    ASSERT_NE(server, nullptr);
    const std::string table = fixture.Table("away");
    const std::string secondary_file = sqlite_engine().database(fixture.folder(), "secondary.db");
    fixture.WriteConfiguration(u"Away.xml", fixture.Half("", table, "timeout=\"5\""),
                               "engine=\"sqlite\" database=\"" + secondary_file + "\" table=\"" +
                                   table + "\"");
    void* both = fixture.Open(u"Away.xml");
    ASSERT_NE(both, nullptr);
    // Added while the primary is up, so the handle has worked with the server before it stops.
    EXPECT_EQ(HvADOAdd(both, row_values(test_row(1)).data()), 1);
    // The server is shared with the other PostgreSQL tests. Until Start below there are only
    // EXPECT checks, which do not leave the test, so a failure in between cannot keep the server
    // down for later tests.
    ASSERT_TRUE(server->Stop());
    EXPECT_EQ(HvADOAdd(both, row_values(test_row(2)).data()), 1) << "written to the secondary";
    EXPECT_EQ(HvADOSync(both, test_time(0), test_time(10)), 0) << "the primary is away";
    ASSERT_TRUE(server->Start());
    // Uses the handle opened before the stop, so the library has to reach the server again without
    // the table being reopened.
    EXPECT_EQ(HvADOSync(both, test_time(0), test_time(10)), 1);
    EXPECT_EQ(HvADOSyncStatus(both), 1);
    // Row 2 was added while the primary was down, so finding it there shows that the
    // synchronisation copied it.
    EXPECT_EQ(counts_of(fixture.ReadRows(both)), (std::vector<int>{1, 2}))
        << "read from the primary";
    HvADOClose(both);
}

} // namespace
} // namespace ado_test
