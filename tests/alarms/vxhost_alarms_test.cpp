// The example host's alarms command: one process plays the "ALARM" program and runs the
// alarm list by the lines of its input.
#include "tests/support/command_output.h"
#include "tests/support/sample_host.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::ProductFolder;

// Runs the example host as a shell command on a product folder of its own and checks the exit
// status and the printed lines. Each alarms run first gets its two tag files, then reads its
// commands from a pipe, and hands back all output as one text with the status beside it. Further
// host commands can be added behind the alarms command to work in the same process on what it has
// saved. The tests go from the list and the acknowledgement over the history in SQLite to the runs
// that have to fail.
std::string run_alarms(const ProductFolder& product, const std::string& input, int* status,
                       const std::string& more = "") {
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|Level|0|1|-|Level"}));
    // The input is the format text of the shell's printf, which turns each \n into a line end;
    // that is why the tests write \\n. It must contain no single quote and no percent sign.
    return test_support::command_output(
        "printf '" + input + "' | " +
            test_support::host_command(VOXTANE_HOST_PROGRAM,
                                       "--product '" + product.root().string() + "' alarms" + more),
        status);
}

TEST(VxhostAlarms, ListRemoveAndAcknowledgeInOneProcess) {
    ProductFolder product;
    int status = -1;
    const std::string output = run_alarms(product,
                                          "add Tank1 \"Tank high\" HiHi 5 1\\n"
                                          "add Tank2 Low Lo\\n"
                                          "add Tank3 Third\\n"
                                          "remove Tank2\\n"
                                          "list\\n"
                                          "ack T1,T2 Hi ok\\n",
                                          &status);
    EXPECT_EQ(status, 0) << output;
    // The list numbers its alarms afresh: Tank3, added third, is alarm 1 once Tank2 is gone. It
    // was added without a type and is listed as Hi. The acknowledgement reaches the same process
    // as a message whose fields are joined by tabs, with the two fields not given left empty.
    const char* expected[] = {
        "added: Tank1 (1 alarms)",
        "added: Tank2 (2 alarms)",
        "added: Tank3 (3 alarms)",
        "removed: Tank2 (2 alarms)",
        "alarm: 0 key Tank1 state 2 type HiHi message Tank high",
        "alarm: 1 key Tank3 state 2 type Hi message Third",
        "alarms: 2",
        "ALARM received: message 1439 wparam 0 request \"T1,T2\\tHi\\tok\\t\\t\"",
        "ack: answer 1",
        "shut down",
    };
    size_t from = 0;
    for (const char* line : expected) {
        // Each search starts at the line found before, so the lines must appear in this order.
        const size_t found = output.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        from = found;
    }
}

// With the alarm history in an SQLite database: a listed alarm's record text, its save,
// and the rows read back by alarm-history in the same run and in a later one.
TEST(VxhostAlarms, RecordTextSaveAndHistoryRows) {
    ProductFolder product;
    // The host gets an empty file, which SQLite accepts as a database without tables.
    test_support::write_bytes(product.application_subfolder("config") / "History.db", "");
    test_support::write_bytes(product.application_subfolder("config") / "AlarmHistory.xml",
                              "<DatabaseConfiguration><Primary database=\"History.db\" "
                              "table=\"AlarmHistory\"/></DatabaseConfiguration>\n");
    // Format 1 sends the alarms to the database configured above; without it alarm-history refuses
    // to run, as the next test shows.
    product.write_application_file(ProductFolder::default_application_file() +
                                   u"[Alarm]\r\nFormat=1\r\n");
    int status = -1;
    const std::string output =
        run_alarms(product,
                   "add K1 \"Pump high\" Hi 100 3\\nadd K2 \"Tank low\" Lo 50 5\\n"
                   "text K1\\nsave K1\\nsave K2\\nsave K9\\n",
                   &status, " alarm-history");
    EXPECT_EQ(status, 0) << output;
    // For K1 the input gives priority 100 and then group 3, while the record text has the group
    // first. K9 was never added, so its save finds nothing and the history has two rows, yet the
    // run still ends with status 0.
    test_support::expect_in_order(
        output, {"text: 005|          |            |K1|Pump high|0|1|0.000000|3|100| |2|1|",
                 "save: answer 1", "save: answer 1", "save: no listed alarm K9",
                 "rows:                2", "type Hi group 3 priority 100 message Pump high",
                 "type Lo group 5 priority 50 message Tank low", "shut down"});

    // A window of local times selects by the alarms' start times (0 here: none).
    const std::string later = test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM,
                                   "--product '" + product.root().string() +
                                       "' alarm-history 2024-01-01 2024-12-31"),
        &status);
    // An empty selection is a valid answer and not a failure of the command.
    EXPECT_EQ(status, 0) << later;
    EXPECT_NE(later.find("rows:                0"), std::string::npos) << later;
}

TEST(VxhostAlarms, AlarmHistoryWithoutTheDatabaseFormatSaysSo) {
    ProductFolder product;
    int status = -1;
    const std::string output = test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM,
                                   "--product '" + product.root().string() + "' alarm-history"),
        &status);
    // The command has to fail rather than report an empty history, and its output names the alarm
    // format as the cause.
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("alarm format:"), std::string::npos) << output;
}

TEST(VxhostAlarms, ALineThatIsNoCommandFailsTheRun) {
    ProductFolder product;
    int status = -1;
    // The list command stands before the bad line and its answer is expected in the output, so the
    // failure does not undo or hide what was done earlier.
    const std::string output = run_alarms(product, "list\\nfrobnicate\\n", &status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("alarms: 0"), std::string::npos) << output;
}

} // namespace
