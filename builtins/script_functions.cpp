// RUNVBSCRIPT and RUNGLOBALPROCEDUREONSERVER: self-contained runs of a script text or of
// one global procedure, each in a script-run instance of its own made over the global
// procedures' source.
#include "builtins/script_functions.h"

#include "alarms/event_seams.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "exports/mt.h"
#include "foundation/thread_context.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/script_library_forms.h"
#include "script/math_value.h"
#include "script/script_run_binding.h"
#include "script/script_runtime.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Text longer than 1025 characters is cut there, so that the closing zero still has its place. The
// quality is left as it was, and callers that mean a bad value set it themselves.
void set_text(CMathValue& value, std::u16string_view text) {
    value.type = 3;
    const size_t length = std::min<size_t>(text.size(), 1025);
    std::memcpy(value.payload.text, text.data(), length * sizeof(char16_t));
    value.payload.text[length] = 0;
}

void set_integer(CMathValue& value, int32_t integer) {
    value.type = 1;
    value.payload.integer = integer;
}

// The procedure's result by its variant type (the by-reference bit removed).
void variant_to_value(const VARIANT& variant, CMathValue& result) {
    const VARTYPE type = static_cast<VARTYPE>(variant.vt & ~VT_BYREF);
    const bool by_reference = (variant.vt & VT_BYREF) != 0;
    // Checked once for all types, because the reader below dereferences the pointer without a test
    // of its own.
    if (by_reference && variant.byref == nullptr) {
        set_text(result, u"");
        result.quality = 0;
        return;
    }
    // The argument's type selects the pointer type for a by-reference variant. Its value is then
    // ignored, since the union holds an address and not the number itself.
    auto read = [&](auto field) {
        using Field = decltype(field);
        return by_reference ? *static_cast<const Field*>(variant.byref) : field;
    };
    switch (type) {
    case VT_I2:
        set_integer(result, read(variant.iVal));
        return;
    case VT_I4:
        set_integer(result, read(variant.lVal));
        return;
    case VT_UI4:
        // Values above 2147483647 wrap to negative: 3000000000 becomes -1294967296.
        set_integer(result, static_cast<int32_t>(read(variant.ulVal)));
        return;
    case VT_I8:
    case VT_UI8:
        // Only the low 32 bits are kept, for signed and unsigned alike: 4294967297 becomes 1, and
        // 4294967295 becomes -1.
        set_integer(result, static_cast<int32_t>(static_cast<uint32_t>(read(variant.ullVal))));
        return;
    case VT_R4:
        result.type = 2;
        result.payload.real = read(variant.fltVal);
        return;
    case VT_R8:
        result.type = 2;
        result.payload.real = read(variant.dblVal);
        return;
    case VT_BSTR: {
        const BSTR text = read(variant.bstrVal);
        // A null BSTR is a valid empty string. The length comes from the BSTR itself, so the copy
        // does not stop at a zero character inside the text.
        set_text(result, text != nullptr ? std::u16string_view(text, SysStringLen(text))
                                         : std::u16string_view());
        return;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // An interface's address is no value a script can use: 0 marked bad.
        set_integer(result, 0);
        result.quality = 0;
        return;
    case VT_ERROR:
        set_integer(result, read(variant.scode));
        return;
    case VT_BOOL:
        // VARIANT_TRUE is -1, so the value is normalised to 1 rather than copied.
        set_integer(result, read(variant.boolVal) != 0 ? 1 : 0);
        return;
    case VT_I1:
        set_integer(result, read(variant.cVal));
        return;
    case VT_UI1:
        set_integer(result, read(variant.bVal));
        return;
    case VT_UI2:
        set_integer(result, read(variant.uiVal));
        return;
    case VT_EMPTY:
        // A procedure that assigns no result answers VT_EMPTY. That counts as a good empty text,
        // so the quality stays.
        set_text(result, u"");
        return;
    default:
        // No conversion of this type to text exists here.
        set_text(result, u"");
        result.quality = 0;
        return;
    }
}

std::u16string trimmed(std::u16string text) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t start = 0;
    while (start < text.size() && blank(text[start]))
        ++start;
    return text.substr(start);
}

