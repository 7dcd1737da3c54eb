// The diagnostic log "Dump/Dump.txt": the entry and banner texts and the append with its
// restart at 0x200000 bytes. The VXTraceDebugEx / VXTraceDebug exports, which also add a
// row to "Dump/MemoryLog.csv" (foundation/memory_log.h), are in diagnostic_exports.cpp.
//
// This system has no Windows version, no browser and no GDI or user object counts:
// the banner's "* OS Version: " and "* IE Version: " lines and the entry's object lines
// are left out, as for a system that cannot report them.
#include "foundation/diagnostic_log.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/dump_writer.h"
#include "foundation/memory_log.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/memory_status.h"
#include "platform/owner_only_file.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

namespace {

// Process-wide and touched only under RuntimeLock: set at load, cleared by the entry
// that writes the banner, set again when the file is found at the restart size.
bool banner_due = true;

constexpr std::u16string_view entry_end = u"-----------------------------------------------";
constexpr std::u16string_view banner_top =
    u"*****************************************************\n";
constexpr std::u16string_view banner_bottom =
    u"======================================================\n";
constexpr std::u16string_view critical_error_text = u"Exception::::Critical error!";
constexpr const char16_t* dump_failed_text =
    u"Dump could not be generated, the maximum number of dump files was probably exceeded";
// The start of a UTF-16 text file.
constexpr unsigned char byte_order_mark[2] = {0xFF, 0xFE};
// Room reserved at once for an entry.
constexpr size_t entry_reserve = 4096;

// Year, month and day of a count of days since 1970-01-01 in the proleptic Gregorian
// calendar (valid for every 64-bit FILETIME).
struct CivilDate {
    int64_t year;
    unsigned month;
    unsigned day;
};

CivilDate civil_from_days(int64_t days) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const unsigned day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned shifted_month = (5 * day_of_year + 2) / 153;
    const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const int64_t year = static_cast<int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Joins texts with ", ".
std::u16string joined_names(const std::vector<std::u16string>& names) {
    std::u16string text;
    for (const std::u16string& name : names) {
        if (!text.empty())
            text += u", ";
        text += name;
    }
    return text;
}

// A text of the program INI, cut to `longest` characters.
std::u16string product_setting(const char16_t* section, const char16_t* key,
                               const char16_t* default_text, int longest) {
    std::vector<char16_t> buffer(static_cast<size_t>(longest) + 1, u'\0');
    if (APVoxTaneGetStr(section, key, default_text, buffer.data(), longest + 1) == nullptr)
        return default_text;
    return std::u16string(buffer.data());
}

// The file opened for appending at its end: created owner-only when missing, and
// given its byte-order mark while empty. False when it cannot be created or another
// open holds it.
bool open_for_append(CPELStdioFile& file, std::u16string_view path) {
    if (!platform::create_owner_only_file(path))
        return false;
    if (!file.Open(path, CFile::modeReadWrite | CFile::shareExclusive))
        return false;
    if (file.GetLength() == 0) {
        file.SeekToBegin();
        file.Write(byte_order_mark, sizeof byte_order_mark);
    }
    return true;
}

// Empties a file that reached the restart size and starts it again as a new UTF-16
// file. The file stays open (and locked) throughout, so no other process can write
// into the old file in between, and it keeps its owner-only mode.
bool restart_file(CPELStdioFile& file, std::u16string_view path) {
    file.SetLength(0);
    if (file.text_encoding() != CPELStdioFile::TextEncoding::utf16) {
        // A file of another encoding, made elsewhere: opened again it reads as new.
        file.Abort();
        return open_for_append(file, path);
    }
    file.SeekToBegin();
    file.Write(byte_order_mark, sizeof byte_order_mark);
    return true;
}

} // namespace

thread_local int DiagnosticNestingGuard::depth_ = 0;

void write_requested_dump(int small, void* exception_pointers, char16_t* file_name) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    const auto* pointers = static_cast<const CrashExceptionPointers*>(exception_pointers);
    if (WriteCrashDump(small, pointers, file_name) == 0)
        VXTraceDebugEx(dump_failed_text, nullptr, 1);
}

