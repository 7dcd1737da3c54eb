// The exports of the global procedures.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "script/global_procedures.h"
#include "script/script_runtime.h"

// Compiles the global procedures into the runtime's shared text and packs a given list of scripts
// into a runtime file. A reload also changes the stamp, by which a thread's event-script engine
// finds out that it has to restart.
void VXReloadGlobalProcedures(void) {
    run_locked_void(u"VXReloadGlobalProcedures", [] {
        CScriptRuntime& script = ScriptRuntime();
        CompileGlobalProcedures(script.CompiledGlobalProcedures, script.m_globalProcedures);
        // The count steps from 4294967295 to 1, because a stopped engine holds 0 as its start
        // stamp.
        if (++script.GlobalProceduresStamp == 0)
            script.GlobalProceduresStamp = 1;
        if (!script.CompiledGlobalProcedures.empty())
            script.CompiledGlobalProcedures += u'\n';
    });
}

int VXPackGlobalProcedures(const char16_t* const* script_paths, int count) {
    return run_locked(u"VXPackGlobalProcedures", 0, [&] {
        if (count < 0 || (count > 0 && script_paths == nullptr))
            return 0;
        std::vector<std::u16string> scripts;
        for (int i = 0; i < count; ++i) {
            if (script_paths[i] == nullptr)
                return 0;
            scripts.emplace_back(script_paths[i]);
        }
        const char16_t* folder = APGetAppPath();
        return WriteRuntimeProceduresFile(folder != nullptr ? folder : u"", scripts);
    });
}
