// The periodic stack and complete dumps with their ring logs, their numbering and the
// pruning of old files.
#include "foundation/periodic_dumps.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/dump_writer.h"
#include "foundation/export_guard.h"
#include "foundation/mini_dumper.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The most digits a file number may have: larger ones do not fit the counter.
constexpr size_t max_number_digits = 9;
constexpr size_t min_number_digits = 4;

// One of the two kinds: its names, its dump size and where its state is kept.
struct PeriodicKind {
    const char16_t* dump_prefix;
    const char16_t* log_prefix;
    int small;
    uint64_t CStartupOptions::*period;
    uint32_t CPeriodicDumpState::*last_tick;
    int CPeriodicDumpState::*dump_counter;
    int CPeriodicDumpState::*log_counter;
    uint64_t CPeriodicDumpState::*carried;
};

constexpr PeriodicKind stack_kind{u"WinDumpStack",
                                  u"TcpServerStackLog",
                                  1,
                                  &CStartupOptions::stack_dump_period,
                                  &CPeriodicDumpState::last_stack_dump_tick,
                                  &CPeriodicDumpState::stack_dump_counter,
                                  &CPeriodicDumpState::stack_log_counter,
                                  &CPeriodicDumpState::stack_carried_milliseconds};
constexpr PeriodicKind complete_kind{u"WinDumpComplete",
                                     u"TcpServerCompleteLog",
                                     0,
                                     &CStartupOptions::complete_dump_period,
                                     &CPeriodicDumpState::last_complete_dump_tick,
                                     &CPeriodicDumpState::complete_dump_counter,
                                     &CPeriodicDumpState::complete_log_counter,
                                     &CPeriodicDumpState::complete_carried_milliseconds};

// A tick difference this large is carried before it can wrap: half the tick's range.
constexpr uint32_t carry_threshold = 0x80000000u;

constexpr char16_t failed_dump_message[] =
    u"Dump could not be generated, the maximum number of dump files was probably exceeded";

PeriodicDumpTime local_time_now() {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return PeriodicDumpTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min};
}

bool all_digits(std::u16string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

struct NumberedFile {
    std::u16string path;
    int number;
};

// The files of one name form in the folder, with their numbers.
std::vector<NumberedFile> numbered_files(std::u16string_view folder, std::u16string_view prefix,
                                         std::u16string_view extension) {
    std::vector<NumberedFile> files;
    const std::u16string pattern =
        std::u16string(folder) + std::u16string(prefix) + u"_*" + std::u16string(extension);
    for (const platform::FindEntry& entry : platform::find_files(pattern)) {
        const int number = entry.is_folder ? -1 : PeriodicFileNumber(entry.name, prefix, extension);
        if (number >= 0)
            files.push_back({entry.path, number});
    }
    return files;
}

int highest_number(std::u16string_view folder, std::u16string_view prefix,
                   std::u16string_view extension) {
    int highest = 0;
    for (const NumberedFile& file : numbered_files(folder, prefix, extension))
        highest = std::max(highest, file.number);
    return highest;
}

// Deletes the files numbered above the counter or `history` or more below it, so that
// those numbered counter - history + 1 .. counter stay. A history of 0 or less keeps
// the file just written: a dump is never deleted the moment it was made.
void prune(std::u16string_view folder, std::u16string_view prefix, std::u16string_view extension,
           int counter, int history) {
    history = std::max(history, 1);
    for (const NumberedFile& file : numbered_files(folder, prefix, extension)) {
        const int64_t below = int64_t{counter} - file.number;
        if (file.number > counter || below >= history)
            platform::delete_file(file.path);
    }
}

// Writes the dump under its name through VXGenerateDumpFileEx, which reports a failure
// in the diagnostic log; a name too long for the export's buffer is reported the same way.
void generate_dump(const std::u16string& name, int small) {
    char16_t buffer[260] = {};
    if (name.size() >= 260) {
        VXTraceDebugEx(failed_dump_message, nullptr, 1);
        return;
    }
    std::copy(name.begin(), name.end(), buffer);
    VXGenerateDumpFileEx(nullptr, buffer, small);
}

// Continues a counter of 0 from the files in the folder, then counts one on.
int next_number(int& counter, std::u16string_view folder, std::u16string_view prefix,
                std::u16string_view extension) {
    if (counter == 0)
        counter = highest_number(folder, prefix, extension);
    return ++counter;
}

// Milliseconds since the kind's last dump: the carried count and the tick difference.
// A difference of half the tick's range or more is carried into the count and the
// last tick moves to now, so that the difference never wraps between two calls.
uint64_t elapsed_since_last_dump(uint32_t& last_tick, uint64_t& carried, uint32_t now) {
    const uint32_t since = now - last_tick;
    const uint64_t elapsed = carried + since;
    if (since >= carry_threshold) {
        carried = elapsed;
        last_tick = now;
    }
    return elapsed;
}

// Whether the kind is enabled and its period has passed.
bool dump_is_due(CVoxtaneApp& app, const PeriodicKind& kind) {
    CStartupOptions& options = app.m_startupOptions;
    const uint64_t period = options.*kind.period;
    if (options.enable_periodic_dumps == 0 || period == 0)
        return false;
    return elapsed_since_last_dump(app.m_periodicDumps.*kind.last_tick,
                                   app.m_periodicDumps.*kind.carried,
                                   platform::tick_count()) >= period;
}

void run_kind(CVoxtaneApp& app, const PeriodicKind& kind) {
    CStartupOptions& options = app.m_startupOptions;
    if (!dump_is_due(app, kind))
        return;
    const PeriodicDumpTime time = local_time_now();
    char16_t folder_buffer[260] = {};
    if (APAppWebPath(u"Dump/", folder_buffer) == nullptr)
        return;
    const std::u16string folder = folder_buffer;
    secure_dump_folder(platform::resolve_path(folder).c_str());

    // Start-up sets the dump counters back to 0; the log counter of the kind follows, so
    // that a restart in the same process continues the logs from the folder as well.
    int& log_counter = app.m_periodicDumps.*kind.log_counter;
    if (app.m_periodicDumps.*kind.dump_counter == 0)
        log_counter = 0;
    const int dump_number =
        next_number(app.m_periodicDumps.*kind.dump_counter, folder, kind.dump_prefix, u".dmp");
    generate_dump(PeriodicFileName(folder, kind.dump_prefix, time, dump_number, u".dmp"),
                  kind.small);
    prune(folder, kind.dump_prefix, u".dmp", dump_number, options.periodic_history_size);

    const int log_number = next_number(log_counter, folder, kind.log_prefix, u".log");
    app.m_periodicDumps.*kind.last_tick = platform::tick_count();
    app.m_periodicDumps.*kind.carried = 0;
    const std::u16string log_name =
        PeriodicFileName(folder, kind.log_prefix, time, log_number, u".log");
    VXTraceDataLogSaveFile(log_name.c_str(), 1);
    prune(folder, kind.log_prefix, u".log", log_number, options.periodic_history_size);
}

} // namespace

