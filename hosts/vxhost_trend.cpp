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
// are printed in UTC. The groups file is described in hosts/vxhost_trend_groups.h (MODE:
// the bad-quality mode, 0 the value plus the expression, 4 the bad-value mark).
#include "hosts/vxhost_trend_groups.h"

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
        return bind(runtime, add, "TRDBAdd") && bind(runtime, registers, "TRDBGetRegisters") &&
               bind(runtime, group_registers, "TRGetRegisters2") &&
               bind(runtime, batch_start, "TRDBBatchStart") &&
               bind(runtime, batch_end, "TRDBBatchEnd") &&
               bind(runtime, batch_interval, "TRDBGetBatchInterval") &&
               bind(runtime, sync, "TRSyncGroup") &&
               bind(runtime, sync_status, "TRSyncGroupStatus");
    }
};

// What the first trend command set up; later commands use it as it is.
struct TrendProgram {
    bool started = false;
    bool ready = false;
    TrendExports exports;
};

TrendProgram& trend_program() {
    static TrendProgram program;
    return program;
}

// Starts the trend program once: binds the exports and sets the groups (opening the tag
// database). False when it could not.
bool start_trend_program(const Runtime& runtime) {
    TrendProgram& program = trend_program();
    if (!program.started) {
        program.started = true;
        program.ready =
            program.exports.bind_all(runtime) && vxhost::trend_groups(runtime) != nullptr;
    }
    return program.ready;
}

// A UTC time of a command; false, with the reason printed, when it is none.
bool read_time(const std::string& text, FILETIME& time) {
    if (vxhost::read_utc_time(text, time))
        return true;
    std::fprintf(stderr, "vxhost: %s is not a time (YYYY-MM-DDTHH:MM[:SS] or now)\n", text.c_str());
    return false;
}

// Prints rows of the group, read by its storage kind with TRGetRegisters2 (day files or
// database), or with a batch name those of that batch (TRDBGetRegisters); the number
// printed.
int print_rows(const vxhost::HostTrendGroup& group, const FILETIME& start, int backward,
               double hours, const char16_t* batch) {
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
        std::printf("%s", vxhost::utc_time_text(rows[static_cast<size_t>(i)].time).c_str());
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
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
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
                    vxhost::utc_time_text(vxhost::utc_now()).c_str());
        std::fflush(stdout);
        failed += added == 1 ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}

int trend(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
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
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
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
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
    if (group == nullptr)
        return 2;
    const int ended = trend_program().exports.batch_end(group->number - 1);
    std::printf("%s\n", ended > 0 ? "batch ended" : "no batch runs");
    return ended > 0 ? 0 : 1;
}

int batch(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
    if (group == nullptr)
        return 2;
    const std::u16string name = vxhost::to_utf16(arguments[1]);
    FILETIME start{}, end{};
    if (trend_program().exports.batch_interval(group->number - 1, name.c_str(), &start, &end) !=
        1) {
        std::printf("batch %s not found\n", arguments[1].c_str());
        return 1;
    }
    std::printf("batch %s: %s to %s\n", arguments[1].c_str(), vxhost::utc_time_text(start).c_str(),
                vxhost::utc_time_text(end).c_str());
    // A batch read runs back from the batch's end over its length at most.
    print_rows(*group, end, 1, 1e6, name.c_str());
    return 0;
}

int trend_sync(const Runtime& runtime, const std::vector<std::string>& arguments) {
    if (!start_trend_program(runtime))
        return 1;
    const vxhost::HostTrendGroup* group = vxhost::find_trend_group(runtime, arguments[0]);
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
