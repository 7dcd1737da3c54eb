// vxhost's commands on trend history files, the day files the trend program writes into
// the application's history folder. Before its first command vxhost opens the tag
// database and sets the groups of the application's groups file, "TrendGroups.txt" in
// the configuration folder, with TRSetGroup, as the trend program does at its start.
//
//   vxhost --product DIR trend-samples TAG FROM HOURS [back]   print the tag's samples of
//                                     HOURS hours from FROM (or back to it): oldest
//                                     first forward, newest first back (TRGetSamples2)
//   vxhost --product DIR trend-columns GROUP FROM   print the tag columns of the group's
//                                     day file of FROM, or of the next day that has one
//                                     within a day (TRGetTrendFileInfo2)
// GROUP is a group's number (1 for the first). FROM is a UTC time
// "YYYY-MM-DDTHH:MM[:SS]" (a final "Z" is allowed) or "now"; times are printed in UTC.
//
// The groups file, one "group" line for each group followed by its "tag" lines:
//   group NUMBER NAME KIND [MODE]   KIND: files, database or historian
//   tag TAGNAME COLUMN              a tag of the group above and its column's name
// Lines starting with "#" and empty lines are skipped.
#include "hosts/vxhost_runtime.h"

#include "exports/db.h"
#include "exports/tr.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using vxhost::Runtime;

struct TrendFileExports {
    decltype(&DBOpen) open = nullptr;
    decltype(&TRSetGroup) set_group = nullptr;
    decltype(&TRGetSamples2) samples = nullptr;
    decltype(&TRGetTrendFileInfo2) columns = nullptr;

    template <class Function> bool bind(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        if (slot == nullptr)
            std::fprintf(stderr, "vxhost: the library lacks %s\n", name);
        return slot != nullptr;
    }
    bool bind_all(const Runtime& runtime) {
        // TRSetGroup and TRGetTrendFileInfo2 have C++ linkage: mangled names.
        return bind(runtime, open, "DBOpen") &&
               bind(runtime, set_group, "_Z10TRSetGroupiPK11CTrendGroup") &&
               bind(runtime, samples, "TRGetSamples2") &&
               bind(runtime, columns,
                    "_Z19TRGetTrendFileInfo2iPK8FILETIMEidS1_PKDsPSt3mapINSt7__cxx1112basic_"
                    "stringIDsSt11char_traitsIDsESaIDsEEEiSt4lessISA_ESaISt4pairIKSA_iEEE");
    }
};

std::string upper_case(std::string text) {
    for (char& character : text)
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    return text;
}

int storage_kind(const std::string& word) {
    if (word == "files")
        return 0;
    if (word == "database")
        return 1;
    if (word == "historian")
        return 3;
    return -1;
}

// Sets the groups of the groups file; false, with the reason printed, when the file
// cannot be used.
bool set_groups(const TrendFileExports& exports, const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "vxhost: no trend groups file %s\n", path.c_str());
        return false;
    }
    std::map<int, CTrendGroup> groups;
    CTrendGroup* current = nullptr;
    int current_number = 0;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "group") {
            std::string name;
            std::string kind;
            int mode = 0;
            if (!(words >> current_number >> name >> kind) || current_number < 1 ||
                storage_kind(kind) < 0) {
                std::fprintf(stderr, "vxhost: %s line %d: group NUMBER NAME KIND [MODE]\n",
                             path.c_str(), number);
                return false;
            }
            words >> mode;
            current = &groups[current_number];
            current->storage_kind = storage_kind(kind);
            current->BadQualityMode = mode;
        } else if (word == "tag" && current != nullptr) {
            std::string tag;
            std::string column;
            if (!(words >> tag >> column)) {
                std::fprintf(stderr, "vxhost: %s line %d: tag TAGNAME COLUMN\n", path.c_str(),
                             number);
                return false;
            }
            CTrendTagInfo info;
            info.group_index = current_number - 1;
            info.tag_name = vxhost::to_utf16(upper_case(tag));
            info.column_name = vxhost::to_utf16(column);
            info.column_number = static_cast<int32_t>(current->tags.size()) + 1;
            current->tags.push_back(info);
        } else {
            std::fprintf(stderr, "vxhost: %s line %d: not a group or tag line\n", path.c_str(),
                         number);
            return false;
        }
    }
    for (const auto& [group_number, group] : groups)
        exports.set_group(group_number - 1, &group);
    return true;
}

