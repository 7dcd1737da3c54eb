// The diagnostic log exports. Entries go to the trace until the log file
// ("Dump\Dump.txt" with its memory figures) is written here.
#include "exports/vx.h"
#include "foundation/trace.h"
#include "platform/text.h"

#include <string_view>

extern "C" VX_EXPORT int VXTraceDebugEx(const char16_t* message, const char16_t* /*dump_file*/,
                                        int /*full*/) {
    try {
        if (message != nullptr)
            RuntimeTrace(std::u16string_view(message, platform::wide_length(message)));
    } catch (...) {
    }
    return 0;
}

extern "C" VX_EXPORT int VXTraceDebug(const char16_t* message) {
    return VXTraceDebugEx(message, nullptr, 1);
}
