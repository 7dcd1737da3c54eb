// Tests of the time sources: tick comparisons across the 32-bit wrap, the replaceable
// tick source, and FILETIME against Unix time on both sides of 1970 and after 2038.
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Checks the tick and FILETIME functions mostly with fixed inputs, so that the results do not
// depend on when the test runs. The tick source is shared by the whole process: a test that
// replaces it hands over an empty function at its end, which brings the system's tick back for the
// tests that follow. FILETIME values are written as the count at the Unix epoch plus or minus an
// offset in units of 100 ns, 10,000,000 to the second.
TEST(ClockTest, TicksElapsedAcrossTheWrap) {
    // The elapsed time is the unsigned difference: 0x00000010 - 0xFFFFFF00 is 0x110 in 32 bits, so
    // a period of 0x110 has passed and one of 0x111 has not. Comparing now with since + period
    // would fail here, since 0xFFFFFF20 is larger than 0x10.
    const struct {
        const char* name;
        uint32_t since;
        uint32_t now;
        uint32_t period;
        bool elapsed;
    } cases[] = {
        {"no time at all", 100, 100, 0, true},
        {"one short", 100, 199, 100, false},
        {"exactly the period", 100, 200, 100, true},
        {"across the wrap, enough", 0xFFFFFF00u, 0x00000010u, 0x20, true},
        {"across the wrap, exactly", 0xFFFFFF00u, 0x00000010u, 0x110, true},
        {"across the wrap, short", 0xFFFFFF00u, 0x00000010u, 0x111, false},
        {"just before the wrap", 0xFFFFFFF0u, 0xFFFFFFFFu, 0x10, false},
        {"the whole range", 0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ticks_elapsed(c.since, c.now, c.period), c.elapsed) << c.name;
}

TEST(ClockTest, TestSourceDrivesTheTick) {
    uint32_t now = 0xFFFFFFF0u;
    // The source reads now by reference, so changing the variable moves the tick. It has to be
    // replaced before this function returns and now is gone.
    platform::set_tick_source_for_testing([&now] { return now; });
    const uint32_t start = platform::tick_count();
    EXPECT_EQ(start, 0xFFFFFFF0u);
    // 0xFFFFFFF0 + 0x30 wraps to 0x20.
    now += 0x30;
    EXPECT_EQ(platform::tick_count(), 0x20u);
    EXPECT_TRUE(platform::ticks_elapsed(start, platform::tick_count(), 0x30));
    EXPECT_FALSE(platform::ticks_elapsed(start, platform::tick_count(), 0x31));
    platform::set_tick_source_for_testing({});

    // The system's tick again: it never goes back by a wrap between two readings.
    const uint32_t first = platform::tick_count();
    const uint32_t second = platform::tick_count();
    // A tick that went back by 1 would give 0xFFFFFFFF here, so a difference in the lower half of
    // the range means forward or equal.
    EXPECT_LT(static_cast<uint32_t>(second - first), 0x8000'0000u);
}

TEST(ClockTest, TickSourceCanChangeWhileOthersRead) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&stop] {
            // The value is not checked, because any of the sources may be the current one; the
            // point is that reading goes on while the source is exchanged.
            while (!stop.load())
                platform::tick_count();
        });
    for (uint32_t value = 0; value < 2000; ++value) {
        platform::set_tick_source_for_testing([value] { return value; });
        // Even values go back to the system's tick in between, odd ones are replaced directly by
        // the next source, so both changes happen under the readers.
        if (value % 2 == 0)
            platform::set_tick_source_for_testing({});
    }
    platform::set_tick_source_for_testing([] { return 42u; });
    EXPECT_EQ(platform::tick_count(), 42u);
    // The readers end only through this flag, and they have to be joined before stop goes out of
    // scope.
    stop.store(true);
    for (std::thread& reader : readers)
        reader.join();
    platform::set_tick_source_for_testing({});
}

TEST(ClockTest, FiletimeOfTheUnixEpoch) {
    EXPECT_EQ(platform::filetime_to_u64(platform::unix_time_to_filetime(0, 0)),
              116444736000000000ULL);
    // Starts at a wrong value, so that the 0 checked below must have been written by the call.
    uint32_t remainder = 99;
    EXPECT_EQ(platform::filetime_to_unix_seconds(platform::u64_to_filetime(116444736000000000ULL),
                                                 &remainder),
              0);
    EXPECT_EQ(remainder, 0u);
}