std::u16string OperatingSystemName(const CSystemVersion& version) {
    const int major = version.major;
    const int minor = version.minor;
    if (major == 4 && minor == 0)
        return version.nt_platform ? u"NT" : u"95";
    if (major == 4 && minor == 10 && !version.nt_platform)
        return u"98";
    if (major == 4 && minor == 90 && !version.nt_platform)
        return u"Me";
    if (major == 5 && minor == 0)
        return u"2000";
    if (major == 5 && minor == 1)
        return u"XP";
    if (major == 5 && minor == 2)
        return u"2003";
    if (major == 6 && minor == 0)
        return version.workstation ? u"Vista" : u"Server 2008";
    if (major == 6 && minor == 1)
        return version.workstation ? u"7" : u"Server 2008 R2";
    if (major == 6 && minor == 2)
        return version.workstation ? u"8" : u"Server 2012";
    const std::u16string number = platform::Format(u"%d.%d", major, minor);
    return version.workstation ? number : u"Server " + number;
}

std::u16string FormatDiagnosticTime(FILETIME local_time) {
    constexpr uint64_t intervals_per_millisecond = 10000;
    constexpr uint64_t milliseconds_per_day = 86400000;
    // Days from 1601-01-01 to 1970-01-01.
    constexpr int64_t days_before_1970 = 134774;
    const uint64_t milliseconds = platform::filetime_to_u64(local_time) / intervals_per_millisecond;
    const CivilDate date = civil_from_days(
        static_cast<int64_t>(milliseconds / milliseconds_per_day) - days_before_1970);
    const uint64_t of_day = milliseconds % milliseconds_per_day;
    return platform::Format(
        u"%02d/%02d/%04lld - %02d:%02d:%02d.%03dms", date.month, date.day, date.year,
        static_cast<unsigned>(of_day / 3600000), static_cast<unsigned>(of_day / 60000 % 60),
        static_cast<unsigned>(of_day / 1000 % 60), static_cast<unsigned>(of_day % 1000));
}

std::u16string FormatDiagnosticBanner(const CDiagnosticBanner& banner) {
    std::u16string text(banner_top);
    text += u"** Halvet started: " + FormatDiagnosticTime(banner.process_start_time) + u"\n";
    if (banner.system_version) {
        const CSystemVersion& version = *banner.system_version;
        const std::u16string name = OperatingSystemName(version);
        text += version.service_pack.empty() ? platform::Format(u"* OS Version: Windows %s\n", name)
                                             : platform::Format(u"* OS Version: Windows %s %s\n",
                                                                name, version.service_pack);
    }
    if (banner.browser_version)
        text += platform::Format(u"* IE Version: %s\n", *banner.browser_version);
    text += u"* Halvet Version: " + banner.product_name + u" v" + banner.product_version + u"\n";
    text += platform::Format(u"* Halvet Path: %s\n", banner.product_folder);
    text += platform::Format(u"* System Tags: %d\n", banner.system_tags);
    text += platform::Format(u"* Application Path: %s\n", banner.application_folder);
    text += platform::Format(u"- Application Tags: %d\n", banner.application_tags);
    text += platform::Format(u"- Alarms: %d elements and %d messages\n", banner.alarm_elements,
                             banner.alarm_messages);
    text += platform::Format(u"* Total memory: %llu KB\n", banner.total_virtual_kb);
    text += banner_bottom;
    return text;
}

std::u16string FormatDiagnosticState(const CDiagnosticState& state) {
    std::u16string text = u"* Date/Time: " + FormatDiagnosticTime(state.local_time) + u"\n";
    text += platform::Format(u"* Available memory: %llu KB\n", state.available_virtual_kb);
    if (state.gdi_objects && state.user_objects) {
        text += platform::Format(u"* GDI Objects: %u\n", *state.gdi_objects);
        text += platform::Format(u"* User Objects: %u\n", *state.user_objects);
    }
    text += platform::Format(u"* Connected Web Clients: %d\n", state.web_clients);
    text += u"* Tasks running: " + joined_names(state.task_names) + u"\n";
    if (state.screen_names.empty())
        return text;
    text += u"* Open screens:\n";
    for (const std::u16string& name : state.screen_names)
        text += u"- " + name.substr(0, name.find(u'?')) + u"\n";
    return text;
}

