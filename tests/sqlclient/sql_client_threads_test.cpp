// Eight threads at once for ten seconds on our SQL client library, each with its own
// connection and cursors, their first calls together, on SQLite and on PostgreSQL: every
// handle is distinct and every thread reads back exactly what it wrote.
#include "exports/ap.h"
#include "history/sql_client.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Also the count of the start latch: the two must agree, since with fewer threads than the latch
// expects they would wait for ever.
constexpr int thread_count = 8;
constexpr auto run_time = std::chrono::seconds(10);

// What one thread saw. Each thread writes only to its own entry, so no lock is needed, and the
// entries are checked after all threads have been joined. A connection of 0 means that it was not
// opened.
struct ThreadOutcome {
    HvDBHandle connection = 0;
    std::vector<HvDBHandle> cursors;
    std::vector<std::string> faults;
};

// Each thread inserts its rows one at a time and counts them back through a new cursor.
void run_threads(const char16_t* connection_name) {
    // Given its full size before the threads start and not resized later, so the reference each
    // thread holds to its entry stays valid.
    std::vector<ThreadOutcome> outcomes(thread_count);
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The thread number is copied because the loop goes on changing t. Everything else is
        // captured by reference, which holds because the threads are joined before the function
        // returns.
        threads.emplace_back([&, t] {
            ThreadOutcome& outcome = outcomes[t];
            // No thread passes until all eight have arrived, so the first calls into the library
            // come together.
            start.arrive_and_wait();
            CHvDBConnection connection;
            CPelString<64> error;
            if (OpenNamedConnection(connection, nullptr, connection_name, &error) != 1) {
                outcome.faults.push_back("open: " + test_support::to_utf8(error.GetString()));
                return;
            }
            outcome.connection = connection.Handle();
            // Each row carries its thread's number. The count asks only for that number, so rows
            // written by the other threads do not affect it.
            const std::u16string insert = u"INSERT INTO work (worker) VALUES (" +
                                          test_support::to_u16(std::to_string(t)) + u")";
            const std::u16string count = u"SELECT count(*) FROM work WHERE worker = " +
                                         test_support::to_u16(std::to_string(t));
            const auto deadline = std::chrono::steady_clock::now() + run_time;
            // The first round runs whatever the time, so even a very slow open leaves one cursor
            // to check.
            for (int round = 0; round == 0 || std::chrono::steady_clock::now() < deadline;
                 ++round) {
                if (connection.Execute(insert.c_str()) != 1) {
                    outcome.faults.push_back("insert failed");
                    return;
                }
                CHvDBCursor cursor;
                CHvValue value;
                if (cursor.OpenSQL(&connection, count.c_str(), 10, true) != 1 ||
                    cursor.GetRow(&value, 1) != 1) {
                    outcome.faults.push_back("count failed");
                    return;
                }
                // PostgreSQL's count(*) is a 64-bit integer, which can arrive as a double, so both
                // forms are accepted.
                const int counted = value.Type() == hvdb_double
                                        ? static_cast<int>(value.GetDouble())
                                        : value.GetInt();
                // Rounds count from 0 and each adds one row: in round 4 the thread must find 5.
                // This relies on the table being empty at the start. A wrong count is noted and
                // the thread goes on.
                if (counted != round + 1)
                    outcome.faults.push_back("counted " + std::to_string(counted));
                outcome.cursors.push_back(cursor.CursorHandle());
                cursor.Close();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::set<HvDBHandle> connections;
    for (int t = 0; t < thread_count; ++t) {
        // The message is built only when the check fails, and then faults[0] exists.
        EXPECT_TRUE(outcomes[t].faults.empty()) << "thread " << t << ": " << outcomes[t].faults[0];
        connections.insert(outcomes[t].connection);
        EXPECT_NE(outcomes[t].connection, 0u);
        EXPECT_FALSE(outcomes[t].cursors.empty());
    }
    // The set drops duplicates, so its size is 8 only if all the connection handles differ.
    EXPECT_EQ(connections.size(), static_cast<size_t>(thread_count));
}

class SqlClientThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "config");
        APSetAppConfigPath(test_support::path_text(folder_ / "config").c_str());
    }
    void TearDown() override { APSetAppConfigPath(nullptr); }

    test_support::TemporaryFolder folder_;
};

TEST_F(SqlClientThreadsTest, EightThreadsOnSqlite) {
    // The table is created before any thread starts, in a new file for this test, so the counts
    // begin at zero.
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder_ / "config" / "Work.db").string().c_str(), &database),
              SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(database, "CREATE TABLE work (worker INTEGER)", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(database);
    test_support::write_bytes(folder_ / "config" / "Work.xdc",
                              "<SqlConnection database=\"Work.db\"/>");
    run_threads(u"Work");
}

TEST_F(SqlClientThreadsTest, EightThreadsOnPostgresql) {
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    // Without a server the test is skipped with the reason, not failed.
    if (server == nullptr)
        GTEST_SKIP() << test_support::PostgresqlServer::Failure();
    bool ok = false;
    // The server is shared and may still hold a table from earlier, whose rows would make the
    // counts too high, so the table is dropped and created again.
    server->RunSql("DROP TABLE IF EXISTS work; CREATE TABLE work (worker INTEGER);", &ok);
    ASSERT_TRUE(ok);
    test_support::write_bytes(folder_ / "config" / "Work.xdc",
                              "<SqlConnection engine=\"postgresql\" database=\"postgres\" "
                              "port=\"" +
                                  std::to_string(server->Port()) + "\" user=\"vxtest\"/>");
    run_threads(u"Work");
}

} // namespace
