// The rows of "Dump/MemoryLog.csv" and the process's memory-log state.
#include "foundation/memory_log.h"

#include "foundation/diagnostic_log.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/format.h"
#include "tags/tag_seams.h"

namespace {

// Process-wide and touched only under RuntimeLock.
struct MemoryLogState {
    // Number of the next row.
    uint32_t sample = 0;
    // Whether the first row's tick and figures were taken.
    bool first_taken = false;
    // These three baselines mean something only once first_taken is true.
    uint32_t first_tick = 0;
    uint64_t first_available_physical_kb = 0;
    uint64_t first_available_virtual_kb = 0;
    // Whether this process has written the header line.
    bool header_written = false;
};

MemoryLogState memory_log_state;

constexpr uint32_t milliseconds_per_minute = 60000;

// A missing count gives an empty field rather than 0, so the column stays in place and cannot be
// mistaken for a real zero.
std::u16string optional_count(const std::optional<uint32_t>& count) {
    return count ? platform::Format(u"%d", *count) : std::u16string();
}

// Both values become signed before subtracting, because available memory can also grow: 1000
// before and 1200 now gives -200, where unsigned arithmetic would wrap to a huge number.
int64_t difference(uint64_t before, uint64_t now) {
    return static_cast<int64_t>(before) - static_cast<int64_t>(now);
}

} // namespace

// Builds 13 tab-separated fields. The task names are joined with ", " so that however many are
// running they fill a single field.
std::u16string FormatMemoryLogRow(const CMemoryLogRow& row) {
    std::u16string tasks;
    for (const std::u16string& name : row.task_names) {
        if (!tasks.empty())
            tasks += u", ";
        tasks += name;
    }
    const platform::MemoryStatus& memory = row.memory;
    return platform::Format(
        u"%lld\t%s\t%s\t%d\t%lld\t%lld\t%s\t%s\t%lld\t%lld\t%lld\t%lld\t%d",
        static_cast<int64_t>(row.sample), FormatDiagnosticTime(row.local_time), tasks,
        row.thin_clients, static_cast<int64_t>(row.period_minutes),
        static_cast<int64_t>(memory.available_page_file_kb), optional_count(row.gdi_objects),
        optional_count(row.user_objects), static_cast<int64_t>(memory.available_virtual_kb),
        row.allocated_virtual_kb, static_cast<int64_t>(memory.available_physical_kb),
        row.allocated_physical_kb, static_cast<int>(memory.memory_load));
}

void WriteMemoryLogRow(std::u16string_view path) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    MemoryLogState& state = memory_log_state;
    CMemoryLogRow row;
    row.memory = platform::read_memory_status();
    const uint32_t now = platform::tick_count();
    // The first call sets the baselines from its own readings, so the first row shows a period of
    // 0 and 0 KB allocated; later rows are measured against it.
    if (!state.first_taken) {
        state.first_taken = true;
        state.first_tick = now;
        state.first_available_physical_kb = row.memory.available_physical_kb;
        state.first_available_virtual_kb = row.memory.available_virtual_kb;
    }
    // The flag takes the result of the append, so a header that could not be written is tried
    // again before the next row.
    if (!state.header_written)
        state.header_written = AppendDiagnosticLine(memory_log_header, path);

    // Numbering starts at 0, and a number is used up even if appending its row fails.
    row.sample = state.sample++;
    row.local_time = platform::local_time_as_filetime();
    row.task_names = RunningTaskNames();
    row.thin_clients = GetVoxtaneApp().m_currentThinClients;
    // The 32-bit unsigned subtraction stays right when the tick counter wraps: from 4294967000 to
    // 119704 is 120000 ms, or 2 minutes. Part minutes are cut off, so 119999 ms counts as 1.
    row.period_minutes = static_cast<uint32_t>(now - state.first_tick) / milliseconds_per_minute;
    row.allocated_virtual_kb =
        difference(state.first_available_virtual_kb, row.memory.available_virtual_kb);
    row.allocated_physical_kb =
        difference(state.first_available_physical_kb, row.memory.available_physical_kb);
    AppendDiagnosticLine(FormatMemoryLogRow(row), path);
}

void restart_memory_log_for_testing() {
    // Takes the lock itself, unlike WriteMemoryLogRow, which expects its caller to hold it.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    // Clears the baselines and the header flag along with the row number, so the next row writes a
    // header again and starts from sample 0.
    memory_log_state = MemoryLogState{};
}
