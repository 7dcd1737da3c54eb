// Binding of the core library's entry points by ordinal.
#include "foundation/core_library_binding.h"

#include "platform/module_table.h"

#include <cstdint>

namespace {

constexpr char16_t core_library_name[] = u"vkern.dll";

// Calls the entry point of the ordinal with the argument, when library and entry exist.
template <class Argument> void call_core_entry(uint16_t ordinal, Argument argument) {
    const platform::ModuleHandle module = platform::load_module(core_library_name);
    if (module == 0)
        return;
    if (auto entry = platform::get_entry_point(module, ordinal))
        platform::from_entry_point<void(Argument)>(entry)(argument);
    platform::free_module(module);
}

} // namespace

void HandCallbacksToCoreLibrary(void* security_callback, void* translator, void* tracer) {
    call_core_entry<void*>(4, security_callback);
    call_core_entry<void*>(1, translator);
    call_core_entry<void*>(2, tracer);
}

void CloseSecurityContextInCoreLibrary(void* context) {
    call_core_entry<void*>(22, context);
}

void HandTouchScaleToCoreLibrary(int touch_scale) {
    call_core_entry<int>(63, touch_scale);
}
