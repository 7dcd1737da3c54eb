// The script engine's runtime object: its life cycle and the seams the foundation calls.
#include "script/script_runtime.h"

#include "foundation/voxtane_app.h"

void CreateRoom(CScriptRuntime*& room) {
    room = new CScriptRuntime();
}

void ShutDownRoom(CScriptRuntime& room) {
    room.m_asyncProcedures.JoinAll();
    room.m_scratchBuffer.reset();
}

void DeleteRoom(CScriptRuntime* room) noexcept {
    delete room;
}

CScriptRuntime& ScriptRuntime() {
    return *GetVoxtaneApp().m_script;
}

void CreateExpansionScratchBuffer() {
    ScriptRuntime().m_scratchBuffer.reset(new uint8_t[CScriptRuntime::scratch_buffer_size]);
}

void EndAsyncProcedures() {
    ScriptRuntime().m_asyncProcedures.JoinAll();
}
