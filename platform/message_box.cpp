// The message-box sink and its default, which writes the box to standard error.
#include "platform/message_box.h"

#include "platform/text.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

struct MessageBoxState {
    std::mutex mutex;
    MessageBoxSink sink;
};

MessageBoxState& state() {
    static MessageBoxState* const instance = new MessageBoxState();
    return *instance;
}

// Writes the whole line with one call, so boxes of several threads do not interleave.
int write_to_standard_error(std::u16string_view caption, std::u16string_view text,
                            unsigned /*type*/) {
    std::string line;
    if (!caption.empty())
        line = utf16_to_utf8(caption) + ": ";
    line += utf16_to_utf8(text);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return message_box_ok;
}

} // namespace

int show_message_box(std::u16string_view caption, std::u16string_view text, unsigned type) {
    MessageBoxSink sink;
    {
        MessageBoxState& boxes = state();
        std::lock_guard<std::mutex> hold(boxes.mutex);
        sink = boxes.sink;
    }
    if (!sink)
        return write_to_standard_error(caption, text, type);
    return sink(caption, text, type);
}

MessageBoxSink set_message_box_sink(MessageBoxSink sink) {
    MessageBoxState& boxes = state();
    std::lock_guard<std::mutex> hold(boxes.mutex);
    std::swap(boxes.sink, sink);
    return sink;
}

} // namespace platform
