// vxhost's alarm history command:
//
//   vxhost --product DIR alarm-history [FROM TO]   with [Alarm] Format=1, print the rows
//                                     of the alarm history database (ALDBQuery, then
//                                     ALDBNext to the end): all of them, or those with a
//                                     start, normalisation or acknowledgement time from
//                                     FROM to TO, local times "YYYY-MM-DD" or
//                                     "YYYY-MM-DD hh:mm[:ss]" (a day alone as TO takes
//                                     the whole day)
#include "hosts/vxhost_runtime.h"

#include "exports/al.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Seconds between 1601-01-01 and 1970-01-01, and 100-ns intervals per second.
constexpr int64_t kEpochDifferenceSeconds = 11644473600;
constexpr int64_t kIntervalsPerSecond = 10000000;

FILETIME file_time_of(int64_t unix_seconds) {
    const auto count =
        static_cast<uint64_t>((unix_seconds + kEpochDifferenceSeconds) * kIntervalsPerSecond);
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// A local time of the command line as a UTC FILETIME; false for a text of another form.
// `end_of_day` makes a day without a time its last millisecond.
bool parse_local_time(const std::string& text, bool end_of_day, FILETIME& out) {
    std::tm local{};
    int hour = 0;
    int minute = 0;
    int second = 0;
    char tail = 0;
    const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &local.tm_year,
                                 &local.tm_mon, &local.tm_mday, &hour, &minute, &second, &tail);
    if (read != 3 && read != 5 && read != 6)
        return false;
    if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1))
        return false;
    out = file_time_of(seconds);
    if (read == 3 && end_of_day) {
        std::tm next_day = local;
        next_day.tm_mday += 1;
        next_day.tm_hour = 0;
        next_day.tm_min = 0;
        next_day.tm_sec = 0;
        next_day.tm_isdst = -1;
        const auto count = static_cast<uint64_t>(
            (std::mktime(&next_day) + kEpochDifferenceSeconds) * kIntervalsPerSecond - 10000);
        out = FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
    }
    return true;
}

// The text of a record's text field as the host layout holds it.
std::string text_of(const VXPelTextLayout& text) {
    return vxhost::to_utf8(text.heap_text != nullptr ? text.heap_text : text.inline_text);
}

int print_alarm_history(const vxhost::Runtime& runtime, const std::vector<std::string>& words) {
    auto format =
        reinterpret_cast<decltype(&ALEVGetFormat)>(dlsym(runtime.library, "ALEVGetFormat"));
    auto query = reinterpret_cast<decltype(&ALDBQuery)>(dlsym(runtime.library, "ALDBQuery"));
    auto next = reinterpret_cast<decltype(&ALDBNext)>(dlsym(runtime.library, "ALDBNext"));
    auto make_date_time =
        reinterpret_cast<decltype(&ALMakeDateTime)>(dlsym(runtime.library, "ALMakeDateTime"));
    auto type_name =
        reinterpret_cast<decltype(&ALGetTypeName)>(dlsym(runtime.library, "ALGetTypeName"));
    auto new_item =
        reinterpret_cast<decltype(&ALNewAlarmItem)>(dlsym(runtime.library, "ALNewAlarmItem"));
    auto delete_item =
        reinterpret_cast<decltype(&ALDeleteAlarmItem)>(dlsym(runtime.library, "ALDeleteAlarmItem"));
    if (format == nullptr || query == nullptr || next == nullptr || make_date_time == nullptr ||
        type_name == nullptr || new_item == nullptr || delete_item == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks the alarm history exports\n");
        return 1;
    }
    if (words.size() != 0 && words.size() != 2) {
        std::fprintf(stderr, "vxhost: alarm-history takes no bounds or both FROM and TO\n");
        return 2;
    }
    FILETIME from{};
    FILETIME to{};
    const bool bounded = words.size() == 2;
    if (bounded &&
        (!parse_local_time(words[0], false, from) || !parse_local_time(words[1], true, to))) {
        std::fprintf(stderr, "vxhost: a bound is not YYYY-MM-DD[ hh:mm[:ss]]\n");
        return 2;
    }
    if (format() != 1) {
        std::printf("%-20s %d (the alarm history goes to the database only with Format=1)\n",
                    "alarm format:", format());
        return 1;
    }
    const int rows =
        query(nullptr, 0, 255, u"", bounded ? &from : nullptr, bounded ? &to : nullptr, 0, 0);
    std::printf("%-20s %d\n", "rows:", rows);
    if (rows < 0)
        return 1;
    // ALDBNext fills a record of the library's own, which releases its texts.
    CAlarmItem* item = new_item();
    if (item == nullptr)
        return 1;
    while (next(item) == 1) {
        char16_t date[32] = {};
        char16_t time[13] = {};
        make_date_time(date, time, &item->StartTime);
        char16_t type[32] = {};
        type_name(static_cast<int>(item->Flags.Type), type, 32);
        std::printf("row: %s %s type %s group %u priority %u message %s\n",
                    vxhost::to_utf8(date).c_str(), vxhost::to_utf8(time).c_str(),
                    vxhost::to_utf8(type).c_str(), static_cast<unsigned>(item->Group),
                    static_cast<unsigned>(item->Flags.Priority), text_of(item->Message).c_str());
    }
    delete_item(item);
    return 0;
}

const vxhost::HostCommandRegistration
    alarm_history_command({"alarm-history", 0, "alarm-history [FROM TO]", print_alarm_history});

} // namespace
