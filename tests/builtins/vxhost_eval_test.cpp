// The example host's `eval` prints, after the result, the lines the execution traced.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VxhostEvalTest, EvalPrintsTheLinesTheCallTraced) {
    test_support::ProductFolder product;
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|I|0|1|-|Integer"}));
    const std::string root = "--product '" + product.root().string() + "'";
    int status = -1;
    // A script that does not compile: the call traces why.
    std::string output = test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM, root + " eval 'RUNVBSCRIPT(\"x = (\")'"),
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("trace:               RunVBScript: Compiling Error => Line 1"),
              std::string::npos)
        << output;
    // A call that traces nothing prints no trace line.
    output = test_support::command_output(
        test_support::host_command(VOXTANE_HOST_PROGRAM, root + " eval 'SETBIT(\"I\", 3)'"),
        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("value:               0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("trace:"), std::string::npos) << output;
}

} // namespace
