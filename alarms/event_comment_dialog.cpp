/*
 * Shows an event's message in a modal dialog, takes the operator's comment and generates the event
 * with it. The exported function fills a dialog object from a copy of the event and runs it; the
 * dialog sink calls back through a table of functions that receive the object as a plain pointer.
 * The control texts live in a map keyed by control id, and the data exchange moves them to and
 * from the fields. A comment is unescaped when the dialog starts and escaped on OK, so after an OK
 * the field holds the escaped form.
 */
#include "alarms/event_comment_dialog.h"

#include "alarms/event_seams.h"
#include "exports/ap.h"
#include "exports/ev.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/dialog_sink.h"
#include "platform/message_box.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr unsigned exclamation_box = 0x30;
constexpr int longest_translation = 255;

// The dialog's template: 160 x 126 dialog units, the controls in their order.
const VXDialogTemplate& comment_template() {
    // The template refers to this array by pointer, so both are static and outlive the call.
    static const VXDialogControl controls[] = {
        {CDlgEventComment::message_label, VX_DIALOG_LABEL, 7, 7, 44, 8, u"Message:", 1, 0},
        {CDlgEventComment::message_box, VX_DIALOG_EDIT, 7, 16, 144, 13, u"", 1, 0},
        {CDlgEventComment::comment_label, VX_DIALOG_LABEL, 7, 33, 44, 8, u"Comment:", 1, 0},
        {CDlgEventComment::comment_box, VX_DIALOG_MULTILINE_EDIT, 7, 42, 143, 59, u"", 0,
         CDlgEventComment::longest_comment},
        {CDlgEventComment::ok_button, VX_DIALOG_DEFAULT_BUTTON, 57, 107, 50, 14, u"OK", 0, 0},
    };
    static const VXDialogTemplate dialog = {CDlgEventComment::template_id,
                                            u"Comment",
                                            160,
                                            126,
                                            u"MS Shell Dlg",
                                            8,
                                            static_cast<int32_t>(std::size(controls)),
                                            controls};
    return dialog;
}

// Cuts the source to 255 characters before the call. The buffer starts as zeros, so the result is
// an empty text if the call writes nothing.
std::u16string translated(std::u16string_view text) {
    std::array<char16_t, longest_translation + 1> buffer{};
    const std::u16string source(text.substr(0, longest_translation));
    VXTranslate(source.c_str(), buffer.data(), static_cast<int>(buffer.size()));
    return buffer.data();
}

CDlgEventComment& dialog_of(void* run) {
    return *static_cast<CDlgEventComment*>(run);
}

} // namespace

// Dropping CR makes CR LF and a lone LF the same two characters. Doubling the backslash keeps a
// typed backslash and n apart from a line break.
std::u16string EscapeEventComment(std::u16string_view typed) {
    std::u16string escaped;
    for (const char16_t character : typed) {
        if (character == u'\n')
            escaped += u"\\n";
        else if (character == u'\\')
            escaped += u"\\\\";
        else if (character != u'\r')
            escaped += character;
    }
    return escaped;
}

std::u16string UnescapeEventComment(std::u16string_view escaped) {
    std::u16string typed;
    for (size_t at = 0; at < escaped.size(); ++at) {
        if (escaped[at] != u'\\') {
            typed += escaped[at];
            continue;
        }
        // Steps onto the character behind the backslash, which the loop's own step then passes. At
        // the end of the text there is none, so the loop has to stop before the reads below.
        if (++at == escaped.size())
            break;
        if (escaped[at] == u'\\')
            typed += u'\\';
        else if (escaped[at] == u'n')
            typed += u"\r\n";
    }
    return typed;
}

CDlgEventComment::CDlgEventComment(platform::WindowHandle parent) : Parent(parent) {}

bool CDlgEventComment::DoDataExchange(bool save) {
    if (!save) {
        controls[message_box] = MessageText;
        controls[comment_box] = Comment;
        return true;
    }
    // The check measures whatever the box holds at the moment, which in the second exchange of
    // OnOK is the escaped text. It comes before the assignments, so a refusal leaves both fields
    // as they were.
    const std::u16string& comment = controls[comment_box];
    if (static_cast<int>(comment.size()) > longest_comment) {
        platform::show_message_box(u"", u"Please enter no more than 255 characters.",
                                   exclamation_box);
        return false;
    }
    MessageText = controls[message_box];
    Comment = comment;
    return true;
}