CDiagnosticBanner CollectDiagnosticBanner() {
    CVoxtaneApp& app = GetVoxtaneApp();
    VX_ASSERT_HELD(app.RuntimeLock);
    CDiagnosticBanner banner;
    banner.process_start_time = app.m_processStartTime;
    banner.product_name = product_setting(u"OEM", u"ProductName", u"Halvet", 126);
    banner.product_version = product_setting(u"Install", u"Version", u"1.0", 30);
    banner.product_folder = app.m_folders.product_folder;
    banner.application_folder = app.m_folders.application_folder;
    banner.system_tags = VXGetInternalDatabaseSize();
    banner.application_tags = VXGetAppDatabaseSize();
    banner.alarm_elements = VXGetNumAlarmInfo();
    banner.alarm_messages = VXGetNumAlarmType();
    banner.total_virtual_kb = platform::address_space_bytes() / 1024;
    return banner;
}

CDiagnosticState CollectDiagnosticState() {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CDiagnosticState state;
    state.local_time = platform::local_time_as_filetime();
    state.available_virtual_kb = platform::read_memory_status().available_virtual_kb;
    state.web_clients = GetVoxtaneApp().m_currentWebClients;
    state.task_names = RunningTaskNames();
    state.screen_names = OpenScreenNames();
    return state;
}

bool DiagnosticBannerDue(std::u16string_view path) {
    if (platform::file_size(path) >= static_cast<int64_t>(diagnostic_log_restart_size))
        banner_due = true;
    return banner_due;
}

void WriteDiagnosticEntry(std::u16string_view path, std::u16string_view message,
                          const char16_t* dump_file, bool full) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    // The banner is claimed before it is built, so that an entry made while it is
    // being built does not write a second one; it is due again when this entry fails.
    bool banner_claimed = false;
    try {
        std::u16string entry;
        entry.reserve(entry_reserve);
        if (full && DiagnosticBannerDue(path)) {
            banner_due = false;
            banner_claimed = true;
            entry += FormatDiagnosticBanner(CollectDiagnosticBanner());
        }
        if (full)
            entry += FormatDiagnosticState(CollectDiagnosticState()) + u"* Message: ";
        entry += message;
        entry += u'\n';
        if (full && dump_file != nullptr && dump_file[0] != 0)
            entry += u"* Dump File: " + std::u16string(dump_file) + u"\n";
        if (full)
            entry += entry_end;
        if (!AppendDiagnosticLine(entry, path) && banner_claimed)
            banner_due = true;
    } catch (...) {
        if (banner_claimed)
            banner_due = true;
        AppendDiagnosticLine(critical_error_text, path);
    }
}

bool AppendDiagnosticLine(std::u16string_view text, std::u16string_view path) {
    if (text.empty())
        return false;
    try {
        CPELStdioFile file;
        if (!open_for_append(file, path))
            return false;
        if (file.GetLength() >= diagnostic_log_restart_size && !restart_file(file, path))
            return false;
        file.SeekToEnd();
        std::u16string line(text);
        line += u'\n';
        file.WriteString(line);
        file.Close();
        return true;
    } catch (...) {
        return false;
    }
}

std::u16string DumpTraceLogPath(std::u16string_view dump_path) {
    const size_t separator = dump_path.find_last_of(u"\\/");
    std::u16string folder = separator == std::u16string_view::npos
                                ? DefaultDumpFolder()
                                : std::u16string(dump_path.substr(0, separator + 1));
    std::u16string_view name =
        separator == std::u16string_view::npos ? dump_path : dump_path.substr(separator + 1);
    constexpr std::u16string_view dump_extension = u".dmp";
    const bool ends_in_dmp = name.size() >= dump_extension.size() &&
                             platform::equal_ignoring_case(
                                 name.substr(name.size() - dump_extension.size()), dump_extension);
    if (ends_in_dmp)
        name.remove_suffix(dump_extension.size());
    return folder + u"Log_" + std::u16string(name) + (ends_in_dmp ? u".log" : u"");
}