// Destroys the instance before its library is unloaded, because the instance's code lives in that
// library. The entry points are cleared as well, so that the null tests made before each use hold
// again after the unload.
void free_script_run(CScriptRunLibrary& binding) {
    binding.DestroyInstance();
    if (binding.library != 0)
        platform::free_module(binding.library);
    binding.library = 0;
    binding.PSRCreateScriptRunInternal = nullptr;
    binding.PSRStartScript = nullptr;
    binding.PSRDestroyScriptRunInternal = nullptr;
    binding.PSRSetCallbackOnError = nullptr;
    binding.PSRGetDispID = nullptr;
    binding.PSRInvoke = nullptr;
}

// COM on the calling thread: apartment-threaded, else multi-threaded; the caller
// uninitialises once when this gave S_OK.
HRESULT initialize_thread_com() {
    HRESULT com = platform::initialize_com(true);
    // COM refuses apartment threading on a thread that already joined the multi-threaded
    // apartment; the second request then asks for the mode the thread has. S_FALSE means the
    // thread was already initialised in the requested mode, so no second request is needed.
    if (com != S_OK && com != S_FALSE)
        com = platform::initialize_com(false);
    return com;
}

// Traces a script failure and logs it as a System Warning when the logger takes those.
void report_script_failure(const std::u16string& message) {
    RuntimeTrace(message);
    bool log_event = false;
    {
        // The lock covers the two queries and is released before the event is generated.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        log_event = EVIsEnabledEventLogger() != 0 && EVIsEnabledEventType(6) != 0;
    }
    if (log_event)
        EVGenerateGeneralEvent(6, message);
}

// no_instance means that the library, its create function or the instance was missing, and the
// caller logs nothing for it. not_called means that the lookup or the invocation failed, and is
// logged as a function not found or given a wrong number of parameters.
enum class CallOutcome { no_instance, not_called, called };

// Calls the procedure in a fresh instance; `called` with the result set.
CallOutcome call_procedure(CScriptRunLibrary& binding, const std::u16string& name,
                           int argument_count, CMathValue** arguments, CMathValue& result) {
    std::u16string source;
    {
        // The source is copied under the lock, so the script itself runs without holding
        // RuntimeLock.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        source = ScriptRuntime().m_globalProcedures.GetSource();
    }
    if (binding.PSRCreateScriptRunInternal == nullptr)
        return CallOutcome::no_instance;
    binding.instance = platform::from_entry_point<PSRCreateScriptRunInternalForm>(
        binding.PSRCreateScriptRunInternal)(u"VBScript", source.c_str(), 0, 0);
    if (binding.instance == 0)
        return CallOutcome::no_instance;
    // Installed before the start, so that errors raised while the global code runs reach the
    // callback too.
    if (binding.PSRSetCallbackOnError != nullptr)
        platform::from_entry_point<PSRSetCallbackOnErrorForm>(binding.PSRSetCallbackOnError)(
            binding.instance, 0, &OnScriptRunError);
    StartScriptRun(binding);
    bool called = false;
    int32_t dispatch_id = -1;
    // Both the lookup and the invocation report success as a nonzero value.
    if (binding.PSRGetDispID != nullptr && binding.PSRInvoke != nullptr &&
        platform::from_entry_point<PSRGetDispIDForm>(binding.PSRGetDispID)(
            binding.instance, name.c_str(), &dispatch_id) != 0) {
        // arguments[0] is the procedure's name, so the procedure receives one argument fewer than
        // the built-in did.
        const int count = argument_count - 1;
        std::vector<VARIANT> values(static_cast<size_t>(std::max(count, 0)));
        // Automation calls take their arguments last first. For ("Add", 1, 2) the argument count
        // is 3, so values[0] gets arguments[2], the 2, and values[1] gets arguments[1], the 1.
        for (int i = 0; i < count; ++i)
            MathValueToVariant(*arguments[argument_count - 1 - i], values[static_cast<size_t>(i)]);
        VARIANT answer;
        // Makes the answer a valid empty variant, so that it can be cleared below even when the
        // invocation fails.
        VariantInit(&answer);
        if (platform::from_entry_point<PSRInvokeForm>(binding.PSRInvoke)(
                binding.instance, dispatch_id, values.data(), count, &answer) != 0) {
            // Set before the conversion, which may lower it to 0 again.
            result.quality = 192;
            variant_to_value(answer, result);
            called = true;
        }
        for (VARIANT& value : values)
            VariantClear(&value);
        VariantClear(&answer);
    }
    // The library stays loaded here; the caller unloads it with free_script_run after it has built
    // its message from the binding's error fields.
    binding.DestroyInstance();
    return called ? CallOutcome::called : CallOutcome::not_called;
}

