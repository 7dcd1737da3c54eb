// The example host drives the runtime's periodic step from its watch timer: the blink
// tag it watches changes while the host runs.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using test_support::ProductFolder;

TEST(VxhostBlinkTest, TheWatchTimerFiresTheBlinkTags) {
    ProductFolder product;
    test_support::write_text_file(
        product.bin() / "tagi.bin",
        test_support::crlf_lines({u"Internal tags", u"0|BlinkFast|0|0|-|Blink"}));
    test_support::write_text_file(product.application_subfolder("database") / "tagl.txt",
                                  test_support::crlf_lines({u"Application tags"}));
    // The input stays open for five seconds, so the host's timer runs many times even on
    // a busy machine where the host takes long to start.
    const std::string command = "sleep 5 | '" + std::string(VOXTANE_HOST_PROGRAM) +
                                "' --product '" + product.root().string() + "' watch BlinkFast";
    int status = -1;
    const std::string output = test_support::command_output(command, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("sender 255 field 0 value 1"), std::string::npos) << output;
}

} // namespace
