// The example host's trend file commands on the sample's day files of group 2, run as a
// new user would: samples forward and back across the two days, the columns of a day,
// and the answers to a wrong time or a day without files.
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// A product folder with the sample's tag lists, groups file and day files.
void copy_sample(const test_support::ProductFolder& product) {
    const fs::path sample = fs::path(VOXTANE_SOURCE_DIR) / "samples" / "product";
    const fs::path demo = sample / "Apps" / "Demo";
    const auto overwrite = fs::copy_options::overwrite_existing;
    fs::copy_file(sample / "bin" / "tagi.bin", product.bin() / "tagi.bin", overwrite);
    fs::copy_file(demo / "database" / "tagl.txt",
                  product.application_subfolder("database") / "tagl.txt", overwrite);
    fs::copy_file(demo / "config" / "TrendGroups.txt",
                  product.application_subfolder("config") / "TrendGroups.txt", overwrite);
    for (const char* day : {"02261220.hst", "02261221.hst"})
        fs::copy_file(demo / "hst" / day, product.application_subfolder("hst") / day, overwrite);
}

// Runs the host in UTC: day files are named by the local date.
std::string run_host(const test_support::ProductFolder& product, const std::string& arguments,
                     int* status) {
    return test_support::command_output(
        "TZ=UTC " +
            test_support::host_command(VOXTANE_HOST_PROGRAM,
                                       "--product '" + product.root().string() + "' " + arguments),
        status);
}

void expect_in_order(const std::string& output, std::initializer_list<const char*> lines) {
    size_t from = 0;
    for (const char* line : lines) {
        const size_t found = output.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        from = found;
    }
}

TEST(VxhostTrendFiles, SamplesCrossFromOneDayFileToTheNextBothWays) {
    test_support::ProductFolder product;
    copy_sample(product);
    int status = -1;
    std::string output = run_host(product, "trend-samples Level 2026-12-20T17:00 2", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"samples of Level: 8", "2026-12-20T17:00:00Z", "2026-12-20T18:00:00Z",
                             "2026-12-21T06:00:00Z"});

    output = run_host(product, "trend-samples Level 2026-12-21T07:00Z 1 back", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"samples of Level: 8", "2026-12-21T07:00:00Z", "2026-12-21T06:00:00Z",
                             "2026-12-20T18:00:00Z"});

    output = run_host(product, "trend-samples Level 2026-12-25T00:00 5", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"samples of Level: 0"});
}

TEST(VxhostTrendFiles, ColumnsOfADayAndClearAnswersToWrongWords) {
    test_support::ProductFolder product;
    copy_sample(product);
    int status = -1;
    std::string output = run_host(product, "trend-columns 2 2026-12-21T00:00", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"columns of group 2: 1", "0 LEVEL"});

    output = run_host(product, "trend-columns 9 2026-12-21T00:00", &status);
    ASSERT_EQ(status, 0) << output;
    expect_in_order(output, {"columns of group 9: none"});

    for (const char* wrong : {"trend-samples Level yesterday 2", "trend-samples Level now many",
                              "trend-samples Level now 2 forward", "trend-columns two now"}) {
        output = run_host(product, wrong, &status);
        EXPECT_NE(status, 0) << wrong << "\n" << output;
    }
}

} // namespace
