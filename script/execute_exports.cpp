// The exports of the expression executor, its conversions and the worksheet runner.
#include "exports/mt.h"

#include "foundation/export_guard.h"
#include "script/expression_executor.h"
#include "script/expression_tokens.h"
#include "script/math_conversions.h"
#include "script/script_runtime.h"
#include "script/worksheet_runner.h"

#include <algorithm>

namespace {

// Shared body of MTExecute and MTExecute2, which differ only in the name they hand to the guard. A
// null result ends the call before anything runs, as neither a value nor a failure could be
// stored.
void execute(const char16_t* name, const unsigned char* expression, CMathValue* result, int group,
             int item, int task, const char16_t* screen) {
    if (result == nullptr)
        return;
    const CExecutionPlace place{group, item, task, screen};
    // The fallback false survives unless the lambda reaches its last line, so a run that was cut
    // short can be told from one that ended normally.
    const bool ran = run_guarded(name, false, [&] {
        // No length travels with the block: its own size field bounds every read.
        const int size =
            expression != nullptr ? expression_block_size(expression, expression_header_size) : 0;
        // A null expression comes through as size 0 and is raised to the header size;
        // ExecuteExpression then takes its null branch and clears the result.
        ExecuteExpression(expression, std::max(size, expression_header_size), *result, place);
        return true;
    });
    // A run cut short (no memory for the pool) leaves a failed result.
    if (!ran)
        ClearMathValue(*result);
}

} // namespace

extern "C" {

VX_EXPORT void MTExecute(const unsigned char* expression, CMathValue* result, int group, int item,
                         int task, const char16_t* screen) {
    execute(u"MTExecute", expression, result, group, item, task, screen);
}

VX_EXPORT void MTExecute2(const unsigned char* expression, CMathValue* result, int group, int item,
                          int task, const char16_t* screen) {
    execute(u"MTExecute2", expression, result, group, item, task, screen);
}

VX_EXPORT void MTExecuteHalvetFunction(int operation, CMathValue** arguments, int count,
                                       CMathValue* result, int group, int item, int task,
                                       const char16_t* screen) {
    run_guarded_void(u"MTExecuteHalvetFunction", [&] {
        // Refused arguments leave the result as the caller had it. A count of 0 with a null array
        // is accepted, since no element is read.
        if (result == nullptr || count < 0 || (count > 0 && arguments == nullptr))
            return;
        // Every pointer is tested before the evaluation starts, because the operators dereference
        // their arguments without a test of their own.
        for (int i = 0; i < count; ++i)
            if (arguments[i] == nullptr)
                return;
        const CExecutionPlace place{group, item, task, screen};
        // The false says that the operation stands in a taken branch; with true it would give 0
        // without being evaluated.
        EvaluateOperation(operation, *result, arguments, count, false, place);
    });
}

VX_EXPORT int MTGetInteger(const CMathValue* value) {
    return run_locked(u"MTGetInteger", 0,
                      [&] { return value != nullptr ? MathInteger(*value) : 0; });
}

VX_EXPORT double MTGetReal(const CMathValue* value) {
    return run_locked(u"MTGetReal", 0.0, [&] { return value != nullptr ? MathReal(*value) : 0.0; });
}

VX_EXPORT char16_t* MTGetString(char16_t* text, const CMathValue* value) {
    if (text == nullptr)
        return text;
    // Terminated before the guarded part, so a null value gives an empty string. The buffer has no
    // size parameter; the executor gives MathText math_text_capacity characters for the same job.
    text[0] = 0;
    run_locked_void(u"MTGetString", [&] {
        if (value != nullptr)
            MathText(*value, text);
    });
    return text;
}

VX_EXPORT int MTSetWorksheetStepLimit(int limit) {
    return run_locked(u"MTSetWorksheetStepLimit", 0, [&] {
        int& current = ScriptRuntime().m_worksheetStepLimit;
        const int previous = current;
        // Zero or a negative limit restores the default instead of stopping every run. The caller
        // gets the former limit and can put it back later.
        current = limit > 0 ? limit : CScriptRuntime::default_worksheet_step_limit;
        return previous;
    });
}

} // extern "C"

VX_EXPORT void MTExecuteList(const std::vector<const unsigned char*>* conditions,
                             const std::vector<std::map<uint16_t, WorksheetRow>>* rows,
                             const std::vector<std::vector<uint16_t>>* labels, int group,
                             int use_condition, int task, int, int) {
    run_guarded_void(u"MTExecuteList", [&] {
        int step_limit = 0;
        {
            // The lock covers only the copy of the limit and is gone before the group runs, so a
            // limit changed meanwhile counts from the next run.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            step_limit = ScriptRuntime().m_worksheetStepLimit;
        }
        RunWorksheetGroup(conditions, rows, labels, group, use_condition != 0, task, step_limit);
    });
}