void ResetPeriodicDumps() {
    CPeriodicDumpState& dumps = GetVoxtaneApp().m_periodicDumps;
    dumps = CPeriodicDumpState{};
    const uint32_t now = platform::tick_count();
    dumps.last_stack_dump_tick = now;
    dumps.last_complete_dump_tick = now;
}

void RunPeriodicDumps() {
    run_locked_void(u"RunPeriodicDumps", [] {
        CVoxtaneApp& app = GetVoxtaneApp();
        PrepareCrashFilter();
        run_kind(app, stack_kind);
        run_kind(app, complete_kind);
    });
}

std::u16string PeriodicFileName(std::u16string_view folder, std::u16string_view prefix,
                                const PeriodicDumpTime& time, int counter,
                                std::u16string_view extension) {
    const int year = time.year > 2000 ? time.year - 2000 : time.year;
    return platform::Format(u"%s%s_%02d_%02d_%02d_%02d_%02d_%04d%s", folder, prefix, year,
                            time.month, time.day, time.hour, time.minute, counter, extension);
}

int PeriodicFileNumber(std::u16string_view name, std::u16string_view prefix,
                       std::u16string_view extension) {
    if (name.size() <= prefix.size() + extension.size() ||
        !platform::equal_ignoring_case(name.substr(0, prefix.size()), prefix) ||
        !platform::equal_ignoring_case(name.substr(name.size() - extension.size()), extension))
        return -1;
    // What lies between: "_YY_MM_DD_hh_mm_NNNN", six groups of digits.
    std::u16string_view fields =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    std::u16string_view number;
    for (int field = 0; field < 6; ++field) {
        if (fields.empty() || fields.front() != u'_')
            return -1;
        fields.remove_prefix(1);
        const size_t end = std::min(fields.find(u'_'), fields.size());
        if (!all_digits(fields.substr(0, end)))
            return -1;
        number = fields.substr(0, end);
        fields.remove_prefix(end);
    }
    if (!fields.empty() || number.size() < min_number_digits || number.size() > max_number_digits)
        return -1;
    return platform::text_to_int(number);
}
