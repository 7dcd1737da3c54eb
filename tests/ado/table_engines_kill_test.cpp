// A process killed with SIGKILL in the middle of TransferTableRows of 100,000 rows leaves
// a target that opens cleanly and holds the first rows fetched from the source, each
// whole, on every engine. The transfer runs in this test program started again on its
// one disabled test; the test kills it once the target has taken a thousand rows.
#include "tests/ado/table_engines_fixture.h"

#include "tests/support/command_output.h"
#include "tests/support/self_rerun.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <thread>

namespace ado_test {
namespace {

const char* const transfer_variable = "VOXTANE_KILLED_TRANSFER";
constexpr int source_rows = 100000;

// Starts this program on the transfer test with the text "<engine>|<folder>|<source>|
// <target>" in its environment; its process id, or -1.
pid_t start_transfer(const std::string& description) {
    return test_support::rerun_self_on_test("TableEnginesKillTest.DISABLED_TransferUntilKilled",
                                            std::string(transfer_variable) + "=" + description);
}

// The rows of the table with their counts, through a query of our own.
int count_rows(int selector, const std::u16string& table) {
    HvADODBConfig config;
    HvADOLoadDefaultDBConfigEx(config, APGetAppConfigPath());
    if (selector == 1)
        config.primary = config.secondary;
    config.primary.table_name.assign(table);
    config.primary.create_missing_table = 0;
    const CTableColumnList columns = test_table_columns();
    std::vector<const char16_t*> names;
    for (const std::u16string& name : columns.names)
        names.push_back(name.c_str());
    void* handle = HvADOOpenEx(config, APGetAppConfigPath(), columns.count(), names.data(),
                               columns.types.data());
    if (handle == nullptr)
        return -1;
    const int rows = HvADOQuery(handle, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    HvADOClose(handle);
    return rows;
}

class TableEnginesKillTest : public ::testing::TestWithParam<const CDatabaseEngine*> {};

TEST_P(TableEnginesKillTest, AKilledTransferLeavesTheFirstRowsWhole) {
    TableEnginesFixture fixture(*GetParam());
    ASSERT_EQ(fixture.opened, 1);
    const std::u16string source = fixture.Table("kill_source"),
                         target = fixture.Table("kill_target");
    fixture.MakeTable(0, source, {});
    fixture.MakeTable(1, target, {});
    const std::string source_name = test_support::to_utf8(source);
    // Row i: Name "N<i>", Level i + 0.5, Count i, On i % 2, When 2026-01-01 + i seconds.
    const std::string rows_sql =
        GetParam() == &postgresql_engine()
            ? "INSERT INTO \"" + source_name +
                  "\" SELECT 'N' || i, i + 0.5, i, i % 2, 134117856000000000 + i::bigint * "
                  "10000000 FROM generate_series(0, 99999) AS i"
            : "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 99999) "
              "INSERT INTO \"" +
                  source_name +
                  "\" SELECT 'N' || i, i + 0.5, i, i % 2, 134117856000000000 + i * 10000000 "
                  "FROM c";
    ASSERT_TRUE(fixture.RunSql(0, rows_sql));
    ASSERT_EQ(count_rows(0, source), source_rows);

    const pid_t transfer = start_transfer(std::string(GetParam()->engine) + "|" + fixture.folder +
                                          "|" + source_name + "|" + test_support::to_utf8(target));
    ASSERT_GT(transfer, 0);
    // Waits for the condition, not for a time: the target has taken a thousand rows.
    int status = 0;
    bool ended = false;
    while (count_rows(1, target) < 1000) {
        if (waitpid(transfer, &status, WNOHANG) == transfer) {
            ended = true;
            break;
        }
        std::this_thread::yield();
    }
    if (!ended) {
        kill(transfer, SIGKILL);
        waitpid(transfer, &status, 0);
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the transfer ended before it was killed";

    if (GetParam() == &sqlite_engine()) {
        int check_status = -1;
        const std::string check = test_support::command_output(
            "sqlite3 '" + fixture.folder + "/second.db' 'PRAGMA integrity_check'", &check_status);
        EXPECT_EQ(check, "ok\n");
    }
    const std::vector<std::string> rows = fixture.Rows(1, target);
    ASSERT_GE(rows.size(), 1000u) << "the target opens after the kill";
    ASSERT_LT(rows.size(), static_cast<size_t>(source_rows));
    // The rows sorted as texts; each must be the source row of its count, and the counts
    // the first ones fetched: 0 to rows - 1.
    std::vector<bool> seen(rows.size(), false);
    for (const std::string& row : rows) {
        const size_t count_at = row.find('|', row.find('|') + 1) + 1;
        const int i = std::stoi(row.substr(count_at));
        ASSERT_GE(i, 0);
        ASSERT_LT(static_cast<size_t>(i), rows.size()) << row;
        EXPECT_FALSE(seen[static_cast<size_t>(i)]) << "row " << i << " twice";
        seen[static_cast<size_t>(i)] = true;
        const std::u16string when_text =
            test_support::to_u16(std::string(row.substr(row.rfind('|') + 1)));
        char expected[128];
        std::snprintf(expected, sizeof expected, "N%d|%d.5|%d|%d|", i, i, i, i % 2);
        EXPECT_EQ(row.substr(0, row.rfind('|') + 1), expected);
        _CHvADOValue when;
        HvADOSetTSFromStr(when, when_text.c_str());
        const uint64_t ticks =
            (static_cast<uint64_t>(when.time.dwHighDateTime) << 32) | when.time.dwLowDateTime;
        EXPECT_EQ(ticks, 134117856000000000ull + static_cast<uint64_t>(i) * 10000000u) << row;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TableEnginesKillTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

// The transfer: run only by the test above, in a process of its own, on the databases of
// the parent's configuration folder.
TEST(TableEnginesKillTest, DISABLED_TransferUntilKilled) {
    const char* description = std::getenv(transfer_variable);
    ASSERT_NE(description, nullptr);
    std::vector<std::string> parts;
    for (std::string rest = description;;) {
        const size_t bar = rest.find('|');
        parts.push_back(rest.substr(0, bar));
        if (bar == std::string::npos)
            break;
        rest.erase(0, bar + 1);
    }
    ASSERT_EQ(parts.size(), 4u);
    // The runtime on a product folder of its own, with the parent's defaults (its
    // SQLite files named by their full paths): no server of this process is started.
    test_support::TagDatabaseFixture runtime;
    std::string defaults = test_support::read_bytes(parts[1] + "/DatabaseDefaults.xml");
    if (parts[0] == sqlite_engine().engine) {
        for (const std::string file : {"first.db", "second.db"}) {
            const std::string relative = "database=\"" + file + "\"";
            defaults.replace(defaults.find(relative), relative.size(),
                             "database=\"" + parts[1] + "/" + file + "\"");
        }
    }
    test_support::write_bytes(test_support::to_utf8(APGetAppConfigPath()) + "/DatabaseDefaults.xml",
                              defaults);
    TransferTableRows(0, test_support::to_u16(parts[2]), test_support::to_u16(parts[3]), u"",
                      test_table_columns());
}

} // namespace
} // namespace ado_test
