// The built-in functions whose whole work is one request to the screen viewer, and the
// cursor position of the display provider.
#include "builtins/viewer_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/viewer_request.h"
#include "exports/vx.h"
#include "platform/display.h"
#include "platform/format.h"
#include "script/math_value.h"

#include <algorithm>
#include <string>

namespace {

// An optional number argument as MTGetInteger reads it, `absent` when not given.
int32_t integer_or(int argument_count, CMathValue** arguments, int index, int32_t absent) {
    const CMathValue* argument = optional_argument(argument_count, arguments, index);
    return argument != nullptr ? argument_integer(*argument) : absent;
}

// An instance number: 0 when not given or negative.
int32_t instance_number(int argument_count, CMathValue** arguments, int index) {
    return std::max(integer_or(argument_count, arguments, index, 0), 0);
}

// The type is tested first, so the text is read only from an argument that holds one.
bool is_nonempty_text(const CMathValue& argument) {
    return is_text(argument) && !text_argument(argument).empty();
}

// Sends a text request and gives the reply, or `no_viewer` when no window answered.
int32_t reply_or(ViewerRequestKind kind, std::u16string text, int32_t no_viewer) {
    // The window is looked up again for each request, so no handle is kept between calls. A reply
    // equal to `no_viewer` cannot be told from a missing viewer.
    int32_t reply = 0;
    return send_viewer_text(FindViewerWindow(), kind, text, reply) ? reply : no_viewer;
}

// The same as reply_or, for requests that carry no text.
int32_t signal_reply_or(ViewerRequestKind kind, int32_t no_viewer) {
    int32_t reply = 0;
    return send_viewer_signal(FindViewerWindow(), kind, reply) ? reply : no_viewer;
}

} // namespace

void BuiltinClose(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count < 1 || arguments == nullptr || !is_text(*arguments[0]))
        return fail_with_zero(result);
    std::u16string text(text_argument(*arguments[0]));
    // The instance is added only when given: CLOSE("Main") sends "Main", CLOSE("Main", 2) sends
    // "Main", a tab and "2". A negative instance is sent as 0.
    if (argument_count >= 2)
        text += platform::Format(u"\t%d", instance_number(argument_count, arguments, 1));
    // With no viewer to answer, the result is 1.
    set_integer_result(result, reply_or(ViewerRequestKind::close_screen, std::move(text), 1));
}

void BuiltinPrintWindow(CMathValue* result, int, CMathValue**) {
    // The reply is dropped: the result is 0 whether or not a viewer answered.
    signal_reply_or(ViewerRequestKind::print_window, 0);
    set_integer_result(result, 0);
}

void BuiltinViewerPostMessage(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (argument_count < 2 || arguments == nullptr || !is_nonempty_text(*arguments[0]) ||
        !is_integer(*arguments[1]))
        return fail_with_zero(result);
    const std::u16string screen(text_argument(*arguments[0]));
    // Sent as unsigned, so -1 travels as 4294967295.
    const uint32_t message = static_cast<uint32_t>(argument_integer(*arguments[1]));
    const uint32_t wparam = static_cast<uint32_t>(integer_or(argument_count, arguments, 2, 0));
    std::u16string text;
    const CMathValue* lparam = optional_argument(argument_count, arguments, 3);
    // The letter before the fourth field tells the viewer what it holds: Z nothing given, S a
    // text, N a number. With "Main", 1024, 5 and "abc" the fields are Main, 1024, 5, Sabc and the
    // instance 0, parted by tabs.
    if (lparam == nullptr)
        text = platform::Format(u"%s\t%u\t%u\tZ", screen, message, wparam);
    else if (is_text(*lparam))
        text = platform::Format(u"%s\t%u\t%u\tS%s", screen, message, wparam,
                                std::u16string(text_argument(*lparam)));
    else
        text = platform::Format(u"%s\t%u\t%u\tN%ld", screen, message, wparam,
                                argument_integer(*lparam));
    text += platform::Format(u"\t%d", instance_number(argument_count, arguments, 4));
    // The limit counts the whole request, and the cut takes its end, where the instance number
    // stands.
    if (text.size() > 1300)
        text.resize(1300);
    // The result is 1 for any well-formed call; the reply below is not used, so 1 does not prove
    // that a viewer got the message.
    set_integer_result(result, 1);
    reply_or(ViewerRequestKind::post_window_message, std::move(text), 0);
}

void BuiltinIsScreenOpen(CMathValue* result, int argument_count, CMathValue** arguments) {
    // Unlike CLOSE, an empty screen name is refused here.
    if (argument_count < 1 || arguments == nullptr || !is_nonempty_text(*arguments[0]))
        return fail_with_zero(result);
    // The instance is always sent, as 0 when not given.
    std::u16string text = platform::Format(u"%s\t%d", std::u16string(text_argument(*arguments[0])),
                                           instance_number(argument_count, arguments, 1));
    set_integer_result(result, reply_or(ViewerRequestKind::is_screen_open, std::move(text), 0));
}

