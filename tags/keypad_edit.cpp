// The keypad edit control's message handlers.
#include "tags/keypad_edit.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/text.h"

#include <algorithm>
#include <array>

namespace {

// [Desktop] Touch, read on every tap: anything but "FALSE" lets the keyboard open.
bool touch_mode() {
    std::array<char16_t, 261> value{};
    APGetStr(u"Desktop", u"Touch", u"FALSE", value.data(), static_cast<int>(value.size()));
    // The comparison ignores case, so "false" also turns touch mode off, while an empty value or
    // other text counts as on.
    return !platform::equal_ignoring_case(value.data(), u"FALSE");
}

} // namespace

void CKeyPadEdit::BeginModalState() {
    EnableWindow(false);
}

void CKeyPadEdit::EndModalState() {
    EnableWindow(true);
}

intptr_t CKeyPadEdit::WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    const uint32_t flags = static_cast<uint32_t>(wparam);
    switch (message) {
    case WM_LBUTTONDOWN:
        // The three button handlers call Default() themselves, so the edit control still does its
        // own mouse work, and 0 ends the message here.
        OnLButtonDown(flags, point_x(lparam), point_y(lparam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, point_x(lparam), point_y(lparam));
        return 0;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, point_x(lparam), point_y(lparam));
        return 0;
    default:
        return Default();
    }
}

void CKeyPadEdit::OnLButtonDown(uint32_t, int, int) {
    tapped = true;
    Default();
}

void CKeyPadEdit::OnLButtonUp(uint32_t, int x, int y) {
    Default();
    // A release whose press did not reach this control, such as a drag begun elsewhere, opens
    // nothing.
    if (!touch_mode() || !tapped)
        return;
    // Cleared before the modal keyboard opens, so another release arriving meanwhile does not open
    // a second one.
    tapped = false;
    edit_with_keyboard(x, y);
}

// Windows sends this in place of the second button press, so tapped stays clear and the release
// that follows does not open the keyboard again.
void CKeyPadEdit::OnLButtonDblClk(uint32_t, int x, int y) {
    Default();
    if (!touch_mode())
        return;
    edit_with_keyboard(x, y);
}

void CKeyPadEdit::edit_with_keyboard(int x, int y) {
    keyboard_open = true;
    std::array<char16_t, 1025> buffer{};
    // The buffer has 1025 elements, and the last one stays zero as the terminator. A text of 1500
    // characters enters the keyboard as its first 1024.
    const std::u16string text = GetWindowText().substr(0, 1024);
    std::copy(text.begin(), text.end(), buffer.begin());
    const int result = VXShowVirtualKeyboard(reinterpret_cast<void*>(GetSafeHwnd()),
                                             keyboard_name.c_str(), standard_library, buffer.data(),
                                             1024, x, y, keyboard_type, nullptr, 0.0, 0.0, nullptr);
    keyboard_open = false;
    // On 0 the control keeps its text, whatever the buffer now holds.
    if (result == 0)
        return;
    SetFocus();
    SetWindowText(buffer.data());
    // The range 0 to -1 selects the whole text, so the next typed character replaces it.
    platform::send_message(GetSafeHwnd(), EM_SETSEL, 0, -1, platform::infinite_timeout);
    platform::send_message(GetSafeHwnd(), EM_SCROLLCARET, 0, 0, platform::infinite_timeout);
}
