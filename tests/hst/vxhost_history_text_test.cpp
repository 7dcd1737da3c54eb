// HST2TXT through the example host on the sample's day files of group 2, as a user runs
// it: the runtime hands the library its history folder, the host exits right after the
// answer, and the text is complete all the same (the library waits for its conversion at
// the end of the process).
#include "tests/support/product_folder.h"
#include "tests/support/sample_host.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VxhostHistoryText, TheTextOfTwoDaysIsCompleteWhenTheHostHasEnded) {
    const test_support::ScopedTimeZone utc("UTC");
    test_support::ProductFolder product;
    test_support::copy_sample_files(
        product, {"config/TrendGroups.txt", "hst/02261220.hst", "hst/02261221.hst"});
    int status = -1;
    const std::string output = test_support::run_sample_host(
        product, "eval 'HST2TXT(\"20/12/2026\", \"17:30\", \"13\", \"2\", \"Level.txt\", \";\")'",
        &status);
    ASSERT_EQ(status, 0) << output;
    test_support::expect_in_order(output, {"type:", "integer", "value:", "1"});
    EXPECT_EQ(test_support::read_bytes(product.application_subfolder("hst") / "Level.txt"),
              "\xEF\xBB\xBF"
              "Date;Time;LEVEL\r\n"
              "2026-12-20;17:30:00;69.7\r\n"
              "2026-12-20;17:40:00;69.9\r\n"
              "2026-12-20;17:50:00;70\r\n"
              "2026-12-20;18:00:00;69.8\r\n"
              "2026-12-21;06:00:00;69.3\r\n"
              "2026-12-21;06:10:00;68.7\r\n"
              "2026-12-21;06:20:00;67.7\r\n");
}

} // namespace
