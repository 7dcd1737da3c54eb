// "PelScriptRun.dll": instances of the script engine by 32-bit handle. An instance is
// used by one thread at a time (its caller's); the table itself is guarded by a plain
// mutex that is never held while a script runs or a callback is called.
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "siblings/scriptrun/script_libraries.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

// Gives callers the script engine through 32-bit handles instead of objects. Creation puts an
// instance into one shared table; later calls look it up by handle and work on its engine through
// a shared pointer, outside the table's lock. An invocation turns the caller's VARIANT arguments
// into script values, runs the procedure and turns its value back into a VARIANT. Error details
// leave through the instance's callback, which has to be set before the call whose errors it
// should receive, while the entry points that return a value answer 0 for failure.
struct CScriptRunInstance {
    uint32_t handle = 0;
    std::unique_ptr<CScriptEngine> engine;
    // Null until set_callback_on_error stores one; report_error drops the error while it is null.
    ScriptRunErrorCallback* callback = nullptr;
};

struct InstanceTable {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::shared_ptr<CScriptRunInstance>> instances;
    // The handle given out last, where the search for the next free one starts; read and written
    // under the mutex.
    uint32_t last_handle = 0;
};

// The table is allocated once and not freed, so a call made while static objects are being
// destroyed at process exit still finds it.
InstanceTable& instance_table() {
    static InstanceTable* table = new InstanceTable();
    return *table;
}

// Returns a shared owner, so an instance destroyed during a call, for example from its own error
// callback, lives until that call lets go of it. Null for an unknown handle.
std::shared_ptr<CScriptRunInstance> find_instance(uint32_t handle) {
    InstanceTable& table = instance_table();
    std::lock_guard<std::mutex> hold(table.mutex);
    const auto found = table.instances.find(handle);
    return found == table.instances.end() ? nullptr : found->second;
}

// Hands the error to the instance's callback as the error record the callers read; its
// source names the procedure that holds the line (null for the top level).
void report_error(CScriptRunInstance& instance, const CScriptError& error) {
    ScriptRunErrorCallback* callback = instance.callback;
    if (callback == nullptr)
        return;
    EXCEPINFO record{};
    record.bstrSource = error.procedure.empty() ? nullptr : SysAllocString(error.procedure.c_str());
    record.bstrDescription = SysAllocString(error.description.c_str());
    record.scode = error.code;
    callback(instance.handle, &record, 0, error.line);
    // The strings belong to this function and are freed once the callback returns, so a callback
    // that wants to keep them has to copy them.
    SysFreeString(record.bstrSource);
    SysFreeString(record.bstrDescription);
}

// Takes a plain value or a VT_BYREF pointer to one. A reference is first read into `plain`, so
// that one switch converts both forms. Returns false for a null reference or another type, which
// invoke reports as a type mismatch.
bool from_variant(const VARIANT& argument, CScriptValue& value) {
    VARIANT plain = argument;
    const VARTYPE type = static_cast<VARTYPE>(argument.vt & ~VT_BYREF);
    if ((argument.vt & VT_BYREF) != 0) {
        if (argument.byref == nullptr)
            return false;
        // `plain` is a shallow copy that borrows the caller's string; it must not be cleared here,
        // or the caller's BSTR would be freed.
        plain.vt = type;
        switch (type) {
        case VT_I2:
            plain.iVal = *static_cast<int16_t*>(argument.byref);
            break;
        case VT_I4:
            plain.lVal = *static_cast<int32_t*>(argument.byref);
            break;
        case VT_R4:
            plain.fltVal = *static_cast<float*>(argument.byref);
            break;
        case VT_R8:
            plain.dblVal = *static_cast<double*>(argument.byref);
            break;
        case VT_BOOL:
            plain.boolVal = *static_cast<int16_t*>(argument.byref);
            break;
        case VT_BSTR:
            plain.bstrVal = *static_cast<BSTR*>(argument.byref);
            break;
        default:
            return false;
        }
    }
    switch (type) {
    case VT_EMPTY:
        value = CScriptValue{};
        return true;
    case VT_I2:
        value = CScriptValue::from_integer(plain.iVal);
        return true;
    case VT_I4:
        value = CScriptValue::from_integer(plain.lVal);
        return true;
    case VT_R4:
        value = CScriptValue::from_real(plain.fltVal);
        return true;
    case VT_R8:
        value = CScriptValue::from_real(plain.dblVal);
        return true;
    // True is 1 in the script language, as its comparisons give it.
    case VT_BOOL:
        value = CScriptValue::from_integer(plain.boolVal != 0 ? 1 : 0);
        return true;
    case VT_BSTR:
        value = CScriptValue::from_text(
            plain.bstrVal != nullptr ? std::u16string(plain.bstrVal, SysStringLen(plain.bstrVal))
                                     : std::u16string());
        return true;
    default:
        return false;
    }
}

