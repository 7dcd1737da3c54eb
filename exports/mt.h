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

// Evaluates a compiled expression into `result` (type, payload, FOR state, quality).
// Group, item and task place the expression for the division-by-zero report and the
// execution traces; the screen (may be null) resolves its mnemonics. An empty or failed
// execution leaves type 0 and quality 0. MTExecute2 is the same operation.
VX_EXPORT void MTExecute(const unsigned char* expression, CMathValue* result, int group, int item,
                         int task, const char16_t* screen);
VX_EXPORT void MTExecute2(const unsigned char* expression, CMathValue* result, int group, int item,
                          int task, const char16_t* screen);
// One built-in function (operation 0 and up; -1 the FOR step) or operator (2048..2068) on
// `count` prepared values, into a result the caller prepared (quality included).
VX_EXPORT void MTExecuteHalvetFunction(int operation, CMathValue** arguments, int count,
                                       CMathValue* result, int group, int item, int task,
                                       const char16_t* screen);
// Conversions of a value. MTGetString writes into a buffer of at least 1026 characters
// and returns it; a real gives the shortest text that reads back to the same double.
VX_EXPORT int MTGetInteger(const CMathValue* value);
VX_EXPORT double MTGetReal(const CMathValue* value);
VX_EXPORT char16_t* MTGetString(char16_t* text, const CMathValue* value);

// ---- Listings ----

// The tag references a compiled expression reads, in token order with duplicates, and a
// display text ("#name:value") for each mnemonic and labelled constant (buffers of at
// least 1026 characters). The count is the number of entries written, never more than
// the capacity. The screen (may be null) resolves mnemonics. Always 1.
VX_EXPORT int MTListVarsExt(const unsigned char* expression, int* count, CVar* vars, int capacity,
                            const char16_t* screen);
VX_EXPORT int MTListMneumonicsExt(const unsigned char* expression, int* count, char16_t** texts,
                                  int capacity, const char16_t* screen);
VX_EXPORT int MTListVars(const unsigned char* expression, int* count, CVar* vars, int capacity);
VX_EXPORT int MTListMneumonics(const unsigned char* expression, int* count, char16_t** texts,
                               int capacity);

// The most rows one MTExecuteList run visits (a backward GOTO or a FOR that never ends
// stops there, with a trace); 0 or less puts back the default. Returns the previous limit.
VX_EXPORT int MTSetWorksheetStepLimit(int limit);

#ifdef __cplusplus
}
#endif

// ---- Worksheets (C++ linkage: they take the runtime's own collections) ----

#ifdef __cplusplus
#include <cstdint>
#include <map>
#include <vector>

// One row of a worksheet group: the tag element that receives the row's value (tag 14
// marks a NEXT row, 13 a GOTO row) and the row's compiled expression.
struct WorksheetRow {
    CVar target;
    const unsigned char* expression;
};

// Runs group `group` once: its condition (when use_condition is set and conditions are
// given), then its rows in order with FOR/NEXT loops and GOTO jumps to its label rows,
// writing each result to the row's target as task `task`. The last two are ignored.
VX_EXPORT void MTExecuteList(const std::vector<const unsigned char*>* conditions,
                             const std::vector<std::map<uint16_t, WorksheetRow>>* rows,
                             const std::vector<std::vector<uint16_t>>* labels, int group,
                             int use_condition, int task, int, int);
#endif

#endif
