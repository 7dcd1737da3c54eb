// The runtime's calls into the security and localisation core library, bound by
// ordinal from the module table on each use. A missing library or entry point makes
// the call do nothing.
//
//   HandCallbacksToCoreLibrary(callback, translator, tracer);   // ordinals 4, 1, 2
#pragma once

// Hands the security callback (ordinal 4), the translator (1) and the tracer (2) to the
// core library, in that order.
void HandCallbacksToCoreLibrary(void* security_callback, void* translator, void* tracer);
// Hands [Desktop] TouchScale (in percent) to the core library (ordinal 63).
void HandTouchScaleToCoreLibrary(int touch_scale);
// Closes a security context through ordinal 22.
void CloseSecurityContextInCoreLibrary(void* context);
