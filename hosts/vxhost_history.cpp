// vxhost's history file commands:
//
//   vxhost --product DIR history-days [KIND]   list the days that have history files in
//                                     the alarm folder (ALEVGetFilesInFolder; KIND 1
//                                     alarms, 2 both, the default, 3 events) with the
//                                     bytes of their files
//   vxhost --product DIR history al|ev DAY   print the records of the day's alarm or
//                                     event file (DAY as YYYY-MM-DD), read in chunks of
//                                     whole lines (ALOpenHistory or EVOpenHistory, then
//                                     ALGetNextHistory); records marked deleted are
//                                     skipped
#include "hosts/vxhost_runtime.h"

#include "exports/al.h"
#include "exports/ev.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Turns days into FILETIMEs and back around the library's history exports, which are looked up by
// name at run time. One command gets arrays of day stamps and file sizes from the library and
// prints them; the other packs a typed day into the same kind of stamp, opens that day's file and
// reads it chunk by chunk. Both treat a stamp as plain calendar fields, so no time zone is applied
// in either direction. In the reading path the open comes first, the handle is passed to the read,
// position and length calls, and the close comes last.
constexpr int chunk_characters = 32768;
constexpr int64_t intervals_per_second = 10000000;
constexpr int64_t seconds_1601_to_1970 = 11644473600;

// Gives null when the library has no export of that name, so callers test the result before
// calling it. The cast is unchecked: Function must match the export's real signature.
template <class Function> Function bound(const vxhost::Runtime& runtime, const char* name) {
    return reinterpret_cast<Function>(dlsym(runtime.library, name));
}

int list_days(const vxhost::Runtime& runtime, const std::vector<std::string>& words) {
    auto days_in_folder = bound<decltype(&ALEVGetFilesInFolder)>(runtime, "ALEVGetFilesInFolder");
    if (days_in_folder == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks ALEVGetFilesInFolder\n");
        return 1;
    }
    // A KIND that is not a number becomes 0 through atoi and is passed on as it is.
    const int kind = words.empty() ? 2 : std::atoi(words[0].c_str());
    FILETIME* days = nullptr;
    int* sizes = nullptr;
    const int count = days_in_folder(kind, &days, &sizes);
    for (int n = 0; n < count; ++n) {
        const uint64_t intervals =
            (static_cast<uint64_t>(days[n].dwHighDateTime) << 32) | days[n].dwLowDateTime;
        const auto seconds = static_cast<std::time_t>(
            static_cast<int64_t>(intervals / intervals_per_second) - seconds_1601_to_1970);
        std::tm fields{};
        // gmtime_r, not localtime_r: the stamp holds the calendar day itself, and a zone offset
        // could move it to a neighbouring day.
        gmtime_r(&seconds, &fields);
        std::printf("day: %04d-%02d-%02d %d bytes\n", fields.tm_year + 1900, fields.tm_mon + 1,
                    fields.tm_mday, sizes[n]);
    }
    std::printf("%-20s %d\n", "days:", count);
    // Both arrays belong to the caller after the call; free accepts them if they are still null.
    std::free(days);
    std::free(sizes);
    return 0;
}

// The day's calendar fields as a FILETIME (the open exports take them as they are).
bool day_of(const std::string& text, FILETIME& day) {
    int year = 0;
    int month = 0;
    int date = 0;
    char tail = 0;
    // The trailing %c catches extra text: "2024-03-05" converts 3 fields, "2024-03-05x" converts 4
    // and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &date, &tail) != 3 || month < 1 ||
        month > 12 || date < 1 || date > 31)
        return false;
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = date;
    // timegm reads the fields without a zone. 1970-01-02 gives 86400, which becomes 11644560000
    // seconds since 1601, then 116445600000000000 intervals.
    const int64_t seconds = timegm(&fields);
    const auto intervals =
        static_cast<uint64_t>((seconds + seconds_1601_to_1970) * intervals_per_second);
    day = FILETIME{static_cast<uint32_t>(intervals), static_cast<uint32_t>(intervals >> 32)};
    return true;
}

