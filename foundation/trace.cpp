// RuntimeTrace and the trace sink. Every line goes down the trace road of the log
// objects (foundation/trace_log.cpp); a sink that a host or test installs sees each
// line as the logs received it, date-time suffix included.
#include "foundation/trace.h"

#include "foundation/trace_log.h"
#include "platform/text.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

// Shared so that a line in flight keeps its sink alive while another thread swaps it.
std::shared_ptr<TraceSink>& current_sink() {
    static std::shared_ptr<TraceSink> sink;
    return sink;
}

} // namespace

void RuntimeTrace(std::u16string_view line) {
    try {
        WriteTraceLine(line);
    } catch (...) {
        // A trace must never take its caller down.
    }
}

bool PassToTraceSink(std::u16string_view line) {
    std::shared_ptr<TraceSink> sink;
    {
        std::lock_guard hold(sink_lock());
        sink = current_sink();
    }
    if (!sink)
        return false;
    (*sink)(line);
    return true;
}

void WriteTraceToStandardError(std::u16string_view line) {
    const std::string text = platform::utf16_to_utf8(line);
    std::fprintf(stderr, "%s\n", text.c_str());
}

TraceSink SetTraceSink(TraceSink sink) {
    std::shared_ptr<TraceSink> replacement;
    if (sink)
        replacement = std::make_shared<TraceSink>(std::move(sink));
    std::shared_ptr<TraceSink> previous;
    {
        std::lock_guard hold(sink_lock());
        previous = std::move(current_sink());
        current_sink() = std::move(replacement);
    }
    return previous ? *previous : TraceSink();
}
