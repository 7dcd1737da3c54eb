// The exports through which a host plays a peer of the runtime: windows of the platform
// window table with a C procedure, and the named memory blocks that carry the texts of an
// object access. They hold no lock of the runtime's: the window and memory tables have
// locks of their own.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/named_memory.h"
#include "platform/window_table.h"

#include <cstddef>
#include <string_view>

static_assert(sizeof(VXCopyData) == sizeof(platform::COPYDATASTRUCT));
static_assert(offsetof(VXCopyData, size) == offsetof(platform::COPYDATASTRUCT, cbData));
static_assert(offsetof(VXCopyData, data) == offsetof(platform::COPYDATASTRUCT, lpData));

VX_EXPORT void* VXCreateHostWindow(const char16_t* class_name, const char16_t* title,
                                   VXHostWindowProcedure procedure, void* context) {
    return run_guarded<void*>(u"VXCreateHostWindow", nullptr, [&]() -> void* {
        if (class_name == nullptr || procedure == nullptr)
            return nullptr;
        const platform::WindowHandle window = platform::create_window(
            class_name, title != nullptr ? std::u16string_view(title) : std::u16string_view(),
            [procedure, context](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                return procedure(context, message, wparam, lparam);
            });
        return reinterpret_cast<void*>(window);
    });
}

VX_EXPORT int VXDestroyHostWindow(void* window) {
    return run_guarded(u"VXDestroyHostWindow", 0, [&] {
        return platform::destroy_window(reinterpret_cast<platform::WindowHandle>(window)) ? 1 : 0;
    });
}

VX_EXPORT void* VXOpenNamedMemory(const char16_t* name, unsigned char** bytes, int* size) {
    return run_guarded<void*>(u"VXOpenNamedMemory", nullptr, [&]() -> void* {
        if (name == nullptr)
            return nullptr;
        platform::CNamedMemory memory = platform::open_named_memory(name);
        if (!memory)
            return nullptr;
        if (bytes != nullptr)
            *bytes = memory.data();
        if (size != nullptr)
            *size = static_cast<int>(memory.size());
        return new platform::CNamedMemory(std::move(memory));
    });
}

VX_EXPORT void VXCloseNamedMemory(void* holder) {
    run_guarded_void(u"VXCloseNamedMemory",
                     [&] { delete static_cast<platform::CNamedMemory*>(holder); });
}
