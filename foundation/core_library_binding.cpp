// Binding of the core library's entry points by ordinal.
#include "foundation/core_library_binding.h"

#include "platform/module_table.h"

#include <cstdint>
#include <type_traits>

namespace {

constexpr char16_t core_library_name[] = u"vkern.dll";

// Calls the entry point of the ordinal, of the form `Entry`, with the arguments when
// library and entry exist; otherwise gives `missing`.
template <class Entry, class Result, class... Arguments>
Result call_core_entry(uint16_t ordinal, Result missing, Arguments... arguments) {
    const platform::ModuleHandle module = platform::load_module(core_library_name);
    if (module == 0)
        return missing;
    Result result = missing;
    if (auto entry = platform::get_entry_point(module, ordinal)) {
        if constexpr (std::is_void_v<std::invoke_result_t<Entry*, Arguments...>>)
            platform::from_entry_point<Entry>(entry)(arguments...);
        else
            result = platform::from_entry_point<Entry>(entry)(arguments...);
    }
    platform::free_module(module);
    return result;
}

} // namespace

void HandCallbacksToCoreLibrary(SecurityManagement::ICallBack* security_callback,
                                VoxTaneInterfaces::ITranslator* translator,
                                VoxTaneInterfaces::ITracer* tracer) {
    call_core_entry<void(SecurityManagement::ICallBack*)>(4, 0, security_callback);
    call_core_entry<void(VoxTaneInterfaces::ITranslator*)>(1, 0, translator);
    call_core_entry<void(VoxTaneInterfaces::ITracer*)>(2, 0, tracer);
}

void HandTouchScaleToCoreLibrary(int touch_scale) {
    call_core_entry<void(int)>(63, 0, touch_scale);
}

void* OpenSecurityContextInCoreLibrary(VoxTaneInterfaces::ITagAccess* tag_access,
                                       SecurityManagement::ICallBack* security_callback,
                                       const char16_t* application_ini_path,
                                       const char16_t* default_user) {
    using Entry = void*(VoxTaneInterfaces::ITagAccess*, SecurityManagement::ICallBack*,
                        const char16_t*, const char16_t*, int);
    return call_core_entry<Entry>(17, static_cast<void*>(nullptr), tag_access, security_callback,
                                  application_ini_path, default_user, 0);
}

void CloseSecurityContextInCoreLibrary(void* context) {
    call_core_entry<void(void*)>(22, 0, context);
}

void CoreLibraryCurrentUser(std::u16string& user) {
    call_core_entry<int(std::u16string*)>(29, 0, &user);
}

int CoreLibraryUserFullName(const char16_t* user, std::u16string& full_name) {
    return call_core_entry<int(const char16_t*, std::u16string*)>(31, 0, user, &full_name);
}

int CoreLibraryStation(std::u16string& station) {
    return call_core_entry<int(std::u16string*)>(59, 0, &station);
}