void BuiltinIsViewerInFocus(CMathValue* result, int, CMathValue**) {
    const platform::WindowHandle web_viewer = FindWebViewerWindow();
    // With a web viewer the answer comes from comparing window handles, and no request is sent;
    // only the other viewer is asked for its own state.
    if (web_viewer != 0)
        return set_integer_result(result, platform::foreground_window() == web_viewer ? 1 : 0);
    set_integer_result(result, signal_reply_or(ViewerRequestKind::is_in_focus, 0));
}

void BuiltinSetViewerInFocus(CMathValue* result, int, CMathValue**) {
    const platform::WindowHandle web_viewer = FindWebViewerWindow();
    // When the web viewer cannot be brought forward, the call goes on to the other viewer, whose
    // reply then becomes the result.
    if (web_viewer != 0 && platform::set_foreground_window(web_viewer))
        return set_integer_result(result, 1);
    int32_t reply = 0;
    if (!send_viewer_signal(FindViewerWindow(), ViewerRequestKind::bring_to_foreground, reply))
        return fail_with_zero(result);
    set_integer_result(result, reply);
}

void BuiltinPostKey(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return fail_with_zero(result);
    // Only 1 selects the key-down request; every other number selects the general key event.
    const ViewerRequestKind kind = argument_integer(*arguments[0]) == 1
                                       ? ViewerRequestKind::key_down_event
                                       : ViewerRequestKind::key_event;
    // The second and third arguments travel as decimal numbers parted by a space, for example "65
    // 1".
    std::u16string text = platform::Format(u"%ld %ld", argument_integer(*arguments[1]),
                                           argument_integer(*arguments[2]));
    int32_t reply = 0;
    const bool sent = send_viewer_text(FindViewerWindow(), kind, text, reply);
    // Tells whether the request was answered; the reply's own value is not passed on.
    set_integer_result(result, sent ? 1 : 0);
}

void BuiltinPrintSetup(CMathValue* result, int, CMathValue**) {
    // The result is -1 when no viewer answers.
    set_integer_result(result, signal_reply_or(ViewerRequestKind::print_setup, -1));
}

void BuiltinOpenPrevious(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string text;
    // The four numbers go together or not at all: with one to three arguments the request text
    // stays empty, as with none. With 10, 20, 300 and 200 it is "|10 20 300 200".
    if (argument_count >= 4 && arguments != nullptr)
        text = platform::Format(u"|%d %d %d %d", argument_integer(*arguments[0]),
                                argument_integer(*arguments[1]), argument_integer(*arguments[2]),
                                argument_integer(*arguments[3]));
    set_integer_result(result, reply_or(ViewerRequestKind::open_previous, std::move(text), 0));
}

void BuiltinKeypad(CMathValue* result, int argument_count, CMathValue** arguments) {
    // This handler and the similar ones below check nothing themselves: the function's name and
    // its arguments go to SendViewerRequest, which also fills in the result.
    SendViewerRequest(u"KeyPad", argument_count, arguments, result);
}

void BuiltinShowInplaceInput(CMathValue* result, int argument_count, CMathValue** arguments) {
    SendViewerRequest(u"ShowInplaceInput", argument_count, arguments, result);
}

void BuiltinShowMessageBox(CMathValue* result, int argument_count, CMathValue** arguments) {
    SendViewerRequest(u"ShowMessageBox", argument_count, arguments, result);
    // A missing viewer is reported as 0 here, where the neighbouring handlers leave the code of
    // SendViewerRequest as it is.
    if (result->payload.integer == no_viewer_code)
        set_integer_result(result, 0);
}

void BuiltinRdFileN(CMathValue* result, int argument_count, CMathValue** arguments) {
    SendViewerRequest(u"RDFileN", argument_count, arguments, result);
}

void BuiltinSaveScreenShot(CMathValue* result, int argument_count, CMathValue** arguments) {
    SendViewerRequest(u"SaveScreenShot", argument_count, arguments, result);
}

void BuiltinGetPerformanceMetric(CMathValue* result, int argument_count, CMathValue** arguments) {
    // The argument errors are reals (-1.0 a wrong count, -2.0 a first argument that is not an
    // integer, -4.0 an unknown tag), and they are found before the viewer is looked for.
    if (argument_count > 2)
        return set_real_result(result, -1.0);
    if (argument_count >= 1 && arguments != nullptr && !is_integer(*arguments[0]))
        return set_real_result(result, -2.0);
    // The tag is resolved only to check its name; the request carries the original arguments.
    CVar tag{};
    if (argument_count == 2 && arguments != nullptr && !resolve_tag_name(*arguments[1], tag))
        return set_real_result(result, -4.0);
    // Tested here so that a missing viewer gives the integer 0, not the code SendViewerRequest
    // would leave.
    if (FindViewerWindow() == 0)
        return set_integer_result(result, 0);
    SendViewerRequest(u"GetPerformanceMetric", argument_count, arguments, result);
}

