// The AL and EV exports of the history day files: handles over CPELBinaryFile, the day
// list of the alarm folder, whether a day's file exists or changed, and the deletes.
#include "alarms/history_file.h"

#include "exports/al.h"
#include "exports/ap.h"
#include "exports/ev.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/system_time.h"
#include "platform/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t longest_path = 260;

// A handle is the CPELBinaryFile pointer that OpenHistoryDay released, passed through void*
// unchanged, so this cast is valid for those pointers alone. Null stays null, which the callers or
// ReadHistoryChunk test for.
CPELBinaryFile* file_of(void* handle) {
    return static_cast<CPELBinaryFile*>(handle);
}

// The name may also be a search pattern such as "al*.alh", which ALEVGetFilesInFolder uses to
// search the folder. An empty result means that no path could be made, and callers must test for
// it before they touch the file system.
std::u16string alarm_folder_path(const std::u16string& name) {
    char16_t path[longest_path] = {};
    if (APAppAlarmPath(name.c_str(), path) == nullptr)
        return u"";
    return path;
}

// The position counts bytes from the beginning of the file, header lines included. For an alarm
// file 0 is therefore the first header line and not the first record, although a newly opened
// handle already stands behind the headers.
int set_position(const char16_t* name, void* handle, int position) {
    return run_guarded(name, -1, [&] {
        if (handle == nullptr)
            return -1;
        return static_cast<int>(file_of(handle)->Seek(position, CFile::begin));
    });
}

// Between two chunks this is the start of the first line not yet delivered, because
// ReadHistoryChunk moves back over a line it cut off. A caller can keep the value and later resume
// there through set_position.
int get_position(const char16_t* name, void* handle) {
    return run_guarded(name, -1, [&] {
        return handle == nullptr ? -1 : static_cast<int>(file_of(handle)->GetPosition());
    });
}

int get_length(const char16_t* name, void* handle) {
    return run_guarded(name, -1, [&] {
        return handle == nullptr ? -1 : static_cast<int>(file_of(handle)->GetLength());
    });
}

uint64_t last_write_time(const char16_t* name, void* handle) {
    return run_guarded(name, uint64_t{0}, [&]() -> uint64_t {
        if (handle == nullptr)
            return 0;
        // The stamp is taken from the open descriptor and not from a path, so it belongs to the
        // file the handle reads.
        platform::FileStamp stamp;
        if (!platform::get_file_stamp(file_of(handle)->descriptor(), &stamp))
            return 0;
        // Converts Unix time to a FILETIME count, which runs in units of 100 ns from 1601. A file
        // modified 1 second and 500 ns after the start of 1970 gives the epoch offset plus
        // 10000000 plus 5.
        const int64_t count = static_cast<int64_t>(platform::filetime_unix_epoch) +
                              stamp.modified_seconds * platform::filetime_units_per_second +
                              stamp.modified_nanoseconds / 100;
        // A time before 1601 would be negative and turn into a huge unsigned number, so it becomes
        // 0, the same answer as for a null handle.
        return count > 0 ? static_cast<uint64_t>(count) : 0;
    });
}

// Ends the ownership that OpenHistoryDay gave to the caller: the handle must not be used or closed
// again afterwards. A null handle is harmless, since deleting null does nothing.
void close_history(const char16_t* name, void* handle) {
    run_guarded_void(name, [&] { delete file_of(handle); });
}

int next_history(const char16_t* name, void* handle, char16_t* buffer, int* length) {
    return run_guarded(name, 0, [&] { return ReadHistoryChunk(file_of(handle), buffer, length); });
}

// The name a day's file has for the exists and changed questions: the two-digit year is
// the year less 2000 from 2000 on, else less 1900.
std::u16string checked_day_name(bool alarm, const SYSTEMTIME& date) {
    // From 1900 to 2099 this yields the same two digits as HistoryDayFileName: 1998 gives 98, and
    // 2005 gives 5, which the format pads to "05".
    const int year = date.wYear >= 2000 ? date.wYear - 2000 : date.wYear - 1900;
    // The date fields are 16 bits wide and are not checked here. Even the longest result, 2
    // letters, three numbers of 5 digits and 4 characters of extension, is 21 characters and fits.
    char name[40];
    std::snprintf(name, sizeof name, "%s%02d%02d%02d.%s", alarm ? "al" : "ev", year, date.wMonth,
                  date.wDay, alarm ? "alh" : "evt");
    return platform::ansi_to_utf16(name);
}

bool day_file_exists(bool alarm, const SYSTEMTIME& date) {
    const std::u16string path = alarm_folder_path(checked_day_name(alarm, date));
    return !path.empty() && platform::file_exists(path);
}

