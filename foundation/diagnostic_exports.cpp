// The exports of the diagnostic log (VXTraceDebugEx, VXTraceDebug) and the counters of
// the connected web and thin clients, which full entries report. Each holds RuntimeLock
// for its whole run (VXTraceDebug through VXTraceDebugEx); the entry itself is built and
// written by foundation/diagnostic_log.h and the memory-log row by memory_log.h.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/diagnostic_log.h"
#include "foundation/export_guard.h"
#include "foundation/memory_log.h"
#include "foundation/voxtane_app.h"

#include <array>
#include <string_view>

// A failure is traced like that of any export: the trace never writes the diagnostic
// log, so the trace of a failed entry cannot come back here.
extern "C" VX_EXPORT int VXTraceDebugEx(const char16_t* message, const char16_t* dump_file,
                                        int full) {
    return run_locked(u"VXTraceDebugEx", 0, [&] {
        const DiagnosticNestingGuard nesting;
        if (!nesting.admitted())
            return 0;
        if (APGetInt(u"Dump", u"EnableDebugFile", 1) == 0)
            return 0;
        std::array<char16_t, 260> path{};
        const std::u16string_view text =
            message != nullptr ? std::u16string_view(message) : std::u16string_view();
        if (APAppWebPath(u"Dump/Dump.txt", path.data()) != nullptr)
            WriteDiagnosticEntry(path.data(), text, dump_file, full != 0);
        if (APAppWebPath(u"Dump/MemoryLog.csv", path.data()) != nullptr)
            WriteMemoryLogRow(path.data());
        return 0;
    });
}

extern "C" VX_EXPORT int VXTraceDebug(const char16_t* message) {
    return run_guarded(u"VXTraceDebug", 0, [&] { return VXTraceDebugEx(message, nullptr, 1); });
}

extern "C" VX_EXPORT int VXGetCurrentWebConnections(void) {
    return run_locked(u"VXGetCurrentWebConnections", 0,
                      [] { return GetVoxtaneApp().m_currentWebClients; });
}

extern "C" VX_EXPORT void VXSetCurrentWebConnections(int count) {
    run_locked_void(u"VXSetCurrentWebConnections",
                    [count] { GetVoxtaneApp().m_currentWebClients = count < 0 ? 0 : count; });
}

extern "C" VX_EXPORT int VXGetCurrentThinClientConnections(void) {
    return run_locked(u"VXGetCurrentThinClientConnections", 0,
                      [] { return GetVoxtaneApp().m_currentThinClients; });
}

extern "C" VX_EXPORT void VXSetCurrentThinClientConnections(int count) {
    run_locked_void(u"VXSetCurrentThinClientConnections",
                    [count] { GetVoxtaneApp().m_currentThinClients = count < 0 ? 0 : count; });
}
