// The example host's event settings commands on the sample application.
#include "tests/support/sample_host.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VxhostEvents, TheSampleWatchesOneTagAndEventWatchAddsAndSaves) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(product, {"config/event.evt"});
    int status = -1;
    std::string output = test_support::run_sample_host(product, "event-settings", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(
        output, {"event logger:        1", "type 7 Tags Change", "watched:             1",
                 "watch: Level dead band 1.000000 message Level {Level}", "shut down"});

    // The quotes keep the message one argument despite its spaces.
    output = test_support::run_sample_host(
        product, "event-watch 'Tank[2]' 2.5 'Tank two {Tank[2]}'", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"event.evt:           saved"});

    // This is a separate run of the host, so the second watch can only come from the saved
    // event.evt. The count goes from 1 to 2, the first watch keeps its dead band, and 2.5 is
    // printed with six decimals.
    output = test_support::run_sample_host(product, "event-settings", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output,
                                  {"watched:             2", "watch: Level dead band 1.000000",
                                   "watch: Tank[2] dead band 2.500000 message Tank two {Tank[2]}"});
}

TEST(VxhostEvents, EventWatchRefusesABadDeadBandOrAnUnknownTag) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(product, {"config/event.evt"});
    int status = -1;
    // Level is a tag the sample already watches, so the word "fast" is what gets this command
    // refused.
    std::string output =
        test_support::run_sample_host(product, "event-watch Level fast 'x'", &status);
    EXPECT_NE(status, 0) << output;
    // Here the dead band is a valid number, which leaves the tag name as the reason for the
    // refusal.
    output = test_support::run_sample_host(product, "event-watch Nowhere 1 'x'", &status);
    EXPECT_NE(status, 0) << output;
}

} // namespace