// A text result is a newly allocated BSTR that passes to the caller, who has to clear the VARIANT.
// An empty value stays VT_EMPTY.
void to_variant(const CScriptValue& value, VARIANT& out) {
    VariantInit(&out);
    switch (value.kind) {
    case CScriptValue::Kind::empty:
        break;
    case CScriptValue::Kind::integer:
        out.vt = VT_I4;
        out.lVal = value.integer;
        break;
    case CScriptValue::Kind::real:
        out.vt = VT_R8;
        out.dblVal = value.real;
        break;
    case CScriptValue::Kind::text:
        out.vt = VT_BSTR;
        out.bstrVal =
            SysAllocStringLen(value.text.data(), static_cast<uint32_t>(value.text.size()));
        break;
    }
}

bool is_script_language(const char16_t* language) {
    return language != nullptr && SameScriptName(language, u"VBScript");
}

uint32_t create_script_run(const char16_t* language, const char16_t* source, uint32_t, uint32_t) {
    if (!is_script_language(language) || source == nullptr)
        return 0;
    auto instance = std::make_shared<CScriptRunInstance>();
    CScriptRunInstance* raw = instance.get();
    // The error handler captures a raw pointer because the instance owns the engine that holds it;
    // a shared pointer would form a cycle and keep both alive for good.
    instance->engine = std::make_unique<CScriptEngine>(
        source, RuntimeScriptExpressions(),
        [raw](const CScriptError& error) { report_error(*raw, error); });
    InstanceTable& table = instance_table();
    std::lock_guard<std::mutex> hold(table.mutex);
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped because 0 means failure; handles
    // still in use are skipped too.
    do {
        ++table.last_handle;
    } while (table.last_handle == 0 || table.instances.count(table.last_handle) != 0);
    instance->handle = table.last_handle;
    table.instances.emplace(instance->handle, instance);
    return instance->handle;
}

int32_t start_script(uint32_t handle, int32_t, uint32_t, uint32_t) {
    const std::shared_ptr<CScriptRunInstance> instance = find_instance(handle);
    return instance != nullptr && instance->engine->start() ? 1 : 0;
}

void destroy_script_run(uint32_t handle) {
    // Declared outside the locked block so that the last owner, and with it the engine, is
    // released after the mutex is free.
    std::shared_ptr<CScriptRunInstance> instance;
    {
        InstanceTable& table = instance_table();
        std::lock_guard<std::mutex> hold(table.mutex);
        const auto found = table.instances.find(handle);
        if (found == table.instances.end())
            return;
        instance = std::move(found->second);
        table.instances.erase(found);
    }
}

void set_callback_on_error(uint32_t handle, uint32_t, ScriptRunErrorCallback* callback) {
    if (const std::shared_ptr<CScriptRunInstance> instance = find_instance(handle))
        instance->callback = callback;
}

// Dispatch ids are the procedure's number + 1, so that no procedure has -1 or 0.
int32_t get_dispatch_id(uint32_t handle, const char16_t* name, int32_t* dispatch_id) {
    const std::shared_ptr<CScriptRunInstance> instance = find_instance(handle);
    if (instance == nullptr || name == nullptr || dispatch_id == nullptr)
        return 0;
    const int procedure = instance->engine->find_procedure(name);
    if (procedure < 0)
        return 0;
    *dispatch_id = procedure + 1;
    return 1;
}

int32_t invoke(uint32_t handle, int32_t dispatch_id, VARIANT* arguments, int32_t count,
               VARIANT* result) {
    // Done before any check, so that the caller can read and clear the result even when the call
    // fails.
    if (result != nullptr)
        VariantInit(result);
    const std::shared_ptr<CScriptRunInstance> instance = find_instance(handle);
    if (instance == nullptr || count < 0 || (count > 0 && arguments == nullptr))
        return 0;
    std::vector<CScriptValue> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // The last parameter comes first.
        if (!from_variant(arguments[count - 1 - i], values[static_cast<size_t>(i)])) {
            report_error(
                *instance,
                CScriptError{script_error_code::type_mismatch,
                             u"Type mismatch: an argument of a type the script cannot take",
                             0,
                             {}});
            return 0;
        }
    }
    CScriptValue value;
    // Undoes the + 1 of get_dispatch_id: dispatch id 1 is procedure 0.
    if (!instance->engine->invoke(dispatch_id - 1, std::move(values), value))
        return 0;
    if (result != nullptr)
        to_variant(value, *result);
    return 1;
}

} // namespace

void RegisterScriptRunLibrary() {
    using platform::to_entry_point;
    platform::register_module(
        u"PelScriptRun.dll",
        {{"PSRCreateScriptRunInternal", 0,
          to_entry_point<PSRCreateScriptRunInternalForm>(&create_script_run)},
         {"PSRStartScript", 0, to_entry_point<PSRStartScriptForm>(&start_script)},
         {"PSRDestroyScriptRunInternal", 0,
          to_entry_point<PSRDestroyScriptRunInternalForm>(&destroy_script_run)},
         {"PSRSetCallbackOnError", 0,
          to_entry_point<PSRSetCallbackOnErrorForm>(&set_callback_on_error)},
         {"PSRGetDispID", 0, to_entry_point<PSRGetDispIDForm>(&get_dispatch_id)},
         {"PSRInvoke", 0, to_entry_point<PSRInvokeForm>(&invoke)}});
}
