// The process-wide window table: windows made by a host or a test, each with a class
// name, a title and a message handler, which the runtime finds by class or title and
// reaches by posting and sending messages. Programs of other processes are not reached
// yet; this small interface is where a transport between processes will go.
//
//   platform::WindowHandle viewer = platform::create_window(u"CEOrvoClass", u"", handler);
//   platform::post_message(viewer, 0x0400, 1, 2);   // handled at the owner's next pump
//
// Threads. A handler only ever runs on the window's own thread: the thread that created
// the window (`WindowDelivery::owner_pumped`, the default), or a thread that the table
// starts for the window (`WindowDelivery::dispatch_thread`).
// - Posted messages are queued to the window and delivered in the order of posting: by
//   the owner's pump (`pump_window_messages`, `pump_messages_of_this_thread`) or, for a
//   dispatch-thread window, by its thread as soon as it is free.
// - A message sent from the window's own thread runs its handler at once. A message sent
//   from any other thread is queued ahead of the posted messages and runs when the
//   window's thread next pumps (at once for a dispatch-thread window); the sender waits
//   up to its time-out. While it waits, the sender serves the messages sent to its own
//   windows, so two threads that send to each other's windows do not lock each other out.
// - When a thread ends, the windows it owns are destroyed, as the system does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

// A window's handle: never 0 for a window, never reused while the process lives.
using WindowHandle = uintptr_t;

// The data of a copy-data request (message WM_COPYDATA, lparam the address of this
// record): a code, a byte count and the bytes.
struct COPYDATASTRUCT {
    uintptr_t dwData;
    uint32_t cbData;
    void* lpData;
};
inline constexpr uint32_t WM_COPYDATA = 0x004A;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;

// The handler of a window's messages; its result is the result of a sent message.
using WindowMessageHandler =
    std::function<intptr_t(uint32_t message, uintptr_t wparam, intptr_t lparam)>;

enum class WindowDelivery { owner_pumped, dispatch_thread };

// A time-out that never ends, for `send_message`.
inline constexpr uint32_t infinite_timeout = 0xFFFFFFFFu;

// Creates a window owned by the calling thread (or, with `dispatch_thread`, by a thread
// of its own, started here). 0 when the handler is empty or the thread cannot start.
WindowHandle create_window(std::u16string_view class_name, std::u16string_view title,
                           WindowMessageHandler handler,
                           WindowDelivery delivery = WindowDelivery::owner_pumped);

// Removes the window: queued messages are dropped and senders still waiting get false.
// A handler running at that moment on another thread finishes its message; a
// dispatch-thread window's thread is joined (or left to end by itself when the window
// destroys itself from its own handler). False when the handle names no window.
bool destroy_window(WindowHandle window);

bool is_window(WindowHandle window);

// The window whose class name and/or title equal the texts given (whole texts,
// compared ignoring case as the system does; an absent text matches any). When several
// match, the most recently created one; 0 when none does.
WindowHandle find_window(std::optional<std::u16string_view> class_name,
                         std::optional<std::u16string_view> title);

// The foreground window, the one the user works in: a window of the table made so by
// set_foreground_window (false, changing nothing, for a handle that names no window).
// 0 while none is, and again once that window is destroyed.
bool set_foreground_window(WindowHandle window);
WindowHandle foreground_window();

// Queues a message to the window. False for a handle that names no window and for
// WM_COPYDATA, whose bytes can only travel with a sent message.
bool post_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// Has the window's handler run the message (on the window's thread, see above) and
// stores its result in `result` (when not null). For WM_COPYDATA, `lparam` is the
// address of a COPYDATASTRUCT (or 0): the record and its bytes are copied, and the
// handler sees the copy, valid while it runs. False, with nothing stored, when the
// handle names no window, the window is destroyed before its handler begins, the
// time-out (in milliseconds) passes first, a copy-data record has a byte count but no
// bytes, or a handler called from another thread throws. A message that timed out
// before its handler began is withdrawn and never handled.
bool send_message(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam,
                  uint32_t timeout_ms, intptr_t* result = nullptr);

// Called by the owner thread: delivers the messages sent to its windows from other
// threads and then the messages posted to this window before the call began, in order
// (messages posted meanwhile wait for the next pump). Returns the count of posted
// messages delivered; 0 (delivering nothing) when called from another thread or for a
// handle that names no window. A handler's exception leaves the call with the rest of
// the queue kept.
size_t pump_window_messages(WindowHandle window);

// The same for every window that the calling thread owns, in the order of posting.
size_t pump_messages_of_this_thread();

// A message waiting in a thread's queue: posted to one of its windows, or (window 0) the
// thread's quit message.
struct QueuedMessage {
    WindowHandle window = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

// Queues WM_QUIT with the exit code to the calling thread's own queue, behind the
// messages posted to its windows; no handler runs it, it waits to be looked at.
void post_quit_message(int exit_code);
// The first message waiting in the calling thread's queue, left queued; none when the
// queue is empty.
std::optional<QueuedMessage> peek_message_of_this_thread();
// Serves the messages sent to the calling thread's windows, then takes the first
// posted message out of its queue and delivers it (a quit message is only taken). True
// when a posted message was taken.
bool dispatch_next_message_of_this_thread();

// The show state of a window (0 hidden, 1 normal, 5 shown, 6 minimised, ...), which the
// table keeps for the window's owner to read; a new window is shown (5). False, changing
// nothing, for a handle that names no window.
bool show_window(WindowHandle window, int show_state);
std::optional<int> window_show_state(WindowHandle window);

} // namespace platform