void CDlgEventComment::OnInitDialog() {
    KeyPadEdit = std::make_unique<CKeyPadEdit>();
    KeyPadEdit->Create(u"");
    for (const VXDialogControl& control : std::vector<VXDialogControl>(
             comment_template().controls,
             comment_template().controls + comment_template().control_count))
        controls[control.id] = control.text;
    caption = comment_template().caption;
    // Has to follow the loop above, which puts the template's empty texts into the two edit boxes.
    DoDataExchange(false);
    if (Translate != 0) {
        caption = translated(caption);
        controls[message_label] = translated(controls[message_label]);
        controls[comment_label] = translated(controls[comment_label]);
    }
    // The second exchange is what brings the unescaped comment into the box; the first one put it
    // there as the caller gave it.
    Comment = UnescapeEventComment(Comment);
    DoDataExchange(false);
}

// Checks the length twice, as typed and as escaped, since escaping can lengthen the text: 250
// characters with 10 backslashes among them pass the first check, become 260 and are refused by
// the second.
bool CDlgEventComment::OnOK() {
    if (!DoDataExchange(true))
        return false;
    const std::u16string typed = controls[comment_box];
    controls[comment_box] = EscapeEventComment(typed);
    if (!DoDataExchange(true)) {
        // The operator's own text goes back into the box, so that the next OK does not
        // escape an escaped text again.
        controls[comment_box] = typed;
        return false;
    }
    return true;
}

void CDlgEventComment::OnCancel() {
    Comment.clear();
}

void CDlgEventComment::PostNcDestroy() {
    KeyPadEdit.reset();
}

// The keypad edit exists from OnInitDialog to PostNcDestroy; a touch outside that time does
// nothing.
void CDlgEventComment::Touch(int id) {
    if (id != comment_box || KeyPadEdit == nullptr)
        return;
    KeyPadEdit->SetWindowText(controls[comment_box]);
    // A press and a release at the origin stand for the operator's click. The text is read back
    // right after them, so the edit must hold its result when these calls return.
    KeyPadEdit->OnLButtonDown(0, 0, 0);
    KeyPadEdit->OnLButtonUp(0, 0, 0);
    controls[comment_box] = KeyPadEdit->GetWindowText();
}

VXDialogRun CDlgEventComment::run_calls() {
    VXDialogRun run{};
    run.run = this;
    run.initialise = [](void* dialog) { dialog_of(dialog).OnInitDialog(); };
    // The pointer leads into the dialog object, so it holds until the caption changes or the
    // object goes.
    run.caption = [](void* dialog) { return dialog_of(dialog).caption.c_str(); };
    // Returns the full length even when the copy is cut, so the sink can tell: a text of 300
    // characters with a buffer of 256 stores 255 and a terminator and returns 300. A null buffer
    // just asks for the length.
    run.get_text = [](void* dialog, int id, char16_t* buffer, int size) {
        const auto found = dialog_of(dialog).controls.find(id);
        const std::u16string text = found != dialog_of(dialog).controls.end() ? found->second : u"";
        if (buffer != nullptr && size > 0) {
            const size_t kept = std::min(text.size(), static_cast<size_t>(size - 1));
            std::copy_n(text.begin(), kept, buffer);
            buffer[kept] = u'\0';
        }
        return static_cast<int>(text.size());
    };
    run.set_text = [](void* dialog, int id, const char16_t* text) {
        auto& controls = dialog_of(dialog).controls;
        const auto found = controls.find(id);
        // The read-only message and the labels keep their texts.
        if (found != controls.end() && id == comment_box)
            found->second = text != nullptr ? text : u"";
    };
    run.touch = [](void* dialog, int id) { dialog_of(dialog).Touch(id); };
    run.ok = [](void* dialog) { return dialog_of(dialog).OnOK() ? 1 : 0; };
    run.cancel = [](void* dialog) { dialog_of(dialog).OnCancel(); };
    return run;
}

intptr_t CDlgEventComment::DoModal() {
    const intptr_t result = platform::run_modal_dialog(comment_template(), run_calls(), Parent);
    PostNcDestroy();
    // Covers the ends that do not pass through OnCancel, such as a dialog that could not be shown.
    if (result != 1)
        Comment.clear();
    return result;
}

extern "C" VX_EXPORT void EVGenerateEventComment(CEventInformation* event) {
    run_guarded_void(u"EVGenerateEventComment", [event] {
        if (event == nullptr)
            return;
        CEventInformation completed;
        // The comment goes into this copy; the caller's record stays unchanged.
        completed.ReadEventBytes(event);
        CDlgEventComment dialog(reinterpret_cast<uintptr_t>(VXExeGetHWnd(u"VIEWER")));
        dialog.Translate = APGetInt(u"Options", u"EnableTranslate", 0);
        dialog.MessageText = completed.Message.GetString();
        const intptr_t result = dialog.DoModal();
        // DoModal has emptied the comment for each result but 1, so a cancel (2) or a failed show
        // (-1) replaces the event's own comment with an empty one. The event is generated in these
        // cases too.
        if (result != 0)
            completed.Comment = dialog.Comment.c_str();
        EVGenerateEvent(&completed);
    });
}
