// The dialog sink: where the runtime's modal dialogs go, as message boxes go to theirs.
// The library draws nothing: the sink gets the dialog's template and the calls that run
// it (exports/types.h), shows it as its host can, and answers the dialog's result. The
// default sink, where no host shows dialogs, answers -1 without calling anything.
//
//   intptr_t result = platform::run_modal_dialog(dialog_template, run, parent_window);
//   platform::set_dialog_sink([](const VXDialogTemplate& t, const VXDialogRun& run,
//                                platform::WindowHandle parent) { ...; return 1; });
#pragma once

#include "exports/types.h"
#include "platform/window_table.h"

#include <cstdint>
#include <functional>

namespace platform {

// The result of a dialog that could not be shown.
inline constexpr intptr_t dialog_not_shown = -1;

using DialogSink = std::function<intptr_t(const VXDialogTemplate& dialog, const VXDialogRun& run,
                                          WindowHandle parent)>;

// Runs the dialog through the installed sink, outside every lock of the sink's (a sink
// waits for the operator); `parent` is 0 for none.
intptr_t run_modal_dialog(const VXDialogTemplate& dialog, const VXDialogRun& run,
                          WindowHandle parent);

// Installs a sink; an empty one restores the default. Returns the sink in force before
// (empty when it was the default).
DialogSink set_dialog_sink(DialogSink sink);

} // namespace platform
