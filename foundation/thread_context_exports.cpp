// VXFreeThreadData: the export that frees the calling thread's runtime context
// (foundation/thread_context.h). It holds RuntimeLock while it runs.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/thread_context.h"

extern "C" VX_EXPORT void VXFreeThreadData(void) {
    run_locked_void(u"VXFreeThreadData", [] { FreeCallingThreadContext(); });
}
