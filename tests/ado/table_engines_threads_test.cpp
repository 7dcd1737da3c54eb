// Four threads inserting rows with InsertTableRow and four selecting rows into tags of
// their own, on one SQLite table for ten seconds: every engine call waits for the others
// within the busy time-out instead of failing, and every row whose insert answered 1 is
// in the table afterwards.
#include "tests/ado/table_engines_fixture.h"

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace ado_test {
namespace {

TEST(TableEnginesThreadsTest, InsertsAndSelectsShareOneTable) {
    TableEnginesFixture fixture(sqlite_engine());
    ASSERT_EQ(fixture.opened, 1);
    const std::u16string table = fixture.Table("shared");
    fixture.MakeTable(0, table, {});
    const CTableColumnList columns = test_table_columns();
    const CTableColumnList names{{u"Name"}, {hvado_text}};

    std::atomic<bool> stop{false};
    std::atomic<int> failed_selects{0}, refused_inserts{0};
    std::vector<std::vector<std::string>> inserted(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                const int added = InsertTableRow(
                    0, 0, table, columns,
                    {test_support::to_u16(name), u"1.5", u"1", u"1", u"2026-01-01 10:00"});
                if (added == 1)
                    inserted[t].push_back(name);
                else
                    ++refused_inserts;
            }
        });
    }
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::u16string tag = u"S" + test_support::to_u16(std::to_string(t));
            while (!stop.load()) {
                if (SelectRowsIntoTags(0, tag, table, u"Name >= 't'", names, {1}) < 0)
                    ++failed_selects;
            }
        });
    }
    // The run's length is the load, not a condition of the test.
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(failed_selects.load(), 0);
    EXPECT_EQ(refused_inserts.load(), 0);
    std::set<std::string> stored;
    for (const std::string& row : fixture.Rows(0, table))
        stored.insert(row.substr(0, row.find('|')));
    size_t count = 0;
    for (const auto& names_of_thread : inserted) {
        count += names_of_thread.size();
        for (const std::string& name : names_of_thread)
            EXPECT_TRUE(stored.count(name)) << name << " was added but is not there";
    }
    EXPECT_GT(count, 0u);
    EXPECT_EQ(stored.size(), count);
}

} // namespace
} // namespace ado_test
