// vxhost's trend commands: vxhost plays the trend program. Before its first trend command
// it opens the tag database and sets the groups of the application's groups file,
// "TrendGroups.txt" in the configuration folder, with TRSetGroup, as the trend program
// does at its start.
//
//   vxhost --product DIR trend-record GROUP COUNT   add COUNT rows of the group's tags,
//                                     one each second (TRDBAdd), printing each
//   vxhost --product DIR trend GROUP FROM HOURS [back]   print the group's rows of HOURS
//                                     hours from FROM (or back to it), oldest first
//                                     (newest first back), through TRGetRegisters2,
//                                     which reads day files or the database by the
//                                     group's kind
//   vxhost --product DIR batch-start GROUP NAME [TEXT]   end the running batch and start
//                                     the named one now, with TEXT as its description
//   vxhost --product DIR batch-end GROUP   end the group's running batch
//   vxhost --product DIR batch GROUP NAME   print the batch's start and end and its rows
//   vxhost --product DIR trend-sync GROUP FROM TO   synchronise the group's tables over
//                                     the period and print their state afterwards
// GROUP is a group's number (1 for the first) or its name in the groups file. FROM and
// TO are UTC times "YYYY-MM-DDTHH:MM[:SS]" (a final "Z" is allowed) or "now"; times
// are printed in UTC.
//
// The groups file, one "group" line for each group followed by its "tag" lines:
//   group NUMBER NAME KIND [MODE]   KIND: files, database or historian; MODE: the
//                                   bad-quality mode (0 the value plus the expression,
//                                   4 the bad-value mark)
//   tag TAGNAME COLUMN              a tag of the group above and its column's name
// Lines starting with "#" and empty lines are skipped.
#include "hosts/vxhost_runtime.h"

#include "exports/db.h"
#include "exports/tr.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using vxhost::Runtime;

// The exports the trend commands call.
struct TrendExports {
    decltype(&DBOpen) open = nullptr;
    decltype(&TRSetGroup) set_group = nullptr;
    decltype(&TRDBAdd) add = nullptr;
    decltype(&TRDBGetRegisters) registers = nullptr;
    decltype(&TRGetRegisters2) group_registers = nullptr;
    decltype(&TRDBBatchStart) batch_start = nullptr;
    decltype(&TRDBBatchEnd) batch_end = nullptr;
    decltype(&TRDBGetBatchInterval) batch_interval = nullptr;
    decltype(&TRSyncGroup) sync = nullptr;
    decltype(&TRSyncGroupStatus) sync_status = nullptr;

    template <class Function> bool bind(const Runtime& runtime, Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(runtime.library, name));
        if (slot == nullptr)
            std::fprintf(stderr, "vxhost: the library lacks %s\n", name);
        return slot != nullptr;
    }
    bool bind_all(const Runtime& runtime) {
        // TRSetGroup has C++ linkage: its symbol is the mangled name of its signature.
        return bind(runtime, open, "DBOpen") &&
               bind(runtime, set_group, "_Z10TRSetGroupiPK11CTrendGroup") &&
               bind(runtime, add, "TRDBAdd") && bind(runtime, registers, "TRDBGetRegisters") &&
               bind(runtime, group_registers, "TRGetRegisters2") &&
               bind(runtime, batch_start, "TRDBBatchStart") &&
               bind(runtime, batch_end, "TRDBBatchEnd") &&
               bind(runtime, batch_interval, "TRDBGetBatchInterval") &&
               bind(runtime, sync, "TRSyncGroup") &&
               bind(runtime, sync_status, "TRSyncGroupStatus");
    }
};

struct HostGroup {
    int number = 0;
    std::string name;
    CTrendGroup record;
};

// What the first trend command set up; later commands use it as it is.
struct TrendProgram {
    bool started = false;
    bool ready = false;
    TrendExports exports;
    std::vector<HostGroup> groups;
};

TrendProgram& trend_program() {
    static TrendProgram program;
    return program;
}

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

// Reads the groups file; false, with the reason printed, when it cannot be used.
bool read_groups(const std::string& path, std::vector<HostGroup>& groups) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "vxhost: no trend groups file %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind) || kind[0] == '#')
            continue;
        if (kind == "group") {
            HostGroup group;
            std::string storage;
            int mode = 0;
            if (!(words >> group.number >> group.name >> storage) || group.number < 1 ||
                storage_kind(storage) < 0) {
                std::fprintf(stderr, "vxhost: %s line %d: group NUMBER NAME KIND [MODE]\n",
                             path.c_str(), number);
                return false;
            }
            words >> mode;
            group.record.first_text = vxhost::to_utf16(group.name);
            group.record.storage_kind = storage_kind(storage);
            group.record.BadQualityMode = mode;
            groups.push_back(std::move(group));
            continue;
        }
        std::string tag, column;
        if (kind != "tag" || groups.empty() || !(words >> tag >> column)) {
            std::fprintf(stderr, "vxhost: %s line %d: tag TAGNAME COLUMN after a group line\n",
                         path.c_str(), number);
            return false;
        }
        HostGroup& group = groups.back();
        CTrendTagInfo info;
        info.group_index = group.number - 1;
        info.tag_name = vxhost::to_utf16(upper_case(tag));
        info.column_name = vxhost::to_utf16(column);
        info.column_number = static_cast<int32_t>(group.record.tags.size()) + 1;
        group.record.tags.push_back(std::move(info));
    }
    return true;
}

