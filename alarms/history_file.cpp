#include "alarms/history_file.h"

#include "alarms/alarm_item.h"
#include "alarms/event_seams.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/ev.h"
#include "foundation/voxtane_app.h"
#include "platform/file.h"
#include "platform/sync.h"
#include "platform/system_time.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int format_database = 1;
constexpr int format_none = 2;
constexpr int format_scrambled = 3;
constexpr size_t longest_path = 260;

// The file of that name in the application's alarm folder; empty when none can be made.
std::u16string alarm_folder_path(const char16_t* name) {
    char16_t path[longest_path] = {};
    if (name == nullptr || APAppAlarmPath(name, path) == nullptr)
        return u"";
    return path;
}

std::unique_ptr<CPELBinaryFile> open_day_file(const std::u16string& path, uint32_t flags) {
    if (path.empty())
        return nullptr;
    auto file = std::make_unique<CPELBinaryFile>(ALEVGetFormat() == format_scrambled);
    if (!file->Open(path, flags))
        return nullptr;
    return file;
}

bool same_time(const FILETIME* given, const FILETIME& stored) {
    const FILETIME time = given != nullptr ? *given : FILETIME{0, 0};
    return time.dwLowDateTime == stored.dwLowDateTime &&
           time.dwHighDateTime == stored.dwHighDateTime;
}

// Reads the lines of an exclusively opened day file from its position and marks the
// first one `matches` accepts (and `mark` does not already begin) with one write of
// `mark` at the start of that line. 1 when marked.
template <class Matches>
int mark_first_match(CPELBinaryFile& file, std::u16string_view mark, Matches&& matches) {
    std::u16string line;
    for (;;) {
        const uint64_t start = file.GetPosition();
        if (!file.ReadString(line))
            return 0;
        if (line.size() <= mark.size() || std::u16string_view(line).substr(0, mark.size()) == mark)
            continue;
        if (!matches(line))
            continue;
        file.Seek(static_cast<int64_t>(start), CFile::begin);
        file.WriteString(mark);
        ALEVUpdateDeleteTick();
        return 1;
    }
}

// The delete of either kind: under RuntimeLock, so the logger of this process never
// appends meanwhile, and with the file open for nobody else, so no other process reads
// or writes it. Any file error gives 0.
template <class Matches>
int delete_in_file(const char16_t* file_name, int header_lines, std::u16string_view mark,
                   Matches&& matches) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    try {
        std::unique_ptr<CPELBinaryFile> file = open_day_file(
            alarm_folder_path(file_name), CFile::modeReadWrite | CFile::shareExclusive);
        if (file == nullptr)
            return 0;
        std::u16string skipped;
        for (int n = 0; n < header_lines; ++n)
            file->ReadString(skipped);
        return mark_first_match(*file, mark, matches);
    } catch (const std::exception&) {
        return 0;
    }
}

// Gives back the last `bytes` read: the next read starts there.
void move_back(CPELBinaryFile& file, uint64_t bytes) {
    if (bytes > 0)
        file.Seek(static_cast<int64_t>(file.GetPosition() - bytes), CFile::begin);
}

// A full chunk ends behind its last LF: the count of units kept of `count`.
template <class Unit> uint32_t whole_lines(const Unit* units, uint32_t count) {
    const Unit* end = units + count;
    const Unit* last =
        std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(units), Unit('\n'))
            .base();
    return static_cast<uint32_t>(last - units);
}

// A UTF-16 file: the bytes of `wanted` characters straight into the buffer.
uint32_t read_utf16_chunk(CPELBinaryFile& file, char16_t* buffer, uint32_t wanted) {
    uint32_t bytes = file.Read(buffer, wanted * 2);
    if (bytes % 2 != 0) {
        // Half a character at the end of a file still being written: read it again later.
        move_back(file, 1);
        --bytes;
    }
    uint32_t characters = bytes / 2;
    if (characters == wanted) {
        const uint32_t kept = whole_lines(buffer, characters);
        move_back(file, (characters - kept) * 2);
        characters = kept;
    }
    return characters;
}

