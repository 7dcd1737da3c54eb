// Time sources: the 32-bit millisecond tick and the current UTC time as FILETIME.
//
//   uint32_t start = platform::tick_count();
//   if (platform::ticks_elapsed(start, platform::tick_count(), 1000)) { ... }
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since an arbitrary start, wrapping at 2^32 (about 49.7 days). Compare
// two ticks only by their difference.
uint32_t tick_count();
// Whether at least `period` milliseconds lie between `since` and `now`, across a wrap.
inline bool ticks_elapsed(uint32_t since, uint32_t now, uint32_t period) {
    return static_cast<uint32_t>(now - since) >= period;
}
// Replaces the tick source (a test drives time by hand); an empty function restores
// the system's.
void set_tick_source_for_testing(std::function<uint32_t()> source);

// The current UTC time.
FILETIME system_time_as_filetime();
// Replaces the UTC clock of system_time_as_filetime, local_time_as_filetime and the
// current time-zone bias (a test writes at a chosen moment); an empty function restores
// the system's.
void set_utc_clock_source_for_testing(std::function<FILETIME()> source);
// The current local time (the process's time zone) as a FILETIME count.
FILETIME local_time_as_filetime();

// FILETIME <-> its 64-bit count, and <-> seconds and nanoseconds since 1970.
inline uint64_t filetime_to_u64(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME u64_to_filetime(uint64_t count) {
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}
// 100-ns intervals between 1601-01-01 and 1970-01-01.
inline constexpr uint64_t filetime_unix_epoch = 116444736000000000ULL;
FILETIME unix_time_to_filetime(int64_t seconds, int64_t nanoseconds);
// Seconds since 1970 (floor) and the remaining 100-ns intervals.
int64_t filetime_to_unix_seconds(FILETIME time, uint32_t* remainder_100ns = nullptr);

} // namespace platform
