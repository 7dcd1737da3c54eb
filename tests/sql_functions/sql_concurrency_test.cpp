// The SQL functions from many threads at once, and a process killed while it inserts.
//
// Threads: workers open, move, read and close cursors and run statements; one closes
// random cursor numbers; workers also move, read and close each other's cursors; one
// calls the functions holding RuntimeLock, as an event script
// does inside the write that fires it; one moves the test clocks so that the expiry runs
// and closes idle cursors meanwhile. The build's lock checks end the process on any lock
// taken out of order; the sanitizers see any use of a freed buffer; at the end every
// buffer is back in the pool exactly once.
//
// The killed process is this test program itself, started again on a test of its own
// that inserts rows one by one and reports each insert that returned 1.
#include "tests/sql_functions/sql_functions_fixture.h"

#include "builtins/builtin_seams.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace test_support;

// One call of a handler without the fixture's trace capture (which is not shared between
// threads).
CMathValue sql(int number, std::vector<CMathValue> arguments) {
    CMathValue result{};
    result.quality = 192;
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    BuiltinHandlerTable[number + 1](&result, static_cast<int>(pointers.size()),
                                    pointers.empty() ? nullptr : pointers.data());
    return result;
}

class SqlConcurrencyTest : public SqlFunctionFixture {
protected:
    void SetUp() override {
        SqlFunctionFixture::SetUp();
        if (IsSkipped())
            return;
        run_sql("CREATE TABLE log (n INTEGER, source INTEGER)");
        platform::set_tick_source_for_testing([this] { return tick_.load(); });
        platform::set_utc_clock_source_for_testing(
            [this] { return platform::u64_to_filetime(utc_.load()); });
        APSetStr(u"HvDB", u"CursorTimeout", u"1");
    }

    // One round of a worker's own cursor and statements.
    static void work_round(int worker, int round) {
        const std::u16string query = u"SELECT " + number(worker) + u", id, name FROM t ORDER BY id";
        const int cursor =
            sql(db_cursor_open_sql, {text(u"Plant"), text(query), text(u"N,X,S")}).payload.integer;
        if (cursor > 0) {
            sql(db_cursor_next, {integer(cursor)});
            sql(db_cursor_move_to, {integer(cursor), integer(3)});
            sql(db_cursor_get_value, {integer(cursor), text(u"name")});
            sql(db_cursor_previous, {integer(cursor), text(u"Err")});
            sql(db_cursor_column_info, {integer(cursor), integer(2), integer(1)});
            sql(db_cursor_close, {integer(cursor)});
        }
        sql(db_select, {text(u"Plant"), text(u"t"), text(u"Nums"), text(u"id"), text(u""),
                        text(u"id"), integer(5)});
        sql(db_execute, {text(u"Plant"), text(u"SELECT id FROM t"), text(u"Nums[2]"), integer(3)});
        sql(db_insert, {text(u"Plant"), text(u"log"), text(number(round) + u"," + number(worker)),
                        text(u"n,source")});
        // Cursors shared between the threads: each opens one into a slot and works on
        // another's, so one cursor's operations meet from several threads at once.
        const int shared = sql(db_cursor_open, {text(u"Plant"), text(u"t"), text(u""), text(u""),
                                                text(u"N,S,W"), text(u"id")})
                               .payload.integer;
        if (shared > 0)
            shared_cursors[static_cast<size_t>(round + worker) % shared_cursors.size()] = shared;
        const int other =
            shared_cursors[static_cast<size_t>(round * 7 + worker * 3) % shared_cursors.size()]
                .load();
        sql(db_cursor_next, {integer(other)});
        sql(db_cursor_move_to, {integer(other), integer(1 + round % 4)});
        sql(db_cursor_get_value, {integer(other), integer(2)});
        sql(db_cursor_previous, {integer(other)});
        if (round % 3 == 0)
            sql(db_cursor_close, {integer(other)});
    }

    static inline std::array<std::atomic<int>, 8> shared_cursors{};

    static std::u16string number(int value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }

