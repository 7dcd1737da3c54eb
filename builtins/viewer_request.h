// The channel to the screen viewer, a program outside this system that owns a hidden
// request window: finding that window, the request kinds, and sending one request as a
// copy-data message (message 74, word parameter 0), waited for without a time-out. The
// viewer's window procedure answers each request; its return value is the reply.
//
//   std::u16string text = platform::Format(u"%s\t%d", screen, instance);
//   int32_t reply = 0;
//   if (send_viewer_text(FindViewerWindow(), ViewerRequestKind::is_screen_open, text, reply))
//       ...
#pragma once

#include "platform/window_table.h"

#include <cstdint>
#include <string>
#include <string_view>

struct CMathValue;

// What a request asks; the number travels in the copy-data record's code.
enum class ViewerRequestKind : int {
    is_in_focus = 1,
    bring_to_foreground = 2,
    open_screen = 3,
    close_screen = 4,
    is_screen_open = 5,
    object_access = 6,
    translation_file = 7,
    date_format = 8,
    post_window_message = 9,
    key_event = 11,
    key_down_event = 12,
    print_window = 13,
    tag_display_unit = 14,
    display_unit = 15,
    open_previous = 16,
    print_setup = 17,
    screen_information = 18,
    decimal_points = 19,
    reset_decimal_points = 20,
    keyboard_language = 21,
    global_procedure_event = 22,
    select_recipe = 23,
    select_recipe_unit = 24,
    named_request = 26,
};

inline constexpr uint32_t viewer_copy_data_message = platform::WM_COPYDATA;

// The viewer's request window: the newest window of class "_Viewer_OCX_Class_", else of
// "WCE__Viewer_OCX_Class_"; 0 when there is none.
platform::WindowHandle FindViewerWindow();
// The web-enforced viewer window, looked for only while the application's
// [Compatibility] EnforvoDarierWeb is on: class "WCE_PGViewerClass", else "PGViewerClass".
platform::WindowHandle FindWebViewerWindow();

// Sends `text` with its terminator (size: characters times 2 plus 2) and wipes the text's
// characters afterwards, sent or not, since a text may carry a password; the text is
// never traced. False, with `reply` left alone, when no window answered (none given, or
// gone before its procedure ran).
bool send_viewer_text(platform::WindowHandle window, ViewerRequestKind kind, std::u16string& text,
                      int32_t& reply);
// Sends a request without data (size 0).
bool send_viewer_signal(platform::WindowHandle window, ViewerRequestKind kind, int32_t& reply);
// Sends `size` bytes of a fixed record (the data block of the object access).
bool send_viewer_record(platform::WindowHandle window, ViewerRequestKind kind, const void* record,
                        uint32_t size, int32_t& reply);

// The named request: the text name(arguments), each text argument in double quotes, any
// other as its MTGetString form, separated by commas, with every comma at the end left out
// (so trailing arguments without value disappear). The result is the integer reply, or
// -10000 when no request window exists.
void SendViewerRequest(std::u16string_view name, int argument_count, CMathValue** arguments,
                       CMathValue* result);
// The text SendViewerRequest sends.
std::u16string named_request_text(std::u16string_view name, int argument_count,
                                  CMathValue** arguments);

// The data of an object-access request (kind 6), 140 bytes little-endian: the operation,
// the size of the named memory that carries the texts, and its name (terminated).
struct ViewerDataBlock {
    uint32_t operation; // ViewerObjectOperation
    uint32_t memory_size;
    char16_t memory_name[66];
};
static_assert(sizeof(ViewerDataBlock) == 140);

enum class ViewerObjectOperation : uint32_t { get_property = 1, set_property = 2, call_method = 3 };

// The named memory of an object access: 65535 characters; its name is this prefix and
// the requesting thread's identifier in decimal.
inline constexpr uint32_t viewer_object_memory_size = 131070;
inline constexpr std::u16string_view viewer_object_memory_prefix = u"_Viewer_OCX_MapName_";