void BuiltinSecureViewerReload(CMathValue* result, int, CMathValue**) {
    // A fixed answer: no argument is read and no viewer is asked.
    set_integer_result(result, -3);
    result->quality = 0;
}

void BuiltinGetCursorX(CMathValue* result, int, CMathValue**) {
    // Read afresh on each call, as in BuiltinGetCursorY, so an X and a Y fetched one after the
    // other can belong to two places of a moving pointer. The result is -1 when the position is
    // not available.
    const std::optional<platform::CScreenPoint> position = platform::cursor_position();
    set_integer_result(result, position ? position->x : -1);
}

void BuiltinGetCursorY(CMathValue* result, int, CMathValue**) {
    const std::optional<platform::CScreenPoint> position = platform::cursor_position();
    set_integer_result(result, position ? position->y : -1);
}

namespace {

// Asks the viewer for one information kind (1 to 4) of a screen.
bool ask_screen_information(platform::WindowHandle viewer, int32_t instance,
                            std::u16string_view screen, int32_t kind, int32_t& reply) {
    // The fields are parted by tabs: instance 0, screen "Main" and kind 2 give "0", "Main" and
    // "2".
    std::u16string text = platform::Format(u"%d\t%s\t%d", instance, screen, kind);
    return send_viewer_text(viewer, ViewerRequestKind::screen_information, text, reply);
}

void write_reply(const CVar& element, int32_t reply) {
    // The number is written to the tag as decimal text.
    VXWriteString(&element, platform::Format(u"%d", reply).c_str(), no_sender_task);
}

// Kind 0 of the tag form: the four kinds into the named element and the three after it,
// which must all lie within the array.
int32_t write_all_screen_information(platform::WindowHandle viewer, int32_t instance,
                                     std::u16string_view screen, const CMathValue& tag_name) {
    CTagArrayWalk walk;
    if (!walk.open(tag_name))
        return -4;
    // The array is checked before the viewer, so a wrong tag is reported even when no viewer is
    // running.
    if (walk.size() < 3 || walk.count() < 4)
        return -3;
    if (viewer == 0)
        return 0;
    // Kind 1 goes to the named element and kind 4 to the third one after it. A kind that gets no
    // answer leaves its element unchanged, and the loop goes on; the result is still 0.
    for (int32_t kind = 1; kind <= 4; ++kind) {
        int32_t reply = 0;
        if (ask_screen_information(viewer, instance, screen, kind, reply))
            write_reply(walk.element(kind - 1), reply);
    }
    return 0;
}

} // namespace

// The second argument chooses the form. A number asks for one kind and gives the viewer's reply as
// the result; a text names a tag that receives the replies, and the result is then only 0 or an
// error code.
void BuiltinGetScrInfo(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    result->quality = 0; // on every path, the viewer's reply included
    if (argument_count < 2 || arguments == nullptr || !is_text(*arguments[0]))
        return set_integer_result(result, -1);
    const std::u16string_view screen = text_argument(*arguments[0]);
    // Taken from the fourth argument, so it matters only in the tag form: the number form refuses
    // a third argument and always asks about instance 0.
    const int32_t instance = instance_number(argument_count, arguments, 3);
    const platform::WindowHandle viewer = FindViewerWindow();
    if (!is_text(*arguments[1])) {
        if (argument_count >= 3)
            return set_integer_result(result, -3);
        int32_t reply = 0;
        // Numbers 0 to 3 ask for kinds 1 to 4 (wrapping arithmetic: any number is taken).
        const int32_t asked =
            static_cast<int32_t>(static_cast<uint32_t>(argument_integer(*arguments[1])) + 1u);
        // Without a viewer or an answer, the 0 set at the top remains the result.
        if (viewer != 0 && ask_screen_information(viewer, instance, screen, asked, reply))
            set_integer_result(result, reply);
        return;
    }
    // In the tag form the kind is sent as given, without the shift by one of the number form:
    // ("Main", 2) asks for kind 3, ("Main", "Tag", 2) for kind 2. A missing kind is 0 and asks for
    // all four.
    const int32_t kind = integer_or(argument_count, arguments, 2, 0);
    if (kind == 0)
        return set_integer_result(
            result, write_all_screen_information(viewer, instance, screen, *arguments[1]));
    CVar element{};
    // Resolved before the viewer is asked, so an unknown tag gives -4 even with no viewer.
    if (!resolve_tag_name(*arguments[1], element))
        return set_integer_result(result, -4);
    int32_t reply = 0;
    // The tag keeps its value when no answer comes, and the result is 0 in both cases.
    if (viewer != 0 && ask_screen_information(viewer, instance, screen, kind, reply))
        write_reply(element, reply);
}
