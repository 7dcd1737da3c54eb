// VALUETOCHAR, CHARTOVALUE, VALUEWTOCHAR and CHARTOVALUEW: texts held in integer array
// tags, one character per element or two per element (one per byte), from the element
// the name gives to the array's last. Each element is read or written under RuntimeLock
// for its own step, so a reader on another thread may see a partly written array.
#include "builtins/builtin_text.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"
#include "script/math_conversions.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Elements VALUEWTOCHAR reads at most: two characters each, within a text result.
constexpr int largest_wide_element_count = 512;

uint32_t element_value(const CTagArrayWalk& walk, int i) {
    const CVar element = walk.element(i);
    return static_cast<uint32_t>(VXReadIntExt(&element, nullptr, nullptr));
}

// The value of the text tag a name argument gives, or false when the name is not a text
// or does not resolve.
bool read_text_tag(const CMathValue& name, std::u16string& text) {
    CVar tag{};
    if (!resolve_tag_name(name, tag))
        return false;
    char16_t buffer[math_text_capacity] = {};
    VXReadStringExt(&tag, buffer, math_text_capacity, nullptr, nullptr);
    text = buffer;
    return true;
}

} // namespace

void BuiltinValueToChar(CMathValue* result, int argument_count, CMathValue** arguments) {
    CTagArrayWalk walk;
    if (arguments == nullptr || argument_count < 2 || !is_integer(*arguments[1]) ||
        !walk.open(*arguments[0]))
        return set_text_result(result, u"");
    const int wanted = std::min(arguments[1]->payload.integer, text_result_max);
    std::u16string text;
    for (int i = 0; i < walk.count() && static_cast<int>(text.size()) < wanted; ++i) {
        const auto character = static_cast<char16_t>(element_value(walk, i));
        if (character == 0)
            break;
        text += character;
    }
    set_text_result(result, text);
}

void BuiltinCharToValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string text;
    CTagArrayWalk walk;
    if (arguments == nullptr || argument_count < 2 || !is_text(*arguments[1]) ||
        !read_text_tag(*arguments[0], text) || !walk.open(*arguments[1]))
        return set_integer_result(result, 0);
    const int count = std::min(static_cast<int>(text.size()), walk.count());
    for (int i = 0; i < count; ++i) {
        const CVar element = walk.element(i);
        VXWriteInt(&element, static_cast<int32_t>(text[static_cast<size_t>(i)]), no_sender_task);
    }
    set_integer_result(result, count);
}

void BuiltinValueWToChar(CMathValue* result, int argument_count, CMathValue** arguments) {
    CTagArrayWalk walk;
    if (arguments == nullptr || argument_count < 2 || !is_integer(*arguments[1]) ||
        (argument_count >= 3 && !is_integer(*arguments[2])) || !walk.open(*arguments[0]))
        return set_text_result(result, u"");
    const bool high_byte_first = argument_count >= 3 && arguments[2]->payload.integer > 0;
    const int count =
        std::min({arguments[1]->payload.integer, walk.count(), largest_wide_element_count});
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        const uint32_t value = element_value(walk, i);
        const auto low = static_cast<char16_t>(value & 0xFFu);
        const auto high = static_cast<char16_t>((value >> 8) & 0xFFu);
        const char16_t first = high_byte_first ? high : low;
        const char16_t second = high_byte_first ? low : high;
        if (first == 0)
            break;
        text += first;
        if (second == 0)
            break;
        text += second;
    }
    set_text_result(result, text);
}

void BuiltinCharToValueW(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string text;
    CTagArrayWalk walk;
    if (arguments == nullptr || argument_count < 2 || !is_text(*arguments[1]) ||
        !read_text_tag(*arguments[0], text) || !walk.open(*arguments[1]))
        return set_integer_result(result, 0);
    const int pairs = static_cast<int>((text.size() + 1) / 2);
    const int count = std::min(pairs, walk.count());
    for (int i = 0; i < count; ++i) {
        const size_t first = 2 * static_cast<size_t>(i);
        const uint32_t low = text[first];
        const uint32_t high = first + 1 < text.size() ? text[first + 1] : 0u;
        const CVar element = walk.element(i);
        VXWriteInt(&element, static_cast<int32_t>(low + 256u * high), no_sender_task);
    }
    set_integer_result(result, count);
}
