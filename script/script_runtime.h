// CScriptRuntime: the script engine's part of the runtime state: the built-in function
// catalogue, the global procedures, the event-script table and the field buffer of the
// text expansion, the asynchronous procedure runs, the executor's expression plans. The application
// object owns one (CRoomOwner); code of script/ reaches it through ScriptRuntime() under
// RuntimeLock.
//
//   std::unique_ptr<uint8_t[]>& buffer = ScriptRuntime().m_scratchBuffer;
#pragma once

#include "script/async_procedures.h"
#include "script/event_scripts.h"
#include "script/expression_plans.h"
#include "script/function_catalogue.h"
#include "script/global_procedures.h"
#include "script/script_seams.h"

#include <cstdint>
#include <memory>
#include <string>

class CScriptRuntime {
public:
    FunctionCatalogue m_catalogue;
    CGlobalProcedureFiles m_globalProcedures;
    // The compiler's output for the global procedures (empty when there is none), and
    // the count of reloads: each VXReloadGlobalProcedures adds one (0 is never used
    // after the first), and a thread's engine restarts when the stamp it started with
    // differs, so the count may wrap without a reload being missed.
    std::u16string CompiledGlobalProcedures;
    uint32_t GlobalProceduresStamp = 0;
    CAsyncProcedureList m_asyncProcedures;
    CEventScriptsTable m_eventScripts;
    // The event-script procedure calls under way on any thread, nested ones included:
    // non-zero while a procedure runs. Changed under RuntimeLock.
    int EventScriptRunning = 0;
    // Field buffer of VXGetVarsInStringExt, made by start-up.
    std::unique_ptr<uint8_t[]> m_scratchBuffer;
    static constexpr int scratch_buffer_size = 8192;
    // The most rows one worksheet run visits (MTSetWorksheetStepLimit).
    static constexpr int default_worksheet_step_limit = 1000000;
    int m_worksheetStepLimit = default_worksheet_step_limit;
    // The executor's plans of numeric expressions, by block address.
    CExpressionPlanTable m_expressionPlans;
};

// The script engine's object of the application object.
CScriptRuntime& ScriptRuntime();
