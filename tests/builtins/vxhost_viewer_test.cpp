// The example host's `viewer REPLY` plays the screen viewer: it prints each request the
// built-in functions send and answers REPLY.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts the example host anew for each row and searches its printed output for the request and
// for the value. The viewer command with its reply comes before eval on the same command line, so
// one run plays both sides. The product folder and its two tag files are written first and shared
// by all runs.
TEST(VxhostViewerTest, TheHostsViewerPrintsEachRequestAndAnswersTheReply) {
    test_support::ProductFolder product;
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|I|0|1|-|Integer"}));
    const std::string root = "--product '" + product.root().string() + "'";
    // The result need not be the reply: RUNGLOBALPROCEDUREONTRUE gives 1 although the viewer
    // answers 0. KEYPAD is written with a blank after the comma but sent without it, so its text
    // is built anew from the arguments.
    const struct {
        const char* arguments;
        const char* request;
        const char* value;
    } cases[] = {
        {" viewer 5 eval 'ISSCREENOPEN(\"Main\", 2)'", "kind 5 text Main\t2\n", "5"},
        {" viewer 3 eval 'KEYPAD(\"I\", 1)'", "kind 26 text KeyPad(\"I\",1)\n", "3"},
        {" viewer 42 eval 'XGET(\"Obj\", \"Prop\", 5)'", "kind 6 operation 1 text Obj\tProp\t5\t\n",
         "42"},
        {" viewer 0 eval 'RUNGLOBALPROCEDUREONTRUE(\"I > 5\", \"OnHigh\")'",
         "kind 22 text 1\tI > 5\tOnHigh\t\n", "1"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.arguments);
        int status = -1;
        const std::string output = test_support::command_output(
            test_support::host_command(VOXTANE_HOST_PROGRAM, root + expected.arguments), &status);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find(std::string("viewer request:      ") + expected.request),
                  std::string::npos)
            << output;
        EXPECT_NE(output.find(std::string("value:               ") + expected.value + "\n"),
                  std::string::npos)
            << output;
    }
}

} // namespace
