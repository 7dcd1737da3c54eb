// The example host's history file commands: the days with files, and a day's records
// without the deleted ones.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/sample_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using test_support::ProductFolder;

TEST(VxhostHistory, ListsTheDaysAndPrintsADaysRecordsWithoutTheDeletedOnes) {
    ProductFolder product;
    const auto alarm = product.application_subfolder("alarm");
    // The bytes FF FE are the byte order mark of little-endian UTF-16. The two rows differ in
    // their first field: the one with "x" is the deleted record, whose message "gone" must not be
    // printed, so one record of two is left.
    test_support::write_bytes(
        alarm / "ev240101.evt",
        std::string("\xFF\xFE", 2) +
            test_support::utf16le_bytes(u"3\t5\t01/01/2024 10:00:00.000\t\t\t\top\tOp\tPump "
                                        u"started\tST1\t\t\t0\t\r\n"
                                        u"x\t5\t01/01/2024 10:01:00.000\t\t\t\top\tOp\tgone\tST1"
                                        u"\t\t\t0\t\r\n"));
    // Two lines stand ahead of the record in this file, and the text expected from it is
    // "005|rest".
    test_support::write_bytes(alarm / "al240102.alh",
                              std::string("\xFF\xFE", 2) +
                                  test_support::utf16le_bytes(u"h\r\nh\r\n005|rest\r\n"));
    int status = -1;
    // One run takes three commands in a row, and each history command is followed by its file kind
    // and its day.
    const std::string output = test_support::run_sample_host(
        product, "history-days history ev 2024-01-01 history al 2024-01-02", &status);
    EXPECT_EQ(status, 0) << output;
    for (const char* line :
         {"day: 2024-01-01 ", "day: 2024-01-02 ", "days:                2",
          "record: 3\t5\t01/01/2024 10:00:00.000", "records:             1", "record: 005|rest"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("gone"), std::string::npos) << output;

    // A day without a file makes the command fail, yet it still prints a line saying so.
    const std::string missing =
        test_support::run_sample_host(product, "history ev 2024-01-09", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(missing.find("history file:        none"), std::string::npos) << missing;
}

// The comment dialog played on the terminal: the lines typed reach the day's event file
// escaped.
TEST(VxhostHistory, EventCommentAsksOnTheTerminalAndLogsTheEscapedComment) {
    ProductFolder product;
    // The sample's tag lists and event settings, which switch the logger on.
    test_support::copy_sample_files(product, {"config/event.evt"});
    int status = -1;
    // The doubled backslashes reach printf as \n, so the program reads "first", "second" and an
    // empty line. The empty line ends the input and is not part of the comment.
    const std::string output = test_support::command_output(
        "printf 'first\\nsecond\\n\\n' | " +
            test_support::host_command(VOXTANE_HOST_PROGRAM, "--product '" +
                                                                 product.root().string() +
                                                                 "' event-comment 'Pump started'"),
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Comment: Pump started"), std::string::npos) << output;
    std::string logged;
    // The file's name depends on the day of the run, so whatever the folder holds is read and
    // joined.
    for (const auto& entry :
         std::filesystem::directory_iterator(product.application_subfolder("alarm")))
        logged += test_support::to_utf8(test_support::read_utf16_text(entry.path()));
    EXPECT_NE(logged.find("Pump started"), std::string::npos) << output;
    // The line break is stored as a backslash and an "n", which keeps the record on one line. The
    // tabs on both sides show that the comment fills a whole field.
    EXPECT_NE(logged.find("\tfirst\\nsecond\t"), std::string::npos) << logged;
}

} // namespace
