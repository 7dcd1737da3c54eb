// The process's application object, constructed when the library is loaded.
#include "foundation/voxtane_app.h"

#include "alarms/alarm_seams.h"
#include "builtins/builtin_seams.h"
#include "foundation/record_pools.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "platform/module_table.h"
#include "platform/window_table.h"
#include "history/history_seams.h"
#include "script/script_seams.h"
#include "siblings/sibling_registry.h"
#include "tags/tag_seams.h"

#include <atomic>

namespace {

// The crash filter is installed once per process, however often the object is made.
std::atomic<bool> crash_filter_installed{false};

// Makes the process-wide services that shut-down still uses, so that they are built
// before the application object and therefore destroyed after it.
void construct_services_used_at_shutdown() {
    platform::load_module(u"");
    platform::find_window(std::nullopt, std::nullopt);
    SetTraceSink(SetTraceSink({}));
    DefaultDumpFolder();
    CrashMessageCaption();
    CrashMessageText();
}

} // namespace

CVoxtaneApp::CVoxtaneApp() : m_pools(std::make_unique<CRecordPools>()) {
    construct_services_used_at_shutdown();
    RegisterSiblingLibraries();
    if (!crash_filter_installed.exchange(true))
        m_miniDumper.Install();
    m_processStartTime = platform::local_time_as_filetime();
}

CVoxtaneApp::~CVoxtaneApp() {
    try {
        ShutdownRuntime(*this);
    } catch (...) {
    }
    m_miniDumper.Restore();
}

CRecordPools& RecordPools() {
    return *GetVoxtaneApp().m_pools;
}

constinit std::atomic<CVoxtaneApp*> voxtane_app_detail::made_application{nullptr};

CVoxtaneApp& voxtane_app_detail::MakeVoxtaneApp() {
    static CVoxtaneApp application;
    made_application.store(&application, std::memory_order_release);
    return application;
}

namespace {
// Loading the library constructs the application object, before any export runs.
[[maybe_unused]] CVoxtaneApp& application_at_load = GetVoxtaneApp();
} // namespace
