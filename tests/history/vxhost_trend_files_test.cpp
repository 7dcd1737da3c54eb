// The example host's trend file commands on the sample's day files of group 2, run as a
// new user would: samples forward and back across the two days, the columns of a day,
// the answers to a wrong time or a day without files, and GETHSTINFO through eval, which
// sets the application's trend groups as the trend commands do.
#include "tests/support/sample_host.h"
#include "tests/support/product_folder.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(VxhostTrendFiles, SamplesCrossFromOneDayFileToTheNextBothWays) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(
        product, {"config/TrendGroups.txt", "hst/02261220.hst", "hst/02261221.hst"});
    int status = -1;
    std::string output =
        test_support::run_sample_host(product, "trend-samples Level 2026-12-20T17:00 2", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"samples of Level: 8", "2026-12-20T17:00:00Z",
                                           "2026-12-20T18:00:00Z", "2026-12-21T06:00:00Z"});

    output = test_support::run_sample_host(product, "trend-samples Level 2026-12-21T07:00Z 1 back",
                                           &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"samples of Level: 8", "2026-12-21T07:00:00Z",
                                           "2026-12-21T06:00:00Z", "2026-12-20T18:00:00Z"});

    output =
        test_support::run_sample_host(product, "trend-samples Level 2026-12-25T00:00 5", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"samples of Level: 0"});
}

TEST(VxhostTrendFiles, ColumnsOfADayAndClearAnswersToWrongWords) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(
        product, {"config/TrendGroups.txt", "hst/02261220.hst", "hst/02261221.hst"});
    int status = -1;
    std::string output =
        test_support::run_sample_host(product, "trend-columns 2 2026-12-21T00:00", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"columns of group 2: 1", "0 LEVEL"});

    output = test_support::run_sample_host(product, "trend-columns 9 2026-12-21T00:00", &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"columns of group 9: none"});

    for (const char* wrong : {"trend-samples Level yesterday 2", "trend-samples Level now many",
                              "trend-samples Level now 2 forward", "trend-columns two now"}) {
        output = test_support::run_sample_host(product, wrong, &status);
        EXPECT_NE(status, 0) << wrong << "\n" << output;
    }
}

TEST(VxhostTrendFiles, EvalReadsTheStartEndAndDurationOfADayFile) {
    test_support::ProductFolder product;
    test_support::copy_sample_files(product, {"config/TrendGroups.txt", "hst/02261220.hst"});
    // The host takes the zone of the test: the rows run from 06:00 to 18:00 UTC.
    const test_support::ScopedTimeZone berlin{"Europe/Berlin"};
    struct Case {
        int kind;
        const char* value;
    };
    for (const Case c : {Case{0, "20/12/2026 07:00:00"}, Case{1, "20/12/2026 19:00:00"},
                         Case{2, "12"}, Case{3, "-3"}}) {
        int status = -1;
        const std::string output = test_support::run_sample_host(
            product, "eval 'GETHSTINFO(\"hst\\02261220.hst\", " + std::to_string(c.kind) + ")'",
            &status);
        ASSERT_EQ(status, 0) << output;
        const std::string value = std::string("value:               ") + c.value + "\n";
        test_support::expect_in_order(output, {"trend group 2: Tanks, 1 tags", value.c_str()});
    }
}

} // namespace