// Starts the trend program once: binds the exports, opens the tag database and sets the
// groups. False when it could not.
bool start_trend_program(const Runtime& runtime) {
    TrendProgram& program = trend_program();
    if (program.started)
        return program.ready;
    program.started = true;
    if (!program.exports.bind_all(runtime))
        return false;
    if (program.exports.open() != 1) {
        std::fprintf(stderr, "vxhost: the tag database does not open\n");
        return false;
    }
    const std::string path = vxhost::to_utf8(runtime.config_folder()) + "/TrendGroups.txt";
    if (!read_groups(path, program.groups))
        return false;
    for (const HostGroup& group : program.groups) {
        program.exports.set_group(group.number - 1, &group.record);
        std::printf("trend group %d: %s, %d tags\n", group.number, group.name.c_str(),
                    static_cast<int>(group.record.tags.size()));
    }
    program.ready = true;
    return true;
}

// The group named by a command's word; null (printed) when there is none.
const HostGroup* find_group(const std::string& word) {
    for (const HostGroup& group : trend_program().groups) {
        if (group.name == word || std::to_string(group.number) == word)
            return &group;
    }
    std::fprintf(stderr, "vxhost: no trend group %s\n", word.c_str());
    return nullptr;
}

constexpr int64_t seconds_from_1601_to_1970 = 11644473600;

FILETIME filetime_of_unix(int64_t seconds, int64_t nanoseconds = 0) {
    const uint64_t count = static_cast<uint64_t>(seconds + seconds_from_1601_to_1970) * 10000000u +
                           static_cast<uint64_t>(nanoseconds / 100);
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// The UTC time now, to 100 ns (a row added this second lies before it).
FILETIME now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return filetime_of_unix(time.tv_sec, time.tv_nsec);
}

// A UTC time of a command: "now" or "YYYY-MM-DDTHH:MM[:SS][Z]"; false when it is neither.
bool read_time(const std::string& text, FILETIME& time) {
    if (text == "now") {
        time = now();
        return true;
    }
    std::tm fields{};
    int consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d%n", &fields.tm_year, &fields.tm_mon,
                    &fields.tm_mday, &fields.tm_hour, &fields.tm_min, &consumed) != 5) {
        std::fprintf(stderr, "vxhost: %s is not a time (YYYY-MM-DDTHH:MM[:SS] or now)\n",
                     text.c_str());
        return false;
    }
    int seconds_consumed = 0;
    if (text[static_cast<size_t>(consumed)] == ':' &&
        std::sscanf(text.c_str() + consumed, ":%2d%n", &fields.tm_sec, &seconds_consumed) == 1)
        consumed += seconds_consumed;
    const std::string rest = text.substr(static_cast<size_t>(consumed));
    if (!rest.empty() && rest != "Z") {
        std::fprintf(stderr, "vxhost: %s is not a time (YYYY-MM-DDTHH:MM[:SS] or now)\n",
                     text.c_str());
        return false;
    }
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    time = filetime_of_unix(timegm(&fields));
    return true;
}

std::string time_text(const FILETIME& time) {
    const uint64_t count = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const std::time_t seconds =
        static_cast<std::time_t>(count / 10000000u) - seconds_from_1601_to_1970;
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &fields);
    return text;
}

// Prints rows of the group, read by its storage kind with TRGetRegisters2 (day files or
// database), or with a batch name those of that batch (TRDBGetRegisters); the number
// printed.
int print_rows(const HostGroup& group, const FILETIME& start, int backward, double hours,
               const char16_t* batch) {
    constexpr int maximum = 10000;
    const size_t tags = group.record.tags.size();
    std::vector<double> values(maximum * (tags > 0 ? tags : 1));
    std::vector<TrendRow> rows(maximum);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].values = &values[i * (tags > 0 ? tags : 1)];
    int count = 0;
    const FILETIME no_offset{0, 0};
    if (batch != nullptr)
        trend_program().exports.registers(rows.data(), &count, group.number - 1, &start, backward,
                                          hours, maximum, batch, &no_offset, 0);
    else
        trend_program().exports.group_registers(rows.data(), &count, group.number, &start, backward,
                                                hours, maximum, nullptr, &no_offset,
                                                static_cast<int>(tags > 0 ? tags : 1), 0);
    for (int i = 0; i < count; ++i) {
        std::printf("%s", time_text(rows[static_cast<size_t>(i)].time).c_str());
        for (size_t tag = 0; tag < tags; ++tag)
            std::printf("  %s=%g",
                        vxhost::to_utf8(group.record.tags[tag].column_name.c_str()).c_str(),
                        rows[static_cast<size_t>(i)].values[tag]);
        std::printf("\n");
    }
    std::printf("%d rows\n", count);
    return count;
}

