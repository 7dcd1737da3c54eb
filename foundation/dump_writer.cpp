// The dump writer (format in dump_writer.h). Everything below WriteCrashDump runs in
// signal handlers too: it keeps to async-signal-safe calls, writes through raw system
// calls (so that no interceptor inspects the memory it copies) and uses only the
// caller's scratch buffers.
#include "foundation/dump_writer.h"

#include "foundation/app_folders.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<bool> writer_missing{false};
// The system's page size, taken before any signal handler needs it.
std::atomic<size_t> page_size{4096};

constexpr uint32_t dump_format_version = 1;
constexpr uint32_t flag_complete_dump = 1;
constexpr size_t info_payload_size = 64;
constexpr size_t zero_block_size = 65536;
const unsigned char zero_block[zero_block_size] = {};

constexpr uint32_t record_type(const char (&name)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(name[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(name[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(name[3])) << 24;
}

void put_u32(unsigned char* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

void put_u64(unsigned char* at, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * i));
}

ssize_t raw_write(int descriptor, const void* data, size_t count) {
    return static_cast<ssize_t>(syscall(SYS_write, descriptor, data, count));
}

// The dump file being written, with its position kept so that record lengths can be
// written back once a record is complete. After the first failure nothing more is
// written and `ok` stays false.
class DumpOutput {
public:
    explicit DumpOutput(int descriptor) : descriptor_(descriptor) {}
    bool ok() const { return ok_; }
    uint64_t position() const { return position_; }

    void write(const void* data, size_t count) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (ok_ && count > 0) {
            const ssize_t written = raw_write(descriptor_, bytes, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                ok_ = false;
                return;
            }
            bytes += written;
            count -= static_cast<size_t>(written);
            position_ += static_cast<uint64_t>(written);
        }
    }

    // Copies `count` bytes of this process's memory from `address`; a page that
    // cannot be read is written as zeros, so the record keeps its announced length.
    void write_memory(uintptr_t address, size_t count) {
        const size_t page = page_size.load(std::memory_order_relaxed);
        while (ok_ && count > 0) {
            const ssize_t written =
                raw_write(descriptor_, reinterpret_cast<const void*>(address), count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && errno == EFAULT) {
                const size_t rest = std::min(count, page - address % page);
                write_zeros(rest);
                address += rest;
                count -= rest;
                continue;
            }
            if (written <= 0) {
                ok_ = false;
                return;
            }
            address += static_cast<uintptr_t>(written);
            count -= static_cast<size_t>(written);
            position_ += static_cast<uint64_t>(written);
        }
    }

    // Writes the 8-byte value at an earlier offset and comes back to the end.
    void patch_u64(uint64_t offset, uint64_t value) {
        if (!ok_)
            return;
        unsigned char bytes[8];
        put_u64(bytes, value);
        const uint64_t end = position_;
        if (lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            ok_ = false;
            return;
        }
        position_ = offset;
        write(bytes, sizeof bytes);
        if (ok_ && lseek(descriptor_, static_cast<off_t>(end), SEEK_SET) < 0)
            ok_ = false;
        position_ = end;
    }

private:
    void write_zeros(size_t count) {
        while (ok_ && count > 0) {
            const size_t part = std::min(count, zero_block_size);
            write(zero_block, part);
            count -= part;
        }
    }

    int descriptor_;
    uint64_t position_ = 0;
    bool ok_ = true;
};

// Writes a record header with a length of 0 and returns where the length stands.
uint64_t begin_record(DumpOutput& out, const char (&type)[5]) {
    unsigned char header[16] = {};
    put_u32(header, record_type(type));
    out.write(header, sizeof header);
    return out.position() - 8;
}

// Writes the record's real length back into its header.
void end_record(DumpOutput& out, uint64_t length_offset) {
    out.patch_u64(length_offset, out.position() - (length_offset + 8));
}

void write_record(DumpOutput& out, const char (&type)[5], const void* payload, size_t count) {
    const uint64_t length_offset = begin_record(out, type);
    out.write(payload, count);
    end_record(out, length_offset);
}

bool is_fault_signal(int signal_number) {
    return signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE ||
           signal_number == SIGILL;
}

// The instruction and stack pointers of the interrupted code.
void machine_context_pointers(const void* context, uint64_t& instruction, uint64_t& stack) {
    instruction = 0;
    stack = 0;
    if (context == nullptr)
        return;
    const auto* machine = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    instruction = static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_RIP]);
    stack = static_cast<uint64_t>(machine->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    instruction = machine->uc_mcontext.pc;
    stack = machine->uc_mcontext.sp;
#else
    (void)machine;
#endif
}

