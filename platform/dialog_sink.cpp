/*
 * Holds one process-wide sink behind a mutex; each dialog runs on its own copy, so replacing the
 * sink leaves a dialog already showing undisturbed.
 */
#include "platform/dialog_sink.h"

#include <mutex>
#include <utility>

namespace platform {

namespace {

std::mutex& sink_lock() {
    static std::mutex lock;
    return lock;
}

DialogSink& installed_sink() {
    // Built on first use, so a sink can be installed even during static initialization.
    static DialogSink sink;
    return sink;
}

} // namespace

intptr_t run_modal_dialog(const VXDialogTemplate& dialog, const VXDialogRun& run,
                          WindowHandle parent) {
    DialogSink sink;
    {
        std::lock_guard<std::mutex> hold(sink_lock());
        sink = installed_sink();
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (!sink)
        return dialog_not_shown;
    return sink(dialog, run, parent);
}

DialogSink set_dialog_sink(DialogSink sink) {
    std::lock_guard<std::mutex> hold(sink_lock());
    return std::exchange(installed_sink(), std::move(sink));
}

} // namespace platform
