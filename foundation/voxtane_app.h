// CVoxtaneApp: the one application object of the process, which holds the runtime's
// state. It is constructed when the library is loaded (before any export can run) and
// destroyed when it is unloaded, after ShutdownRuntime. VXInitialize fills it through
// RunStartup; the members of each subsystem join it with that subsystem.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   CVoxMessage* message = GetVoxtaneApp().message_pool.Alloc();
#pragma once

#include "alarms/alarm_list.h"
#include "alarms/alr_info.h"
#include "exports/types.h"
#include "foundation/app_folders.h"
#include "foundation/core_library_binding.h"
#include "foundation/halvet_alloc.h"
#include "foundation/ini_cache.h"
#include "foundation/log_debug.h"
#include "foundation/mini_dumper.h"
#include "foundation/periodic_dumps.h"
#include "foundation/shared_objects.h"
#include "foundation/sibling_libraries.h"
#include "foundation/startup_options.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/translation_data.h"
#include "foundation/translation_map.h"
#include "platform/sync.h"
#include "script/math_value.h"
#include "tags/core_library_adapters.h"
#include "tags/ktr_table.h"
#include "tags/screen_list.h"
#include "tags/task_msg_list.h"
#include "tags/vox_database.h"
#include "tags/vox_message.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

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
    // Read by DBGetRestartComm; nothing sets it.
    int m_restartComm = 0;
    // The application's name, the caption of its message boxes ([OEM] ProductName).
    static constexpr const char16_t* default_app_name = u"Voxtane";
    std::u16string m_appName = default_app_name;

    // Every INI file read or written through the profile exports, parsed once.
    CProfileCache m_profileCache;

    // Allocator and pools: empty until first used, released with the application object.
    CHalvetAlloc halvet_alloc;
    CMyBaseSharedObjects<CVoxMessage> message_pool;
    CMyBaseSharedObjects<CMathValue> math_value_pool;
    CMyBaseSharedObjects<CAlrInfo> alr_info_pool;

    // Folders, INI paths and the target list (changed and read under RuntimeLock).
    CApplicationFolders m_folders;
    // Settings read at the end of start-up and the values the settings getters report.
    CStartupOptions m_startup_options;

    // Alarm list, pending OPC alarm events and alarm groups.
    CAlarmList m_alarms;

    // [International] Order (upper case, default "DMY") and Separator (default "/").
    std::u16string m_dateOrder;
    std::u16string m_dateSeparator;
    // Local year last written to the clock tags (-1: none); a change of the date format
    // sets it back to -1 so that the next clock tick rewrites the date tags.
    int m_clockLastYear = -1;
    // Local time at construction, shown by the diagnostic log.
    FILETIME m_processStartTime{};
    // Connected web and thin clients as other programs report them (never negative).
    int m_currentWebClients = 0;
    int m_currentThinClients = 0;

    // [KTRDatabase] Enabled of the program INI, and the two tables DBOpen builds.
    int m_ktrEnabled = 0;
    std::unique_ptr<CKTRTable> m_ktrTable;
    std::unique_ptr<CKTRSideTable> m_ktrSideTable;
    // [Period] BlinkSlow and BlinkFast, in milliseconds.
    int m_blinkSlowPeriod = 0;
    int m_blinkFastPeriod = 0;
    // [Options] DriverAndOpcBufferSize: value-carrying messages kept per key of a queue.
    int m_driverAndOpcBufferSize = 5;

    CScreenList m_screens;
    // Sibling libraries loaded by start-up, freed by shut-down.
    CSiblingLibraries m_libraries;

    // The runtime's and the development environment's trace log; the path of the local
    // log "CELog.TXT" (its on/off flag is m_startup_options.local_log).
    std::unique_ptr<CLogDebug> m_runtimeLog;
    std::unique_ptr<CLogDebug> m_developmentLog;
    std::u16string m_localLogPath;
    // The date-time suffix of trace lines: off at load, set only by VXInsertDateTimeLog.
    int m_dateTimeLog = 0;

    // The 64 task queues, made by start-up.
    std::unique_ptr<CTaskMsgList[]> m_taskQueues;

    // Handle of the security context opened with the core library (SecurityContextLock).
    void* m_securityContext = nullptr;

    // Objects handed to the core library, made by start-up.
    std::unique_ptr<CSecurityCallBack> m_securityCallBack;
    std::unique_ptr<VoxTaneInterfaces::CTranslator> m_translator;
    std::unique_ptr<VoxTaneInterfaces::CTracer> m_tracer;
    std::unique_ptr<VoxTaneInterfaces::CTagAccess> m_tagAccess;
    std::unique_ptr<CPelTranslationData> m_translationData;
    // The map VXTranslate reads and the last legacy read (RuntimeLock); the translation
    // options, read and written without a lock.
    CTextMap RuntimeTranslationMap;
    CLegacyTranslationInfo m_legacyTranslationInfo;
    CTranslationOptions m_translationOptions;

    // Scratch buffer of VXGetVarsInStringExt, made by start-up.
    std::unique_ptr<uint8_t[]> m_scratchBuffer;
    static constexpr int scratch_buffer_size = 8192;

    // The tag database and the count of DBOpen calls not yet closed.
    int m_databaseReferences = 0;
    std::unique_ptr<CVoxDatabase> m_database;

    // Whether VXInitialize ran start-up in this process (and shut-down has not undone it).
    bool m_startupRan = false;

    CMiniDumper m_miniDumper;
    // Trace rings of the TCPServer, Trend and Alarm tasks (changed under RuntimeLock),
    // the log counters of the periodic dumps and the TCP server flag (VXSetTCPServer).
    CTaskTraceBuffer m_tcpServerTraceRing;
    CTaskTraceBuffer m_trendTraceRing;
    CTaskTraceBuffer m_alarmTraceRing;
    CPeriodicDumpLogCounters m_periodicDumpLogs;
    std::atomic<int> m_tcpServerEnabled{1};

    // The lock of the runtime's shared state; TrendDatabaseLock is taken before it and
    // SecurityContextLock after it.
    CCriticalSection RuntimeLock{"RuntimeLock", LockRank::runtime};
    CCriticalSection TrendDatabaseLock{"TrendDatabaseLock", LockRank::trend_database};
    CCriticalSection SecurityContextLock{"SecurityContextLock", LockRank::security_context};

    // Keep last: made after every other member and gone before them, so that traces
    // reach the logs only while the whole object exists.
    CTraceAttachment m_traceAttachment{this};
};

// Messages and values are raw memory; alarm information is constructed with its chunk.
static_assert(!CMyBaseSharedObjects<CVoxMessage>::constructs_elements);
static_assert(!CMyBaseSharedObjects<CMathValue>::constructs_elements);
static_assert(CMyBaseSharedObjects<CAlrInfo>::constructs_elements);

// The application object: made when the library is loaded, destroyed when it is unloaded.
CVoxtaneApp& GetVoxtaneApp();
