// The built-in functions over the script engine's asynchronous runs and event scripts:
// RUNGLOBALPROCEDUREASYNC and its status query, and RUNGLOBALPROCEDUREONTRIGGER, ONTRUE
// and ONFALSE, which file a global procedure to a tag change or a condition and tell the
// viewer about it.
#include "builtins/builtin_helpers.h"
#include "builtins/script_functions.h"
#include "builtins/viewer_request.h"
#include "exports/vx.h"
#include "platform/format.h"
#include "script/async_procedures.h"
#include "script/math_value.h"

#include <string>
#include <vector>

namespace {

std::u16string trimmed_argument(const CMathValue& argument) {
    std::u16string text = argument_string(argument);
    VXTrimString(text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// A text argument as a literal of the call text: its double quotes spelt as
// Asc2Str(34), so that the text reaches the procedure as it was.
std::u16string quoted_text(std::u16string_view text) {
    std::u16string out = u"\"";
    for (const char16_t c : text) {
        if (c == u'"')
            out += u"\" + Asc2Str(34) + \"";
        else
            out += c;
    }
    out += u'"';
    return out;
}

} // namespace

std::u16string AsyncProcedureCallText(int argument_count, CMathValue** arguments) {
    std::u16string call;
    for (int i = 0; i < argument_count; ++i) {
        const CMathValue& argument = *arguments[i];
        char16_t text[1026] = {};
        const std::u16string_view value = MTGetString(text, &argument);
        call += is_text(argument) ? quoted_text(value) : std::u16string(value);
        call += u',';
    }
    while (!call.empty() && call.back() == u',')
        call.pop_back();
    return u"(" + call + u")";
}

void BuiltinRunGlobalProcedureAsync(CMathValue* result, int argument_count,
                                    CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr)
        return fail_with_code(result, -2);
    set_integer_result(
        result, StartGlobalProcedureAsync(AsyncProcedureCallText(argument_count, arguments)));
}

namespace {

// Writes the listed runs into the three arrays (the ids, and the states and call texts
// when their tags are given), each from the element its name gives.
void write_run_rows(CTagArrayWalk& ids, CTagArrayWalk* states, CTagArrayWalk* calls,
                    const std::vector<int32_t>& run_ids,
                    const std::vector<std::u16string>& state_texts,
                    const std::vector<std::u16string>& call_texts) {
    for (size_t i = 0; i < run_ids.size(); ++i) {
        const int place = static_cast<int>(i);
        if (place < ids.count()) {
            const CVar element = ids.element(place);
            VXWriteInt(&element, run_ids[i], no_sender_task);
        }
        if (states != nullptr && place < states->count()) {
            const CVar element = states->element(place);
            VXWriteString(&element, state_texts[i].c_str(), no_sender_task);
        }
        if (calls != nullptr && place < calls->count()) {
            const CVar element = calls->element(place);
            VXWriteString(&element, call_texts[i].c_str(), no_sender_task);
        }
    }
}

} // namespace

void BuiltinRunGlobalProcedureAsyncGetStatus(CMathValue* result, int argument_count,
                                             CMathValue** arguments) {
    set_integer_result(result, -2);
    if (argument_count > 3 || (argument_count > 0 && arguments == nullptr))
        return;
    if (argument_count <= 0)
        return set_integer_result(result, CountRunningAsyncProcedures());
    CTagArrayWalk ids;
    const bool names_tag = ids.open(*arguments[0]);
    if (argument_count == 1 && !names_tag) {
        CMathValue state{};
        if (TakeAsyncProcedureResult(MTGetInteger(arguments[0]), state) != 0)
            return set_integer_result(result, -2);
        const uint16_t quality = result->quality;
        *result = state;
        result->quality = quality;
        return;
    }
    if (!names_tag)
        return set_integer_result(result, -3);
    CTagArrayWalk states;
    CTagArrayWalk calls;
    if (argument_count >= 2 && !states.open(*arguments[1]))
        return set_integer_result(result, -4);
    if (argument_count >= 3 && !calls.open(*arguments[2]))
        return set_integer_result(result, -5);
    std::vector<int32_t> run_ids;
    std::vector<std::u16string> state_texts;
    std::vector<std::u16string> call_texts;
    ListAsyncProcedures(run_ids, state_texts, call_texts, argument_count >= 2);
    write_run_rows(ids, argument_count >= 2 ? &states : nullptr,
                   argument_count >= 3 ? &calls : nullptr, run_ids, state_texts, call_texts);
    set_integer_result(result, static_cast<int32_t>(run_ids.size()));
}

namespace {

// Files (or, with an empty procedure, removes) the event script of `kind` (0 a tag
// change, 1 a condition turning true, 2 one turning false) and tells the viewer.
void SetEventScriptAndNotifyViewer(int kind, CMathValue* result, int argument_count,
                                   CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2))
        return;
    const std::u16string subject = trimmed_argument(*arguments[0]);
    const std::u16string procedure = trimmed_argument(*arguments[1]);
    set_integer_result(result,
                       VXSetGlobalProcedureEventScripts(kind, subject.c_str(), procedure.c_str()));
    const platform::WindowHandle viewer = FindViewerWindow();
    if (viewer == 0)
        return;
    std::u16string text =
        platform::Format(u"%d\t%s\t%s\t", kind, subject.c_str(), procedure.c_str());
    int32_t reply = 0;
    send_viewer_text(viewer, ViewerRequestKind::global_procedure_event, text, reply);
}

} // namespace

void BuiltinRunGlobalProcedureOnTrigger(CMathValue* result, int argument_count,
                                        CMathValue** arguments) {
    SetEventScriptAndNotifyViewer(0, result, argument_count, arguments);
}

void BuiltinRunGlobalProcedureOnTrue(CMathValue* result, int argument_count,
                                     CMathValue** arguments) {
    SetEventScriptAndNotifyViewer(1, result, argument_count, arguments);
}

void BuiltinRunGlobalProcedureOnFalse(CMathValue* result, int argument_count,
                                      CMathValue** arguments) {
    SetEventScriptAndNotifyViewer(2, result, argument_count, arguments);
}