// Empties the thread's running-procedure name however the call ends.
struct CRunningProcedureName {
    explicit CRunningProcedureName(CThreadContext& context, const std::u16string& name)
        : context_(context) {
        context_.running_procedure_name = name;
    }
    ~CRunningProcedureName() { context_.running_procedure_name.clear(); }
    CRunningProcedureName(const CRunningProcedureName&) = delete;
    CRunningProcedureName& operator=(const CRunningProcedureName&) = delete;

private:
    CThreadContext& context_;
};

} // namespace

// The result starts as an empty text with quality 0 and keeps that on every early return;
// call_procedure replaces it after a successful invocation. The work runs in a fixed order:
// nesting check, COM, library load, call, error message, then release in reverse.
void BuiltinRunGlobalProcedureOnServer(CMathValue* result, int argument_count,
                                       CMathValue** arguments) {
    set_text(*result, u"");
    result->quality = 0;
    if (argument_count < 1)
        return;
    char16_t text[1026] = {};
    const std::u16string name = trimmed(MTGetString(text, arguments[0]));
    if (name.empty())
        return;
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return;
    // A nested run would use the same script_run binding of the thread, replace the outer instance
    // and unload the library under it. If A calls B this way, the trace names A and then B, the
    // inner call returns its empty bad result, and A goes on.
    if (!context->running_procedure_name.empty()) {
        RuntimeTrace(
            platform::Format(u"Global procedure function \u201C%s\u201D was invoked using "
                             u"RunGlobalProcedureOnServer and it invoked the "
                             u"function \u201C%s\u201D calling RunGlobalProcedureOnServer. Nested "
                             u"calls to RunGlobalProcedureOnServer "
                             u"are not supported.",
                             context->running_procedure_name.c_str(), name.c_str()));
        return;
    }
    const CRunningProcedureName running(*context, name);
    const HRESULT com = initialize_thread_com();
    CScriptRunLibrary& binding = context->script_run;
    LoadScriptRunLibrary(binding);
    const CallOutcome outcome =
        binding.library != 0 ? call_procedure(binding, name, argument_count, arguments, *result)
                             : CallOutcome::no_instance;
    // A script error is reported even when the procedure was called, since the invocation can
    // succeed although the error callback has recorded something.
    if (outcome != CallOutcome::no_instance &&
        (binding.last_error_code != 0 || outcome == CallOutcome::not_called)) {
        std::u16string message;
        // The recorded error goes first: if the global code failed at the start, a failed lookup
        // may be just its consequence.
        if (binding.last_error_code != 0) {
            uint32_t line = static_cast<uint32_t>(binding.last_error_line);
            std::u16string file;
            {
                CSingleLock hold(GetVoxtaneApp().RuntimeLock);
                // The recorded line counts through the joined source of all procedure files. The
                // mapping returns the file and changes the line to the one within that file, which
                // the message then shows.
                file = ScriptRuntime().m_globalProcedures.MapLineToFile(line);
            }
            // The function named is the one that holds the line, which the called one
            // is only when the error lies in its own text.
            const std::u16string& function =
                binding.error_procedure.empty() ? name : binding.error_procedure;
            message = platform::Format(u"RunGlobalProcedureOnServer: Runtime Error => Procedure "
                                       u"File '%s' Function %s : Line %d : %s (%d).",
                                       file.c_str(), function.c_str(), static_cast<int>(line),
                                       binding.error_text.c_str(), binding.last_error_code);
        } else {
            message = platform::Format(
                context->running_procedure != 0
                    ? u"RunGlobalProcedureAsync: Function '%s' could not be found or invalid "
                      u"number of parameters."
                    : u"RunGlobalProcedureOnServer: Function '%s' could not be found or "
                      u"invalid number of parameters.",
                name.c_str());
        }
        report_script_failure(message);
    }
    // The instance and the library go before COM is uninitialised, as the script engine depends on
    // COM.
    free_script_run(binding);
    if (com == S_OK)
        platform::uninitialize_com();
}

