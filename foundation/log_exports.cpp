// The exports of the trace logs: VXTrace and the host's trace handler, window
// collection, debug-log levels, the date-time suffix, the local log switch, the log-list
// exports of the runtime's and the development environment's log windows, and the
// message box. All but VXTrace, VXSetTraceHandler and VXMessageBox hold RuntimeLock
// while they run; VXTrace takes it on the trace road (foundation/trace_log.h), and the
// trace sink has a lock of its own.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/log_debug.h"
#include "foundation/runtime_message.h"
#include "foundation/trace.h"
#include "foundation/trace_log.h"
#include "foundation/voxtane_app.h"
#include "platform/text.h"
#include "tags/tag_seams.h"

#include <memory>
#include <string_view>

namespace {

// Runs `action` on each log object that exists.
template <class Action> void for_each_log(CVoxtaneApp& app, Action&& action) {
    if (app.m_runtimeLog)
        action(*app.m_runtimeLog);
    if (app.m_developmentLog)
        action(*app.m_developmentLog);
}

using LogMember = std::unique_ptr<CLogDebug> CVoxtaneApp::*;

// The list export of one log object: the buffer becomes empty text, then takes the
// lines that fit; without the log object it stays empty.
void copy_log_lines(const char16_t* export_name, LogMember log, char16_t* buffer, int size) {
    run_locked_void(export_name, [&] {
        if (buffer == nullptr || size <= 0)
            return;
        buffer[0] = u'\0';
        CLogDebug* object = (GetVoxtaneApp().*log).get();
        if (object != nullptr)
            object->CopyLines(buffer, size);
    });
}

// The remove export of one log object; nothing without it.
void remove_log_lines(const char16_t* export_name, LogMember log) {
    run_locked_void(export_name, [&] {
        CLogDebug* object = (GetVoxtaneApp().*log).get();
        if (object != nullptr)
            object->RemoveCopiedLines();
    });
}

} // namespace

extern "C" {

// A trace that fails is lost without a trace of its own (see run_untraced_void).
VX_EXPORT void VXTrace(const char16_t* text) {
    run_untraced_void([&] {
        if (text != nullptr)
            WriteTraceLine(std::u16string_view(text, platform::wide_length(text)));
    });
}

VX_EXPORT void VXSetTraceHandler(VXTraceHandler handler, void* context) {
    run_untraced_void([&] {
        if (handler == nullptr) {
            SetTraceSink({});
            return;
        }
        SetTraceSink([handler, context](std::u16string_view line) {
            const std::u16string text(line);
            handler(text.c_str(), context);
        });
    });
}

VX_EXPORT void VXEnableLog(int on) {
    run_locked_void(u"VXEnableLog", [&] {
        for_each_log(GetVoxtaneApp(), [&](CLogDebug& log) { log.EnableCollection(on != 0); });
    });
}

VX_EXPORT void VXSetLogDebug(int category, int level) {
    run_locked_void(u"VXSetLogDebug", [&] {
        for_each_log(GetVoxtaneApp(), [&](CLogDebug& log) { log.SetLevel(-1, category, level); });
    });
}

VX_EXPORT int VXGetLogDebug(int category) {
    return run_locked(u"VXGetLogDebug", 0, [&] {
        CVoxtaneApp& app = GetVoxtaneApp();
        CLogDebug* log = app.m_runtimeLog ? app.m_runtimeLog.get() : app.m_developmentLog.get();
        if (log == nullptr)
            return 0;
        if (app.m_startupOptions.local_log != 0)
            return 1;
        if (!log->IsCollecting() || category < 0 || category >= log_category_count)
            return 0;
        return log->GetLevel(-1, category) != 0 ? 1 : 0;
    });
}

VX_EXPORT void VXInsertDateTimeLog(int on) {
    run_locked_void(u"VXInsertDateTimeLog", [&] {
        GetVoxtaneApp().m_dateTimeLog = on != 0 ? 1 : 0;
        APSetStr(u"Logwin", u"EnableDateTime", on != 0 ? u"TRUE" : u"FALSE");
    });
}

VX_EXPORT int VXIsDateTimeLog(void) {
    return run_locked(u"VXIsDateTimeLog", 0, [] { return GetVoxtaneApp().m_dateTimeLog; });
}

VX_EXPORT void VXGetListOfLogMessages(char16_t* buffer, int size) {
    copy_log_lines(u"VXGetListOfLogMessages", &CVoxtaneApp::m_runtimeLog, buffer, size);
}

VX_EXPORT void VXRemoveListOfLogMessages(void) {
    remove_log_lines(u"VXRemoveListOfLogMessages", &CVoxtaneApp::m_runtimeLog);
}

VX_EXPORT void VXGetListOfLogMessagesHalvet(char16_t* buffer, int size) {
    copy_log_lines(u"VXGetListOfLogMessagesHalvet", &CVoxtaneApp::m_developmentLog, buffer, size);
}

VX_EXPORT void VXRemoveListOfLogMessagesHalvet(void) {
    remove_log_lines(u"VXRemoveListOfLogMessagesHalvet", &CVoxtaneApp::m_developmentLog);
}

VX_EXPORT void VXEnableLocalLog(int on) {
    run_locked_void(u"VXEnableLocalLog",
                    [&] { GetVoxtaneApp().m_startupOptions.local_log = on != 0 ? 1 : 0; });
}

VX_EXPORT int VXIsLocalLogEnabled(void) {
    return run_locked(u"VXIsLocalLogEnabled", 0,
                      [] { return GetVoxtaneApp().m_startupOptions.local_log; });
}

VX_EXPORT int VXMessageBox(void* /*window*/, const char16_t* text, const char16_t* /*caption*/,
                           int type) {
    return run_guarded(u"VXMessageBox", 1, [&] {
        const std::u16string_view message =
            text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                            : std::u16string_view();
        return ShowRuntimeMessage(static_cast<unsigned>(type), message);
    });
}

VX_EXPORT void VXSetLogTag(const char16_t* reference, int on) {
    run_locked_void(u"VXSetLogTag", [&] {
        if (reference == nullptr)
            return;
        uint32_t* flags = FindTagValueStateFlags(reference);
        if (flags == nullptr)
            return;
        *flags = on != 0 ? (*flags | tag_value_trace_writes) : (*flags & ~tag_value_trace_writes);
    });
}

} // extern "C"