// Reads words[0] and words[1] without a size check, so it needs both. Returns 2 for bad arguments,
// 1 for missing exports or no file.
int print_day(const vxhost::Runtime& runtime, const std::vector<std::string>& words) {
    const bool alarms = words[0] == "al";
    if (!alarms && words[0] != "ev") {
        std::fprintf(stderr, "vxhost: history takes al or ev\n");
        return 2;
    }
    FILETIME day{};
    if (!day_of(words[1], day)) {
        std::fprintf(stderr, "vxhost: the day is not YYYY-MM-DD\n");
        return 2;
    }
    // Either opener is called through ALOpenHistory's type, and its handle then goes to the AL
    // functions for both kinds of file.
    auto open =
        bound<decltype(&ALOpenHistory)>(runtime, alarms ? "ALOpenHistory" : "EVOpenHistory");
    auto next = bound<decltype(&ALGetNextHistory)>(runtime, "ALGetNextHistory");
    auto close = bound<decltype(&ALCloseHistory)>(runtime, "ALCloseHistory");
    auto position = bound<decltype(&ALGetPosHistory)>(runtime, "ALGetPosHistory");
    auto length = bound<decltype(&ALGetFileLengthHistory)>(runtime, "ALGetFileLengthHistory");
    if (open == nullptr || next == nullptr || close == nullptr || position == nullptr ||
        length == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks the history file exports\n");
        return 1;
    }
    void* file = open(&day, 0);
    if (file == nullptr) {
        std::printf("%-20s none (no such file, or no history files in this format)\n",
                    "history file:");
        return 1;
    }
    // The deletion mark differs by kind, and mark must stay equal to its length for the compares
    // below.
    const char16_t* deleted = alarms ? u"xxx" : u"x";
    const size_t mark = alarms ? 3 : 1;
    std::u16string buffer;
    int size = chunk_characters;
    int records = 0;
    std::u16string rest;
    for (;;) {
        buffer.assign(static_cast<size_t>(size) + 1, u'\0');
        // In and out: the buffer's capacity going in, the characters delivered coming back.
        int delivered = size;
        if (next(file, buffer.data(), &delivered, 0) != 1) {
            // A line longer than the buffer: try again with a larger one.
            if (position(file) < length(file) && size < (1 << 24)) {
                // Doubles from 32768 up to 16777216, nine times at most; after that a failed read
                // ends the loop even if data remains.
                size *= 2;
                continue;
            }
            break;
        }
        rest.append(buffer.data(), static_cast<size_t>(delivered));
        size_t start = 0;
        // Afterwards start is just past the last line feed, so an unfinished line stays in rest
        // for the next chunk: "a\r\nb" prints a and keeps b.
        for (size_t end = rest.find(u'\n'); end != std::u16string::npos;
             start = end + 1, end = rest.find(u'\n', start)) {
            std::u16string line = rest.substr(start, end - start);
            if (!line.empty() && line.back() == u'\r')
                line.pop_back();
            // A line shorter than the mark, such as "xx" in an alarm file, compares unequal and is
            // printed.
            if (line.empty() || line.compare(0, mark, deleted) == 0)
                continue;
            std::printf("record: %s\n", vxhost::to_utf8(line.c_str()).c_str());
            ++records;
        }
        rest.erase(0, start);
    }
    // What is left is a last line with no line feed, which the loop above never prints.
    if (!rest.empty() && rest.compare(0, mark, deleted) != 0) {
        std::printf("record: %s\n", vxhost::to_utf8(rest.c_str()).c_str());
        ++records;
    }
    close(file);
    std::printf("%-20s %d\n", "records:", records);
    return 0;
}

const vxhost::HostCommandRegistration days_command({"history-days", 0, "history-days [KIND]",
                                                    list_days});
const vxhost::HostCommandRegistration history_command({"history", 2, "history al|ev DAY",
                                                       print_day});

} // namespace
