// The blink, clock and date tags and the periodic work of the host's timer.
#include "tags/clock_blink.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "tags/retentive_store.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace {

constexpr int own_writes = -1;
// The order must follow CCachedClockTag: resolve_cached fills state.cached[n] from name n, and the
// writers pick entries by the enum. A name out of place would send values to the wrong tag.
const char16_t* const cached_names[cached_clock_tag_count] = {
    u"BlinkSlow",   u"BlinkFast",    u"Second",       u"Time",
    u"ServerTime_", u"AnalogValue_", u"DigitalValue_"};

// Guards the source alone; SetCalendarSourceForTesting does not take RuntimeLock.
std::mutex calendar_mutex;
std::function<int64_t()> calendar_source;

// The source runs with the mutex held, so it must not call SetCalendarSourceForTesting itself.
int64_t calendar_now() {
    std::lock_guard<std::mutex> hold(calendar_mutex);
    return calendar_source ? calendar_source() : static_cast<int64_t>(std::time(nullptr));
}

// A cached reference is kept while its tag number still names the tag, so a reopened
// database whose tags moved is resolved again.
void resolve_cached(CClockBlinkState& state, CVoxDatabase& database) {
    for (int n = 0; n < cached_clock_tag_count; ++n) {
        CVar& var = state.cached[static_cast<size_t>(n)];
        // Tag number 0 means not resolved. Such a name is looked up again at each step, so a tag
        // that appears later is picked up.
        if (var.tag != 0 &&
            platform::equal_ignoring_case(database.GetTagName(var.tag), cached_names[n]))
            continue;
        // Cleared first, so nothing of the old reference remains in the entry.
        var = CVar{};
        DBGetVarExt(&var, cached_names[n], nullptr);
    }
}

// Looks the name up at each call; it serves the tags written only when the minute, the hour or the
// date changes.
CVar named(const char16_t* name) {
    CVar var{};
    DBGetVarExt(&var, name, nullptr);
    return var;
}

// A tag the database lacks has number 0 and is passed over.
void write_int(const CVar& var, int value) {
    if (var.tag != 0)
        VXWriteInt(&var, value, own_writes);
}

void write_text(const CVar& var, const std::u16string& text) {
    if (var.tag != 0)
        VXWriteString(&var, text.c_str(), own_writes);
}

void blink(CClockBlinkState& state, uint32_t now, const CTagsRuntime& tags) {
    // Unsigned subtraction stays right when the tick count wraps: from 4294967290 to 10 is 16
    // ticks.
    if (now - state.slow_tick >= static_cast<uint32_t>(tags.m_blinkSlowPeriod)) {
        state.slow_state = !state.slow_state;
        write_int(state.cached[cached_blink_slow], state.slow_state);
        // Counts from this step and not from when the change was due. With a period of 500 and
        // steps every 300 ticks from 0, the tag changes at 600 and 1200.
        state.slow_tick = now;
    }
    if (now - state.fast_tick >= static_cast<uint32_t>(tags.m_blinkFastPeriod)) {
        state.fast_state = !state.fast_state;
        write_int(state.cached[cached_blink_fast], state.fast_state);
        state.fast_tick = now;
    }
}

void write_second(CClockBlinkState& state, const std::tm& local) {
    const std::u16string time =
        platform::Format(u"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    write_text(state.cached[cached_time], time);
    write_text(state.cached[cached_server_time], time);
    write_int(state.cached[cached_second], local.tm_sec);
    const CVar& analog = state.cached[cached_analog_value];
    // Rises with the second from 0 to 94.4 at second 59, and falls back with the new minute.
    if (analog.tag != 0)
        VXWriteDouble(&analog, local.tm_sec * 1.6, own_writes);
    write_int(state.cached[cached_digital_value], local.tm_sec % 2);
    // The writes run event scripts, which may have closed the database.
    if (CVoxDatabase* database = TagsRuntime().m_database.get())
        FlushRetentiveValues(*database);
}

// The day of the month of the calendar day `offset` days from the local date.
int neighbour_day(const std::tm& local, int offset) {
    // Working on a day count carries over month and year ends: offset -1 from 1 March 2024 gives
    // 29. The additions undo the tm fields, which count years from 1900 and months from 0.
    int64_t year = 0;
    int month = 0;
    int day = 0;
    platform::civil_from_days(
        platform::days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) + offset,
        year, month, day);
    return day;
}

