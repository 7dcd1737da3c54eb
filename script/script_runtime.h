// CScriptRuntime: the script engine's part of the runtime state: the built-in function
// catalogue, the global procedures, the event-script table and the field buffer of the
// text expansion. The application object owns one (CRoomOwner); code of script/ reaches
// it through ScriptRuntime() under RuntimeLock.
//
//   std::unique_ptr<uint8_t[]>& buffer = ScriptRuntime().m_scratchBuffer;
#pragma once

#include "script/function_catalogue.h"
#include "script/script_seams.h"

#include <cstdint>
#include <memory>

// The global procedures and the event scripts; they join with the script engine.
class CGlobalProcedures {};
class CEventScriptsTable {};

class CScriptRuntime {
public:
    FunctionCatalogue m_catalogue;
    CGlobalProcedures m_globalProcedures;
    CEventScriptsTable m_eventScripts;
    // Field buffer of VXGetVarsInStringExt, made by start-up.
    std::unique_ptr<uint8_t[]> m_scratchBuffer;
    static constexpr int scratch_buffer_size = 8192;
    // The most rows one worksheet run visits (MTSetWorksheetStepLimit).
    static constexpr int default_worksheet_step_limit = 1000000;
    int m_worksheetStepLimit = default_worksheet_step_limit;
};

// The script engine's object of the application object.
CScriptRuntime& ScriptRuntime();
