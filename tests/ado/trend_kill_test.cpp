// A process killed with SIGKILL while it adds trend rows and starts batches loses none
// that it was told were stored, and leaves "BatchHistory.trd" whole, on every engine. The
// writer is this test program run again on a disabled test, in the product folder of the
// test, which prints each row and batch whose export returned 1 and reopens the tables
// often (each reopening saves "BatchHistory.trd" again); the test kills it mid-loop.
#include "tests/ado/trend_product_fixture.h"

#include "platform/process.h"
#include "tests/support/command_output.h"
#include "tests/support/self_rerun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <set>

namespace ado_test {
namespace {

const char* const writer_host_variable = "VOXTANE_KILLED_TREND_HOST";

pid_t start_writer(const std::filesystem::path& host, int& output) {
    return test_support::rerun_self_on_test(
        "TrendKillTest.DISABLED_WriterAddsRowsAndBatchesUntilKilled",
        std::string(writer_host_variable) + "=" + host.string(), &output);
}

struct CReported {
    std::set<int> rows;
    std::set<int> batches;
};

// Reads what the writer reported until at least `wanted` rows have come (or its output
// ended).
CReported read_reports(int output, size_t wanted) {
    CReported reported;
    std::string pending;
    char buffer[4096];
    while (reported.rows.size() < wanted) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("added ", 0) == 0)
                reported.rows.insert(std::atoi(line.c_str() + 6));
            else if (line.rfind("batch ", 0) == 0)
                reported.batches.insert(std::atoi(line.c_str() + 6));
        }
    }
    return reported;
}

std::u16string batch_name(int step) {
    return u"B" + test_support::to_u16(std::to_string(step));
}

class TrendKillTest : public ::testing::TestWithParam<const CDatabaseEngine*> {};

TEST_P(TrendKillTest, RowsAndBatchesReportedStoredSurviveAKill) {
    CTrendProduct product(*GetParam());
    int output = -1;
    const pid_t writer = start_writer(product.tags.product.host_path(), output);
    ASSERT_GT(writer, 0);
    const CReported reported = read_reports(output, 300);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(output);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended before it was killed";
    ASSERT_GE(reported.rows.size(), 300u);
    ASSERT_FALSE(reported.batches.empty());

    const std::filesystem::path saved = product.ConfigurationFolder() / "BatchHistory.trd";
    HvADODBConfig config;
    HvADOLoadDBConfigEx(config, test_support::path_text(saved).c_str());
    EXPECT_EQ(config.primary.table_name.view(), test_support::to_u16(product.batch_table))
        << "BatchHistory.trd is whole";
    if (GetParam() == &sqlite_engine()) {
        const std::string check = test_support::command_output(
            "sqlite3 '" + (product.ConfigurationFolder() / "trend.db").string() +
                "' 'PRAGMA integrity_check'",
            &status);
        EXPECT_EQ(check, "ok\n");
    }

    const FILETIME now = platform::system_time_as_filetime();
    const auto rows =
        product.Registers(plus_minutes(now, -60), 0, 2, 100000, u"", FILETIME{0, 0}, 0);
    std::set<int> stored;
    for (const auto& row : rows)
        stored.insert(static_cast<int>(row.values[0]));
    for (int step : reported.rows)
        EXPECT_TRUE(stored.count(step)) << "row " << step << " was reported added but is lost";
    for (int step : reported.batches)
        EXPECT_EQ(TRBatchExist(0, batch_name(step).c_str()), 1)
            << "batch " << step << " was reported started but is lost";
}

INSTANTIATE_TEST_SUITE_P(Engines, TrendKillTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

// The writer: run only by the test above, in a process of its own, on its product folder.
TEST(TrendKillTest, DISABLED_WriterAddsRowsAndBatchesUntilKilled) {
    const char* host = std::getenv(writer_host_variable);
    ASSERT_NE(host, nullptr);
    platform::set_host_executable_path(test_support::to_u16(host));
    ASSERT_NE(VXInitialize(), 0);
    ASSERT_EQ(DBOpen(), 1);
    CTrendGroup group;
    group.storage_kind = 1;
    int column = 1;
    for (const char16_t* name : {u"REAL", u"INT", u"TEXT", u"FLAG"})
        group.tags.push_back(CTrendProduct::Tag(name, column++));
    ASSERT_EQ(TRSetGroup(0, &group), 1);
    const CVar real = tag_var(u"REAL");
    const auto report = [](const char* kind, int step) {
        const std::string line = std::string(kind) + " " + std::to_string(step) + "\n";
        return write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    for (int step = 0;; ++step) {
        VXWriteDouble(&real, step, 0);
        if (TRDBAdd(0) == 1 && !report("added", step))
            break;
        if (step % 7 == 0 && TRDBBatchStart(0, batch_name(step).c_str(), u"") == 1 &&
            !report("batch", step))
            break;
        if (step % 20 == 0)
            TRDBReset(0);
    }
}

} // namespace
} // namespace ado_test
