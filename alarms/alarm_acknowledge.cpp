// ALAckAlarms: an acknowledgement request handed to the program registered as "ALARM".
// The request is a C-heap text whose address travels as lParam of message 1439; whoever
// ends up holding it frees it once: the receiver's handler when it ran (with VXFree),
// the library when no handler received it.
#include "exports/al.h"

#include "foundation/export_guard.h"
#include "foundation/voxtane_app.h"
#include "platform/window_table.h"
#include "script/script_runtime.h"
#include "tags/task_registry.h"

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t acknowledge_request_message = 1439;

// "tags\ttype\tcomment\ttext4\ttext5" in a C-heap block; null when memory runs out.
char16_t* make_request_text(const char16_t* const (&texts)[5]) {
    std::u16string joined;
    for (size_t i = 0; i < 5; ++i) {
        if (i > 0)
            joined += u'\t';
        if (texts[i] != nullptr)
            joined += texts[i];
    }
    auto* request = static_cast<char16_t*>(std::malloc((joined.size() + 1) * sizeof(char16_t)));
    if (request == nullptr)
        return nullptr;
    std::char_traits<char16_t>::copy(request, joined.c_str(), joined.size() + 1);
    return request;
}

} // namespace

extern "C" VX_EXPORT int ALAckAlarms(const char16_t* tags, const char16_t* type,
                                     const char16_t* comment, const char16_t* text4,
                                     const char16_t* text5) {
    return run_guarded(u"ALAckAlarms", 0, [&]() -> int {
        bool in_event_script = false;
        platform::WindowHandle receiver = 0;
        {
            // The flag changes under RuntimeLock; the receiver runs without it.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            in_event_script = ScriptRuntime().EventScriptRunning != 0;
            receiver = ExecutableWindow(u"ALARM");
        }
        char16_t* request = make_request_text({tags, type, comment, text4, text5});
        if (request == nullptr)
            return in_event_script ? -3 : 0;
        const auto address = reinterpret_cast<intptr_t>(request);
        if (in_event_script) {
            // Posted to one receiver only: the text has one owner.
            if (receiver == 0 ||
                !platform::post_message(receiver, acknowledge_request_message, 0, address))
                std::free(request);
            return -3;
        }
        intptr_t answer = 0;
        if (receiver == 0 ||
            !platform::send_message(receiver, acknowledge_request_message, 0, address,
                                    platform::infinite_timeout, &answer)) {
            std::free(request);
            return 0;
        }
        return static_cast<int>(answer);
    });
}
