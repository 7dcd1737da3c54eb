// A headless edit control in place of the framework's CEdit: a window of the window
// table (class "Edit") that holds a text, a selection, the focus and an enabled state,
// and routes its messages through WindowProc, which subclasses override as a message
// map would. Nothing is drawn; a host that shows controls reads the state from here.
//
//   CEdit edit;
//   edit.Create(u"12.5");
//   platform::send_message(edit.GetSafeHwnd(), WM_LBUTTONDOWN, 0, make_point(3, 4), 1000);
#pragma once

#include "platform/window_table.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_SCROLLCARET = 0x00B7;

// A mouse message's point: x in the low word, y in the high word, each signed 16 bits.
inline intptr_t make_point(int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 |
                                 (static_cast<uint32_t>(x) & 0xFFFFu));
}
inline int point_x(intptr_t lparam) {
    return static_cast<int16_t>(static_cast<uint32_t>(lparam) & 0xFFFFu);
}
inline int point_y(intptr_t lparam) {
    return static_cast<int16_t>((static_cast<uint32_t>(lparam) >> 16) & 0xFFFFu);
}

class CEdit {
public:
    CEdit() = default;
    CEdit(const CEdit&) = delete;
    CEdit& operator=(const CEdit&) = delete;
    // Destroys the window.
    virtual ~CEdit();

    // Creates the control's window, owned by the calling thread, with its first text.
    // False when it exists already or the window cannot be made.
    bool Create(std::u16string_view text = {});
    platform::WindowHandle GetSafeHwnd() const { return window_; }

    std::u16string GetWindowText() const { return text_; }
    void SetWindowText(std::u16string_view text);
    // The selection, in characters (EM_SETSEL with -1 as end selects to the end).
    int selection_start() const { return selection_start_; }
    int selection_end() const { return selection_end_; }
    // How often the caret was scrolled into view (EM_SCROLLCARET).
    int caret_scrolls() const { return caret_scrolls_; }

    // The focus of the process's controls: the window that has it, 0 for none.
    void SetFocus();
    static platform::WindowHandle GetFocus();

    void EnableWindow(bool enable) { enabled_ = enable; }
    bool IsWindowEnabled() const { return enabled_; }

    // The window's modal-state virtuals: a modal dialog of the window calls them around
    // its run. The base does nothing.
    virtual void BeginModalState() {}
    virtual void EndModalState() {}

protected:
    // Every message of the window comes here; the base gives it the default processing.
    virtual intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam);
    // The control's default processing of the message being handled: a button press
    // takes the focus, EM_SETSEL and EM_SCROLLCARET act as their names say; others 0.
    intptr_t Default();

private:
    intptr_t dispatch(uint32_t message, uintptr_t wparam, intptr_t lparam);

    platform::WindowHandle window_ = 0;
    std::u16string text_;
    int selection_start_ = 0;
    int selection_end_ = 0;
    int caret_scrolls_ = 0;
    bool enabled_ = true;
    // The message being handled, for Default.
    uint32_t message_ = 0;
    uintptr_t wparam_ = 0;
    intptr_t lparam_ = 0;
};
