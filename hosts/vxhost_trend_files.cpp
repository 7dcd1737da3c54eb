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
// The groups file is described in hosts/vxhost_trend_groups.h.
#include "hosts/vxhost_trend_groups.h"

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
    decltype(&TRGetSamples2) samples = nullptr;
    decltype(&TRGetTrendFileInfo2) columns = nullptr;

    template <class Function> bool bind(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        if (slot == nullptr)
            std::fprintf(stderr, "vxhost: the library lacks %s\n", name);
        return slot != nullptr;
    }
    bool bind_all(const Runtime& runtime) {
        // TRGetTrendFileInfo2 has C++ linkage: its mangled name.
        return bind(runtime, samples, "TRGetSamples2") &&
               bind(runtime, columns,
                    "_Z19TRGetTrendFileInfo2iPK8FILETIMEidS1_PKDsPSt3mapINSt7__cxx1112basic_"
                    "stringIDsSt11char_traitsIDsESaIDsEEEiSt4lessISA_ESaISt4pairIKSA_iEEE");
    }
};

// Binds the exports, opens the tag database and sets the groups, once.
const TrendFileExports* trend_files(const Runtime& runtime) {
    static bool started = false;
    static bool ready = false;
    static TrendFileExports exports;
    if (!started) {
        started = true;
        ready = exports.bind_all(runtime) && vxhost::trend_groups(runtime) != nullptr;
    }
    return ready ? &exports : nullptr;
}

int print_samples(const Runtime& runtime, const std::vector<std::string>& arguments) {
    const TrendFileExports* exports = trend_files(runtime);
    if (exports == nullptr)
        return 1;
    FILETIME from{};
    char* hours_end = nullptr;
    const double hours = std::strtod(arguments[2].c_str(), &hours_end);
    const bool backward = arguments.size() > 3 && arguments[3] == "back";
    if (!vxhost::read_utc_time(arguments[1], from) || hours_end == arguments[2].c_str() ||
        *hours_end != 0 || !(hours >= 0) || (arguments.size() > 3 && !backward)) {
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
        std::printf("%s %.6g\n",
                    vxhost::utc_time_text(samples[static_cast<size_t>(i)].time).c_str(),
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
    if (group_end == arguments[0].c_str() || *group_end != 0 ||
        !vxhost::read_utc_time(arguments[1], from) || arguments.size() > 2) {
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
