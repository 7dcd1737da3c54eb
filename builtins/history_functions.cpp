// The history functions: SYNCALARM, SYNCEVENT, SYNCTREND and their status functions over
// the history databases of the alarm subsystem and the trend database, GETHSTINFO over
// the trend history file readers, and HST2TXT and HST2TXTISRUNNING over the history
// library "PelHst.dll" of the module table.
#include "builtins/history_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/ev.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/date_time.h"
#include "platform/clock.h"
#include "platform/history_library_forms.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "script/math_conversions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

constexpr uint64_t filetime_per_millisecond = 10000;
constexpr uint64_t filetime_per_minute = 60 * 1000 * filetime_per_millisecond;
constexpr uint64_t filetime_per_day = 24 * 60 * filetime_per_minute;
constexpr int history_format_database = 1;

// A range of local times, both ends included.
struct CLocalRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

// The local day that holds `local`: its first and its last millisecond.
CLocalRange day_of(uint64_t local) {
    const uint64_t start = local - local % filetime_per_day;
    return {start, start + filetime_per_day - filetime_per_millisecond};
}

// The start of the local date a text argument names; false for a number or a text that
// is no date.
bool read_date(const CMathValue& argument, uint64_t& day_start) {
    if (!is_text(argument))
        return false;
    const std::u16string text(text_argument(argument));
    FILETIME date{};
    if (VXGetLocalFileTimeFromStr(text.c_str(), &date, 1) == 0)
        return false;
    day_start = day_of(platform::filetime_to_u64(date)).start;
    return true;
}

// The range of the optional start and end date arguments at `first` and `first` + 1
// (today without them): 0, or the function's code for a wrong argument.
int read_range(int argument_count, CMathValue** arguments, int first, CLocalRange& range) {
    range = day_of(platform::filetime_to_u64(platform::local_time_as_filetime()));
    if (const CMathValue* start = optional_argument(argument_count, arguments, first)) {
        uint64_t day_start = 0;
        if (!read_date(*start, day_start))
            return -4;
        range = day_of(day_start);
    }
    if (const CMathValue* end = optional_argument(argument_count, arguments, first + 1)) {
        if (!read_date(*end, range.end))
            return -5;
    }
    return range.start > range.end ? -6 : 0;
}

// A local time in UTC by the offset in force now (UTC = local + bias).
FILETIME to_utc(uint64_t local) {
    const int64_t bias = GetTimeZoneBias();
    return platform::u64_to_filetime(local + static_cast<uint64_t>(bias) * filetime_per_minute);
}

// SYNCALARM and SYNCEVENT: the checks they share, then `synchronise` on the UTC range.
template <class Synchronise>
void sync_history(CMathValue* result, int argument_count, CMathValue** arguments,
                  Synchronise synchronise) {
    set_integer_result(result, 0);
    if (argument_count > 2)
        return fail_with_code(result, -3);
    if (ALEVGetFormat() != history_format_database)
        return fail_with_code(result, -2);
    CLocalRange range;
    if (const int code = read_range(argument_count, arguments, 0, range); code != 0)
        return fail_with_code(result, code);
    set_integer_result(result, synchronise(to_utc(range.start), to_utc(range.end)));
}

// ---- The history library ----

constexpr const char16_t* history_library_name = u"PelHst.dll";

// The library as loaded for one call: freed again when the call ends.
class CHistoryLibrary {
public:
    CHistoryLibrary() : module_(platform::load_module(history_library_name)) {}
    ~CHistoryLibrary() {
        if (module_ != 0)
            platform::free_module(module_);
    }
    CHistoryLibrary(const CHistoryLibrary&) = delete;
    CHistoryLibrary& operator=(const CHistoryLibrary&) = delete;

    bool loaded() const { return module_ != 0; }
    template <class Entry> Entry* entry(std::string_view name) const {
        return platform::from_entry_point<Entry>(platform::get_entry_point(module_, name));
    }

private:
    platform::ModuleHandle module_;
};

