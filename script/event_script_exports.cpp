// The exports of the event-script table.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "script/event_scripts.h"
#include "script/script_runtime.h"

#include <algorithm>

namespace {

// Copies as much as fits and always terminates what it writes: "OnLevel" into a size of 4 gives
// "OnL". A null buffer or a size of zero or less is left alone, but the text itself must not be
// null.
void copy_cut(const char16_t* text, char16_t* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t length =
        std::min(std::char_traits<char16_t>::length(text), static_cast<size_t>(size - 1));
    std::copy_n(text, length, buffer);
    buffer[length] = u'\0';
}

} // namespace

int VXSetGlobalProcedureEventScripts(int kind, const char16_t* text, const char16_t* procedure) {
    // The called function asserts that RuntimeLock is held, hence the locked frame.
    return run_locked(u"VXSetGlobalProcedureEventScripts", 0,
                      [&] { return SetGlobalProcedureEventScripts(kind, text, procedure); });
}

int VXGetSizeOfEventScriptsTable() {
    return run_locked(u"VXGetSizeOfEventScriptsTable", 0,
                      [] { return static_cast<int>(ScriptRuntime().m_eventScripts.GetCount()); });
}

int VXGetInfoOfEventScriptsTable(int n, int* kind, char16_t* text, int text_size,
                                 char16_t* procedure, int procedure_size) {
    return run_locked(u"VXGetInfoOfEventScriptsTable", 0, [&] {
        // The outputs are cleared first, so a bad index leaves empty texts. Kind 0 is also a valid
        // answer, so only the return value tells a missing item from a tag script.
        if (kind != nullptr)
            *kind = 0;
        copy_cut(u"", text, text_size);
        copy_cut(u"", procedure, procedure_size);
        if (n < 0)
            return 0;
        // The index is a position in registration order; removing an item moves the later ones
        // down by one, so an index does not identify a script for long.
        const CEventScriptsItem* item =
            ScriptRuntime().m_eventScripts.GetItem(static_cast<size_t>(n));
        if (item == nullptr)
            return 0;
        // Gives back the numbers that registration takes: 0 for a tag script, 1 for a condition
        // run on true, 2 for one run on false.
        if (kind != nullptr)
            *kind = item->on_change != 0 ? 0 : (item->run_on_true != 0 ? 1 : 2);
        copy_cut(item->text.GetString(), text, text_size);
        copy_cut(item->procedure.GetString(), procedure, procedure_size);
        return 1;
    });
}
