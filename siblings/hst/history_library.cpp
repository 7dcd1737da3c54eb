// "PelHst.dll": trend day files converted into text files on a thread of the library.
#include "siblings/hst/history_library.h"

#include "platform/clock.h"
#include "platform/history_library_forms.h"
#include "platform/module_table.h"
#include "platform/path_text.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"
#include "siblings/hst/conversion_worker.h"

#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace {

constexpr double largest_duration_hours = 876'600.0;
constexpr double units_per_hour = 3600.0 * static_cast<double>(platform::filetime_units_per_second);

// The one worker, for the life of the process; its destructor at exit waits for the
// running conversion. It is made at the first Hst2Txt, after the zone database and
// the file layer are in use, so that they are destroyed after it.
CConversionWorker& worker() {
    static CConversionWorker the_worker;
    return the_worker;
}

// The UTC count of the local start; false when a field is out of range.
bool utc_start(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
               int32_t seconds, int64_t& start) {
    FILETIME local{};
    FILETIME utc{};
    if (!platform::calendar_to_filetime(int64_t{year} + 1900, int64_t{month} + 1, day, hours,
                                        minutes, seconds, 0, local) ||
        !platform::local_zone_local_to_utc(local, utc))
        return false;
    start = static_cast<int64_t>(platform::filetime_to_u64(utc));
    return true;
}

// The history folder without the blanks around it, ending with a separator; empty for
// none.
std::u16string folder_of(const char16_t* history_folder) {
    if (history_folder == nullptr)
        return {};
    std::u16string folder(platform::trim_wide_space(history_folder));
    if (!folder.empty() && !platform::is_path_separator(folder.back()))
        folder += u'/';
    return folder;
}

// The target as a path: a relative one is taken in the history folder.
std::u16string target_path(std::u16string_view target, const std::u16string& folder) {
    const std::u16string_view rest = platform::without_drive(target);
    if (!rest.empty() && platform::is_path_separator(rest.front()))
        return std::u16string(target);
    return folder + std::u16string(rest);
}

int32_t start_conversion(int32_t group, int32_t year, int32_t month, int32_t day, int32_t hours,
                         int32_t minutes, int32_t seconds, float duration,
                         const char16_t* target_file, char16_t separator,
                         const char16_t* history_folder, int32_t milliseconds, int32_t interval) {
    if (group < 1)
        return hst_bad_group;
    CConversionRequest request;
    if (!utc_start(year, month, day, hours, minutes, seconds, request.start))
        return hst_bad_start;
    if (!std::isfinite(duration) || !(duration > 0.0f) || duration > largest_duration_hours)
        return hst_bad_duration;
    if (target_file == nullptr || target_file[0] == u'\0')
        return hst_no_target;
    request.folder = folder_of(history_folder);
    if (request.folder.empty())
        return hst_no_history_folder;
    if (separator == u'\0' || separator == u'\r' || separator == u'\n')
        return hst_bad_separator;
    request.group = group;
    request.end = request.start + static_cast<int64_t>(std::llround(duration * units_per_hour));
    request.target = target_path(target_file, request.folder);
    request.separator = separator;
    request.milliseconds = milliseconds != 0;
    request.interval = interval;
    switch (worker().Start(std::move(request))) {
    case CConversionWorker::started:
        return hst_started;
    case CConversionWorker::busy:
        return hst_busy;
    case CConversionWorker::no_thread:
        break;
    }
    return hst_no_thread;
}

int32_t hst_to_text(int32_t group, int32_t year, int32_t month, int32_t day, int32_t hours,
                    int32_t minutes, int32_t seconds, float duration, const char16_t* target_file,
                    char16_t separator, const char16_t* history_folder, int32_t milliseconds,
                    const char16_t*, int32_t interval) {
    try {
        return start_conversion(group, year, month, day, hours, minutes, seconds, duration,
                                target_file, separator, history_folder, milliseconds, interval);
    } catch (...) {
        // No memory for the request: nothing was started.
        return hst_no_thread;
    }
}

int32_t hst_is_running() {
    return worker().IsRunning() ? 1 : 0;
}

static_assert(std::is_same_v<decltype(hst_to_text), Hst2TxtEntry>);
static_assert(std::is_same_v<decltype(hst_is_running), HstIsRunningEntry>);

} // namespace

void RegisterHistoryLibrary() {
    platform::register_module(u"PelHst.dll",
                              {{"Hst2Txt", 0, platform::to_entry_point(&hst_to_text)},
                               {"HstIsRunning", 0, platform::to_entry_point(&hst_is_running)}});
}

void WaitForHistoryConversion() {
    worker().WaitUntilIdle();
}
