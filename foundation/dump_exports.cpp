// The exports of the dumps on request, the task trace rings and their log, the TCP
// server flag and the extended debug-log levels, and the adding of ring lines for the
// tracing tasks. The dumps and every ring operation hold RuntimeLock; the flag exports
// take no lock.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/diagnostic_log.h"
#include "foundation/export_guard.h"
#include "foundation/log_debug.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/my_buffer.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <span>
#include <string>
#include <string_view>

namespace {

// The three application rings and the tasks whose lines they keep.
struct TaskRing {
    const char16_t* task_name;
    CTaskTraceBuffer CVoxtaneApp::*ring;
};
constexpr TaskRing task_rings[] = {
    {u"TCPServer", &CVoxtaneApp::m_tcpServerTraceRing},
    {u"Trend", &CVoxtaneApp::m_trendTraceRing},
    {u"Alarm", &CVoxtaneApp::m_alarmTraceRing},
};

// The number of the registered task of that name; -1 when none is registered.
int registered_task_number(std::u16string_view task_name) {
    return RegisteredTaskNumber(task_name);
}

bool ring_tracing_is_on(const CStartupOptions& options) {
    return options.log_tasks != 0 && options.log_tasks_buffer_size > 0;
}

std::u16string_view text_of(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// The calling thread's ring when the thread has a context; never makes one.
CPtrList* existing_thread_ring() {
    CThreadContext* context = ThreadContextRegistry().FindCallingThreadContext();
    return context != nullptr ? &context->trace_list.list : nullptr;
}

bool all_rings_empty(CVoxtaneApp& app, const CPtrList* thread_ring) {
    if (thread_ring != nullptr && TraceLineCount(*thread_ring) > 0)
        return false;
    for (const TaskRing& ring : task_rings) {
        if ((app.*ring.ring).GetLineCount() > 0)
            return false;
    }
    return true;
}

// Creates the ring log anew. An earlier entry of that name (not a folder) is removed;
// the new file is made owner-only, exclusively and not through a link, and gets the
// UTF-16 byte-order mark; the text file then opens that very file (checked by its
// identity, so nothing put in its place meanwhile is written) positioned at its end.
bool open_new_ring_log(std::u16string_view path, CPELStdioFile& file) {
    const std::string native = platform::resolve_path(path);
    if (native.empty())
        return false;
    struct stat existing {};
    if (lstat(native.c_str(), &existing) == 0 && !S_ISDIR(existing.st_mode))
        unlink(native.c_str());
    const int descriptor =
        open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    static constexpr unsigned char byte_order_mark[2] = {0xFF, 0xFE};
    struct stat created {};
    const bool ready = write(descriptor, byte_order_mark, sizeof byte_order_mark) == 2 &&
                       fstat(descriptor, &created) == 0;
    close(descriptor);
    if (!ready || !file.Open(path, CFile::modeWrite | CFile::shareExclusive))
        return false;
    struct stat opened {};
    if (fstat(file.descriptor(), &opened) != 0 || opened.st_dev != created.st_dev ||
        opened.st_ino != created.st_ino) {
        file.Abort();
        return false;
    }
    file.SeekToEnd();
    return true;
}

void write_ring_section(CPELStdioFile& file, std::u16string_view start, CPtrList* ring,
                        std::u16string_view finish) {
    file.WriteString(start);
    if (ring != nullptr)
        WriteTraceLines(*ring, file);
    file.WriteString(finish);
}

// The log of VXTraceDataLogSaveFile; every "\r\n" of its texts becomes two line ends in
// the text file.
void save_ring_log(CVoxtaneApp& app, std::u16string_view path, bool full) {
    VX_ASSERT_HELD(app.RuntimeLock);
    if (!ring_tracing_is_on(app.m_startupOptions) || path.empty())
        return;
    CPtrList* thread_ring = existing_thread_ring();
    if (all_rings_empty(app, thread_ring))
        return;
    CPELStdioFile file;
    if (!open_new_ring_log(path, file))
        return;
    write_ring_section(file, u"::Start TCPServer Messages::\r\n", &app.m_tcpServerTraceRing.list,
                       u"::Finish TCPServer Messages::");
    if (full) {
        const std::u16string thread_start = platform::Format(
            u"\r\n::Start TCPServer Thread Messages::\r\nCurrent Thread ID: %d\r\n",
            CallingThreadTraceId());
        write_ring_section(file, thread_start, thread_ring,
                           u"::Finish TCPServer Thread Messages::");
        write_ring_section(file, u"\r\n::Start Trend Messages::\r\n", &app.m_trendTraceRing.list,
                           u"::Finish Trend Messages::");
        write_ring_section(file, u"\r\n::Start Alarm Messages::\r\n", &app.m_alarmTraceRing.list,
                           u"::Finish Alarm Messages::");
    }
    file.Close();
}

// The level of a category or sub-entry: from the runtime's log when it exists, else
// from the development environment's; 0 when neither exists.
int extended_log_level(CVoxtaneApp& app, int category, int sub_entry) {
    CLogDebug* log = app.m_runtimeLog ? app.m_runtimeLog.get() : app.m_developmentLog.get();
    return log != nullptr ? log->GetLevel(sub_entry, category) : 0;
}

} // namespace

void TraceTcpServerThreadBuffer(const uint8_t* bytes, size_t count) {
    run_locked_void(u"VXTraceTcpServerThreadBuffer", [&] {
        const CStartupOptions& options = GetVoxtaneApp().m_startupOptions;
        if (!ring_tracing_is_on(options) || bytes == nullptr)
            return;
        CPtrList* ring = CallingThreadTraceList();
        if (ring == nullptr)
            return;
        const std::u16string label = platform::Format(u"Thread ID: %d", CallingThreadTraceId());
        AddTraceLine(*ring, options.log_tasks_buffer_size, label, TraceLineTimeText(),
                     std::span<const uint8_t>(bytes, count));
    });
}

void TraceDataLogTask(int task, const char16_t* label, const uint8_t* bytes, size_t count) {
    run_locked_void(u"VXTraceDataLogTask", [&] {
        CVoxtaneApp& app = GetVoxtaneApp();
        const CStartupOptions& options = app.m_startupOptions;
        if (!ring_tracing_is_on(options) || bytes == nullptr)
            return;
        const std::u16string time = TraceLineTimeText();
        for (const TaskRing& ring : task_rings) {
            if (registered_task_number(ring.task_name) == task)
                AddTraceLine((app.*ring.ring).list, options.log_tasks_buffer_size, text_of(label),
                             time, std::span<const uint8_t>(bytes, count));
        }
    });
}

extern "C" {

// The dump is best effort: the caller's result is 1 in every case.
VX_EXPORT int VXGenerateDumpFile(void* exception_pointers, char16_t* file_name) {
    return run_locked(u"VXGenerateDumpFile", 1, [&] {
        if (file_name == nullptr)
            return 1;
        file_name[0] = 0;
        if (APGetInt(u"Dump", u"EnableExceptionDumpFile", 0) != 0) {
            const int small = APGetInt(u"Dump", u"UseSmallDump", 1) != 0 ? 1 : 0;
            write_requested_dump(small, exception_pointers, file_name);
        }
        const std::u16string log_path = DumpTraceLogPath(file_name);
        VXTraceDataLogSaveFile(log_path.c_str(), 0);
        return 1;
    });
}

// As VXGenerateDumpFile, 1 in every case.
VX_EXPORT int VXGenerateDumpFileEx(void* exception_pointers, char16_t* file_name, int small) {
    return run_locked(u"VXGenerateDumpFileEx", 1, [&] {
        if (file_name != nullptr)
            write_requested_dump(small, exception_pointers, file_name);
        return 1;
    });
}

VX_EXPORT void VXTraceDataLogSaveFile(const char16_t* path, int full) {
    run_locked_void(u"VXTraceDataLogSaveFile",
                    [&] { save_ring_log(GetVoxtaneApp(), text_of(path), full != 0); });
}

// The same lock as every other ring operation, so that a host clearing the rings
// never meets a tracing thread halfway.
VX_EXPORT void VXTraceClearTaskLists(void) {
    run_locked_void(u"VXTraceClearTaskLists", [] {
        CVoxtaneApp& app = GetVoxtaneApp();
        app.m_alarmTraceRing.DeleteAllLines();
        app.m_tcpServerTraceRing.DeleteAllLines();
        app.m_trendTraceRing.DeleteAllLines();
    });
}

VX_EXPORT int VXTraceLogTaskIsEnable(void) {
    return run_guarded(u"VXTraceLogTaskIsEnable", 0,
                       [] { return GetVoxtaneApp().m_startupOptions.log_tasks; });
}

VX_EXPORT int VXIsTCPServerEnabled(void) {
    return run_guarded(u"VXIsTCPServerEnabled", 1, [] { return 1; });
}

VX_EXPORT void VXSetTCPServer(int flag) {
    run_guarded_void(u"VXSetTCPServer", [flag] { GetVoxtaneApp().m_tcpServerEnabled.store(flag); });
}

VX_EXPORT void VXSetLogDebugExt(int category, int sub_entry, int level) {
    run_locked_void(u"VXSetLogDebugExt", [&] {
        CVoxtaneApp& app = GetVoxtaneApp();
        if (app.m_runtimeLog)
            app.m_runtimeLog->SetLevel(sub_entry, category, level);
        if (app.m_developmentLog)
            app.m_developmentLog->SetLevel(sub_entry, category, level);
    });
}

VX_EXPORT int VXGetLogDebugExt(int category, int sub_entry) {
    return run_locked(u"VXGetLogDebugExt", 0,
                      [&] { return extended_log_level(GetVoxtaneApp(), category, sub_entry); });
}

VX_EXPORT void VXTraceExt(int category, int sub_entry, int level, const char16_t* text) {
    run_locked_void(u"VXTraceExt", [&] {
        CVoxtaneApp& app = GetVoxtaneApp();
        if (VXGetLogDebug(category) != 0 && extended_log_level(app, category, sub_entry) != 0 &&
            extended_log_level(app, category, 4) >= level)
            VXTrace(text);
    });
}

} // extern "C"

namespace {

// The bytes of a stream from its start to its cursor; null only for a null stream (an
// empty stream still adds a line, without bytes).
std::span<const uint8_t> traced_bytes(const CMyBuffer* buffer) {
    static const uint8_t no_bytes = 0;
    if (buffer == nullptr)
        return {};
    const uint8_t* data = buffer->GetData() != nullptr ? buffer->GetData() : &no_bytes;
    return {data, static_cast<size_t>(buffer->GetPosition())};
}

} // namespace

VX_EXPORT void VXTraceTcpServerThreadBuffer(CMyBuffer* buffer) {
    const std::span<const uint8_t> bytes = traced_bytes(buffer);
    TraceTcpServerThreadBuffer(bytes.data(), bytes.size());
}

VX_EXPORT void VXTraceDataLogTask(int task, const char16_t* label, CMyBuffer* buffer) {
    const std::span<const uint8_t> bytes = traced_bytes(buffer);
    TraceDataLogTask(task, label, bytes.data(), bytes.size());
}
