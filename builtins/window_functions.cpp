// SHUTDOWN and the functions that reach other programs' windows by title through the
// window finder: APPISRUNNING, APPPOSTMESSAGE and APPACTIVATE.
#include "builtins/builtin_helpers.h"
#include "builtins/system_functions.h"
#include "builtins/window_finder.h"
#include "exports/vx.h"
#include "platform/window_table.h"

#include <string>

namespace {

// The title argument of the three window functions; empty when it is no text.
std::u16string title_argument(const CMathValue& argument) {
    return is_text(argument) ? std::u16string(text_argument(argument)) : std::u16string();
}

// The caller checks `arguments` for null first; `index` is the time-out's place, so with index 1 a
// call of one argument gets 5000 ms.
int32_t timeout_argument(int argument_count, CMathValue** arguments, int index) {
    return argument_count > index ? MTGetInteger(arguments[index]) : window_finder_default_timeout;
}

bool is_close_text(std::u16string_view text) {
    constexpr std::u16string_view close = u"CLOSE";
    // Equal lengths keep `close[i]` in range below and rule out longer texts such as "CLOSED".
    if (text.size() != close.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a to z are folded, so "Close" matches: "l" (108) less 32 gives "L" (76).
        const char16_t c = text[i] >= u'a' && text[i] <= u'z' ? text[i] - (u'a' - u'A') : text[i];
        if (c != close[i])
            return false;
    }
    return true;
}

// The show states APPACTIVATE carries out: hide, normal, without activating, show,
// minimise, current state.
bool activating_show_state(int32_t state) {
    return state == 0 || state == 1 || state == 4 || state == 5 || state == 6 || state == 8;
}

} // namespace

void BuiltinShutdown(CMathValue* result, int, CMathValue**) {
    VXExePostMessageAllExe(platform::WM_CLOSE, 0, 0);
    set_integer_result(result, 1);
}

void BuiltinAppIsRunning(CMathValue* result, int argument_count, CMathValue** arguments) {
    // The result is 0 before any check, so an early return needs to add only the quality: 0 marks
    // a malformed call, while a window not found leaves the quality alone.
    set_integer_result(result, 0);
    if (arguments == nullptr || argument_count < 1 || argument_count > 2) {
        result->quality = 0;
        return;
    }
    const std::u16string title = title_argument(*arguments[0]);
    // Catches both an empty title and an argument that is no text, before a worker thread is
    // started.
    if (title.empty()) {
        result->quality = 0;
        return;
    }
    const int32_t timeout = timeout_argument(argument_count, arguments, 1);
    set_integer_result(result, FindWindowWithTimeout(title, timeout) != 0 ? 1 : 0);
}

void BuiltinAppPostMessage(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (arguments == nullptr || argument_count < 2 || argument_count > 5) {
        result->quality = 0;
        return;
    }
    const std::u16string title = title_argument(*arguments[0]);
    if (title.empty()) {
        result->quality = 0;
        return;
    }
    // The time-out is the fifth argument here, behind wParam and lParam, and five is the most the
    // check above lets through.
    const int32_t timeout =
        argument_count == 5 ? MTGetInteger(arguments[4]) : window_finder_default_timeout;
    // The finder dispatches this thread's messages while it waits, so other handlers can run
    // before this call returns.
    const platform::WindowHandle window = FindWindowWithTimeout(title, timeout);
    if (window == 0)
        return;
    const int32_t wparam = argument_count > 2 ? MTGetInteger(arguments[2]) : 0;
    const int32_t lparam = argument_count > 3 ? MTGetInteger(arguments[3]) : 0;
    // A text message can only be CLOSE, in which case wParam and lParam are ignored; any other
    // text posts nothing and leaves 0.
    if (is_text(*arguments[1])) {
        if (!is_close_text(text_argument(*arguments[1])))
            return;
        platform::post_message(window, platform::WM_CLOSE, 0, 0);
        return set_integer_result(result, 1);
    }
    // Going through uint32_t keeps a negative wParam from being sign-extended: -1 arrives as
    // 0xFFFFFFFF in a 64-bit uintptr_t.
    platform::post_message(window, static_cast<uint32_t>(MTGetInteger(arguments[1])),
                           static_cast<uintptr_t>(static_cast<uint32_t>(wparam)), lparam);
    set_integer_result(result, 1);
}

void BuiltinAppActivate(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (arguments == nullptr || argument_count < 1 || argument_count > 3 ||
        !is_text(*arguments[0])) {
        result->quality = 0;
        return;
    }
    // An empty text passes the check above, unlike in the other two functions; FindWindowThread
    // then answers 0, so the result is 0 without the quality being cleared.
    const std::u16string title(text_argument(*arguments[0]));
    const int32_t timeout = timeout_argument(argument_count, arguments, 2);
    const platform::WindowHandle window = FindWindowWithTimeout(title, timeout);
    if (window == 0 || argument_count < 2)
        return;
    const int32_t state = MTGetInteger(arguments[1]);
    // A state such as 3 ends here with result 0, the window neither shown nor brought forward.
    if (!activating_show_state(state))
        return;
    platform::show_window(window, state);
    platform::set_foreground_window(window);
    set_integer_result(result, 1);
}
