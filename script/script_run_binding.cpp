// The script-run binding, its error callback and the per-thread event-script engine.
#include "script/script_run_binding.h"

#include "exports/mt.h"
#include "foundation/voxtane_app.h"
#include "platform/script_library_forms.h"
#include "script/math_value.h"
#include "script/script_runtime.h"

#include <vector>

namespace {

// Runs VBScript procedures through a library bound at run time, with the engine state held in the
// calling thread's context. StartThreadScriptProcedures copies the compiled text and its stamp,
// drops an engine started on another stamp and starts a new one. CallScriptProcedure then needs
// that started engine: it turns a name into a dispatch id, the arguments into VARIANTs, and
// invokes. Errors come back through callbacks, which find their binding through the thread.
template <class Form> Form* entry(platform::EntryPoint point) {
    return platform::from_entry_point<Form>(point);
}

// Folds a to z and leaves other letters as they are, so names that differ in the case of an
// accented letter get separate cache entries.
std::u16string upper_case(std::u16string_view name) {
    std::u16string out(name);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return out;
}

} // namespace

void LoadScriptRunLibrary(CScriptRunLibrary& binding) {
    binding.instance = 0;
    binding.last_error_code = 0;
    binding.last_error_line = 0;
    binding.error_text.clear();
    binding.error_procedure.clear();
    // The entry points outlive an engine restart. After a failed load the handle is still 0, so
    // the next call tries to load again.
    if (binding.library != 0)
        return;
    binding.library = platform::load_module(u"PelScriptRun.dll");
    if (binding.library == 0)
        return;
    binding.PSRCreateScriptRunInternal =
        platform::get_entry_point(binding.library, "PSRCreateScriptRunInternal");
    binding.PSRStartScript = platform::get_entry_point(binding.library, "PSRStartScript");
    binding.PSRDestroyScriptRunInternal =
        platform::get_entry_point(binding.library, "PSRDestroyScriptRunInternal");
    binding.PSRSetCallbackOnError =
        platform::get_entry_point(binding.library, "PSRSetCallbackOnError");
    binding.PSRGetDispID = platform::get_entry_point(binding.library, "PSRGetDispID");
    binding.PSRInvoke = platform::get_entry_point(binding.library, "PSRInvoke");
}

int StartScriptRun(CScriptRunLibrary& binding) {
    if (binding.instance == 0 || binding.PSRStartScript == nullptr)
        return 0;
    return entry<PSRStartScriptForm>(binding.PSRStartScript)(binding.instance, -1, 0, 0);
}

