// The event comment dialog: before a custom event is logged, a script may ask the operator
// for a comment. The dialog (template 104) shows the event's message read-only and an
// edit box for the comment; its comment reaches the event escaped (a line break as a
// backslash and n, a backslash as two, no CR). The library draws nothing: the dialog runs
// through the platform's dialog sink (platform/dialog_sink.h), which a host fills.
//
//   CDlgEventComment dialog(parent);
//   dialog.MessageText = u"Pump started";
//   if (dialog.DoModal() == 1) event.Comment = dialog.Comment;
#pragma once

#include "exports/types.h"
#include "platform/window_table.h"
#include "tags/keypad_edit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The escaped comment form and its inverse (a backslash before anything but a backslash
// or n gives nothing, a last lone backslash is dropped, "\n" gives CR LF).
std::u16string EscapeEventComment(std::u16string_view typed);
std::u16string UnescapeEventComment(std::u16string_view escaped);

class CDlgEventComment {
public:
    static constexpr int template_id = 104;
    static constexpr int message_label = 115;
    static constexpr int message_box = 114;
    static constexpr int comment_label = 117;
    static constexpr int comment_box = 116;
    static constexpr int ok_button = 1;
    static constexpr int longest_comment = 255;

    explicit CDlgEventComment(platform::WindowHandle parent);

    // Runs the dialog modally through the dialog sink: 1 after OK, 2 after a cancel, -1
    // when it could not be shown.
    intptr_t DoModal();

    // Exchanges the fields and the controls: `save` reads the controls into the fields,
    // with the length check on the comment (false when it refuses: the standard message
    // was shown); else the fields are written into the controls.
    bool DoDataExchange(bool save);
    // Takes over the comment box with the keypad edit, fills and translates the controls,
    // unescapes the comment.
    void OnInitDialog();
    // Escapes the comment; true when the dialog closes, false when the escaped text is too
    // long (the box then shows the text as the operator typed it).
    bool OnOK();
    void OnCancel();
    // Frees the keypad edit.
    void PostNcDestroy();

    int Editable = 1;
    int Translate = 0;
    platform::WindowHandle Parent = 0;
    std::unique_ptr<CKeyPadEdit> KeyPadEdit;
    std::u16string Comment;
    std::u16string MessageText;

    // The texts of the controls and the caption, as the sink shows them.
    std::u16string caption = u"Comment";
    std::map<int, std::u16string> controls;

    // A touch on a control the sink reports: on the comment box it opens the keyboard.
    void Touch(int id);

private:
    VXDialogRun run_calls();
};