// A text as the leading number of the language's conversions reads it.
int32_t text_as_integer(std::u16string_view text) {
    CMathValue value;
    SetMathText(value, text);
    return MathInteger(value);
}
double text_as_real(std::u16string_view text) {
    CMathValue value;
    SetMathText(value, text);
    return MathReal(value);
}

// Field `position` (0-based) of "hh:mm:ss": the two characters there as a number, 0 when
// they lie beyond the end of the text.
int32_t time_field(std::u16string_view time, size_t position) {
    if (position >= time.size())
        return 0;
    return text_as_integer(time.substr(position, 2));
}

// Years since 1900; a year of two digits falls in the 2000s.
int32_t years_since_1900(int32_t year) {
    return year > 1900 ? year - 1900 : year + 100;
}

std::u16string trimmed_argument(CMathValue** arguments, int index) {
    return std::u16string(platform::trim_wide_space(argument_string(*arguments[index])));
}

// ---- Trend history files ----

enum class HistoryFileInfo { start = 0, end = 1, duration = 2 };

// The start window reaches from time zero past any date a file holds; the end is looked
// for in the hour before now, which a named file's own last record replaces.
constexpr double start_window_hours = 7008000.0;
constexpr double end_window_hours = 1.0;
constexpr double milliseconds_per_hour = 3600000.0;

// The time of one row of the named history file, read from `from` forward or backward;
// false when the file gives no row. Only the time is asked for: the row carries no values
// buffer, so a file of any number of columns reads alike.
bool history_file_row_time(const std::u16string& file_name, FILETIME from, bool backward,
                           double hours, FILETIME& time) {
    TrendRow row{{0, 0}, nullptr};
    int count = 0;
    const FILETIME no_offset{0, 0};
    if (TRGetBatchRegisters(&row, &count, 0, &from, backward ? 1 : 0, hours, 1, file_name.c_str(),
                            &no_offset) == 0 ||
        count < 1)
        return false;
    time = row.time;
    return true;
}

constexpr int largest_day = 31;
constexpr int largest_month = 12;
constexpr int folder_buffer_size = 260;

} // namespace

void BuiltinSyncAlarm(CMathValue* result, int argument_count, CMathValue** arguments) {
    sync_history(result, argument_count, arguments,
                 [](FILETIME start, FILETIME end) { return ALDBSync(start, end); });
}

void BuiltinSyncEvent(CMathValue* result, int argument_count, CMathValue** arguments) {
    sync_history(result, argument_count, arguments,
                 [](FILETIME start, FILETIME end) { return EVDBSync(&start, &end); });
}

void BuiltinSyncAlarmStatus(CMathValue* result, int, CMathValue**) {
    set_integer_result(result, ALDBSyncStatus());
}

void BuiltinSyncEventStatus(CMathValue* result, int, CMathValue**) {
    set_integer_result(result, EVDBSyncStatus());
}

void BuiltinSyncTrend(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (arguments == nullptr || argument_count < 1 || argument_count > 3)
        return fail_with_code(result, -3);
    const int32_t group = MTGetInteger(arguments[0]);
    if (group <= 0)
        return fail_with_code(result, -7);
    const int format = TRGetGroupFormat(group - 1);
    if (format < 0)
        return fail_with_code(result, -8);
    if (format != history_format_database)
        return fail_with_code(result, -2);
    CLocalRange range;
    if (const int code = read_range(argument_count, arguments, 1, range); code != 0)
        return fail_with_code(result, code);
    set_integer_result(result, TRSyncGroup(group - 1, to_utc(range.start), to_utc(range.end)));
}

void BuiltinSyncTrendStatus(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_code(result, -3);
    // Group numbers are 1-based; the smallest integer wraps to an index no table has.
    const uint32_t group = static_cast<uint32_t>(MTGetInteger(arguments[0]));
    set_integer_result(result, TRSyncGroupStatus(static_cast<int32_t>(group - 1u)));
}