// Binds the exports, opens the tag database and sets the groups, once.
const TrendFileExports* trend_files(const Runtime& runtime) {
    static bool started = false;
    static bool ready = false;
    static TrendFileExports exports;
    if (!started) {
        started = true;
        ready = exports.bind_all(runtime);
        if (ready && exports.open() != 1) {
            std::fprintf(stderr, "vxhost: the tag database does not open\n");
            ready = false;
        }
        if (ready)
            ready =
                set_groups(exports, vxhost::to_utf8(runtime.config_folder()) + "/TrendGroups.txt");
    }
    return ready ? &exports : nullptr;
}

// "YYYY-MM-DDTHH:MM[:SS][Z]" in UTC, or "now".
bool parse_utc(const std::string& text, FILETIME& out) {
    std::time_t seconds = 0;
    if (text == "now") {
        seconds = std::time(nullptr);
    } else {
        std::tm fields{};
        int second = 0;
        char tail = 0;
        const int read =
            std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &fields.tm_year, &fields.tm_mon,
                        &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &second, &tail);
        const bool ends_well = read == 5 || read == 6 || (read == 7 && tail == 'Z');
        if (!ends_well || fields.tm_year < 1970 || fields.tm_mon < 1 || fields.tm_mon > 12 ||
            fields.tm_mday < 1 || fields.tm_mday > 31 || fields.tm_hour > 23 ||
            fields.tm_min > 59 || second > 59)
            return false;
        fields.tm_year -= 1900;
        fields.tm_mon -= 1;
        fields.tm_sec = second;
        seconds = timegm(&fields);
    }
    const uint64_t count = (static_cast<uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
    out.dwLowDateTime = static_cast<uint32_t>(count);
    out.dwHighDateTime = static_cast<uint32_t>(count >> 32);
    return true;
}

std::string utc_text(const FILETIME& time) {
    const uint64_t count = (uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    const std::time_t seconds = static_cast<std::time_t>(count / 10000000ULL - 11644473600ULL);
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", fields.tm_year + 1900,
                  fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    return text;
}

int print_samples(const Runtime& runtime, const std::vector<std::string>& arguments) {
    const TrendFileExports* exports = trend_files(runtime);
    if (exports == nullptr)
        return 1;
    FILETIME from{};
    char* hours_end = nullptr;
    const double hours = std::strtod(arguments[2].c_str(), &hours_end);
    const bool backward = arguments.size() > 3 && arguments[3] == "back";
    if (!parse_utc(arguments[1], from) || hours_end == arguments[2].c_str() || *hours_end != 0 ||
        !(hours >= 0) || (arguments.size() > 3 && !backward)) {
        std::fprintf(stderr, "vxhost: trend-samples TAG FROM HOURS [back]\n");
        return 2;
    }
    constexpr int maximum = 10000;
    std::vector<TrendSample> samples(maximum);
    int count = 0;
    const FILETIME no_offset{0, 0};
    const std::u16string tag = vxhost::to_utf16(arguments[0]);
    const int result = exports->samples(samples.data(), &count, tag.c_str(), &from,
                                        backward ? 1 : 0, hours, maximum, nullptr, &no_offset);
    std::printf("samples of %s: %d\n", arguments[0].c_str(), result != 0 ? count : 0);
    for (int i = 0; result != 0 && i < count; ++i)
        std::printf("%s %.6g\n", utc_text(samples[static_cast<size_t>(i)].time).c_str(),
                    samples[static_cast<size_t>(i)].value);
    return 0;
}

int print_columns(const Runtime& runtime, const std::vector<std::string>& arguments) {
    const TrendFileExports* exports = trend_files(runtime);
    if (exports == nullptr)
        return 1;
    char* group_end = nullptr;
    const long group = std::strtol(arguments[0].c_str(), &group_end, 10);
    FILETIME from{};
    if (group_end == arguments[0].c_str() || *group_end != 0 || !parse_utc(arguments[1], from) ||
        arguments.size() > 2) {
        std::fprintf(stderr, "vxhost: trend-columns GROUP FROM\n");
        return 2;
    }
    std::map<std::u16string, int> names;
    const FILETIME no_offset{0, 0};
    if (exports->columns(static_cast<int>(group), &from, 0, 24.0, &no_offset, nullptr, &names) ==
        0) {
        std::printf("columns of group %ld: none\n", group);
        return 0;
    }
    std::map<int, std::u16string> by_column;
    for (const auto& [name, column] : names)
        by_column[column] = name;
    std::printf("columns of group %ld: %zu\n", group, by_column.size());
    for (const auto& [column, name] : by_column)
        std::printf("%d %s\n", column, vxhost::to_utf8(name.c_str()).c_str());
    return 0;
}

const vxhost::HostCommandRegistration
    samples_command({"trend-samples", 3, "trend-samples TAG FROM HOURS [back]", print_samples});
const vxhost::HostCommandRegistration columns_command({"trend-columns", 2,
                                                       "trend-columns GROUP FROM", print_columns});

} // namespace
