// VXInitialize and VXTerminatingMainProcess: the host's calls that start the runtime
// and that close its connections before the host ends.
#include "alarms/alarm_seams.h"
#include "exports/vx.h"
#include "foundation/core_library_binding.h"
#include "foundation/export_guard.h"
#include "foundation/startup.h"
#include "foundation/thread_context.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "history/history_seams.h"
#include "tags/tag_seams.h"
#include "platform/format.h"
#include "platform/process.h"

namespace {

// Held around the test and the run of start-up, so that of several threads calling
// VXInitialize at once one runs start-up and the others wait for its end. Recursive: a
// VXInitialize made from inside start-up finds it under way and returns at once.
CCriticalSection& startup_lock() {
    static CCriticalSection lock{"start-up lock", LockRank::startup};
    return lock;
}

} // namespace

extern "C" VX_EXPORT void VXSetHostExecutablePath(const char16_t* path) {
    run_guarded_void(u"VXSetHostExecutablePath", [&] {
        platform::set_host_executable_path(path != nullptr ? std::u16string_view(path)
                                                           : std::u16string_view());
    });
}

// A second call in the same process finds start-up done and returns at once: the
// objects of the first run stay in use. Calls made while another thread runs start-up
// return when it has ended. Shut-down clears the mark, so a later call starts again.
extern "C" VX_EXPORT int VXInitialize(void) {
    using platform::ProcessExitRequested;
    // A test's exit hook returned: start-up ended where the process would have.
    const auto exit_requested = [](const ProcessExitRequested&) { return 1; };
    return run_guarded_handling<ProcessExitRequested>(u"VXInitialize", 1, exit_requested, [] {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(startup_lock());
        if (app.m_startupRan)
            return 1;
        app.m_startupRan = true;
        RunStartup();
        return 1;
    });
}

extern "C" VX_EXPORT void VXTerminatingMainProcess(void) {
    run_guarded_void(u"VXTerminatingMainProcess", [] {
        CVoxtaneApp& app = GetVoxtaneApp();
        CloseSecurityContext();
        CSingleLock hold(app.RuntimeLock);
        if (CThreadContext* context = GetCallingThreadContext()) {
            CloseDatabaseHandle(context->alarm_history_query);
            CloseDatabaseHandle(context->event_history_query);
        }
        CloseAlarmAndEventHistoryConnections();
    });
}