namespace {

// What RUNVBSCRIPT hands to its error tag: a text tag the text, any other tag the value.
struct CScriptErrorReport {
    std::u16string text;
    int32_t value = 0;
};

// A null tag means that no error tag was given or its name could not be resolved; the report is
// then dropped.
void write_error_tag(const CVar* error_tag, const CScriptErrorReport& report) {
    if (error_tag == nullptr)
        return;
    if (VXTypeVar(error_tag) == 3)
        VXWriteString(error_tag, report.text.c_str(), -1);
    else
        VXWriteInt(error_tag, report.value, -1);
}

// Clearing the library handle makes the next compilation load the compiler again.
void free_script_compiler(CScriptCompilerBinding& compiler) {
    if (compiler.library != 0)
        platform::free_module(compiler.library);
    compiler.library = 0;
    compiler.PSCCompileScript = nullptr;
}

// Compiles the script with the thread's compiler (loaded when it has none). True with
// the compiled text (C heap, the caller frees it); false with the compiler's error.
bool compile_script_text(CScriptCompilerBinding& compiler, const std::u16string& script,
                         char16_t*& compiled, CScriptErrorReport& error, int32_t& error_line) {
    if (compiler.library == 0) {
        compiler.library = platform::load_module(u"PelScriptCompiler.dll");
        if (compiler.library != 0)
            compiler.PSCCompileScript =
                platform::get_entry_point(compiler.library, "PSCCompileScript");
    }
    // In this case the error code and the line keep the caller's initial values, and the text
    // alone tells what happened.
    if (compiler.PSCCompileScript == nullptr) {
        error.text = u"The script compiler is not available";
        return false;
    }
    char16_t error_text[1024] = {};
    int32_t error_code = 0;
    const int32_t compiled_ok = platform::from_entry_point<PSCCompileScriptForm>(
        compiler.PSCCompileScript)(0, u"VBScript", script.c_str(), &compiled, 0, 0, 1, &error_code,
                                   error_text, 1024, &error_line, 0, 0, 0);
    // Success needs both the flag and a text. A failure can still leave a text behind, which is
    // why the caller frees it on that path too.
    if (compiled_ok != 0 && compiled != nullptr)
        return true;
    error.text = error_text;
    error.value = error_code;
    return false;
}

// Runs the global procedures' source followed by the compiled text in a fresh instance;
// false when no instance could be made. An error the script reported is left in the
// binding.
bool run_compiled_script(CScriptRunLibrary& binding, const char16_t* compiled,
                         int32_t& procedure_line_count) {
    std::u16string source;
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // The source and its last line are read under one lock, so that the line count belongs to
        // the very text that is run.
        const CGlobalProcedureFiles& procedures = ScriptRuntime().m_globalProcedures;
        source = procedures.GetSource();
        procedure_line_count = procedures.last_procedure_line();
    }
    source += compiled;
    LoadScriptRunLibrary(binding);
    if (binding.PSRCreateScriptRunInternal == nullptr)
        return false;
    binding.instance = platform::from_entry_point<PSRCreateScriptRunInternalForm>(
        binding.PSRCreateScriptRunInternal)(u"VBScript", source.c_str(), 0, 0);
    if (binding.instance == 0)
        return false;
    if (binding.PSRSetCallbackOnError != nullptr)
        platform::from_entry_point<PSRSetCallbackOnErrorForm>(binding.PSRSetCallbackOnError)(
            binding.instance, 0, &OnScriptRunError);
    StartScriptRun(binding);
    binding.DestroyInstance();
    return true;
}

