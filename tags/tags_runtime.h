// CTagsRuntime: the tag subsystem's part of the runtime state: the tag database with its
// reference count, the task queues, the KTR tables, the screens, the clock and blink
// state, the objects handed to the core library and the database counts. The
// application object owns one (CRoomOwner); code of tags/ reaches it through
// TagsRuntime(), under RuntimeLock unless a member says otherwise.
//
//   CTagsRuntime& tags = TagsRuntime();
//   if (tags.m_database) { ... }
#pragma once

#include "tags/clock_blink.h"
#include "tags/core_library_adapters.h"
#include "tags/decimal_points_table.h"
#include "tags/ktr_table.h"
#include "tags/protected_write_notices.h"
#include "tags/remote_writer.h"
#include "tags/screen_list.h"
#include "tags/tag_seams.h"
#include "tags/tag_integration.h"
#include "tags/task_msg_list.h"
#include "tags/unit_table.h"
#include "tags/virtual_keyboard.h"
#include "tags/task_registry.h"
#include "tags/vox_database.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CTagsRuntime {
public:
    // The registry (declared before the database: the cells' subscription lists unfile
    // themselves from the task slots when the database goes).
    std::array<CTaskSlot, task_slot_count> m_taskSlots;
    std::array<CExeSlot, exe_slot_count> m_exeSlots;
    std::array<int, static_cast<size_t>(CWellKnownTask::count)> m_wellKnownTasks = {
        -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, task_slot_count> m_executableKinds = {};
    // HOSetLastInputTime's tick; read and written without a lock.
    std::atomic<uint32_t> m_lastInputTime{0};
    // The templates of the cell being fanned out; an unsubscribed template's entry is
    // set to null so that the running fan-out passes over it.
    std::vector<CVoxMessage*> FanOutScratchList;
    // Off only while a subscription is retargeted: unsubscribing then leaves the queues.
    bool PurgeOnUnsubscribe = true;

    // The tag database and the count of DBOpen calls not yet closed.
    int m_databaseReferences = 0;
    std::unique_ptr<CVoxDatabase> m_database;
    CTagDatabaseCounts m_counts;
    // Set once a failed DBOpen has shown its message; cleared by the next successful one.
    bool m_databaseErrorShown = false;
    // Read by DBGetRestartComm; nothing sets it.
    int m_restartComm = 0;

    // The 64 task queues, made by start-up.
    std::unique_ptr<CTaskMsgList[]> m_taskQueues;
    // [Options] DriverAndOpcBufferSize: value-carrying messages kept per key of a queue.
    int m_driverAndOpcBufferSize = 5;
    // Set once the bound of value-carrying messages was exceeded and traced.
    bool m_sendEveryStateWarned = false;

    // [KTRDatabase] Enabled of the program INI, and the two tables DBOpen builds.
    int m_ktrEnabled = 0;
    std::unique_ptr<CKTRItemTable> m_ktrTable;
    std::unique_ptr<CKTRSideTable> m_ktrSideTable;

    // "TagIntegrationAPI.dll", bound on first use.
    CTagIntegrationBinding m_tagIntegration;

    // The on-screen keyboard's settings and its shown mark.
    CVirtualKeyboardState m_virtualKeyboard;

    CScreenList m_screens;
    // How values are shown: the display units and the decimals by size of value.
    CUnitTable m_units;
    CDecimalPointsTable m_decimalPoints;
    // The screen named by VXSetPreviousScreen, without its "?" arguments.
    std::u16string m_previousScreen;

    // [Period] BlinkSlow and BlinkFast, in milliseconds.
    int m_blinkSlowPeriod = 0;
    int m_blinkFastPeriod = 0;
    // Local year last written to the clock tags (-1: none); a change of the date format
    // sets it back to -1 so that the next clock tick rewrites the date tags.
    int m_clockLastYear = -1;
    // The blink states and ticks, the clock fields last written, the cached clock tags
    // and the memory-log clock.
    CClockBlinkState m_clockBlink;

    // Handle of the security context opened with the core library (SecurityContextLock).
    void* m_securityContext = nullptr;
    // Objects handed to the core library, made by start-up.
    std::unique_ptr<CSecurityCallBack> m_securityCallBack;
    std::unique_ptr<VoxTaneInterfaces::CTranslator> m_translator;
    std::unique_ptr<VoxTaneInterfaces::CTracer> m_tracer;
    std::unique_ptr<VoxTaneInterfaces::CTagAccess> m_tagAccess;

    // The writer of the remote write in progress (both empty outside one).
    CRemoteWriter m_remoteWriter;
    // Raised only while the security adapters write the user tags.
    int UserTagUnlockFlag = 0;
    // The protected tags whose refused write has been traced (once per tag).
    CProtectedWriteNotices m_protectedWriteNotices;
    // Off only while a subscription is retargeted: gates the trace line and the event
    // of a write.
    int WriteLoggingFlag = 1;
};

// The tag subsystem's object of the application object.
CTagsRuntime& TagsRuntime();
