// The listings of a compiled expression: the tag references it reads and a display text
// for each mnemonic and labelled constant, found by walking the tokens without running
// them. Mnemonics resolve through the screen's values as the executor resolves them.
// Callers hold RuntimeLock; reads stay inside the block.
//
//   int count = 0;
//   CVar vars[16];
//   ListExpressionVars(block, size, count, vars, 16, nullptr);
#pragma once

#include "exports/types.h"

#include <cstdint>

// Reads stay inside the block's size field and inside `available` bytes (the exports,
// which get no length, pass the size field itself).
void ListExpressionVars(const uint8_t* block, int available, int& count, CVar* vars, int capacity,
                        const char16_t* screen);
// Each text buffer holds at least 1026 characters.
void ListExpressionMnemonics(const uint8_t* block, int available, int& count, char16_t** texts,
                             int capacity, const char16_t* screen);
