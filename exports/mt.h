// The MT family: the expression language (compile, execute, the function catalogue,
// worksheets and listings). Each export is implemented in script/.
#ifndef VOXTANE_EXPORTS_MT_H
#define VOXTANE_EXPORTS_MT_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Lexer and compiler ----

// Compiles an expression into `buffer` (`size` bytes): a 4-byte header (int16 size, int16
// stamp of the tag database's version) and the postfix tokens. Result 0 or a compile
// error: 1 unclosed text, 2 unknown name, 3 bad character or operand expected (also a
// form that would not fit the buffer or 32767 bytes), 4 ")" missing, 5 "(" missing, 6
// argument count, 7 tokens behind the expression, 8 index beyond the array, 11 text
// longer than 1025 characters. A failed compile leaves size 4. `allow` non-zero permits
// FOR and CHANGED. With *force 0 a buffer that carries the current stamp is kept as it
// is; every compile that runs sets *force to 1. With the tag database closed the buffer
// gets an empty block and the result is 0; a buffer shorter than 4 bytes gives 3.
VX_EXPORT int MTCompile(const char16_t* text, void* buffer, int size, int allow, int* force);
// MTCompile; the trailing arguments are ignored.
VX_EXPORT int MTCompileCommon(const char16_t* text, void* buffer, int size, int allow, int* force,
                              int unused1, int unused2);
VX_EXPORT int MTCompile2(const char16_t* text, void* buffer, int size, int allow, int* force,
                         int unused1, int unused2, int unused3, int unused4, int unused5,
                         int unused6, int unused7, int unused8, int unused9);
// Returns each value to the pool and clears its pointer.
VX_EXPORT void MTDestroyValues(CMathValue** values, int count);
// The operator words NOT 131, AND 132, OR 133, XOR 134, FOR 135, CHANGED 136 (case
// ignored, whole word): 1 with *code set, else 0 (*code 0).
VX_EXPORT int MTIsOperatorName(const char16_t* name, int* code);
// 1 when the name is an operator word or a built-in function name.
VX_EXPORT int MTIsKeyword(const char16_t* name);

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