TEST(ClockTest, UnixTimesRoundTrip) {
    // The nanoseconds count forward from the second even before 1970: half a second before it is
    // second -1 plus 500,000,000 ns, -10,000,000 + 5,000,000 = -5,000,000 units. All of them are
    // multiples of 100, so nothing is lost on the way back.
    const struct {
        const char* name;
        int64_t seconds;
        int64_t nanoseconds;
        uint64_t count;
    } cases[] = {
        {"after 2038", 2'208'988'800, 0, 116444736000000000ULL + 2'208'988'800ULL * 10'000'000},
        {"with 100-ns units", 1'700'000'000, 123'456'700,
         116444736000000000ULL + 1'700'000'000ULL * 10'000'000 + 1'234'567},
        {"one second before 1970", -1, 0, 116444736000000000ULL - 10'000'000},
        {"half a second before 1970", -1, 500'000'000, 116444736000000000ULL - 5'000'000},
        {"1900-01-01", -2'208'988'800, 0, 116444736000000000ULL - 2'208'988'800ULL * 10'000'000},
        {"1601-01-01", -11'644'473'600, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FILETIME time = platform::unix_time_to_filetime(c.seconds, c.nanoseconds);
        EXPECT_EQ(platform::filetime_to_u64(time), c.count);
        uint32_t remainder = 0;
        EXPECT_EQ(platform::filetime_to_unix_seconds(time, &remainder), c.seconds);
        EXPECT_EQ(remainder, static_cast<uint32_t>(c.nanoseconds / 100));
    }
}

TEST(ClockTest, SecondsAreFlooredBefore1970) {
    // 1 unit (100 ns) before the epoch lies in the second -1, 9999999 units into it.
    uint32_t remainder = 0;
    // A division that rounds toward zero would give second 0 and a negative rest, which the
    // unsigned remainder cannot hold.
    EXPECT_EQ(platform::filetime_to_unix_seconds(
                  platform::u64_to_filetime(116444736000000000ULL - 1), &remainder),
              -1);
    EXPECT_EQ(remainder, 9'999'999u);
    EXPECT_EQ(platform::filetime_to_unix_seconds(platform::u64_to_filetime(0)), -11'644'473'600);
    // Nanoseconds out of their range carry into the seconds.
    EXPECT_EQ(platform::filetime_to_u64(platform::unix_time_to_filetime(0, -100)),
              116444736000000000ULL - 1);
    // -2 s and 1.5 s make -0.5 s, which is 5,000,000 units before the epoch.
    EXPECT_EQ(platform::filetime_to_u64(platform::unix_time_to_filetime(-2, 1'500'000'000)),
              116444736000000000ULL - 5'000'000);
}

TEST(ClockTest, TimesOutsideTheRangeAreClamped) {
    constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
    // The count ends at 2^64 - 1, which lies 9,551,615 units into the second 1,833,029,933,770.
    // That second itself still fits, but 999,999,999 ns, or 9,999,999 units, is past the end and
    // gives the largest count. The extreme seconds would overflow if they were multiplied without
    // a check.
    const struct {
        const char* name;
        int64_t seconds;
        int64_t nanoseconds;
        uint64_t count;
    } cases[] = {
        {"before 1601", -11'644'473'601, 0, 0},
        {"far before 1601", std::numeric_limits<int64_t>::min(), -1, 0},
        {"far after the last time", std::numeric_limits<int64_t>::max(), 999'999'999, largest},
        {"the last whole second", 1'833'029'933'770, 0,
         116444736000000000ULL + 1'833'029'933'770ULL * 10'000'000},
        {"just past the last time", 1'833'029'933'770, 999'999'999, largest},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            platform::filetime_to_u64(platform::unix_time_to_filetime(c.seconds, c.nanoseconds)),
            c.count)
            << c.name;
    EXPECT_EQ(platform::filetime_to_unix_seconds(platform::u64_to_filetime(largest)),
              1'833'029'933'770);
}

TEST(ClockTest, SystemTimeIsTheCurrentUtcTime) {
    // The second may change between the calls, so the time is held between two readings instead of
    // being compared with one.
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const int64_t now = platform::filetime_to_unix_seconds(platform::system_time_as_filetime());
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

} // namespace
