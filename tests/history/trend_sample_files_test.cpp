// The sample's two trend day files are the writer's: 20 December 2026 in version 3 and
// 21 December in version 2, Level every ten minutes from 06:00 to 18:00 UTC. Run with
// VOXTANE_WRITE_TREND_SAMPLE=1 to write them again into the source tree.
#include "tests/support/product_folder.h"
#include "tests/support/trend_history_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

using test_support::trend_file_name;
using test_support::trend_time;
using test_support::TrendFileSpec;

TrendFileSpec sample_day(int version, int day) {
    TrendFileSpec file_contents;
    file_contents.version = version;
    file_contents.names = {"LEVEL"};
    for (int step = 0; step <= 72; ++step) {
        const double level =
            std::round(500.0 + 200.0 * std::sin((step + 73 * (day - 20)) / 9.0)) / 10.0;
        file_contents.records.push_back(
            {trend_time(2026, 12, day, 6, 0, 0) + static_cast<int64_t>(step) * 600 * 10'000'000,
             {level}});
    }
    return file_contents;
}

TEST(TrendSampleFiles, TheSamplesDayFilesAreTheWritersOwn) {
    const std::filesystem::path folder =
        std::filesystem::path(VOXTANE_SOURCE_DIR) / "samples/product/Apps/Demo/hst";
    const struct {
        int version;
        int day;
    } days[] = {{3, 20}, {2, 21}};
    for (const auto& item : days) {
        const std::filesystem::path path = folder / trend_file_name(2, 2026, 12, item.day);
        const std::string bytes =
            test_support::trend_file_bytes(sample_day(item.version, item.day));
        if (std::getenv("VOXTANE_WRITE_TREND_SAMPLE") != nullptr)
            test_support::write_bytes(path, bytes);
        EXPECT_EQ(test_support::read_bytes(path), bytes) << path;
    }
}

} // namespace
