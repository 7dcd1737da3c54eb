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
// The built-in functions by number (0..393), name and argument count. Names compare
// ignoring case. MTGetFunction copies the name of number n cut to size - 1 characters
// and always terminated (a buffer of size 0 or less is not touched); the second buffer
// is only cleared. Numbers the catalogue skips have no name and give 0.
// MTGetFunctionBlock2 fills rows of contiguous buffers (row r of the names at
// names + r * name_size, likewise the second texts) with the names from `first` on that
// `usage` admits, sets each row's flag to MTIsFunctionEnabledForCE of its name and
// writes the number of rows to *count. Usages: 0 all; with [Compatibility]
// EnforvoDarierWeb on, 1, 6, 7 leave out the first web set, 2, 4, 5 the second, 3 both.
VX_EXPORT int MTIsFunctionName(const char16_t* name, int* number);
VX_EXPORT int MTGetFunctionCount(void);
VX_EXPORT int MTGetFunction(int number, char16_t* name, int name_size, char16_t* second,
                            int second_size);
VX_EXPORT void MTGetFunctionBlock(int first, int maximum, char16_t* names, int name_size,
                                  char16_t* seconds, int second_size, int* flags, int* count);
VX_EXPORT void MTGetFunctionBlock2(int first, int maximum, char16_t* names, int name_size,
                                   char16_t* seconds, int second_size, int* flags, int* count,
                                   int usage);
VX_EXPORT int MTIsFunctionEnabledHere(const char16_t* name, int usage);
VX_EXPORT int MTIsFunctionEnabledForCE(const char16_t* name);
VX_EXPORT int MTIsODBCFunction(const char16_t* name);

// ---- Executor and conversions ----

// ---- Listings ----

#ifdef __cplusplus
}
#endif

// ---- Worksheets (C++ linkage: they take the runtime's own collections) ----

#endif
