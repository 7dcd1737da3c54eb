// The event scripts' use of the thread's script engine.
#include "script/event_script_engine.h"

// The script-run binding joins here; until then no engine starts.
bool RunEventScriptProcedure(std::u16string_view, CMathValue* const*, int) {
    return false;
}
