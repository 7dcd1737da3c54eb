// The export of the host timer's periodic step.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "foundation/periodic_dumps.h"
#include "tags/clock_blink.h"

extern "C" {

VX_EXPORT void VXExeFireBlink(void) {
    run_guarded_void(u"VXExeFireBlink", [] {
        if (!RunClockAndBlinkStep())
            return;
        RunMemoryLogStep();
        RunPeriodicDumps();
    });
}

} // extern "C"