// An ANSI (Windows-1252) or UTF-8 file: `wanted` bytes, cut behind the last LF when the
// read was full (moving back by bytes), then decoded; a UTF-8 line never gives more
// characters than it has bytes.
uint32_t read_byte_chunk(CPELBinaryFile& file, char16_t* buffer, uint32_t wanted) {
    thread_local std::string bytes;
    bytes.resize(wanted);
    uint32_t count = file.Read(bytes.data(), wanted);
    if (count == wanted) {
        const uint32_t kept = whole_lines(bytes.data(), count);
        move_back(file, count - kept);
        count = kept;
    }
    const std::string_view read(bytes.data(), count);
    if (file.text_encoding() == CPELStdioFile::TextEncoding::utf8) {
        const std::u16string text = platform::utf8_to_utf16(read);
        std::copy(text.begin(), text.end(), buffer);
        return static_cast<uint32_t>(text.size());
    }
    for (uint32_t at = 0; at < count; ++at)
        buffer[at] = platform::ansi_to_wide(static_cast<unsigned char>(read[at]));
    return count;
}

} // namespace

std::u16string HistoryDayFileName(HistoryKind kind, const FILETIME& day) {
    platform::SystemTime fields;
    if (!platform::filetime_to_system_time(day, fields))
        return u"";
    char year[16];
    std::snprintf(year, sizeof year, "%04d", fields.year);
    const size_t digits = std::char_traits<char>::length(year);
    char name[32];
    std::snprintf(name, sizeof name, "%s%c%c%02d%02d.%s", kind == HistoryKind::alarm ? "al" : "ev",
                  year[digits - 2], year[digits - 1], fields.month, fields.day,
                  kind == HistoryKind::alarm ? "alh" : "evt");
    return platform::ansi_to_utf16(name);
}

CPELBinaryFile* OpenHistoryDay(HistoryKind kind, const FILETIME* day) {
    if (day == nullptr || ALEVGetFormat() == format_none)
        return nullptr;
    const std::u16string name = HistoryDayFileName(kind, *day);
    if (name.empty())
        return nullptr;
    try {
        std::unique_ptr<CPELBinaryFile> file =
            open_day_file(alarm_folder_path(name.c_str()), CFile::modeRead | CFile::shareDenyNone);
        if (file == nullptr)
            return nullptr;
        if (kind == HistoryKind::alarm) {
            std::u16string header;
            file->ReadString(header);
            file->ReadString(header);
        }
        return file.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

int ReadHistoryChunk(CPELBinaryFile* file, char16_t* buffer, int* length) {
    if (file == nullptr || buffer == nullptr || length == nullptr || *length < 1)
        return 0;
    const auto wanted = static_cast<uint32_t>(*length);
    if (file->is_scrambled()) {
        file->ReadString(buffer, wanted + 1);
        *length = static_cast<int>(std::char_traits<char16_t>::length(buffer));
        return *length > 0 ? 1 : 0;
    }
    const uint32_t delivered = file->text_encoding() == CPELStdioFile::TextEncoding::utf16
                                   ? read_utf16_chunk(*file, buffer, wanted)
                                   : read_byte_chunk(*file, buffer, wanted);
    buffer[delivered] = u'\0';
    *length = static_cast<int>(delivered);
    return delivered > 0 ? 1 : 0;
}

int DeleteAlarmHistoryRecord(const char16_t* file_name, const FILETIME* start,
                             const FILETIME* acknowledged, const FILETIME* normalised, int type,
                             const char16_t* message) {
    const int format = ALEVGetFormat();
    if (format == format_database)
        return ALDBDeleteMessage(start, acknowledged, normalised, type, message);
    if (format == format_none)
        return 0;
    const std::u16string_view wanted = message != nullptr ? message : u"";
    return delete_in_file(file_name, 2, u"xxx", [&](std::u16string& line) {
        CAlarmItem record;
        if (ALSplitAlarmMessage(line.c_str(), &record) != 1)
            return false;
        return same_time(start, record.StartTime) && same_time(acknowledged, record.AckTime) &&
               same_time(normalised, record.NormTime) &&
               static_cast<int>(record.Flags.Type) == type &&
               platform::equal_ignoring_case(record.Message.GetString(), wanted);
    });
}

int DeleteEventHistoryRecord(const char16_t* file_name, const FILETIME* time, int type,
                             const char16_t* message) {
    const int format = ALEVGetFormat();
    if (format == format_database)
        return EVDBDeleteMessage(time, type, message);
    if (format == format_none)
        return 0;
    const std::u16string_view wanted = message != nullptr ? message : u"";
    return delete_in_file(file_name, 0, u"x", [&](std::u16string& line) {
        CEventInformation event;
        EVStringToEvent(line.data(), &event);
        return same_time(time, event.Time) && event.Type == type &&
               platform::equal_ignoring_case(event.Message.GetString(), wanted);
    });
}
