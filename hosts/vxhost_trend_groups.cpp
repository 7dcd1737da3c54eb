/*
 * Reads the application's groups file into trend group records, passes them to the loaded library,
 * and converts between UTC text and FILETIME. The first trend_groups call does the whole start: it
 * looks up the two exports, opens the tag database, reads the file and sets the groups.
 * find_trend_group goes through it, so a lookup may come first. The outcome is kept in function
 * statics and later calls reuse it. Group numbers start at 1 in the file and in lookups, but the
 * library gets number - 1.
 */
#include "hosts/vxhost_trend_groups.h"

#include "exports/db.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace vxhost {

namespace {

// 369 years with 89 leap days are 134774 days of 86400 seconds.
constexpr int64_t seconds_from_1601_to_1970 = 11644473600;

FILETIME filetime_of_unix(int64_t seconds, int64_t nanoseconds = 0) {
    // FILETIME counts units of 100 ns from 1601, so a second is 10000000 units and a remainder
    // below 100 ns is dropped.
    const uint64_t count = static_cast<uint64_t>(seconds + seconds_from_1601_to_1970) * 10000000u +
                           static_cast<uint64_t>(nanoseconds / 100);
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

std::string upper_case(std::string text) {
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

// The match is exact and case-sensitive; -1 marks an unknown word, which read_groups rejects.
int storage_kind(const std::string& word) {
    if (word == "files")
        return 0;
    if (word == "database")
        return 1;
    if (word == "historian")
        return 3;
    return -1;
}

// Reads the groups file; false, with the reason printed, when it cannot be used.
bool read_groups(const std::string& path, std::vector<HostTrendGroup>& groups) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "vxhost: no trend groups file %s\n", path.c_str());
        return false;
    }
    std::string line;
    // The count also advances on skipped lines, so the number in a message is the line's place in
    // the file.
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "group") {
            HostTrendGroup group;
            std::string storage;
            int mode = 0;
            if (!(words >> group.number >> group.name >> storage) || group.number < 1 ||
                storage_kind(storage) < 0) {
                std::fprintf(stderr, "vxhost: %s line %d: group NUMBER NAME KIND [MODE]\n",
                             path.c_str(), number);
                return false;
            }
            // MODE is optional: when it is absent or not a number, mode is 0.
            words >> mode;
            group.record.first_text = to_utf16(group.name);
            group.record.storage_kind = storage_kind(storage);
            group.record.BadQualityMode = mode;
            groups.push_back(std::move(group));
            continue;
        }
        std::string tag, column;
        // A tag belongs to the last group line above it, so one before the first group is an
        // error.
        if (kind != "tag" || groups.empty() || !(words >> tag >> column)) {
            std::fprintf(stderr, "vxhost: %s line %d: tag TAGNAME COLUMN after a group line\n",
                         path.c_str(), number);
            return false;
        }
        HostTrendGroup& group = groups.back();
        CTrendTagInfo info;
        // After "group 2 Boiler files", the line "tag pt100 Temp" gives group_index 1, tag_name
        // PT100, column_name Temp and column_number 1.
        info.group_index = group.number - 1;
        info.tag_name = to_utf16(upper_case(tag));
        info.column_name = to_utf16(column);
        info.column_number = static_cast<int32_t>(group.record.tags.size()) + 1;
        group.record.tags.push_back(std::move(info));
    }
    return true;
}

std::string groups_file(const Runtime& runtime) {
    return to_utf8(runtime.config_folder()) + "/TrendGroups.txt";
}

} // namespace

// Tests only that the file is readable; it neither opens the database nor starts the groups.
bool has_trend_groups_file(const Runtime& runtime) {
    return access(groups_file(runtime).c_str(), R_OK) == 0;
}

const std::vector<HostTrendGroup>* trend_groups(const Runtime& runtime) {
    static bool started = false;
    static bool ready = false;
    static std::vector<HostTrendGroup> groups;
    if (started)
        return ready ? &groups : nullptr;
    // Set before the work, so a failed start is not tried again: later calls return null without a
    // second message.
    started = true;
    auto open = reinterpret_cast<decltype(&DBOpen)>(dlsym(runtime.library, "DBOpen"));
    // TRSetGroup has C++ linkage: its symbol is the mangled name of its signature.
    auto set_group = reinterpret_cast<decltype(&TRSetGroup)>(
        dlsym(runtime.library, "_Z10TRSetGroupiPK11CTrendGroup"));
    if (open == nullptr || set_group == nullptr) {
        std::fprintf(stderr, "vxhost: the library lacks DBOpen or TRSetGroup\n");
        return nullptr;
    }
    if (open() != 1) {
        std::fprintf(stderr, "vxhost: the tag database does not open\n");
        return nullptr;
    }
    // The whole file is read before the first set_group, so a bad line means that no group is set.
    // Groups read up to that line stay in the vector, but ready remains false and they are not
    // handed out.
    if (!read_groups(groups_file(runtime), groups))
        return nullptr;
    for (const HostTrendGroup& group : groups) {
        set_group(group.number - 1, &group.record);
        std::printf("trend group %d: %s, %d tags\n", group.number, group.name.c_str(),
                    static_cast<int>(group.record.tags.size()));
    }
    ready = true;
    return &groups;
}

const HostTrendGroup* find_trend_group(const Runtime& runtime, const std::string& word) {
    const std::vector<HostTrendGroup>* groups = trend_groups(runtime);
    if (groups == nullptr)
        return nullptr;
    for (const HostTrendGroup& group : *groups) {
        // The first match in file order wins, by name or by plain decimal number; "01" does not
        // match group 1. The pointer stays valid because the vector no longer changes after the
        // start.
        if (group.name == word || std::to_string(group.number) == word)
            return &group;
    }
    std::fprintf(stderr, "vxhost: no trend group %s\n", word.c_str());
    return nullptr;
}

FILETIME utc_now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return filetime_of_unix(time.tv_sec, time.tv_nsec);
}

bool read_utc_time(const std::string& text, FILETIME& time) {
    if (text == "now") {
        time = utc_now();
        return true;
    }
    std::tm fields{};
    int consumed = 0;
    // %n stores the characters read but is not counted in the result, hence 5. time is written
    // only on success.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &consumed) != 5 ||
        fields.tm_year < 1970 || fields.tm_mon < 1 || fields.tm_mon > 12 || fields.tm_mday < 1 ||
        fields.tm_mday > 31 || fields.tm_hour > 23 || fields.tm_min > 59)
        return false;
    int seconds_consumed = 0;
    // Seconds are optional. For "2024-05-01T12:30:05Z" consumed goes from 16 to 19 and leaves "Z";
    // a colon without a number stays in rest and is refused.
    if (text[static_cast<size_t>(consumed)] == ':' &&
        std::sscanf(text.c_str() + consumed, ":%2d%n", &fields.tm_sec, &seconds_consumed) == 1)
        consumed += seconds_consumed;
    const std::string rest = text.substr(static_cast<size_t>(consumed));
    if ((!rest.empty() && rest != "Z") || fields.tm_sec > 59)
        return false;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    // timegm reads the fields as UTC, whatever the local time zone.
    time = filetime_of_unix(timegm(&fields));
    return true;
}

std::string utc_time_text(const FILETIME& time) {
    const uint64_t count = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The signed cast comes before the subtraction, so times before 1970 become negative: a zero
    // FILETIME prints as 1601-01-01T00:00:00Z. Fractions of a second are cut off.
    const std::time_t seconds =
        static_cast<std::time_t>(count / 10000000u) - seconds_from_1601_to_1970;
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

} // namespace vxhost