void write_date(const std::tm& local) {
    char16_t date[1025] = {};
    VXGetDateFormated(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, date, 1025);
    write_text(named(u"Date"), date);
    write_text(named(u"ServerDate_"), date);
    // Both tm fields count from 0: 1 January writes 0 here, and Sunday writes 0 to Weekday.
    write_int(named(u"DayOfYear"), local.tm_yday);
    write_int(named(u"Weekday"), local.tm_wday);
    write_int(named(u"Yesterday"), neighbour_day(local, -1));
    write_int(named(u"Tomorrow"), neighbour_day(local, 1));
}

void write_calendar(CClockBlinkState& state, int& last_year, const std::tm& local) {
    // Stores the new value, writes the tag and reports the change; an unchanged value costs no
    // lookup or write.
    const auto changed = [](int& last, int now, const char16_t* name) {
        if (last == now)
            return false;
        last = now;
        write_int(named(name), now);
        return true;
    };
    changed(state.last_minute, local.tm_min, u"Minute");
    changed(state.last_hour, local.tm_hour, u"Hour");
    bool date_changed = changed(state.last_day, local.tm_mday, u"Day");
    // The call stands left of || so that it runs even when the day has changed. The other way
    // round, the first day of a month would leave the Month tag unwritten. The year follows the
    // same pattern, and the date tags are then written once.
    date_changed = changed(state.last_month, local.tm_mon + 1, u"Month") || date_changed;
    date_changed = changed(last_year, local.tm_year + 1900, u"Year") || date_changed;
    if (date_changed)
        write_date(local);
}

} // namespace

void SetCalendarSourceForTesting(std::function<int64_t()> source) {
    std::lock_guard<std::mutex> hold(calendar_mutex);
    calendar_source = std::move(source);
}

bool RunClockAndBlinkStep() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    if (!tags.m_database)
        return false;
    // The state belongs to CTagsRuntime, so it stays usable when a script run by one of the writes
    // closes the database.
    CClockBlinkState& state = tags.m_clockBlink;
    const uint32_t now = platform::tick_count();
    resolve_cached(state, *tags.m_database);
    blink(state, now, tags);
    const int64_t calendar = calendar_now();
    const time_t seconds = static_cast<time_t>(calendar);
    std::tm local{};
    // Still true, as a database was open; the caller then goes on to the memory log and the dumps.
    if (localtime_r(&seconds, &local) == nullptr)
        return true;
    // Tests for a difference, not for a later time, so a clock set back is written too. Seconds
    // that pass between two steps are not made up.
    if (static_cast<uint32_t>(calendar) != state.last_second) {
        state.last_second = static_cast<uint32_t>(calendar);
        write_second(state, local);
    }
    // Runs at each step, so a reset of m_clockLastYear rewrites the date tags without waiting for
    // the next second.
    write_calendar(state, tags.m_clockLastYear, local);
    return true;
}

namespace {

// Whether the memory-log line is due; the period is read again when it is.
bool memory_log_due() {
    // Takes the lock itself, since RunClockAndBlinkStep has released it by now.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CClockBlinkState& state = TagsRuntime().m_clockBlink;
    const uint32_t now = platform::tick_count();
    // A tick below the stored one means that the count has wrapped, and the wait starts afresh.
    if (!state.memory_log_started || now < state.memory_log_tick) {
        state.memory_log_started = true;
        state.memory_log_tick = now;
    }
    // A period of 15 gives 900000 ticks. The product is taken in 64 bits so that a large setting
    // cannot overflow, and a negative one counts as 0.
    const uint64_t period = static_cast<uint64_t>(std::max(state.memory_log_period, 0)) * 60000u;
    // The setting is read only once the period has passed. While it is off the tick is not moved,
    // so switching it on makes the line due at the next step.
    if (now - state.memory_log_tick < period || APGetInt(u"Dump", u"EnableLogMemory", 0) == 0)
        return false;
    state.memory_log_tick = now;
    state.memory_log_period = APGetInt(u"Dump", u"LogPeriod", 15);
    return true;
}

} // namespace

// The trace is written after memory_log_due has released RuntimeLock.
void RunMemoryLogStep() {
    if (memory_log_due())
        VXTraceDebugEx(u"Log of memory", nullptr, 1);
}
