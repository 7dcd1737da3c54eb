// The bit functions: a tag's value is read and written back in two separate steps, each
// under RuntimeLock for its own duration; a caller that needs them together holds the
// lock across the call.
#include "builtins/bit_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"

#include <cstdint>

namespace {

// The bit a bit number names: its low 5 bits (two's complement, so -1 names bit 31).
uint32_t bit_mask(int32_t bit) {
    return 1u << (static_cast<uint32_t>(bit) & 31u);
}

} // namespace

void BuiltinSetBit(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (argument_count != 2 || arguments == nullptr || !is_text(*arguments[0]) ||
        !is_integer(*arguments[1]))
        return fail_with_code(result, 1);
    CVar tag{};
    if (!resolve_tag_name(*arguments[0], tag))
        return fail_with_code(result, 2);
    const uint32_t value = static_cast<uint32_t>(VXReadIntExt(&tag, nullptr, nullptr));
    const uint32_t changed = value | bit_mask(arguments[1]->payload.integer);
    VXWriteInt(&tag, static_cast<int32_t>(changed), no_sender_task);
    set_integer_result(result, 0);
}
