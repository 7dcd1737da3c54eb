// CKeyPadEdit: an edit control that opens the on-screen keyboard when it is tapped while
// the application runs in touch mode ([Desktop] Touch is not "FALSE"), and takes the
// edited text back. The event comment dialog uses it for its comment field.
//
//   CKeyPadEdit comment;
//   comment.Create(u"");   // a tap (button down, then up) opens the keyboard
#pragma once

#include "platform/edit_control.h"

#include <string>

class CKeyPadEdit : public CEdit {
public:
    // The type-information name.
    static constexpr const char* class_name = "CKeyPadEdit";

    // Disables and enables the window around a modal state.
    void BeginModalState() override;
    void EndModalState() override;

    void OnLButtonDown(uint32_t flags, int x, int y);
    void OnLButtonUp(uint32_t flags, int x, int y);
    void OnLButtonDblClk(uint32_t flags, int x, int y);

    bool tapped = false;        // set by a button press, cleared when the keyboard opens
    bool keyboard_open = false; // while the keyboard is shown
    int keyboard_type = 0;
    int second_flag = 0;
    std::u16string keyboard_name;
    int standard_library = 1;

protected:
    // The message map: the three button messages, everything else to the default.
    intptr_t WindowProc(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    // Opens the keyboard on the control's text and takes the edited text on success.
    void edit_with_keyboard(int x, int y);
};
