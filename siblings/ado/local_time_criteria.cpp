// Local criterion times to UTC by the offsets of the process's zone.
#include "siblings/ado/local_time_criteria.h"

#include "platform/system_time.h"
#include "platform/time_zone_database.h"

namespace {

bool is_upper_bound(int32_t code) {
    return code == hvado_less || code == hvado_less_or_equal;
}

int32_t offset_at(int64_t utc_seconds, bool& broken_down) {
    platform::ZoneOffset offset;
    broken_down = platform::local_zone_offset(utc_seconds, offset) && broken_down;
    return offset.seconds_east;
}

} // namespace

FILETIME local_criterion_time_to_utc(FILETIME local, int32_t code) {
    int64_t seconds = 0;
    int64_t remainder = 0;
    if (!platform::filetime_to_seconds(local, seconds, remainder))
        return local;
    // No zone is more than a day from UTC, so the offsets a day before and after the
    // local reading are those on either side of any change it can fall into; each
    // candidate instant whose own offset is the one tried is a reading of that time.
    constexpr int64_t day = 86'400;
    bool broken_down = true;
    const int32_t before = offset_at(seconds - day, broken_down);
    const int32_t candidates[] = {before, offset_at(seconds, broken_down),
                                  offset_at(seconds + day, broken_down)};
    const bool later = is_upper_bound(code);
    bool found = false;
    int64_t chosen = 0;
    for (const int32_t offset : candidates) {
        const int64_t instant = seconds - offset;
        if (offset_at(instant, broken_down) != offset)
            continue;
        if (!found || (later ? instant > chosen : instant < chosen))
            chosen = instant;
        found = true;
    }
    if (!broken_down)
        return local;
    FILETIME utc = local;
    if (!platform::seconds_to_filetime(found ? chosen : seconds - before, remainder, utc))
        return local;
    return utc;
}
