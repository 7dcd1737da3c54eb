// The HO family: hook setters and input-idle time.
#ifndef VOXTANE_EXPORTS_HO_H
#define VOXTANE_EXPORTS_HO_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Kept for hosts that install keyboard and mouse hooks; the runtime needs none.
VX_EXPORT void HOSetKeyboardHookHandler(void* handler);
VX_EXPORT void HOSetMouseHookHandler(void* handler);
// The tick count (milliseconds) of the last user input; 0 before any.
VX_EXPORT unsigned int HOSetLastInputTime(void);
VX_EXPORT unsigned int HOGetLastInputTime(void);

#ifdef __cplusplus
}
#endif

#endif
