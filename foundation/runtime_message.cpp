// Start-up and error messages: a box through the platform's message-box sink (and the
// trace), or on a blind device a line of the diagnostic log.
#include "foundation/runtime_message.h"

#include "exports/vx.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/message_box.h"

#include <string>

int ShowRuntimeMessage(unsigned type, std::u16string_view text) {
    CVoxtaneApp& app = GetVoxtaneApp();
    if (app.m_blindDevice != 0) {
        const std::u16string line =
            platform::Format(u"CEMessageBox (%d) - ", type) + std::u16string(text);
        VXTraceDebugEx(line.c_str(), nullptr, 1);
        return IDOK;
    }
    RuntimeTrace(text);
    return platform::show_message_box(app.m_appName, text, type);
}
