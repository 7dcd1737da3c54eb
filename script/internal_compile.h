// The runtime's own compiles of expression texts (expansion fields, event-script
// conditions, listings): always compiled afresh, FOR and CHANGED not allowed, into a
// buffer that first gets a valid empty block, so that a compile that fails or does not
// run leaves nothing behind that an execution would take for code.
//
//   uint8_t block[2048];
//   if (CompileInternal(u"Tank1 > 5", block, sizeof block) == 0) MTExecute(block, ...);
#pragma once

#include "exports/mt.h"
#include "script/expression_tokens.h"

#include <cstdint>
#include <cstring>

// The compile result (0 compiled, else the compiler's error code).
inline int CompileInternal(const char16_t* text, uint8_t* buffer, int size) {
    if (buffer == nullptr || size < expression_header_size)
        return 3;
    const uint8_t empty_block[expression_header_size] = {expression_header_size, 0, 0, 0};
    std::memcpy(buffer, empty_block, sizeof empty_block);
    int force = 1;
    return MTCompile(text, buffer, size, 0, &force);
}
