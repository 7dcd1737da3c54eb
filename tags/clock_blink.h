// The periodic step that host programs drive from their timers (VXExeFireBlink): the
// blink tags, the clock and date tags, the once-a-second retentive flush, the memory-log
// line and the periodic dumps. Its state lives in CTagsRuntime.
//
//   SetCalendarSourceForTesting([] { return int64_t{1700000000}; });
//   VXExeFireBlink();
#pragma once

#include "exports/types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

// The references kept from tick to tick, in the order of CClockBlinkState::cached.
enum CCachedClockTag {
    cached_blink_slow,
    cached_blink_fast,
    cached_second,
    cached_time,
    cached_server_time,
    cached_analog_value,
    cached_digital_value,
    cached_clock_tag_count
};

// The year last written is CTagsRuntime::m_clockLastYear, which a date-format change
// resets.
struct CClockBlinkState {
    int slow_state = 0;
    int fast_state = 0;
    uint32_t slow_tick = 0;
    uint32_t fast_tick = 0;
    uint32_t last_second = 0;
    int last_minute = -1;
    int last_hour = -1;
    int last_day = 0;
    int last_month = -1;
    std::array<CVar, cached_clock_tag_count> cached{};
    bool memory_log_started = false;
    uint32_t memory_log_tick = 0;
    int memory_log_period = 0;
};

// Replaces the calendar time (seconds since 1970) the step reads; an empty function
// restores the system clock.
void SetCalendarSourceForTesting(std::function<int64_t()> source);

// Steps 1 to 7 under RuntimeLock; false when no tag database is open.
bool RunClockAndBlinkStep();
// The memory-log line when its period has passed.
void RunMemoryLogStep();
