// The runtime's dump writer: a file that holds what a maintainer needs to examine this
// process afterwards, written on request (WriteCrashDump, the periodic dumps) and from
// the crash filter's signal handler. The part that writes a file is async-signal-safe:
// it uses only open, read, write, lseek, close, mkdir, unlink, getpid, clock_gettime,
// raw system calls and backtrace (its unwinder loaded beforehand, prepare_dump_writer)
// on buffers prepared beforehand, and never allocates.
//
//   char16_t name[260] = {};
//   if (WriteCrashDump(1, nullptr, name)) { ... name holds ".../Dump/WinDump0.dmp" ... }
//
// File format, version 1. Every integer is little-endian; nothing is padded.
//
//   file    := header record* end
//   header  := the 8 bytes "VXDUMP\0\0", u32 version (1), u32 flags (bit 0: complete
//              dump, with memory)
//   record  := u32 type (four ASCII characters, the first in the lowest byte), u32 0,
//              u64 length of the payload, then the payload
//   end     := the record "END\0" with an empty payload; a file without it was cut short
//
// Records, in this order:
//   "INFO"  64 bytes: u32 process id; u32 id of the thread that wrote the dump (the
//           crashing thread in a crash); u32 cause (0 a dump on request, 1 a signal,
//           2 an uncaught C++ exception); i32 signal number; i32 signal code (si_code);
//           i32 errno of the signal; u64 fault address (si_addr); u64 instruction
//           pointer and u64 stack pointer of the interrupted code (0 without a machine
//           context); i64 seconds and u32 nanoseconds of the real-time clock; u32 0.
//   "STAK"  u64 count, then `count` u64 return addresses of the writing thread,
//           innermost first; in a crash they run through the signal frame into the
//           faulting code. The map below gives each address its file and offset
//           (address - start + file offset of the mapping), for addr2line.
//   "THRD"  u32 ids of the process's threads (the entries of /proc/self/task), as many
//           as the payload holds.
//   "MAPS"  the bytes of /proc/self/maps.
//   "MEMR"  complete dumps only, one record per run of resident pages of a mapping that
//           is readable and writable (device mappings left out): u64 start address,
//           then the bytes of the run; a page that cannot be read is written as zeros.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

// The causes the INFO record names.
inline constexpr uint32_t crash_cause_request = 0;
inline constexpr uint32_t crash_cause_signal = 1;
inline constexpr uint32_t crash_cause_terminate = 2;

// What the crash filter hands to the writer in place of the system's exception
// pointers: the cause, the signal, its information and the interrupted machine context
// (ucontext_t; each may be 0 or null). A dump without pointers has the cause "request".
struct CrashExceptionPointers {
    uint32_t cause = crash_cause_signal;
    int signal_number = 0;
    const siginfo_t* info = nullptr;
    const void* context = nullptr;
};

// Buffers of one dump in progress. The crash path uses one static set; every other
// writer makes its own, so dumps of several threads do not share buffers.
struct DumpScratch {
    static constexpr size_t io_size = 64 * 1024;
    static constexpr size_t residency_size = 1024 * 1024;
    static constexpr size_t line_size = 8192;
    static constexpr size_t frame_count = 256;
    char io[io_size];
    unsigned char residency[residency_size];
    char line[line_size];
    void* frames[frame_count];
};

// Writes one dump into a new file at the native path: owner-only (0600), created
// exclusively and never through a symbolic link; with `replace` an earlier entry of
// that name (not a folder) is removed first. True when the whole file was written.
// Async-signal-safe.
bool write_dump_file(const char* native_path, bool replace, bool complete,
                     const CrashExceptionPointers* pointers, DumpScratch& scratch);

// Creates the dump folder (owner-only) when it does not exist; failures are ignored, as
// the file creation that follows reports them. Async-signal-safe.
void create_dump_folder(const char* native_folder);

// When the folder exists, is ours and is open to others, takes their access away (a
// link in its place is left alone). Not for signal handlers.
void restrict_dump_folder(const char* native_folder);

// Creates the folder as create_dump_folder does, then restrict_dump_folder.
void secure_dump_folder(const char* native_folder);

// Writes one dump of this process: `small` 1 for a dump without memory, 0 for a
// complete one; `pointers` may be null. When `name` (a buffer of 260 characters) holds
// a path, that file is created, replacing an earlier one; when it is empty (or null),
// the first of "<dump folder>WinDump0.dmp" .. "WinDump19.dmp" (small) or
// .. "WinDump2.dmp" (complete) under which no file exists is taken and its path written
// into the buffer. Returns 1 when the dump was written, 0 when the dump folder is empty,
// the writer is missing, no file could be created or the writing failed. Takes no lock.
int WriteCrashDump(int small, const CrashExceptionPointers* pointers, char16_t* name);

// For tests: marks the dump writer missing (the system without its debugging library),
// so every dump fails with 0. False restores it.
void set_dump_writer_missing_for_testing(bool missing);
bool dump_writer_is_missing();

// Loads what the writer's backtrace needs, so that a first use inside a signal handler
// does not have to. Called when the crash filter is installed.
void prepare_dump_writer();
