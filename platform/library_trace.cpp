// The sibling libraries' trace: one atomic sink, standard error by default.
#include "platform/library_trace.h"

#include "platform/text.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace platform {

namespace {
std::atomic<LibraryTraceSink> installed_sink{nullptr};
}

LibraryTraceSink set_library_trace_sink(LibraryTraceSink sink) {
    return installed_sink.exchange(sink);
}

void library_trace(std::u16string_view line) {
    if (LibraryTraceSink sink = installed_sink.load()) {
        sink(line);
        return;
    }
    const std::string text = utf16_to_utf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace platform
