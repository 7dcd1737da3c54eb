// The memory log "Dump/MemoryLog.csv" of the web folder: one row of TAB-separated
// figures per diagnostic entry (VXTraceDebugEx), preceded once per process by the
// header line of its 13 column names. Rows are numbered from 0 in each process; the
// "Allocated" columns and the period are measured from the process's first row. All
// memory figures are in KB and 64-bit; the GDI and user object columns stay empty, as
// this system has no such counts.
//
//   WriteMemoryLogRow(u"/apps/demo/web/Dump/MemoryLog.csv");   // under RuntimeLock
#pragma once

#include "exports/types.h"
#include "platform/memory_status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The header line: the 13 column names separated by TAB.
inline constexpr std::u16string_view memory_log_header =
    u"Sampling #\tSampling Date/Time\tTasks Running\tThin Clients\tPeriod (Min.)\t"
    u"Available Page Files (KB)\tGDI Objects\tUser Objects\tAvailable Virtual Memory (KB)\t"
    u"Allocated Virtual Memory (KB)\tAvailable Physical Memory (KB)\t"
    u"Allocated Physical Memory (KB)\tPhysical Memory Load (%)";

// The figures of one row.
struct CMemoryLogRow {
    uint32_t sample = 0;
    FILETIME local_time{};
    std::vector<std::u16string> task_names;
    int thin_clients = 0;
    uint32_t period_minutes = 0;
    platform::MemoryStatus memory;
    std::optional<uint32_t> gdi_objects;
    std::optional<uint32_t> user_objects;
    // Available at the first row minus available now (negative when more is free).
    int64_t allocated_virtual_kb = 0;
    int64_t allocated_physical_kb = 0;
};

// The row's text: the 13 values in header order, separated by TAB, numbers in signed
// decimal, an unavailable object count as an empty value.
std::u16string FormatMemoryLogRow(const CMemoryLogRow& row);

// Appends one row (the header first in the first call of the process that gets it
// written) to the file at `path` through AppendDiagnosticLine. Called under RuntimeLock.
void WriteMemoryLogRow(std::u16string_view path);

// For tests: forgets the rows of the process, so that the next row is a first row again
// (header, number 0, its tick and figures the base of the period and "Allocated" columns).
void restart_memory_log_for_testing();
