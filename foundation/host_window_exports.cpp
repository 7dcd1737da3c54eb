// VXCreateHostWindow and VXDestroyHostWindow: a host's own windows in the platform
// window table, so that a host program can play a peer (the "ALARM" program, the screen
// viewer) that the runtime finds and reaches by messages; VXOpenNamedMemory and
// VXCloseNamedMemory: the named memory blocks that carry the texts of an object access
// to the viewer. The window and memory tables have locks of their own: nothing here
// takes a lock of the runtime's.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/named_memory.h"
#include "platform/window_table.h"

#include <cstddef>
#include <string_view>

namespace {

std::u16string_view text_or_empty(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

} // namespace

static_assert(sizeof(VXCopyData) == sizeof(platform::COPYDATASTRUCT));
static_assert(offsetof(VXCopyData, size) == offsetof(platform::COPYDATASTRUCT, cbData));
static_assert(offsetof(VXCopyData, data) == offsetof(platform::COPYDATASTRUCT, lpData));

extern "C" {

VX_EXPORT void* VXCreateHostWindow(const char16_t* class_name, const char16_t* title,
                                   VXHostWindowHandler handler, void* context) {
    return run_guarded(u"VXCreateHostWindow", static_cast<void*>(nullptr), [&]() -> void* {
        if (handler == nullptr)
            return nullptr;
        const platform::WindowHandle window = platform::create_window(
            text_or_empty(class_name), text_or_empty(title),
            [handler, context](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                return handler(context, message, wparam, lparam);
            },
            platform::WindowDelivery::dispatch_thread);
        return reinterpret_cast<void*>(window);
    });
}

VX_EXPORT int VXDestroyHostWindow(void* window) {
    return run_guarded(u"VXDestroyHostWindow", 0, [window] {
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

} // extern "C"