    std::atomic<uint32_t> tick_{10'000'000};
    std::atomic<uint64_t> utc_{platform::filetime_unix_epoch + 1'700'000'000ULL * 10'000'000ULL};
};

TEST_P(SqlConcurrencyTest, EightThreadsShareTheTableWithoutRaceLeakOrDeadlock) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int worker = 1; worker <= 5; ++worker) {
        threads.emplace_back([&stop, worker] {
            for (int round = 0; !stop.load(); ++round)
                work_round(worker, round);
        });
    }
    threads.emplace_back([&stop] {
        std::minstd_rand random(7);
        std::uniform_int_distribution<int> numbers(1, CCursorTable::max_cursors);
        while (!stop.load()) {
            sql(db_cursor_close, {integer(numbers(random))});
            sql(db_cursor_next, {integer(numbers(random))});
        }
    });
    threads.emplace_back([&stop] {
        for (int round = 0; !stop.load(); ++round) {
            // An event script runs inside the write that fires it, under RuntimeLock.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            work_round(6, round);
        }
    });
    threads.emplace_back([this, &stop] {
        while (!stop.load()) {
            tick_ += 20'000;
            utc_ += 25ULL * 10'000'000ULL;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    stop = true;
    for (std::thread& thread : threads)
        thread.join();

    CloseAllCursors(SqlCursorTable());
    EXPECT_EQ(open_cursors(), 0);
    EXPECT_TRUE(SqlCursorTable().AllBuffersReturned());
    EXPECT_GT(rows_of("log"), 0);
}

// The child's side: inserts numbered rows until it is killed, writing each number whose
// insert returned 1 to its standard output. Run only by the test below.
class SqlInsertUntilKilled : public BuiltinFixture {};

TEST_F(SqlInsertUntilKilled, DISABLED_Child) {
    const char* connection_file = std::getenv("VOXTANE_SQL_KILL_XDC");
    ASSERT_NE(connection_file, nullptr);
    const std::filesystem::path config(to_utf8(APGetAppConfigPath()));
    std::filesystem::create_directories(config);
    write_bytes(config / "Plant.xdc", connection_file);
    for (int n = 1;; ++n) {
        const std::string text = std::to_string(n);
        const CMathValue inserted = sql(
            db_insert, {BuiltinFixture::text(u"Plant"), BuiltinFixture::text(u"log"),
                        BuiltinFixture::text(std::u16string(text.begin(), text.end()) + u",0")});
        if (inserted.payload.integer == 1) {
            std::printf("%d\n", n);
            std::fflush(stdout);
        }
    }
}

TEST_P(SqlConcurrencyTest, EveryInsertThatReturnedOneSurvivesAKill) {
    const std::string connection_file =
        GetParam() == SqlEngine::sqlite
            ? "<SqlConnection engine=\"sqlite\" database=\"" + (config_ / "Plant.db").string() +
                  "\"/>"
            : "<SqlConnection engine=\"postgresql\" database=\"postgres\" host=\"127.0.0.1\" "
              "port=\"" +
                  std::to_string(server_->Port()) + "\" user=\"vxtest\" connectTimeout=\"10\"/>";
    const std::string environment = "VOXTANE_SQL_KILL_XDC=" + connection_file;
    std::vector<char*> child_environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        child_environment.push_back(*entry);
    child_environment.push_back(const_cast<char*>(environment.c_str()));
    child_environment.push_back(nullptr);
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* arguments[] = {program.c_str(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=SqlInsertUntilKilled.DISABLED_Child", nullptr};
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], 1);
        close(output[0]);
        close(output[1]);
        execve(program.c_str(), const_cast<char* const*>(arguments), child_environment.data());
        _exit(127);
    }
    close(output[1]);
    // Reads the child's numbers until it has reported 300 inserts, then kills it.
    FILE* reports = fdopen(output[0], "r");
    ASSERT_NE(reports, nullptr);
    int last_reported = 0;
    char line[256];
    while (last_reported < 300 && std::fgets(line, sizeof line, reports) != nullptr) {
        const int n = std::atoi(line);
        if (n > 0)
            last_reported = n;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::fclose(reports);
    ASSERT_EQ(last_reported, 300) << "the child stopped before it reported 300 inserts";
    EXPECT_TRUE(WIFSIGNALED(status));

    // Every insert reported is there, once, and the database takes a new one.
    EXPECT_EQ(query_integer("SELECT count(DISTINCT n) FROM log WHERE n <= 300"), 300);
    if (GetParam() == SqlEngine::sqlite) {
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((config_ / "Plant.db").string().c_str(), &database), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(database);
    }
    EXPECT_EQ(evaluate(uR"(DBINSERT("Plant", "log", "1000, 1"))").integer(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlConcurrencyTest,
                         ::testing::Values(SqlEngine::sqlite, SqlEngine::postgresql), engine_name);

} // namespace
