// Readers of /proc/meminfo, /proc/self/status and /proc/self/maps for the memory
// figures of the diagnostic logs. The files are small texts of "Name:  value kB"
// lines (maps: "start-end perms ..."), read whole on each call; the address-space size
// does not change while the process runs and is read once.
#include "platform/memory_status.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

// The whole text of a /proc file (whose size the system reports as 0); empty when it
// cannot be read.
std::string read_proc_file(const char* name) {
    std::string text;
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return text;
    char block[4096];
    for (;;) {
        const ssize_t got = read(descriptor, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(block, static_cast<size_t>(got));
    }
    close(descriptor);
    return text;
}

// The number after "<name>:" at the start of a line of `text`; false when no such line
// holds a number.
bool find_figure(std::string_view text, std::string_view name, uint64_t& value) {
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
            line[name.size()] != ':')
            continue;
        line.remove_prefix(name.size() + 1);
        const size_t digits = line.find_first_not_of(" \t");
        if (digits == std::string_view::npos)
            return false;
        const char* first = line.data() + digits;
        return std::from_chars(first, line.data() + line.size(), value).ec == std::errc();
    }
    return false;
}

uint64_t figure_or_zero(std::string_view text, std::string_view name) {
    uint64_t value = 0;
    return find_figure(text, name, value) ? value : 0;
}

// RAM that can be had without swapping; older kernels lack "MemAvailable".
uint64_t available_physical(std::string_view meminfo) {
    uint64_t value = 0;
    if (find_figure(meminfo, "MemAvailable", value))
        return value;
    return figure_or_zero(meminfo, "MemFree") + figure_or_zero(meminfo, "Buffers") +
           figure_or_zero(meminfo, "Cached");
}

// The end of the highest user mapping listed in /proc/self/maps, rounded up to a power
// of two: the top of the user address range (2^47 or 2^48 on the usual 64-bit systems).
// Mappings above 2^63 (the x86-64 vsyscall page) belong to the kernel's range.
uint64_t top_of_user_range(std::string_view maps) {
    uint64_t highest = 0;
    for (size_t start = 0; start < maps.size();) {
        size_t end = maps.find('\n', start);
        if (end == std::string_view::npos)
            end = maps.size();
        const std::string_view line = maps.substr(start, end - start);
        start = end + 1;
        const size_t dash = line.find('-');
        if (dash == std::string_view::npos)
            continue;
        uint64_t mapping_end = 0;
        const char* first = line.data() + dash + 1;
        if (std::from_chars(first, line.data() + line.size(), mapping_end, 16).ec != std::errc())
            continue;
        if (mapping_end < (uint64_t{1} << 63))
            highest = std::max(highest, mapping_end);
    }
    return highest == 0 ? 0 : std::bit_ceil(highest);
}

uint64_t read_address_space_bytes() {
    const uint64_t top = top_of_user_range(read_proc_file("/proc/self/maps"));
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return top;
    const uint64_t limited = static_cast<uint64_t>(limit.rlim_cur);
    return top == 0 ? limited : std::min(top, limited);
}

} // namespace

uint64_t address_space_bytes() {
    static std::once_flag taken;
    static uint64_t bytes = 0;
    std::call_once(taken, [] { bytes = read_address_space_bytes(); });
    return bytes;
}

MemoryStatus memory_status_from(std::string_view meminfo, std::string_view self_status,
                                uint64_t address_space) {
    MemoryStatus status;
    status.total_physical_kb = figure_or_zero(meminfo, "MemTotal");
    status.available_physical_kb = std::min(available_physical(meminfo), status.total_physical_kb);
    status.available_page_file_kb =
        status.available_physical_kb + figure_or_zero(meminfo, "SwapFree");
    if (status.total_physical_kb != 0) {
        const uint64_t used = status.total_physical_kb - status.available_physical_kb;
        status.memory_load = static_cast<uint32_t>(used * 100 / status.total_physical_kb);
    }
    status.total_virtual_kb = address_space / 1024;
    const uint64_t mapped_kb = figure_or_zero(self_status, "VmSize");
    status.available_virtual_kb =
        status.total_virtual_kb > mapped_kb ? status.total_virtual_kb - mapped_kb : 0;
    return status;
}

namespace {
std::mutex source_mutex;
std::function<MemoryStatus()> source_for_testing;
} // namespace

MemoryStatus read_memory_status() {
    std::function<MemoryStatus()> source;
    {
        std::lock_guard<std::mutex> hold(source_mutex);
        source = source_for_testing;
    }
    if (source)
        return source();
    return memory_status_from(read_proc_file("/proc/meminfo"), read_proc_file("/proc/self/status"),
                              address_space_bytes());
}

void set_memory_status_source_for_testing(std::function<MemoryStatus()> source) {
    std::lock_guard<std::mutex> hold(source_mutex);
    source_for_testing = std::move(source);
}

} // namespace platform