void BuiltinGetHstInfo(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_code(result, -3);
    const int32_t kind = MTGetInteger(arguments[1]);
    if (kind < static_cast<int32_t>(HistoryFileInfo::start) ||
        kind > static_cast<int32_t>(HistoryFileInfo::duration))
        return fail_with_code(result, -3);
    const auto info = static_cast<HistoryFileInfo>(kind);
    const std::u16string file_name = argument_string(*arguments[0]);
    FILETIME start{0, 0};
    if (info != HistoryFileInfo::end &&
        !history_file_row_time(file_name, FILETIME{0, 0}, false, start_window_hours, start))
        return fail_with_code(result, -1);
    FILETIME end{0, 0};
    if (info != HistoryFileInfo::start &&
        !history_file_row_time(file_name, platform::system_time_as_filetime(), true,
                               end_window_hours, end))
        return fail_with_code(result, -2);
    switch (info) {
    case HistoryFileInfo::start:
        return set_text_result(result, local_date_time_text(start));
    case HistoryFileInfo::end:
        return set_text_result(result, local_date_time_text(end));
    case HistoryFileInfo::duration: {
        // Elapsed time between the rows' UTC times: a file that spans a change of the
        // zone's offset lasts as long as its rows are apart, not as its local clock says.
        const auto elapsed = static_cast<double>(static_cast<int64_t>(
            platform::filetime_to_u64(end) - platform::filetime_to_u64(start)));
        return set_real_result(result, elapsed / static_cast<double>(filetime_per_millisecond) /
                                           milliseconds_per_hour);
    }
    }
}

void BuiltinHst2Txt(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    const CHistoryLibrary library;
    if (!library.loaded())
        return fail_with_code(result, -1);
    Hst2TxtEntry* convert = library.entry<Hst2TxtEntry>("Hst2Txt");
    if (convert == nullptr)
        return fail_with_code(result, -2);
    if (arguments == nullptr || argument_count < 5)
        return fail_with_code(result, -3);
    const std::u16string date = trimmed_argument(arguments, 0);
    const std::u16string time = trimmed_argument(arguments, 1);
    const std::u16string duration = trimmed_argument(arguments, 2);
    const std::u16string group = trimmed_argument(arguments, 3);
    const std::u16string target_file = trimmed_argument(arguments, 4);
    std::u16string separator = u"\t";
    if (argument_count > 5 && !argument_string(*arguments[5]).empty())
        separator = argument_string(*arguments[5]);
    const int32_t milliseconds =
        argument_count > 6 ? text_as_integer(argument_string(*arguments[6])) : 0;
    const std::u16string format = argument_count > 7 ? argument_string(*arguments[7]) : u"";
    const int32_t interval = argument_count > 8 ? MTGetInteger(arguments[8]) : 0;

    int day = 0;
    int month = 0;
    int year = 0;
    // A text that is no date leaves nothing to convert: the same answer as a bad day.
    if (VXGetDateInFormat(date.c_str(), &day, &month, &year) == 0 || day > largest_day ||
        month > largest_month)
        return fail_with_code(result, -3);
    const std::u16string_view clock = std::u16string_view(time).substr(0, 8);
    char16_t folder[folder_buffer_size] = {};
    APAppHstPath(u" ", folder);
    set_integer_result(result,
                       convert(text_as_integer(group), years_since_1900(year), month - 1, day,
                               time_field(clock, 0), time_field(clock, 3), time_field(clock, 6),
                               static_cast<float>(text_as_real(duration)), target_file.c_str(),
                               separator.front(), folder, milliseconds, format.c_str(), interval));
}

void BuiltinHst2TxtIsRunning(CMathValue* result, int, CMathValue**) {
    const CHistoryLibrary library;
    if (!library.loaded())
        return fail_with_code(result, -20);
    HstIsRunningEntry* is_running = library.entry<HstIsRunningEntry>("HstIsRunning");
    if (is_running == nullptr)
        return fail_with_code(result, -30);
    set_integer_result(result, is_running());
}
