// The thread of an asynchronous run and the listing that forms the runs' result
// texts; both reach the expression engine.
#include "exports/mt.h"
#include "exports/vx.h"
#include "foundation/thread_context.h"
#include "script/async_procedures.h"
#include "script/script_runtime.h"

namespace {

// Both the vector's length and the size told to MTCompile, so the two cannot differ.
constexpr int call_buffer_size = 8192;

} // namespace

int32_t AsyncProcedureThread(CAsyncProcedureRun* run) {
    if (run == nullptr)
        return -100;
    if (CThreadContext* context = GetCallingThreadContext())
        context->running_procedure = 1;
    // Plain joining, so the call text brings its own brackets: ("Fill",3) becomes
    // RunGlobalProcedureOnServer("Fill",3).
    const std::u16string call = u"RunGlobalProcedureOnServer" + run->m_callText;
    std::vector<unsigned char> buffer(call_buffer_size);
    int force = 1;
    if (MTCompile(call.c_str(), buffer.data(), call_buffer_size, 0, &force) != 0) {
        // Freed on this way out as well as after execution; m_result keeps its default, and the
        // run's state becomes the integer -4.
        VXFreeThreadData();
        return -4;
    }
    // The call's return value is dropped; with exit code 0, GetAsyncProcedureState hands out
    // m_result.
    MTExecute(buffer.data(), &run->m_result, 0, 0, -1, u"");
    VXFreeThreadData();
    return 0;
}

void ListAsyncProcedures(std::vector<int32_t>& ids, std::vector<std::u16string>& results,
                         std::vector<std::u16string>& call_texts, bool purge) {
    ids.clear();
    results.clear();
    call_texts.clear();
    std::vector<CAsyncProcedureRow> rows = ScriptRuntime().m_asyncProcedures.List(purge);
    for (CAsyncProcedureRow& row : rows) {
        // Zeroed anew for each row, so no text carries over from the run before.
        char16_t text[1026] = {};
        MTGetString(text, &row.state);
        ids.push_back(row.run_id);
        results.emplace_back(text);
        call_texts.push_back(std::move(row.call_text));
    }
}
