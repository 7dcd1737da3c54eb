// The message-box sink: where the runtime's message boxes go. This system shows no
// boxes of its own; by default a box becomes the line "caption: text" on standard
// error and is answered with OK. A host that can show boxes installs its own sink.
// The platform layer cannot reach the runtime's trace, so callers that must trace a
// message (the runtime's message exports) trace it themselves.
//
//   int pressed = platform::show_message_box(u"Runtime", u"Incomplete application files!", 0x10);
//   platform::set_message_box_sink([](auto caption, auto text, unsigned type) { return 1; });
#pragma once

#include <functional>
#include <string_view>

namespace platform {

// The result of a box closed with its OK button.
inline constexpr int message_box_ok = 1;

// Shows a box and returns the button pressed; `type` holds the system's box-type
// flags (buttons and icon), passed to the sink unchanged.
using MessageBoxSink =
    std::function<int(std::u16string_view caption, std::u16string_view text, unsigned type)>;

// Passes the box to the installed sink, outside every lock (a sink may wait for the
// operator). The default writes "caption: text" (only the text when the caption is
// empty) as one UTF-8 line to standard error and returns message_box_ok.
int show_message_box(std::u16string_view caption, std::u16string_view text, unsigned type);

// Installs a sink; an empty one restores the default. Returns the sink in force
// before (empty when it was the default).
MessageBoxSink set_message_box_sink(MessageBoxSink sink);

} // namespace platform