// The message of a run-time error: a line within the global procedures names its file.
std::u16string runtime_error_message(const CScriptRunLibrary& binding,
                                     int32_t procedure_line_count) {
    if (binding.last_error_line > procedure_line_count)
        return platform::Format(u"RunVBScript: Runtime Error => %s (%d).",
                                binding.error_text.c_str(), binding.last_error_code);
    uint32_t line = static_cast<uint32_t>(binding.last_error_line);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // The returned file name is not used; the call is made for the line, which it changes to
        // the one within the file.
        ScriptRuntime().m_globalProcedures.MapLineToFile(line);
    }
    return platform::Format(u"RunVBScript: Runtime Error => Global Procedures : Line %d : %s (%d).",
                            static_cast<int>(line), binding.error_text.c_str(),
                            binding.last_error_code);
}

} // namespace

// The result is 0 until the script has compiled and run without a recorded error, and then 1. The
// text is compiled first, the compiler is unloaded, and the compiled text is run behind the global
// procedures in the thread's script_run binding. Failures are logged and also written to the
// optional error tag.
void BuiltinRunVBScript(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer(*result, 0);
    if (argument_count < 1 || arguments == nullptr)
        return;
    char16_t text[1026] = {};
    const std::u16string script = trimmed(MTGetString(text, arguments[0]));
    if (script.empty())
        return;
    CVar error_tag_reference{};
    const CVar* error_tag = nullptr;
    if (argument_count >= 2) {
        char16_t name[1026] = {};
        // A name that does not resolve leaves the tag null, and the script still runs.
        if (DBGetVarExt(&error_tag_reference, MTGetString(name, arguments[1]), nullptr) == 1)
            error_tag = &error_tag_reference;
    }
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return;
    const HRESULT com = initialize_thread_com();
    CScriptErrorReport report;
    char16_t* compiled = nullptr;
    int32_t compile_line = 0;
    const bool compiled_ok =
        compile_script_text(context->script_compiler, script, compiled, report, compile_line);
    // The compiled text lives on the C heap, so it outlasts the compiler's library.
    free_script_compiler(context->script_compiler);
    if (!compiled_ok) {
        report_script_failure(
            platform::Format(u"RunVBScript: Compiling Error => Line %d : %s (%d).",
                             static_cast<int>(compile_line), report.text.c_str(), report.value));
        if (com == S_OK)
            platform::uninitialize_com();
        write_error_tag(error_tag, report);
        std::free(compiled);
        return;
    }
    report = {};
    CScriptRunLibrary& binding = context->script_run;
    int32_t procedure_line_count = 1;
    if (run_compiled_script(binding, compiled, procedure_line_count)) {
        if (binding.last_error_code != 0) {
            report_script_failure(runtime_error_message(binding, procedure_line_count));
            report.text = binding.error_text.substr(0, 1024);
            // This line is not mapped: it counts through the joined source. With 120 procedure
            // lines, an error in the third line after them is written as 123.
            report.value = binding.last_error_line;
        } else {
            set_integer(*result, 1);
        }
    }
    // Written after a run without error too, so that an empty text or 0 replaces the error of an
    // earlier run.
    write_error_tag(error_tag, report);
    std::free(compiled);
    free_script_run(binding);
    if (com == S_OK)
        platform::uninitialize_com();
}