int trend_record(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    const int count = std::atoi(arguments[1].c_str());
    if (group == nullptr || count < 1) {
        if (group != nullptr)
            std::fprintf(stderr, "vxhost: trend-record takes a count of 1 or more\n");
        return 2;
    }
    int failed = 0;
    for (int row = 1; row <= count; ++row) {
        if (row > 1)
            sleep(1);
        const int added = trend_program().exports.add(group->number - 1);
        std::printf("row %d %s at %s\n", row, added == 1 ? "added" : "NOT added",
                    time_text(now()).c_str());
        std::fflush(stdout);
        failed += added == 1 ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

int trend(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    FILETIME start{};
    if (group == nullptr || !read_time(arguments[1], start))
        return 2;
    const double hours = std::atof(arguments[2].c_str());
    const bool backward = arguments.size() > 3 && arguments[3] == "back";
    if (hours <= 0 || (arguments.size() > 3 && !backward) || arguments.size() > 4) {
        std::fprintf(stderr, "vxhost: trend GROUP FROM HOURS [back]\n");
        return 2;
    }
    print_rows(*group, start, backward ? 1 : 0, hours, nullptr);
    return 0;
}

int batch_start(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    if (group == nullptr)
        return 2;
    std::string text;
    for (size_t i = 2; i < arguments.size(); ++i)
        text += (i > 2 ? " " : "") + arguments[i];
    const std::u16string name = vxhost::to_utf16(arguments[1]);
    const std::u16string description = vxhost::to_utf16(text);
    const int started =
        trend_program().exports.batch_start(group->number - 1, name.c_str(), description.c_str());
    std::printf("batch %s %s\n", arguments[1].c_str(), started == 1 ? "started" : "NOT started");
    return started == 1 ? 0 : 1;
}

int batch_end(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    if (group == nullptr)
        return 2;
    const int ended = trend_program().exports.batch_end(group->number - 1);
    std::printf("%s\n", ended > 0 ? "batch ended" : "no batch runs");
    return ended > 0 ? 0 : 1;
}

int batch(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    if (group == nullptr)
        return 2;
    const std::u16string name = vxhost::to_utf16(arguments[1]);
    FILETIME start{}, end{};
    if (trend_program().exports.batch_interval(group->number - 1, name.c_str(), &start, &end) !=
        1) {
        std::printf("batch %s not found\n", arguments[1].c_str());
        return 1;
    }
    std::printf("batch %s: %s to %s\n", arguments[1].c_str(), time_text(start).c_str(),
                time_text(end).c_str());
    // A batch read runs back from the batch's end over its length at most.
    print_rows(*group, end, 1, 1e6, name.c_str());
    return 0;
}

int trend_sync(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const HostGroup* group = find_group(arguments[0]);
    FILETIME from{}, to{};
    if (group == nullptr || !read_time(arguments[1], from) || !read_time(arguments[2], to))
        return 2;
    const int synchronised = trend_program().exports.sync(group->number - 1, from, to);
    std::printf("synchronisation %s, state %d\n", synchronised == 1 ? "done" : "FAILED",
                trend_program().exports.sync_status(group->number - 1));
    return synchronised == 1 ? 0 : 1;
}

const vxhost::HostCommandRegistration record_command({"trend-record", 2, "trend-record GROUP COUNT",
                                                      &trend_record});
const vxhost::HostCommandRegistration trend_command({"trend", 3, "trend GROUP FROM HOURS [back]",
                                                     &trend});
const vxhost::HostCommandRegistration
    batch_start_command({"batch-start", 2, "batch-start GROUP NAME [TEXT]", &batch_start});
const vxhost::HostCommandRegistration batch_end_command({"batch-end", 1, "batch-end GROUP",
                                                         &batch_end});
const vxhost::HostCommandRegistration batch_command({"batch", 2, "batch GROUP NAME", &batch});
const vxhost::HostCommandRegistration sync_command({"trend-sync", 3, "trend-sync GROUP FROM TO",
                                                    &trend_sync});

} // namespace
