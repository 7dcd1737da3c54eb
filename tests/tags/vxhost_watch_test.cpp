// The example host's watch command: `vxhost --product DIR watch TAGREF` subscribes to the
// element and prints each message its timer takes from the host's queue; the lines of
// its input are written to the element.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using test_support::ProductFolder;

// Runs the host with the input lines piped in; its standard output and exit status.
std::string run_host_with_input(const std::string& input, const std::string& arguments,
                                int* status) {
    return test_support::command_output(
        "printf '" + input + "' | " + test_support::host_command(VOXTANE_HOST_PROGRAM, arguments),
        status);
}

// One integer tag Level, with the internal tag list the database needs.
void write_sample(const ProductFolder& product) {
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    test_support::write_text_file(
        product.application_subfolder("database") / "tagl.txt",
        test_support::crlf_lines({u"Application tags", u"0|Level|0|1|-|Level"}));
}

TEST(VxhostWatchTest, EachWriteArrivesAsAMessage) {
    ProductFolder product;
    write_sample(product);
    int status = -1;
    const std::string output = run_host_with_input(
        "5\\n7\\n", "--product '" + product.root().string() + "' watch Level", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("watching:            Level as task 0"), std::string::npos) << output;
    const size_t first = output.find("message: id 1024 parameter 1 sender 255 field 0 value 5");
    const size_t second = output.find("message: id 1024 parameter 1 sender 255 field 0 value 7");
    EXPECT_NE(first, std::string::npos) << output;
    EXPECT_NE(second, std::string::npos) << output;
    EXPECT_LT(first, second);
    EXPECT_NE(output.find("shut down"), std::string::npos);
}

TEST(VxhostWatchTest, AReferenceToNoTagIsRefused) {
    ProductFolder product;
    write_sample(product);
    int status = -1;
    run_host_with_input("", "--product '" + product.root().string() + "' watch Missing", &status);
    EXPECT_NE(status, 0);
}

} // namespace
