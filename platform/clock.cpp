// The millisecond tick (CLOCK_MONOTONIC, with a replaceable source for tests) and
// the UTC time as FILETIME (CLOCK_REALTIME), with the conversions between FILETIME
// counts and Unix seconds.

#include "platform/clock.h"

#include <atomic>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr int64_t intervals_per_second = 10'000'000;
constexpr int64_t nanoseconds_per_second = 1'000'000'000;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t epoch_seconds = static_cast<int64_t>(filetime_unix_epoch / intervals_per_second);

// The test's tick source; `hooked` spares the lock while none is installed.
std::mutex source_lock;
std::shared_ptr<std::function<uint32_t()>> test_source;
std::atomic<bool> hooked{false};
// The test's UTC clock, under the same lock.
std::shared_ptr<std::function<FILETIME()>> test_utc_clock;
std::atomic<bool> utc_hooked{false};

// The current time as seconds and nanoseconds since 1970 (the test's clock when set).
timespec realtime_now() {
    timespec now;
    if (utc_hooked.load(std::memory_order_acquire)) {
        std::shared_ptr<std::function<FILETIME()>> source;
        {
            std::lock_guard<std::mutex> hold(source_lock);
            source = test_utc_clock;
        }
        if (source) {
            uint32_t remainder = 0;
            now.tv_sec = static_cast<time_t>(filetime_to_unix_seconds((*source)(), &remainder));
            now.tv_nsec = static_cast<long>(remainder) * 100;
            return now;
        }
    }
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

uint32_t system_tick_count() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1'000'000;
    return static_cast<uint32_t>(milliseconds);
}

// Floor division and its non-negative remainder.
int64_t floor_divide(int64_t value, int64_t divisor, int64_t* remainder) {
    int64_t quotient = value / divisor;
    int64_t rest = value % divisor;
    if (rest < 0) {
        rest += divisor;
        --quotient;
    }
    *remainder = rest;
    return quotient;
}

} // namespace

uint32_t tick_count() {
    if (!hooked.load(std::memory_order_acquire))
        return system_tick_count();
    std::shared_ptr<std::function<uint32_t()>> source;
    {
        std::lock_guard<std::mutex> hold(source_lock);
        source = test_source;
    }
    return source ? (*source)() : system_tick_count();
}

void set_tick_source_for_testing(std::function<uint32_t()> source) {
    std::lock_guard<std::mutex> hold(source_lock);
    if (source)
        test_source = std::make_shared<std::function<uint32_t()>>(std::move(source));
    else
        test_source.reset();
    hooked.store(test_source != nullptr, std::memory_order_release);
}

void set_utc_clock_source_for_testing(std::function<FILETIME()> source) {
    std::lock_guard<std::mutex> hold(source_lock);
    if (source)
        test_utc_clock = std::make_shared<std::function<FILETIME()>>(std::move(source));
    else
        test_utc_clock.reset();
    utc_hooked.store(test_utc_clock != nullptr, std::memory_order_release);
}

FILETIME system_time_as_filetime() {
    const timespec now = realtime_now();
    return unix_time_to_filetime(now.tv_sec, now.tv_nsec);
}

// The local offset is the one the C library finds for this instant in the process's
// time zone (TZ and the system's zone database).
FILETIME local_time_as_filetime() {
    const timespec now = realtime_now();
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return unix_time_to_filetime(now.tv_sec + local.tm_gmtoff, now.tv_nsec);
}

// Times before 1601 give 0 and times beyond the last FILETIME give the largest count,
// rather than wrapping around.
FILETIME unix_time_to_filetime(int64_t seconds, int64_t nanoseconds) {
    int64_t rest_nanoseconds = 0;
    const int64_t carry = floor_divide(nanoseconds, nanoseconds_per_second, &rest_nanoseconds);
    int64_t total_seconds = 0;
    if (__builtin_add_overflow(seconds, carry, &total_seconds))
        return u64_to_filetime(carry > 0 ? std::numeric_limits<uint64_t>::max() : 0);
    if (total_seconds < -epoch_seconds)
        return u64_to_filetime(0);
    // Exact in unsigned arithmetic: the sum is non-negative and below 2^64.
    const uint64_t since_1601 =
        static_cast<uint64_t>(total_seconds) + static_cast<uint64_t>(epoch_seconds);
    uint64_t count = 0;
    if (__builtin_mul_overflow(since_1601, static_cast<uint64_t>(intervals_per_second), &count) ||
        __builtin_add_overflow(count, static_cast<uint64_t>(rest_nanoseconds / 100), &count))
        return u64_to_filetime(std::numeric_limits<uint64_t>::max());
    return u64_to_filetime(count);
}

int64_t filetime_to_unix_seconds(FILETIME time, uint32_t* remainder_100ns) {
    const uint64_t count = filetime_to_u64(time);
    if (remainder_100ns != nullptr)
        *remainder_100ns = static_cast<uint32_t>(count % intervals_per_second);
    return static_cast<int64_t>(count / intervals_per_second) - epoch_seconds;
}

} // namespace platform
