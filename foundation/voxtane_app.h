// CVoxtaneApp: the one application object of the process, which holds the runtime's
// state. It is constructed when the library is loaded (before any export can run) and
// destroyed when it is unloaded, after ShutdownRuntime. VXInitialize fills it through
// RunStartup.
//
// The later subsystems keep their state in runtime objects of their own folders, held
// here through forward-declared owners and reached through their seams.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   std::u16string folder = GetVoxtaneApp().m_folders.product_folder;
#pragma once

#include "exports/types.h"
#include "foundation/app_folders.h"
#include "foundation/halvet_alloc.h"
#include "foundation/ini_cache.h"
#include "foundation/log_debug.h"
#include "foundation/mini_dumper.h"
#include "foundation/periodic_dumps.h"
#include "foundation/runtime_room.h"
#include "foundation/sibling_libraries.h"
#include "foundation/startup_options.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/translation_data.h"
#include "foundation/translation_map.h"
#include "platform/sync.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The runtime objects of the later subsystems, each defined in its own folder.
class CTagsRuntime;
class CScriptRuntime;
class CAlarmsRuntime;
class CHistoryRuntime;
class CBuiltinsRuntime;
struct CRecordPools;

class CVoxtaneApp {
public:
    // Installs the crash filter (once per process) and takes the process start time.
    CVoxtaneApp();
    // Gives the previous crash filter back.
    ~CVoxtaneApp();
    CVoxtaneApp(const CVoxtaneApp&) = delete;
    CVoxtaneApp& operator=(const CVoxtaneApp&) = delete;

    // [OEM] BlindDevice: messages go to the diagnostic log instead of message boxes.
    int m_blindDevice = 0;
    // The application's name, the caption of its message boxes ([OEM] ProductName).
    static constexpr const char16_t* default_app_name = u"Voxtane";
    std::u16string m_appName = default_app_name;

    // Every INI file read or written through the profile exports, parsed once.
    CProfileCache m_profileCache;

    // Allocator and pools: empty until first used, released with the application object.
    CHalvetAlloc m_halvetAlloc;
    std::unique_ptr<CRecordPools> m_pools;

    // Folders, INI paths and the target list (changed and read under RuntimeLock).
    CApplicationFolders m_folders;
    // Settings read at the end of start-up.
    CStartupOptions m_startupOptions;

    // [International] Order (upper case, default "DMY") and Separator (default "/").
    std::u16string m_dateOrder;
    std::u16string m_dateSeparator;
    // Local time at construction, shown by the diagnostic log.
    FILETIME m_processStartTime{};
    // Connected web and thin clients as other programs report them (never negative).
    int m_currentWebClients = 0;
    int m_currentThinClients = 0;

    // Sibling libraries loaded by start-up, freed by shut-down.
    CSiblingLibraries m_libraries;

    // The runtime's and the development environment's trace log; the path of the local
    // log "CELog.TXT" (its on/off flag is m_startupOptions.local_log).
    std::unique_ptr<CLogDebug> m_runtimeLog;
    std::unique_ptr<CLogDebug> m_developmentLog;
    std::u16string m_localLogPath;
    // The date-time suffix of trace lines: off at load, set only by VXInsertDateTimeLog.
    int m_dateTimeLog = 0;

    // Translation data handed to the core library's translator, made by start-up.
    std::unique_ptr<CPelTranslationData> m_translationData;
    // The map VXTranslate reads and the last legacy read (RuntimeLock); the translation
    // options, read and written without a lock.
    CTextMap RuntimeTranslationMap;
    CLegacyTranslationInfo m_legacyTranslationInfo;
    CTranslationOptions m_translationOptions;

    // Whether VXInitialize ran start-up in this process (and shut-down has not undone it).
    bool m_startupRan = false;

    CMiniDumper m_miniDumper;
    // Trace rings of the TCPServer, Trend and Alarm tasks (changed under RuntimeLock),
    // the state of the periodic dumps and the TCP server flag (VXSetTCPServer).
    CTaskTraceBuffer m_tcpServerTraceRing;
    CTaskTraceBuffer m_trendTraceRing;
    CTaskTraceBuffer m_alarmTraceRing;
    CPeriodicDumpState m_periodicDumps;
    std::atomic<int> m_tcpServerEnabled{1};

    // The lock of the runtime's shared state; TrendDatabaseLock is taken before it and
    // SecurityContextLock after it.
    CCriticalSection RuntimeLock{"RuntimeLock", LockRank::runtime};
    CCriticalSection TrendDatabaseLock{"TrendDatabaseLock", LockRank::trend_database};
    CCriticalSection SecurityContextLock{"SecurityContextLock", LockRank::security_context};

    // The later subsystems' runtime objects, in the order of the subsystems. Shut-down
    // renews each, so a later start finds them as a new process would.
    CRoomOwner<CTagsRuntime> m_tags;
    CRoomOwner<CScriptRuntime> m_script;
    CRoomOwner<CAlarmsRuntime> m_alarms;
    CRoomOwner<CHistoryRuntime> m_history;
    CRoomOwner<CBuiltinsRuntime> m_builtins;

    // Keep last: made after every other member and gone before them, so that traces
    // reach the logs only while the whole object exists.
    CTraceAttachment m_traceAttachment{this};
};

namespace voxtane_app_detail {
// The application object once made; set at load, before any export runs.
extern constinit std::atomic<CVoxtaneApp*> made_application;
// Makes the application object on its first use.
CVoxtaneApp& MakeVoxtaneApp();
} // namespace voxtane_app_detail

// The application object: made when the library is loaded, destroyed when it is unloaded.
// Inline, as nearly every export reaches it, some many times per call.
[[gnu::always_inline]] inline CVoxtaneApp& GetVoxtaneApp() {
    CVoxtaneApp* made = voxtane_app_detail::made_application.load(std::memory_order_acquire);
    return made != nullptr ? *made : voxtane_app_detail::MakeVoxtaneApp();
}
