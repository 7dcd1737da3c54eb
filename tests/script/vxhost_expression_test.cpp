// The example host's expression commands: `eval EXPRESSION` compiles and executes one
// expression and prints its type, value and quality; `sheet FILE` runs a worksheet file
// of rows once and prints its targets.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

using test_support::ProductFolder;

// The arguments become part of a shell command, so callers put their own quotes around paths and
// expressions and may add redirections.
std::string run_host(const std::string& arguments, int* status) {
    return test_support::command_output(test_support::host_command(VOXTANE_HOST_PROGRAM, arguments),
                                        status);
}

// Writes the tag files the host loads, so it must run before the host is started. The number after
// the second 0 of a row is the tag's type: 1 integer, 2 real, 3 text. Mean is real so that it can
// keep a fraction.
void write_sample(const ProductFolder& product) {
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|I|0|1|-|Loop", u"#1|Sum|0|1|-|Sum",
                                  u"#2|Mean|0|2|-|Mean", u"#3|Note|0|3|-|Text"}));
}

TEST(VxhostExpressionTest, EvalPrintsTypeValueAndQuality) {
    ProductFolder product;
    write_sample(product);
    int status = -1;
    const std::string root = "--product '" + product.root().string() + "'";
    // Dividing two integers gives a real, so 7 / 2 is 3.5 and not 3.
    std::string output = run_host(root + " eval '7 / 2'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("type:                real\n"), std::string::npos) << output;
    EXPECT_NE(output.find("value:               3.5\n"), std::string::npos) << output;
    EXPECT_NE(output.find("quality:             192\n"), std::string::npos) << output;
    // A division by zero still yields a printed result, and its quality of 0 instead of 192 tells
    // it apart.
    output = run_host(root + " eval '5 / 0'", &status);
    EXPECT_NE(output.find("quality:             0\n"), std::string::npos) << output;
    // An expression that does not compile shows in the exit status; the redirection keeps its
    // message out of the test's output.
    run_host(root + " eval '1 +' 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

TEST(VxhostExpressionTest, SheetRunsTheRowsOnce) {
    ProductFolder product;
    write_sample(product);
    const std::string sheet = (product.root() / "sums.txt").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the host reads it.
    std::ofstream(sheet) << "; the sum of 1 to 4\n"
                            "Sum = 0\n"
                            "I = FOR(1, 4, 1)\n"
                            "Sum = Sum + I\n"
                            "NEXT\n"
                            "Mean = Sum / 4\n"
                            "LABEL Note = \"end\"\n"
                            "GOTO IF(Mean > 2, \"end\", \"\")\n";
    int status = -1;
    const std::string output =
        run_host("--product '" + product.root().string() + "' sheet '" + sheet + "'", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("I = 5 (quality 192)"), std::string::npos) << output;
    EXPECT_NE(output.find("Sum = 10 (quality 192)"), std::string::npos) << output;
    EXPECT_NE(output.find("Mean = 2.5 (quality 192)"), std::string::npos) << output;
    EXPECT_NE(output.find("Note = end (quality 192)"), std::string::npos) << output;
}

} // namespace
