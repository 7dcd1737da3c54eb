// FILETIME arithmetic and the current readings of the process's time zone. Counts are
// handled as unsigned 64-bit numbers so that no sum or difference overflows a signed
// type; moves that would leave the range stop at its ends.

#include "foundation/date_time.h"

#include "platform/clock.h"
#include "platform/system_time.h"
#include "platform/time_zone_database.h"

#include <ctime>
#include <limits>

namespace {

constexpr int64_t units_per_minute = 60 * platform::filetime_units_per_second;

} // namespace

int64_t SubtractFileTimes(const FILETIME& a, const FILETIME& b) {
    return static_cast<int64_t>(platform::filetime_to_u64(a) - platform::filetime_to_u64(b));
}

uint64_t AddFileTimes(const FILETIME& a, const FILETIME& b) {
    return platform::filetime_to_u64(a) + platform::filetime_to_u64(b);
}

int ShiftFileTime(const FILETIME& time, int minutes, FILETIME& out) {
    const uint64_t count = platform::filetime_to_u64(time);
    // At most 2^31 minutes of 6 * 10^8 units: well inside 64 bits.
    const int64_t shift = int64_t{minutes} * units_per_minute;
    uint64_t moved = 0;
    if (shift >= 0) {
        if (__builtin_add_overflow(count, static_cast<uint64_t>(shift), &moved))
            moved = std::numeric_limits<uint64_t>::max();
    } else {
        const uint64_t back = static_cast<uint64_t>(-shift);
        moved = back > count ? 0 : count - back;
    }
    out = platform::u64_to_filetime(moved);
    return 1;
}

uint32_t FileTimeToMilliseconds(const FILETIME& time, uint64_t& out) {
    out = platform::filetime_to_u64(time) / 10'000;
    return static_cast<uint32_t>(out);
}

bool TimeToFileTime(int64_t unix_time, FILETIME& out) {
    if (unix_time < 0)
        return false;
    return platform::seconds_to_filetime(unix_time, 0, out);
}

int GetTimeZoneBias() {
    platform::ZoneOffset offset;
    const int64_t now = platform::filetime_to_unix_seconds(platform::system_time_as_filetime());
    if (!platform::local_zone_offset(static_cast<time_t>(now), offset))
        return 0;
    return -offset.seconds_east / 60;
}

int GetDayOfYear() {
    const FILETIME now = platform::local_time_as_filetime();
    platform::SystemTime fields;
    if (!platform::filetime_to_system_time(now, fields))
        return 0;
    const int64_t today = platform::days_from_civil(fields.year, fields.month, fields.day);
    return static_cast<int>(today - platform::days_from_civil(fields.year, 1, 1));
}