namespace {

// Takes the length from the BSTR itself, so a null character inside the text does not cut it; a
// null BSTR gives an empty string.
std::u16string text_of(BSTR text) {
    return text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

void store_error(CScriptRunLibrary& binding, const EXCEPINFO& error, int32_t line) {
    binding.error_text = text_of(error.bstrDescription);
    binding.error_procedure = text_of(error.bstrSource);
    binding.last_error_code = error.wCode != 0 ? error.wCode : error.scode;
    binding.last_error_line = line;
}

} // namespace

void OnScriptRunError(uint32_t, const EXCEPINFO* error, uint32_t, int32_t line) {
    // The callback is handed no binding, so the error lands in the record of whichever thread it
    // runs on.
    CThreadContext* context = GetCallingThreadContext();
    if (context != nullptr && error != nullptr)
        store_error(context->script_run, *error, line);
}

void OnEventScriptRunError(uint32_t, const EXCEPINFO* error, uint32_t, int32_t line) {
    CThreadContext* context = GetCallingThreadContext();
    if (context != nullptr && error != nullptr)
        store_error(context->script_procedures.script_run, *error, line);
}

bool StartScriptProcedures(CMyScriptProcedures& engine, const std::u16string& compiled,
                           uint32_t stamp) {
    if (engine.started != 0)
        return true;
    HRESULT com = platform::initialize_com(true);
    // S_FALSE means COM was already initialised on this thread and counts as success; any other
    // answer leads to a second try with the opposite flag.
    if (com != S_OK && com != S_FALSE)
        com = platform::initialize_com(false);
    engine.initialised_com = com == S_OK ? 1 : 0;
    CScriptRunLibrary& binding = engine.script_run;
    LoadScriptRunLibrary(binding);
    if (binding.PSRCreateScriptRunInternal != nullptr)
        binding.instance = entry<PSRCreateScriptRunInternalForm>(
            binding.PSRCreateScriptRunInternal)(u"VBScript", compiled.c_str(), 0, 0);
    // Set before the start, so that an error in the top-level code is already recorded in the
    // engine's binding.
    if (binding.instance != 0 && binding.PSRSetCallbackOnError != nullptr)
        entry<PSRSetCallbackOnErrorForm>(binding.PSRSetCallbackOnError)(binding.instance, 0,
                                                                        &OnEventScriptRunError);
    if (binding.instance != 0 && StartScriptRun(binding) != 0) {
        engine.start_stamp = stamp;
        engine.started = 1;
        return true;
    }
    binding.DestroyInstance();
    if (engine.initialised_com != 0)
        platform::uninitialize_com();
    engine.initialised_com = 0;
    return false;
}

void RestartScriptProceduresWhenStale(CMyScriptProcedures& engine, uint32_t stamp) {
    if (engine.start_stamp == stamp)
        return;
    // The instance goes before COM is uninitialised below, since it was created while COM was up.
    if (engine.started != 0)
        engine.script_run.DestroyInstance();
    engine.start_stamp = 0;
    engine.started = 0;
    // The cached dispatch ids belong to the destroyed instance; the new one may number its
    // procedures differently.
    engine.procedures.clear();
    if (engine.initialised_com != 0)
        platform::uninitialize_com();
    engine.initialised_com = 0;
}

bool StartThreadScriptProcedures(CMyScriptProcedures& engine) {
    std::u16string compiled;
    uint32_t stamp = 0;
    {
        // Text and stamp are copied under one hold, so they belong to the same reload. The block
        // ends before the engine starts, so this hold does not cover the running of script code.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        compiled = ScriptRuntime().CompiledGlobalProcedures;
        stamp = ScriptRuntime().GlobalProceduresStamp;
    }
    RestartScriptProceduresWhenStale(engine, stamp);
    return StartScriptProcedures(engine, compiled, stamp);
}

void MathValueToVariant(const CMathValue& value, VARIANT& out) {
    VariantInit(&out);
    switch (value.type) {
    case 0:
        out.vt = VT_BOOL;
        // VARIANT_TRUE is -1, so an integer of 5 is passed as -1, not as 5.
        out.boolVal = MTGetInteger(&value) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case 1:
        out.vt = VT_I4;
        out.lVal = MTGetInteger(&value);
        return;
    case 2:
        out.vt = VT_R8;
        out.dblVal = MTGetReal(&value);
        return;
    default: {
        char16_t text[1026] = {};
        MTGetString(text, &value);
        out.vt = VT_BSTR;
        // The VARIANT owns this copy of the text; the caller releases it with VariantClear.
        out.bstrVal = SysAllocString(text);
        return;
    }
    }
}

bool CallScriptProcedure(CMyScriptProcedures& engine, std::u16string_view name,
                         CMathValue* const* arguments, int count) {
    if (engine.started == 0 || name.empty() || count < 0 || (count > 0 && arguments == nullptr))
        return false;
    CScriptRunLibrary& binding = engine.script_run;
    const std::u16string key = upper_case(name);
    auto found = engine.procedures.find(key);
    if (found == engine.procedures.end()) {
        int32_t dispatch_id = -1;
        // The library is asked with the caller's spelling; the upper-case form serves as the cache
        // key alone.
        const std::u16string registered(name);
        // A failed lookup is not cached, so the next call with this name asks again.
        if (binding.PSRGetDispID == nullptr ||
            entry<PSRGetDispIDForm>(binding.PSRGetDispID)(binding.instance, registered.c_str(),
                                                          &dispatch_id) == 0)
            return false;
        // The id is stored in the pointer's own bits and is not an address; it is cast back below
        // and must not be dereferenced.
        found = engine.procedures
                    .emplace(key, reinterpret_cast<void*>(static_cast<intptr_t>(dispatch_id)))
                    .first;
    }
    const auto dispatch_id = static_cast<int32_t>(reinterpret_cast<intptr_t>(found->second));
    if (dispatch_id == -1 || binding.PSRInvoke == nullptr)
        return false;
    std::vector<VARIANT> values(static_cast<size_t>(count));
    // With three arguments, values[0] takes arguments[2] and values[2] takes arguments[0].
    for (int i = 0; i < count; ++i)
        MathValueToVariant(*arguments[count - 1 - i], values[static_cast<size_t>(i)]);
    VARIANT result;
    VariantInit(&result);
    const int32_t answer = entry<PSRInvokeForm>(binding.PSRInvoke)(binding.instance, dispatch_id,
                                                                   values.data(), count, &result);
    // Frees the strings that MathValueToVariant allocated, whether the call succeeded or not.
    for (VARIANT& value : values)
        VariantClear(&value);
    VariantClear(&result);
    return answer != 0;
}
