// The bit functions: a tag's value is read and written back in two separate steps, each
// under RuntimeLock for its own duration; a caller that needs them together holds the
// lock across the call. Bits are handled in unsigned 32-bit arithmetic.
#include "builtins/bit_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"

#include <cstdint>

namespace {

// The bit a bit number names: its low 5 bits (two's complement, so -1 names bit 31).
uint32_t bit_mask(int32_t bit) {
    return 1u << (static_cast<uint32_t>(bit) & 31u);
}

// SETBIT and RESETBIT: the tag's value with the bit set or cleared, written back.
void change_bit(CMathValue* result, int argument_count, CMathValue** arguments, bool set) {
    if (!has_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        !is_integer(*arguments[1]))
        return fail_with_code(result, 1);
    CVar tag{};
    if (!resolve_tag_name(*arguments[0], tag))
        return fail_with_code(result, 2);
    const uint32_t value = static_cast<uint32_t>(VXReadIntExt(&tag, nullptr, nullptr));
    const uint32_t mask = bit_mask(arguments[1]->payload.integer);
    const uint32_t changed = set ? value | mask : value & ~mask;
    VXWriteInt(&tag, static_cast<int32_t>(changed), no_sender_task);
    set_integer_result(result, 0);
}

} // namespace

void BuiltinSetBit(CMathValue* result, int argument_count, CMathValue** arguments) {
    change_bit(result, argument_count, arguments, true);
}

void BuiltinResetBit(CMathValue* result, int argument_count, CMathValue** arguments) {
    change_bit(result, argument_count, arguments, false);
}

void BuiltinGetBit(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return fail_with_zero(result);
    uint32_t value = 0;
    if (is_text(*arguments[0])) {
        CVar tag{};
        if (!resolve_tag_name(*arguments[0], tag))
            return fail_with_code(result, -2);
        value = static_cast<uint32_t>(VXReadIntExt(&tag, nullptr, nullptr));
    } else {
        value = static_cast<uint32_t>(argument_integer(*arguments[0]));
    }
    set_integer_result(result, (value & bit_mask(argument_integer(*arguments[1]))) != 0 ? 1 : 0);
}

void BuiltinSwap16(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    const uint32_t value = static_cast<uint32_t>(argument_integer(*arguments[0]));
    set_integer_result(result, static_cast<int32_t>((value & 0xFFu) << 8 | (value >> 8 & 0xFFu)));
}

void BuiltinSwap32(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return fail_with_zero(result);
    const uint32_t value = static_cast<uint32_t>(argument_integer(*arguments[0]));
    set_integer_result(result, static_cast<int32_t>(value << 16 | value >> 16));
}