// A character that is no digit counts as 0, so "2x" gives 20. Whether the numbers form a date is
// left to the conversion in the caller, which must also make sure that `at + 1` lies inside the
// name.
int two_digits(const std::u16string& name, size_t at) {
    const auto digit = [](char16_t character) {
        return character >= u'0' && character <= u'9' ? character - u'0' : 0;
    };
    return digit(name[at]) * 10 + digit(name[at + 1]);
}

bool is_history_extension(std::u16string_view extension) {
    return platform::equal_ignoring_case(extension, u".evt") ||
           platform::equal_ignoring_case(extension, u".alh");
}

} // namespace

extern "C" {

// The unnamed int is ignored. Once a file is open, the AL and EV functions for handles differ only
// in the name they pass to run_guarded; the handle itself does not record its kind.
VX_EXPORT void* ALOpenHistory(const FILETIME* day, int) {
    return run_guarded(u"ALOpenHistory", static_cast<void*>(nullptr),
                       [&]() -> void* { return OpenHistoryDay(HistoryKind::alarm, day); });
}

VX_EXPORT void* EVOpenHistory(const FILETIME* day, int) {
    return run_guarded(u"EVOpenHistory", static_cast<void*>(nullptr),
                       [&]() -> void* { return OpenHistoryDay(HistoryKind::event, day); });
}

VX_EXPORT int ALGetNextHistory(void* handle, char16_t* buffer, int* length, int) {
    return next_history(u"ALGetNextHistory", handle, buffer, length);
}

VX_EXPORT int EVGetNextHistory(void* handle, char16_t* buffer, int* length, int) {
    return next_history(u"EVGetNextHistory", handle, buffer, length);
}

VX_EXPORT int ALSetPosHistory(void* handle, int position) {
    return set_position(u"ALSetPosHistory", handle, position);
}

VX_EXPORT int EVSetPosHistory(void* handle, int position) {
    return set_position(u"EVSetPosHistory", handle, position);
}

VX_EXPORT int ALGetPosHistory(void* handle) {
    return get_position(u"ALGetPosHistory", handle);
}

VX_EXPORT int EVGetPosHistory(void* handle) {
    return get_position(u"EVGetPosHistory", handle);
}

VX_EXPORT int ALGetFileLengthHistory(void* handle) {
    return get_length(u"ALGetFileLengthHistory", handle);
}

VX_EXPORT int EVGetFileLengthHistory(void* handle) {
    return get_length(u"EVGetFileLengthHistory", handle);
}

VX_EXPORT uint64_t ALGetLastWriteTimeHistory(void* handle) {
    return last_write_time(u"ALGetLastWriteTimeHistory", handle);
}

VX_EXPORT uint64_t EVGetLastWriteTimeHistory(void* handle) {
    return last_write_time(u"EVGetLastWriteTimeHistory", handle);
}

VX_EXPORT void ALCloseHistory(void* handle) {
    close_history(u"ALCloseHistory", handle);
}

VX_EXPORT void EVCloseHistory(void* handle) {
    close_history(u"EVCloseHistory", handle);
}

// Lists the days that have files: kind 1 takes alarm files, 3 event files and 2 both. The result
// is the number of entries in two parallel arrays, in the order the search found the days, not
// sorted. Both arrays are malloc blocks that pass to the caller; with a result of 0 both pointers
// are null.
VX_EXPORT int ALEVGetFilesInFolder(int kind, FILETIME** days, int** sizes) {
    // Cleared before any check, so every early return leaves the caller with null and not with an
    // old pointer.
    if (days != nullptr)
        *days = nullptr;
    if (sizes != nullptr)
        *sizes = nullptr;
    return run_guarded(u"ALEVGetFilesInFolder", 0, [&] {
        // A kind outside 1 to 3 also gets a pattern here, but the next test rejects it before the
        // pattern is used.
        const char16_t* pattern = kind == 1 ? u"al*.alh" : kind == 2 ? u"*.*" : u"ev*.evt";
        if ((kind < 1 || kind > 3) || days == nullptr || sizes == nullptr)
            return 0;
        const std::u16string search = alarm_folder_path(pattern);
        if (search.empty())
            return 0;
        std::vector<FILETIME> found_days;
        std::vector<int> found_sizes;
        for (const platform::FindEntry& entry : platform::find_files(search)) {
            // A day file's name has 12 characters: 2 letters, 6 digits and 4 for the extension.
            // This test also keeps the fixed offsets 2 to 8 below inside the name.
            if (entry.is_folder || entry.name.size() != 12)
                continue;
            if (kind == 2 && !is_history_extension(std::u16string_view(entry.name).substr(8)))
                continue;
            const int two_digit_year = two_digits(entry.name, 2);
            platform::SystemTime fields;
            // Two-digit years below 70 belong to the 2000s: 69 gives 2069 and 70 gives 1970. So
            // "al240115.alh" becomes 15 January 2024.
            fields.year = static_cast<uint16_t>(two_digit_year < 70 ? 2000 + two_digit_year
                                                                    : 1900 + two_digit_year);
            fields.month = static_cast<uint16_t>(two_digits(entry.name, 4));
            fields.day = static_cast<uint16_t>(two_digits(entry.name, 6));
            FILETIME day{};
            if (!platform::system_time_to_filetime(fields, day))
                continue;
            const auto size = static_cast<int>(static_cast<uint32_t>(entry.size));
            size_t at = 0;
            // With kind 2 the alarm file and the event file of one day give the same FILETIME and
            // share one entry. Sizes of 1000 and 200 bytes are then reported as one day with 1200.
            while (at < found_days.size() && (found_days[at].dwLowDateTime != day.dwLowDateTime ||
                                              found_days[at].dwHighDateTime != day.dwHighDateTime))
                ++at;
            if (at < found_days.size()) {
                found_sizes[at] += size;
            } else {
                found_days.push_back(day);
                found_sizes.push_back(size);
            }
        }
        if (found_days.empty())
            return 0;
        auto* day_array = static_cast<FILETIME*>(std::malloc(found_days.size() * sizeof(FILETIME)));
        auto* size_array = static_cast<int*>(std::malloc(found_sizes.size() * sizeof(int)));
        // Both blocks are requested before either is handed out, so one failure releases the other
        // and the caller never gets a single array. Freeing the null one does nothing.
        if (day_array == nullptr || size_array == nullptr) {
            std::free(day_array);
            std::free(size_array);
            return 0;
        }
        std::memcpy(day_array, found_days.data(), found_days.size() * sizeof(FILETIME));
        std::memcpy(size_array, found_sizes.data(), found_sizes.size() * sizeof(int));
        *days = day_array;
        *sizes = size_array;
        return static_cast<int>(found_days.size());
    });
}

// Kind 1 asks for the alarm file only, 3 for the event file only, and 2 is satisfied by either.
VX_EXPORT int ALEVCheckRefresh(int kind, const SYSTEMTIME* date) {
    return run_guarded(u"ALEVCheckRefresh", 0, [&] {
        if (date == nullptr || kind < 1 || kind > 3)
            return 0;
        const bool alarm = kind != 3 && day_file_exists(true, *date);
        const bool event = kind != 1 && day_file_exists(false, *date);
        return alarm || event ? 1 : 0;
    });
}

// Gives 0 when the day's file was written after `since`, and 1 when it was not or when this cannot
// be told: no date, no path, no file or no readable time.
VX_EXPORT int ALEVCheckUpdate(int alarm, const SYSTEMTIME* date, const FILETIME* since) {
    return run_guarded(u"ALEVCheckUpdate", 1, [&] {
        if (date == nullptr)
            return 1;
        const std::u16string path = alarm_folder_path(checked_day_name(alarm != 0, *date));
        FILETIME written{};
        if (path.empty() || !platform::file_exists(path) ||
            !platform::get_file_times(path, nullptr, nullptr, &written))
            return 1;
        const auto count = [](const FILETIME& time) {
            // The high half must be widened before the shift, because shifting a 32-bit value by
            // 32 is undefined. Joined, high 1 with low 0 correctly exceeds high 0 with low
            // 4294967295.
            return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
        };
        const uint64_t limit = since != nullptr ? count(*since) : 0;
        // A write time equal to `since` counts as unchanged. With a null `since` the limit is 0,
        // so any write time above zero gives 0.
        return count(written) > limit ? 0 : 1;
    });
}

// Works from the file name and not from a history handle; the history format decides whether the
// file or the database is changed.
VX_EXPORT int ALDeleteMessage(const char16_t* file_name, const FILETIME* start,
                              const FILETIME* acknowledged, const FILETIME* normalised, int type,
                              const char16_t* message) {
    return run_guarded(u"ALDeleteMessage", 0, [&] {
        return DeleteAlarmHistoryRecord(file_name, start, acknowledged, normalised, type, message);
    });
}

VX_EXPORT int EVDeleteMessage(const char16_t* file_name, const FILETIME* time, int type,
                              const char16_t* message) {
    return run_guarded(u"EVDeleteMessage", 0,
                       [&] { return DeleteEventHistoryRecord(file_name, time, type, message); });
}

} // extern "C"
