// A process killed with SIGKILL while it adds rows loses none that it was told were
// added, and leaves a database that opens cleanly, on every engine. The writer is this
// test program run again on its one disabled test, which adds rows in a loop and prints
// the step of each row whose HvADOAdd returned 1; the test kills it mid-loop.
#include "tests/ado/database_fixture.h"

#include "tests/support/command_output.h"
#include "tests/support/self_rerun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace ado_test {
namespace {

const char* const writer_folder_variable = "VOXTANE_KILLED_WRITER_FOLDER";

// Starts this program on the writer test with `folder`; its standard output is read
// through `output`. The writer's process id, or -1.
pid_t start_writer(const std::filesystem::path& folder, int& output) {
    return test_support::rerun_self_on_test(
        "DatabaseKillTest.DISABLED_WriterAddsRowsUntilKilled",
        std::string(writer_folder_variable) + "=" + folder.string(), &output);
}

// Reads the steps the writer reported until at least `wanted` have come (or its output
// ended); the last read may bring a few more.
std::set<int> read_reported_steps(int output, size_t wanted) {
    std::set<int> steps;
    std::string pending;
    char buffer[4096];
    while (steps.size() < wanted) {
        const ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0)
            break;
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("added ", 0) == 0)
                steps.insert(std::atoi(line.c_str() + 6));
        }
    }
    return steps;
}

class DatabaseKillTest : public ::testing::TestWithParam<const CDatabaseEngine*> {};

TEST_P(DatabaseKillTest, RowsReportedAddedSurviveAKill) {
    CDatabaseFixture fixture(*GetParam());
    fixture.WriteConfiguration(u"AlarmHistory.xml",
                               fixture.Half("killed.db", fixture.Table("killed")));
    int output = -1;
    const pid_t writer = start_writer(fixture.folder(), output);
    ASSERT_GT(writer, 0);
    const std::set<int> reported = read_reported_steps(output, 300);
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    close(output);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer ended before it was killed";
    ASSERT_GE(reported.size(), 300u) << "the writer ended before it was killed";

    if (GetParam() == &sqlite_engine()) {
        int check_status = -1;
        const std::string check = test_support::command_output(
            "sqlite3 '" + (fixture.folder() / "killed.db").string() + "' 'PRAGMA integrity_check'",
            &check_status);
        EXPECT_EQ(check, "ok\n");
    }
    void* table = fixture.Open(u"AlarmHistory.xml", 2);
    ASSERT_NE(table, nullptr) << "the database opens after the kill";
    std::set<int> stored;
    for (const CTestRow& row : fixture.ReadRows(table))
        EXPECT_TRUE(stored.insert(row.count).second) << "row " << row.count << " twice";
    HvADOClose(table);
    for (int step : reported)
        EXPECT_TRUE(stored.count(step)) << "row " << step << " was reported added but is lost";
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseKillTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

// The writer: run only by the test above, in a process of its own.
TEST(DatabaseKillTest, DISABLED_WriterAddsRowsUntilKilled) {
    const char* folder = std::getenv(writer_folder_variable);
    ASSERT_NE(folder, nullptr);
    GetVoxtaneApp();
    const std::u16string folder_text = test_support::to_u16(folder);
    const std::u16string path = folder_text + u"/AlarmHistory.xml";
    std::vector<const char16_t*> names;
    for (const std::u16string& name : test_column_names)
        names.push_back(name.c_str());
    const int32_t keys[] = {0, 1};
    void* table =
        HvADOOpenFromConfig(path.c_str(), folder_text.c_str(), test_column_count, names.data(),
                            test_column_types.data(), 2, keys, 0, nullptr, 10);
    ASSERT_NE(table, nullptr);
    for (int step = 0;; ++step) {
        if (HvADOAdd(table, row_values(test_row(step)).data()) != 1)
            continue;
        const std::string line = "added " + std::to_string(step) + "\n";
        if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            break;
    }
}

} // namespace
} // namespace ado_test
