// The diagnostic log "Dump/Dump.txt" of the web folder: one entry per VXTraceDebugEx
// call, for events that matter when a system is examined afterwards. A full entry
// records the time, memory, client count, running tasks and open screens and ends in
// 47 hyphens; the first full entry of each process is preceded by a banner that
// describes the system. The file is UTF-16 with CR LF line ends, created owner-only,
// and started anew once it reaches 0x200000 bytes. Another process that holds the file
// open makes the entry drop.
//
//   VXTraceDebug(u"Error reading file retentiv.bin");          // a full entry
//   VXTraceDebugEx(u"Dump written", u"/x/WinDump0.dmp", 1);    // with "* Dump File: "
#pragma once

#include "exports/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file of this size or more is started anew before the next write.
inline constexpr uint64_t diagnostic_log_restart_size = 0x200000;

// The Windows version as that system reports it: the banner names it when known.
struct CSystemVersion {
    int major = 0;
    int minor = 0;
    bool nt_platform = true; // false for the 9x platform
    bool workstation = true; // product type
    std::u16string service_pack;
};

// The banner's operating-system name of a version ("7", "Server 2008", "5.3", ...).
std::u16string OperatingSystemName(const CSystemVersion& version);

// What the banner shows. Figures without a source on this system stay empty and
// their lines are left out.
struct CDiagnosticBanner {
    FILETIME process_start_time{}; // local time
    std::optional<CSystemVersion> system_version;
    std::optional<std::u16string> browser_version;
    std::u16string product_name;
    std::u16string product_version;
    std::u16string product_folder;
    std::u16string application_folder;
    int system_tags = 0;
    int application_tags = 0;
    int alarm_elements = 0;
    int alarm_messages = 0;
    uint64_t total_virtual_kb = 0;
};

// What a full entry records about the moment of the call.
struct CDiagnosticState {
    FILETIME local_time{};
    uint64_t available_virtual_kb = 0;
    std::optional<uint32_t> gdi_objects;
    std::optional<uint32_t> user_objects;
    int web_clients = 0;
    std::vector<std::u16string> task_names;
    std::vector<std::u16string> screen_names;
};

// "%02d/%02d/%04d - %02d:%02d:%02d.%03dms" of a local time: month, day, year, hours,
// minutes, seconds, milliseconds.
std::u16string FormatDiagnosticTime(FILETIME local_time);

// The banner's text, each line ending in LF.
std::u16string FormatDiagnosticBanner(const CDiagnosticBanner& banner);

// The state lines of a full entry, from "* Date/Time: " to the open screens (each
// screen name cut before its first "?"), each ending in LF.
std::u16string FormatDiagnosticState(const CDiagnosticState& state);

// The banner and the state as they are now (under RuntimeLock).
CDiagnosticBanner CollectDiagnosticBanner();
CDiagnosticState CollectDiagnosticState();

// Builds one entry (the banner first when it is due and the entry is full) and appends
// it to the file at `path`; a failure while building appends "Exception::::Critical
// error!" instead. `dump_file` may be null. Called under RuntimeLock.
void WriteDiagnosticEntry(std::u16string_view path, std::u16string_view message,
                          const char16_t* dump_file, bool full);

// Whether the next full entry carries the banner: true for the first of the process,
// and again when the file at `path` has reached the restart size.
bool DiagnosticBannerDue(std::u16string_view path);

// Appends the text and an LF to the file at `path` (UTF-16 with CR LF line ends): a
// missing file is created owner-only, a file of the restart size or more is emptied
// first. True when the text was written; false (nothing written, nothing traced by
// the log itself) for an empty text, a missing folder, a file another open holds, or
// a file error.
bool AppendDiagnosticLine(std::u16string_view text, std::u16string_view path);

// Admits one entry made while another entry of the same thread is being built (the
// INI engine reports a file error of a setting the entry reads), but no deeper nesting.
// VXTraceDebugEx holds one for each call.
class DiagnosticNestingGuard {
public:
    DiagnosticNestingGuard() { ++depth_; }
    ~DiagnosticNestingGuard() { --depth_; }
    DiagnosticNestingGuard(const DiagnosticNestingGuard&) = delete;
    DiagnosticNestingGuard& operator=(const DiagnosticNestingGuard&) = delete;
    bool admitted() const { return depth_ <= 2; }

private:
    static thread_local int depth_;
};

// Writes a dump into `file_name` (WriteCrashDump) and reports a failure in the
// diagnostic log. Called under RuntimeLock by the dump exports.
void write_requested_dump(int small, void* exception_pointers, char16_t* file_name);

// Where VXGenerateDumpFile saves the task trace rings for a dump: beside it, with
// "Log_" in front of the dump's file name and ".log" in place of a final ".dmp"
// ("/x/Dump/WinDump0.dmp" gives "/x/Dump/Log_WinDump0.log"). A name without a folder,
// or no name at all (no dump was written), is placed in the dump folder.
std::u16string DumpTraceLogPath(std::u16string_view dump_path);
