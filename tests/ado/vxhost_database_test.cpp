// The example host's db-open command: `vxhost --product DIR db-open FILE` prints what a
// database configuration file of the configuration folder names, whether its table
// opens and its row count, on every engine.
#include "tests/ado/database_fixture.h"
#include "tests/support/command_output.h"

namespace ado_test {
namespace {

// No members are needed: the test builds its own product folder and database fixture, and takes
// the engine from the parameter.
class VxhostDatabaseTest : public ::testing::TestWithParam<const CDatabaseEngine*> {};

TEST_P(VxhostDatabaseTest, DbOpenShowsTheHalvesTheTableAndItsRows) {
    test_support::ProductFolder product;
    CDatabaseFixture fixture(*GetParam());
    const std::filesystem::path config = product.application_subfolder("config");
    const std::string table = fixture.Table("shown");
    // The engine decides what text names the database. The same text goes into the configuration
    // file and is later expected word for word in the host's output.
    const std::string database = GetParam()->database(config, "Shown.db");
    const std::string half = std::string("engine=\"") + GetParam()->engine + "\" database=\"" +
                             database + "\" table=\"" + table + "\"";
    test_support::write_bytes(config / "AlarmHistory.xml", "<DatabaseConfiguration><Primary " +
                                                               half + "/></DatabaseConfiguration>");
    // A table that nobody made: db-open opens tables as they are and makes none.
    const std::string unmade = std::string("engine=\"") + GetParam()->engine + "\" database=\"" +
                               database + "\" table=\"" + fixture.Table("unmade") + "\"";
    // This file names the same database as AlarmHistory.xml, so only the missing table can make
    // its open fail.
    test_support::write_bytes(config / "Missing.xml", "<DatabaseConfiguration><Primary " + unmade +
                                                          "/></DatabaseConfiguration>");
    // The history makes the table and adds three rows.
    {
        std::vector<const char16_t*> names;
        // The loop variable must be a reference. A copy would die at the end of each round and
        // leave its pointer in names dangling.
        for (const std::u16string& name : test_column_names)
            names.push_back(name.c_str());
        const int32_t keys[] = {0, 1};
        const std::u16string folder = test_support::path_text(config);
        const std::u16string path = folder + u"/AlarmHistory.xml";
        void* history =
            HvADOOpenFromConfig(path.c_str(), folder.c_str(), test_column_count, names.data(),
                                test_column_types.data(), 2, keys, 0, nullptr, 10);
        ASSERT_NE(history, nullptr);
        // The result of each add is not looked at here; a lost row shows later, when the host must
        // print a count of 3.
        for (int step = 0; step < 3; ++step)
            HvADOAdd(history, row_values(test_row(step)).data());
        // The table is closed before the host, a process of its own, opens it.
        HvADOClose(history);
    }
    // Single quotes keep paths with spaces whole in the shell. The trailing space lets each call
    // append just its file name.
    const std::string host = "'" + std::string(VOXTANE_HOST_PROGRAM) + "' --product '" +
                             product.root().string() + "' db-open ";
    // Starting from -1 keeps a run that never reports its status from passing as success.
    int status = -1;
    const std::string shown = test_support::command_output(host + "AlarmHistory.xml", &status);
    EXPECT_EQ(status, 0) << shown;
    const std::string expected_half = std::string("primary:             engine ") +
                                      GetParam()->engine + ", database " + database + ", table " +
                                      table + "\n";
    EXPECT_NE(shown.find(expected_half), std::string::npos) << shown;
    // Both lines stand in one search text, so the row count must follow directly after the line
    // saying that the table opens.
    EXPECT_NE(shown.find("table opens:         yes\nrows:                3\n"), std::string::npos)
        << shown;

    // Two failures are told apart: Missing.xml can be read but its table does not open, while
    // Absent.xml was never written. Both must end with a status other than zero.
    const std::string refused = test_support::command_output(host + "Missing.xml", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(refused.find("table opens:         no"), std::string::npos) << refused;
    const std::string absent = test_support::command_output(host + "Absent.xml", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(absent.find("configuration:       missing"), std::string::npos) << absent;
}

// Runs the test once per engine; the database text, the configuration and the expected output all
// follow from the parameter.
INSTANTIATE_TEST_SUITE_P(Engines, VxhostDatabaseTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

} // namespace
} // namespace ado_test
