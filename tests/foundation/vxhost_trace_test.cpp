// The example host's trace command: `vxhost --product DIR trace TEXT` traces the text
// through the loaded library and prints where the logs went.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using test_support::ProductFolder;

namespace {

// Runs the host program with the arguments; its standard output, and its exit status.
std::string run_host(const std::string& arguments, int* status) {
    return test_support::command_output(test_support::host_command(VOXTANE_HOST_PROGRAM, arguments),
                                        status);
}

// The value printed on the line that starts with the label, without the padding.
std::string printed_value(const std::string& output, const std::string& label) {
    const size_t start = output.find("\n" + label);
    if (start == std::string::npos)
        return "<not printed>";
    const size_t value = output.find_first_not_of(' ', start + 1 + label.size());
    return output.substr(value, output.find('\n', value) - value);
}

TEST(VxhostTraceTest, TraceGoesToTheLocalLogAndTheHostSaysWhere) {
    ProductFolder product;
    product.write_application_file(
        u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n[Options]\r\nLocalLog=TRUE\r\n");
    int status = -1;
    const std::string output = run_host(
        "--product '" + product.root().string() + "' trace 'hello from the host'", &status);
    EXPECT_EQ(status, 0) << output;
    const fs::path local_log = product.root() / "CELog.TXT";
    EXPECT_EQ(printed_value(output, "local log:"), local_log.string());
    EXPECT_EQ(printed_value(output, "diagnostic log:"),
              (product.application_subfolder("web") / "Dump" / "Dump.txt").string());
    ASSERT_TRUE(fs::exists(local_log));
    EXPECT_NE(test_support::read_bytes(local_log).find("hello from the host\r\n"),
              std::string::npos);
}

TEST(VxhostTraceTest, LocalLogOffIsSaid) {
    ProductFolder product;
    int status = -1;
    const std::string output =
        run_host("--product '" + product.root().string() + "' trace quiet", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(printed_value(output, "local log:"), "off");
    EXPECT_FALSE(fs::exists(product.root() / "CELog.TXT"));
}

} // namespace
