// Ten seconds of threads on the trend groups and their tables in our database library
// (SQLite): one re-sets group 0 with fewer and more tags and grows the table, one adds
// rows, one looks tags up and reads values and rows, one resets the group's tables. No
// record may be read after it went, no handle closed while in use (the lock checks of
// the test build abort on a lock taken out of order), and every add that answered 1 is
// found afterwards.
#include "siblings/ado/database_library.h"
#include "tests/ado/trend_product_fixture.h"

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace ado_test {
namespace {

class TrendDatabaseThreads : public ::testing::Test {
protected:
    // Other tests of this program put libraries of their own under the name.
    TrendDatabaseThreads() { RegisterDatabaseLibrary(); }

    CTrendProduct product{sqlite_engine()};
};

TEST_F(TrendDatabaseThreads, GroupsReSetAndGrownWhileRowsAreAddedReadAndTablesReset) {
    // The table is made with every column before a smaller group opens it.
    ASSERT_NE(TRDBGetHandle(0, 1), nullptr);
    CTrendGroup small;
    small.storage_kind = 1;
    small.tags = {CTrendProduct::Tag(u"REAL", 1)};
    const CTrendGroup big = product.group;
    CTrendGroup file_group = big;
    file_group.storage_kind = 0;
    const FILETIME began = platform::system_time_as_filetime();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto running = [&] { return std::chrono::steady_clock::now() < deadline; };
    std::vector<int> added;
    std::atomic<int> rows_read{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int round = 0; running(); ++round) {
            TRSetGroup(0, round % 2 == 0 ? &small : &big);
            TRSetGroup(1 + (round / 8) % 40, &file_group);
        }
        TRSetGroup(0, &big);
    });
    threads.emplace_back([&] {
        const CVar real = tag_var(u"REAL");
        for (int step = 0; running(); ++step) {
            VXWriteDouble(&real, step, 0);
            if (TRDBAdd(0) == 1)
                added.push_back(step);
        }
    });
    threads.emplace_back([&] {
        for (int round = 0; running(); ++round) {
            if (const CTrendTagInfo* info = TRGetTagInfo(u"REAL")) {
                CSingleLock hold(GetVoxtaneApp().RuntimeLock);
                EXPECT_EQ(info->tag_name, u"REAL");
            }
            const double value = TRReadDouble(0, round % 4, -1);
            EXPECT_FALSE(std::isnan(value));
            const auto rows = product.Registers(began, 0, 1, 5, u"", FILETIME{0, 0}, 1);
            rows_read.fetch_add(static_cast<int>(rows.size()));
        }
    });
    threads.emplace_back([&] {
        while (running())
            TRDBReset(0);
    });
    for (std::thread& thread : threads)
        thread.join();

    ASSERT_FALSE(added.empty());
    EXPECT_GT(rows_read.load(), 0);
    const auto rows = product.Registers(
        plus_minutes(began, -1), 0, 1, static_cast<int>(added.size()) + 10, u"", FILETIME{0, 0}, 0);
    std::set<int> stored;
    for (const auto& row : rows)
        stored.insert(static_cast<int>(row.values[0]));
    for (int step : added)
        EXPECT_TRUE(stored.count(step)) << "row " << step << " was added but is not found";
}

} // namespace
} // namespace ado_test
