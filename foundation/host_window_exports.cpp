// VXCreateHostWindow and VXDestroyHostWindow: a host's own windows in the platform
// window table, so that a host program can play a peer (the "ALARM" program) that the
// runtime finds among the registered executables and reaches by messages.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/window_table.h"

#include <string_view>

namespace {

std::u16string_view text_or_empty(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

} // namespace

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

} // extern "C"
