// The MT family: the expression language (compile, execute, the function catalogue,
// worksheets and listings). Each export is implemented in script/.
#ifndef VOXTANE_EXPORTS_MT_H
#define VOXTANE_EXPORTS_MT_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Lexer and compiler ----

// ---- Function catalogue ----

// ---- Executor and conversions ----

// ---- Listings ----

#ifdef __cplusplus
}
#endif

// ---- Worksheets (C++ linkage: they take the runtime's own collections) ----

#endif