void write_info(DumpOutput& out, const CrashExceptionPointers* pointers) {
    unsigned char payload[info_payload_size] = {};
    put_u32(payload + 0, static_cast<uint32_t>(getpid()));
    put_u32(payload + 4, static_cast<uint32_t>(syscall(SYS_gettid)));
    if (pointers != nullptr) {
        put_u32(payload + 8, pointers->cause);
        put_u32(payload + 12, static_cast<uint32_t>(pointers->signal_number));
        if (pointers->info != nullptr) {
            put_u32(payload + 16, static_cast<uint32_t>(pointers->info->si_code));
            put_u32(payload + 20, static_cast<uint32_t>(pointers->info->si_errno));
            if (is_fault_signal(pointers->signal_number))
                put_u64(payload + 24, reinterpret_cast<uintptr_t>(pointers->info->si_addr));
        }
        uint64_t instruction = 0;
        uint64_t stack = 0;
        machine_context_pointers(pointers->context, instruction, stack);
        put_u64(payload + 32, instruction);
        put_u64(payload + 40, stack);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    put_u64(payload + 48, static_cast<uint64_t>(now.tv_sec));
    put_u32(payload + 56, static_cast<uint32_t>(now.tv_nsec));
    write_record(out, "INFO", payload, sizeof payload);
}

void write_backtrace(DumpOutput& out, DumpScratch& scratch) {
    const int count = backtrace(scratch.frames, static_cast<int>(DumpScratch::frame_count));
    const size_t frames = count > 0 ? static_cast<size_t>(count) : 0;
    auto* payload = reinterpret_cast<unsigned char*>(scratch.io);
    put_u64(payload, frames);
    for (size_t i = 0; i < frames; ++i)
        put_u64(payload + 8 + 8 * i, reinterpret_cast<uintptr_t>(scratch.frames[i]));
    write_record(out, "STAK", payload, 8 + 8 * frames);
}

// The number a /proc/self/task entry names; false for "." and "..".
bool thread_id_of(const char* name, uint32_t& id) {
    if (*name == 0)
        return false;
    uint32_t value = 0;
    for (; *name != 0; ++name) {
        if (*name < '0' || *name > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(*name - '0');
    }
    id = value;
    return true;
}

// Lists the thread ids through getdents64 (opendir would allocate).
void write_thread_ids(DumpOutput& out, DumpScratch& scratch) {
    const uint64_t length_offset = begin_record(out, "THRD");
    const int directory = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto* ids = reinterpret_cast<unsigned char*>(scratch.line);
    size_t held = 0;
    while (directory >= 0 && out.ok()) {
        const long got = syscall(SYS_getdents64, directory, scratch.io, DumpScratch::io_size);
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            const char* entry = scratch.io + offset;
            unsigned short record_length = 0;
            std::memcpy(&record_length, entry + 16, sizeof record_length);
            uint32_t id = 0;
            if (thread_id_of(entry + 19, id)) {
                put_u32(ids + held, id);
                held += 4;
            }
            if (held == DumpScratch::line_size) {
                out.write(ids, held);
                held = 0;
            }
            offset += record_length > 0 ? record_length : got;
        }
    }
    out.write(ids, held);
    if (directory >= 0)
        close(directory);
    end_record(out, length_offset);
}

void write_memory_map(DumpOutput& out, DumpScratch& scratch) {
    const uint64_t length_offset = begin_record(out, "MAPS");
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    while (maps >= 0 && out.ok()) {
        const ssize_t got = read(maps, scratch.io, DumpScratch::io_size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.write(scratch.io, static_cast<size_t>(got));
    }
    if (maps >= 0)
        close(maps);
    end_record(out, length_offset);
}

// Reads /proc/self/maps line by line through the scratch buffers.
class MapLineReader {
public:
    MapLineReader(int descriptor, DumpScratch& scratch)
        : descriptor_(descriptor), scratch_(scratch) {}

    // The next line without its LF, cut at the line buffer's size; false at the end.
    bool next(const char*& line) {
        size_t length = 0;
        bool any = false;
        for (;;) {
            if (next_ == count_ && !refill())
                break;
            any = true;
            const char character = scratch_.io[next_++];
            if (character == '\n')
                break;
            if (length + 1 < DumpScratch::line_size)
                scratch_.line[length++] = character;
        }
        scratch_.line[length] = 0;
        line = scratch_.line;
        return any;
    }

private:
    bool refill() {
        for (;;) {
            const ssize_t got = read(descriptor_, scratch_.io, DumpScratch::io_size);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            next_ = 0;
            count_ = static_cast<size_t>(got);
            return true;
        }
    }

    int descriptor_;
    DumpScratch& scratch_;
    size_t next_ = 0;
    size_t count_ = 0;
};

// A hexadecimal number at `text`, moving past it.
uint64_t parse_hex(const char*& text) {
    uint64_t value = 0;
    for (;; ++text) {
        const char c = *text;
        if (c >= '0' && c <= '9')
            value = value * 16 + static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            value = value * 16 + static_cast<uint64_t>(c - 'a' + 10);
        else
            return value;
    }
}

bool starts_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// One mapping of a maps line: its range and whether a complete dump copies it
// (readable and writable; device mappings but /dev/zero and /dev/shm left out, since
// reading them may act on the device).
bool mapping_to_copy(const char* line, uintptr_t& start, uintptr_t& end) {
    const char* text = line;
    start = static_cast<uintptr_t>(parse_hex(text));
    if (*text++ != '-')
        return false;
    end = static_cast<uintptr_t>(parse_hex(text));
    if (*text++ != ' ' || text[0] != 'r' || text[1] != 'w' || end <= start)
        return false;
    const char* path = std::strchr(text, '/');
    if (path == nullptr || !starts_with(path, "/dev/"))
        return true;
    return starts_with(path, "/dev/zero") || starts_with(path, "/dev/shm/");
}

void write_memory_run(DumpOutput& out, uintptr_t address, size_t count) {
    const uint64_t length_offset = begin_record(out, "MEMR");
    unsigned char start[8];
    put_u64(start, address);
    out.write(start, sizeof start);
    out.write_memory(address, count);
    end_record(out, length_offset);
}

// How many of the first `count` entries of a residency vector are not resident; whole
// blocks are compared at once, since a large reservation is mostly untouched.
size_t untouched_pages(const unsigned char* residency, size_t count) {
    size_t skipped = 0;
    while (count - skipped >= zero_block_size &&
           std::memcmp(residency + skipped, zero_block, zero_block_size) == 0)
        skipped += zero_block_size;
    while (skipped < count && (residency[skipped] & 1) == 0)
        ++skipped;
    return skipped;
}

// Writes the resident pages of one mapping, a run of pages per record; pages that were
// never touched (most of a large reservation) are not part of the dump.
void write_resident_pages(DumpOutput& out, DumpScratch& scratch, uintptr_t start, uintptr_t end) {
    const size_t page = page_size.load(std::memory_order_relaxed);
    const uintptr_t chunk_bytes = static_cast<uintptr_t>(DumpScratch::residency_size) * page;
    for (uintptr_t chunk = start; chunk < end && out.ok(); chunk += chunk_bytes) {
        const size_t length = static_cast<size_t>(std::min<uintptr_t>(end - chunk, chunk_bytes));
        const size_t pages = (length + page - 1) / page;
        if (mincore(reinterpret_cast<void*>(chunk), length, scratch.residency) != 0)
            continue;
        for (size_t first = 0; first < pages && out.ok();) {
            const size_t skipped = untouched_pages(scratch.residency + first, pages - first);
            if (skipped > 0) {
                first += skipped;
                continue;
            }
            size_t last = first;
            while (last < pages && (scratch.residency[last] & 1) != 0)
                ++last;
            write_memory_run(out, chunk + first * page, (last - first) * page);
            first = last;
        }
    }
}

void write_memory_regions(DumpOutput& out, DumpScratch& scratch) {
    const int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps < 0)
        return;
    MapLineReader reader(maps, scratch);
    const char* line = nullptr;
    // The resident runs of one line are written before the next line is read, which
    // reuses the line buffer, so the range is taken out of the line first.
    while (out.ok() && reader.next(line)) {
        uintptr_t start = 0;
        uintptr_t end = 0;
        if (mapping_to_copy(line, start, end))
            write_resident_pages(out, scratch, start, end);
    }
    close(maps);
}

bool write_dump_to_descriptor(int descriptor, bool complete, const CrashExceptionPointers* pointers,
                              DumpScratch& scratch) {
    DumpOutput out(descriptor);
    unsigned char header[16] = {'V', 'X', 'D', 'U', 'M', 'P', 0, 0};
    put_u32(header + 8, dump_format_version);
    put_u32(header + 12, complete ? flag_complete_dump : 0);
    out.write(header, sizeof header);
    write_info(out, pointers);
    write_backtrace(out, scratch);
    write_thread_ids(out, scratch);
    write_memory_map(out, scratch);
    if (complete)
        write_memory_regions(out, scratch);
    write_record(out, "END\0", nullptr, 0);
    return out.ok();
}

// Opens a new dump file owner-only, exclusively and not through a link; -1 on failure
// (errno tells why).
int create_dump_descriptor(const char* native_path, bool replace) {
    if (replace)
        unlink(native_path);
    return open(native_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool write_and_close(int descriptor, bool complete, const CrashExceptionPointers* pointers,
                     DumpScratch& scratch) {
    const bool written = write_dump_to_descriptor(descriptor, complete, pointers, scratch);
    const bool closed = close(descriptor) == 0;
    return written && closed;
}

// The text of a 260-character name buffer, up to its terminator.
std::u16string name_in_buffer(const char16_t* name) {
    size_t length = 0;
    while (length < 260 && name[length] != 0)
        ++length;
    return std::u16string(name, length);
}

// Creates the first free numbered dump file and writes its path into the buffer;
// -1 when every name is in use or the file cannot be created.
int create_numbered_dump(const std::u16string& folder, bool small, char16_t* name) {
    const int last_number = small ? 19 : 2;
    for (int number = 0; number <= last_number; ++number) {
        const std::u16string candidate = platform::Format(u"%sWinDump%d.dmp", folder, number);
        if (platform::path_exists(candidate))
            continue;
        if (name != nullptr && candidate.size() > 259)
            return -1;
        const int descriptor =
            create_dump_descriptor(platform::resolve_path(candidate).c_str(), false);
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor >= 0 && name != nullptr)
            std::copy(candidate.c_str(), candidate.c_str() + candidate.size() + 1, name);
        return descriptor;
    }
    return -1;
}

// The folder without its final separators, as open and mkdir want it.
std::string without_final_separators(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

bool write_dump_file(const char* native_path, bool replace, bool complete,
                     const CrashExceptionPointers* pointers, DumpScratch& scratch) {
    if (dump_writer_is_missing() || native_path == nullptr || native_path[0] == 0)
        return false;
    const int descriptor = create_dump_descriptor(native_path, replace);
    if (descriptor < 0)
        return false;
    return write_and_close(descriptor, complete, pointers, scratch);
}

void create_dump_folder(const char* native_folder) {
    if (native_folder != nullptr && native_folder[0] != 0)
        mkdir(native_folder, 0700);
}

void restrict_dump_folder(const char* native_folder) {
    if (native_folder == nullptr || native_folder[0] == 0)
        return;
    const std::string folder = without_final_separators(native_folder);
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (fstat(descriptor, &status) == 0 && status.st_uid == geteuid() &&
        (status.st_mode & 077) != 0)
        fchmod(descriptor, 0700);
    close(descriptor);
}

void secure_dump_folder(const char* native_folder) {
    create_dump_folder(native_folder);
    restrict_dump_folder(native_folder);
}

int WriteCrashDump(int small, const CrashExceptionPointers* pointers, char16_t* name) {
    try {
        const std::u16string folder = DefaultDumpFolder();
        if (folder.empty())
            return 0;
        secure_dump_folder(platform::resolve_path(folder).c_str());
        if (dump_writer_is_missing())
            return 0;
        prepare_dump_writer();
        std::unique_ptr<DumpScratch> scratch(new (std::nothrow) DumpScratch);
        if (!scratch)
            return 0;
        const bool complete = small == 0;
        if (name != nullptr && name[0] != 0) {
            const std::string native = platform::resolve_path(name_in_buffer(name));
            return write_dump_file(native.c_str(), true, complete, pointers, *scratch) ? 1 : 0;
        }
        const int descriptor = create_numbered_dump(folder, small != 0, name);
        if (descriptor < 0)
            return 0;
        return write_and_close(descriptor, complete, pointers, *scratch) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

void set_dump_writer_missing_for_testing(bool missing) {
    writer_missing.store(missing);
}

bool dump_writer_is_missing() {
    return writer_missing.load();
}

void prepare_dump_writer() {
    const long size = sysconf(_SC_PAGESIZE);
    if (size > 0)
        page_size.store(static_cast<size_t>(size));
    // The first backtrace loads the unwinder; later ones only walk the stack.
    void* frames[2];
    backtrace(frames, 2);
}
