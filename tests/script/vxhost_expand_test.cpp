// The example host's expand command: `vxhost --product DIR expand TEXT` prints the text
// with its "{expression}" fields expanded over the application's tags.
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using test_support::ProductFolder;

// Runs the host through the shell and collects its standard output; standard error is not
// captured. The arguments go into the command as they are, so callers quote them for the shell.
// When the pipe can't be opened, status stays untouched, which is why the caller starts it at -1.
std::string run_host(const std::string& arguments, int* status) {
    const std::string command = std::string("'") + VOXTANE_HOST_PROGRAM + "' " + arguments;
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    // A line longer than the buffer arrives in several pieces, which the appending joins again.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(VxhostExpandTest, FieldsArePrintedWithTheirValues) {
    ProductFolder product;
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|Level|0|1|-|Level"}));
    int status = -1;
    // Level has not been written and reads 0, so the field gives 12. The unclosed brace drops the
    // rest of the text, and the line break right after "m" in the expected output proves that
    // nothing of it is printed.
    const std::string output = run_host("--product '" + product.root().string() +
                                            "' expand 'Level {Level + 12} m{unclosed'",
                                        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("expansion:           Level 12 m\n"), std::string::npos) << output;
    EXPECT_NE(output.find("shut down"), std::string::npos);
}

} // namespace
