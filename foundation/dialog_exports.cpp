// VXSetDialogHandler: a host that can show dialogs takes the runtime's modal dialogs.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/dialog_sink.h"

// Adapts the host's C callback to the platform layer's dialog sink, passing its result back
// unchanged; a null handler installs an empty sink instead.
extern "C" VX_EXPORT void VXSetDialogHandler(VXDialogHandler handler, void* context) {
    run_guarded_void(u"VXSetDialogHandler", [&] {
        if (handler == nullptr) {
            platform::set_dialog_sink({});
            return;
        }
        // Both pointers are captured by value because the sink runs after this export returns;
        // context must stay valid while the sink is installed.
        platform::set_dialog_sink([handler, context](const VXDialogTemplate& dialog,
                                                     const VXDialogRun& run,
                                                     platform::WindowHandle parent) {
            return handler(&dialog, &run, reinterpret_cast<void*>(parent), context);
        });
    });
}
