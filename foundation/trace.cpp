// The trace sink: standard error until a log object or a test installs its own.
#include "foundation/trace.h"

#include "platform/text.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

TraceSink& current_sink() {
    static TraceSink sink;
    return sink;
}

void write_to_standard_error(std::u16string_view line) {
    const std::string text = platform::utf16_to_utf8(line);
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

void RuntimeTrace(std::u16string_view line) {
    try {
        TraceSink sink;
        {
            std::lock_guard hold(sink_lock());
            sink = current_sink();
        }
        if (sink)
            sink(line);
        else
            write_to_standard_error(line);
    } catch (...) {
        // A trace must never take its caller down.
    }
}

TraceSink SetTraceSink(TraceSink sink) {
    std::lock_guard hold(sink_lock());
    TraceSink previous = std::move(current_sink());
    current_sink() = std::move(sink);
    return previous;
}
