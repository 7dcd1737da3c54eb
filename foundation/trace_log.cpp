// The trace road behind RuntimeTrace and VXTrace: the date-time suffix, the window
// lists of the two log objects, the local log "CELog.TXT" and the trace sink.
//
// "CELog.TXT" is plain bytes, one per character (the low byte of each UTF-16
// character), with CR LF after each line and no mark or header. It is opened and
// closed for every line, shared for reading, so other programs can follow it while
// the runtime runs; it is made owner-only, since traces can carry process data.
#include "foundation/trace_log.h"

#include "foundation/date_format.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/format.h"
#include "platform/owner_only_file.h"
#include "platform/system_time.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t local_log_open_flags = CFile::modeWrite | CFile::shareDenyWrite;
// VXTrace formats the date into 64 characters and the suffix into 128.
constexpr size_t date_text_size = 64;
constexpr size_t suffix_text_size = 128;

std::u16string cut(std::u16string text, size_t buffer_size) {
    if (text.size() > buffer_size - 1)
        text.resize(buffer_size - 1);
    return text;
}

// The local log's bytes for a text: the low byte of each character, CR LF at each
// line feed and after the text.
std::string local_log_bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + 2);
    for (const char16_t character : text) {
        if (character == u'\n')
            bytes += "\r\n";
        else
            bytes += static_cast<char>(character & 0xFF);
    }
    bytes += "\r\n";
    return bytes;
}

// Opens the local log for appending: the existing file, else a new one; a file that
// has grown beyond the restart size is emptied first.
bool open_local_log(CFile& file, std::u16string_view path) {
    if (!file.Open(path, local_log_open_flags)) {
        platform::create_owner_only_file(path);
        if (!file.Open(path, local_log_open_flags))
            return false;
    }
    if (file.GetLength() <= local_log_restart_size)
        return true;
    file.Close();
    return file.Open(path, local_log_open_flags | CFile::modeCreate);
}

} // namespace

std::u16string TraceDateTimeSuffix(FILETIME local_time) {
    platform::SystemTime fields;
    const std::u16string date = cut(FormatDateOfLocalTime(local_time, &fields), date_text_size);
    return cut(platform::Format(u" [%s, %02d:%02d:%02d.%03dms]", date, fields.hour, fields.minute,
                                fields.second, fields.milliseconds),
               suffix_text_size);
}

void WriteLocalLog(const CVoxtaneApp& app, std::u16string_view text) {
    if (text.empty() || app.m_startupOptions.local_log == 0)
        return;
    try {
        CFile file;
        if (!open_local_log(file, app.m_localLogPath))
            return;
        const std::string bytes = local_log_bytes(text);
        file.SeekToEnd();
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        file.Close();
    } catch (...) {
        // A line that cannot be written is dropped: the trace never fails its caller.
    }
}

void WriteTraceLine(std::u16string_view line) {
    CVoxtaneApp* app = CTraceAttachment::Application();
    if (app == nullptr) {
        if (!PassToTraceSink(line))
            WriteTraceToStandardError(line);
        return;
    }
    CSingleLock hold(app->RuntimeLock);
    std::u16string text(line);
    if (app->m_dateTimeLog != 0)
        text += TraceDateTimeSuffix(platform::local_time_as_filetime());
    if (app->m_runtimeLog)
        app->m_runtimeLog->AddLine(text);
    if (app->m_developmentLog)
        app->m_developmentLog->AddLine(text);
    WriteLocalLog(*app, text);
    // Until start-up has made the log objects, a line no sink takes goes to standard
    // error, so that early failures are seen.
    if (!PassToTraceSink(text) && !app->m_runtimeLog && !app->m_developmentLog)
        WriteTraceToStandardError(text);
}
