// Requests to the screen viewer: the window look-up and the copy-data send. Nothing here
// holds RuntimeLock while a request is sent: the viewer may call back into the runtime
// while it answers.
#include "builtins/viewer_request.h"

#include "builtins/builtin_helpers.h"
#include "foundation/voxtane_app.h"
#include "platform/secure_wipe.h"
#include "platform/sync.h"

#include <algorithm>
#include <optional>

namespace {

// Every request takes a window handle found by class name and ends in send_copy_data, which the
// three public send functions share; they differ only in the payload they pass. SendViewerRequest
// chains the whole path for a built-in function: find the window, build the text, send it, store
// the reply. No handle is kept between requests, so each look-up sees the windows as they are at
// that moment.
platform::WindowHandle first_window_of(std::u16string_view class_name,
                                       std::u16string_view fallback_class_name) {
    const platform::WindowHandle window = platform::find_window(class_name, std::nullopt);
    return window != 0 ? window : platform::find_window(fallback_class_name, std::nullopt);
}

// The lock covers only the read of the option and is released on return, so the window search in
// FindWebViewerWindow runs without it.
bool web_viewer_enforced() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return GetVoxtaneApp().m_startupOptions.EnforvoDarierWeb != 0;
}

bool send_copy_data(platform::WindowHandle window, ViewerRequestKind kind, const void* data,
                    uint32_t size, int32_t& reply) {
    if (window == 0)
        return false;
    // The record and the data it points to belong to the caller's stack or buffers. That is enough
    // because the send waits without a time-out until the window procedure is done with them.
    platform::COPYDATASTRUCT request{static_cast<uintptr_t>(kind), size, const_cast<void*>(data)};
    // Received apart from `reply`, so that a failed send leaves the caller's value untouched.
    intptr_t answer = 0;
    if (!platform::send_message(window, viewer_copy_data_message, 0,
                                reinterpret_cast<intptr_t>(&request), platform::infinite_timeout,
                                &answer))
        return false;
    reply = static_cast<int32_t>(answer); // the window procedure's 32-bit return value
    return true;
}

} // namespace

platform::WindowHandle FindViewerWindow() {
    return first_window_of(u"_Viewer_OCX_Class_", u"WCE__Viewer_OCX_Class_");
}

platform::WindowHandle FindWebViewerWindow() {
    if (!web_viewer_enforced())
        return 0;
    return first_window_of(u"WCE_PGViewerClass", u"PGViewerClass");
}

bool send_viewer_text(platform::WindowHandle window, ViewerRequestKind kind, std::u16string& text,
                      int32_t& reply) {
    // Counted in bytes with the terminator: three characters give 3 * 2 + 2 = 8.
    const uint32_t size = static_cast<uint32_t>(text.size() * sizeof(char16_t) + sizeof(char16_t));
    const bool sent = send_copy_data(window, kind, text.c_str(), size, reply);
    // The wipe must come before clear(), which sets the size to 0 and would leave nothing to wipe.
    platform::secure_wipe(text.data(), text.size() * sizeof(char16_t));
    text.clear();
    return sent;
}

bool send_viewer_signal(platform::WindowHandle window, ViewerRequestKind kind, int32_t& reply) {
    return send_copy_data(window, kind, nullptr, 0, reply);
}

bool send_viewer_record(platform::WindowHandle window, ViewerRequestKind kind, const void* record,
                        uint32_t size, int32_t& reply) {
    return send_copy_data(window, kind, record, size, reply);
}

std::u16string named_request_text(std::u16string_view name, int argument_count,
                                  CMathValue** arguments) {
    // Built in one buffer of its final size, so that no copy of a text (a password) is
    // left behind in memory given back by a growing buffer.
    const int count = arguments != nullptr ? std::max(argument_count, 0) : 0;
    // The 2 is for the parentheses. Each text argument adds its length, two quotes and a comma;
    // any other is allowed 32 characters and a comma. A six-letter name with the text ab reserves
    // 8 + 5 = 13 and uses 12, since the last comma goes.
    size_t size = name.size() + 2;
    for (int index = 0; index < count; ++index)
        size += (is_text(*arguments[index]) ? text_argument(*arguments[index]).size() + 2 : 32) + 1;
    std::u16string text;
    text.reserve(size);
    text.append(name).append(u"(");
    const size_t list_start = text.size();
    for (int index = 0; index < count; ++index) {
        const CMathValue& argument = *arguments[index];
        if (is_text(argument))
            text.append(u"\"").append(text_argument(argument)).append(u"\"");
        else
            text += argument_string(argument);
        text += u',';
    }
    // Stops at a closing quote, so commas inside a quoted text stay, as does the comma of an empty
    // argument in the middle: ("a",,"b").
    while (text.size() > list_start && text.back() == u',')
        text.pop_back();
    text += u')';
    return text;
}

void SendViewerRequest(std::u16string_view name, int argument_count, CMathValue** arguments,
                       CMathValue* result) {
    set_integer_result(result, 0);
    const platform::WindowHandle window = FindViewerWindow();
    if (window == 0)
        return fail_no_viewer(result);
    std::u16string text = named_request_text(name, argument_count, arguments);
    int32_t reply = 0;
    if (!send_viewer_text(window, ViewerRequestKind::named_request, text, reply))
        return fail_no_viewer(result);
    set_integer_result(result, reply);
}
