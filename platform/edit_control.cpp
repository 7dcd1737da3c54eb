// The headless edit control.
#include "platform/edit_control.h"

#include <algorithm>
#include <atomic>

namespace {

// Keeps the text, selection and focus of edit controls without drawing. Create registers a
// callback with the window table, so a message enters dispatch, which records it and calls the
// virtual WindowProc; the base version ends in Default, which acts on the recorded message. The
// focus is one handle shared by all controls of the process.
std::atomic<platform::WindowHandle> focused_window{0};

} // namespace

CEdit::~CEdit() {
    if (window_ != 0) {
        // The exchange clears the focus only if this window still holds it; another control's
        // focus stays. It overwrites its first argument on failure, hence the copy.
        platform::WindowHandle expected = window_;
        focused_window.compare_exchange_strong(expected, 0);
        platform::destroy_window(window_);
    }
}

bool CEdit::Create(std::u16string_view text) {
    if (window_ != 0)
        return false;
    text_ = text;
    window_ = platform::create_window(u"Edit", u"",
                                      [this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                                          return dispatch(message, wparam, lparam);
                                      });
    return window_ != 0;
}

void CEdit::SetWindowText(std::u16string_view text) {
    text_ = text;
    selection_start_ = selection_end_ = 0;
}

void CEdit::SetFocus() {
    focused_window = window_;
}

platform::WindowHandle CEdit::GetFocus() {
    return focused_window;
}

intptr_t CEdit::dispatch(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // Handling may send this control another message, so the outer one is put back afterwards for
    // a later Default call.
    const uint32_t outer_message = message_;
    const uintptr_t outer_wparam = wparam_;
    const intptr_t outer_lparam = lparam_;
    message_ = message;
    wparam_ = wparam;
    lparam_ = lparam;
    const intptr_t result = WindowProc(message, wparam, lparam);
    message_ = outer_message;
    wparam_ = outer_wparam;
    lparam_ = outer_lparam;
    return result;
}

intptr_t CEdit::WindowProc(uint32_t, uintptr_t, intptr_t) {
    return Default();
}

intptr_t CEdit::Default() {
    const int length = static_cast<int>(text_.size());
    switch (message_) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus();
        return 0;
    case EM_SETSEL: {
        const int start = static_cast<int>(static_cast<intptr_t>(wparam_));
        const int end = static_cast<int>(lparam_);
        // Negative means the end and larger values are clamped: with 5 characters, 2 and -1 give 2
        // to 5.
        selection_start_ = start < 0 ? length : std::min(start, length);
        selection_end_ = end < 0 ? length : std::min(end, length);
        return 0;
    }
    case EM_SCROLLCARET:
        ++caret_scrolls_;
        return 1;
    default:
        return 0;
    }
}
