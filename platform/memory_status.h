// The memory figures of the diagnostic logs, read from /proc: physical memory and the
// memory that can still be committed from /proc/meminfo, the process's virtual address
// space from /proc/self/status and its address-space size. Every figure is in KB and
// 64-bit (a 64-bit address space holds far more than 4 G KB).
//
//   platform::MemoryStatus status = platform::read_memory_status();
//   uint64_t free_kb = status.available_physical_kb;
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

struct MemoryStatus {
    // Installed RAM ("MemTotal") and the part of it that can be had without swapping
    // ("MemAvailable"; free plus buffers and page cache on kernels without it).
    uint64_t total_physical_kb = 0;
    uint64_t available_physical_kb = 0;
    // What can still be committed: available RAM plus free swap ("SwapFree").
    uint64_t available_page_file_kb = 0;
    // The process's address space and the part of it not mapped ("VmSize").
    uint64_t total_virtual_kb = 0;
    uint64_t available_virtual_kb = 0;
    // Share of physical memory in use, 0 to 100.
    uint32_t memory_load = 0;
};

// The figures now. A figure whose source cannot be read is 0.
MemoryStatus read_memory_status();
// Replaces the figures read_memory_status gives (a test sets the memory a machine has);
// an empty function restores /proc.
void set_memory_status_source_for_testing(std::function<MemoryStatus()> source);

// The figures told by the texts of /proc/meminfo and /proc/self/status and by the size
// of the address space in bytes (the parsing half of read_memory_status). Lines that
// are missing or malformed count as 0.
MemoryStatus memory_status_from(std::string_view meminfo, std::string_view self_status,
                                uint64_t address_space_bytes);

// The size of the process's address space in bytes: the address-space limit when one
// is set, else the top of the user address range (the highest mapping's end rounded up
// to a power of two). Taken once per process.
uint64_t address_space_bytes();

} // namespace platform
