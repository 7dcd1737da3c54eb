// The text functions that build, search, cut and compare texts. Each reads its arguments
// with the helpers of builtin_helpers.h and answers a wrong argument with the empty text,
// 0 or -1 its function documents; the engine refuses a wrong count for the exact-count
// functions, and the handlers still check it, since nothing but the engine guards it.
#include "builtins/builtin_text.h"

#include "builtins/builtin_helpers.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Whether the call has at least `count` arguments to read.
bool has_at_least_arguments(int argument_count, CMathValue** arguments, int count) {
    return arguments != nullptr && argument_count >= count;
}

// -1, 0 or 1 for a negative, zero or positive comparison.
int32_t sign_of(int comparison) {
    return comparison < 0 ? -1 : (comparison > 0 ? 1 : 0);
}

// The source and the count of STRLEFT and STRRIGHT, or false when they give an empty text.
bool cut_arguments(int argument_count, CMathValue** arguments, std::u16string_view& source,
                   size_t& count) {
    if (!has_at_least_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        is_text(*arguments[1]))
        return false;
    source = text_argument(*arguments[0]);
    const int32_t wanted = MTGetInteger(arguments[1]);
    if (source.empty() || wanted <= 0)
        return false;
    count = std::min(source.size(), static_cast<size_t>(wanted));
    return true;
}

// Both arguments as texts, or false when either is not one.
bool two_texts(int argument_count, CMathValue** arguments, std::u16string_view& first,
               std::u16string_view& second) {
    if (!has_at_least_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]))
        return false;
    first = text_argument(*arguments[0]);
    second = text_argument(*arguments[1]);
    return true;
}

// The position of the first occurrence of `sequence` in the characters of a text
// argument, found in the same pass that finds their end, so a long source is read once;
// npos when absent.
size_t find_in_text_argument(const CMathValue& source, std::u16string_view sequence) {
    if (sequence.empty())
        return 0;
    const char16_t* const text = source.payload.text;
    const size_t limit = static_cast<size_t>(text_result_max);
    const char16_t first = sequence.front();
    for (size_t i = 0; i < limit; ++i) {
        const char16_t character = text[i];
        if (character == 0)
            break;
        if (character != first)
            continue;
        // The sequence holds no terminator, so the comparison stops at the source's end.
        const size_t room = std::min(sequence.size(), limit - i);
        if (std::u16string_view(text + i, room) == sequence)
            return i;
    }
    return std::u16string_view::npos;
}

} // namespace

void BuiltinAsc2Str(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string text;
    for (int i = 0; i < argument_count && arguments != nullptr; ++i) {
        const CMathValue& argument = *arguments[i];
        if (is_text(argument)) {
            text += text_argument(argument);
        } else {
            const auto code = static_cast<char16_t>(static_cast<uint32_t>(MTGetInteger(&argument)));
            if (code != 0)
                text += code;
        }
        if (text.size() >= static_cast<size_t>(text_result_max))
            break;
    }
    set_text_result(result, text);
}

void BuiltinStrStr(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view source;
    std::u16string_view sequence;
    if (!two_texts(argument_count, arguments, source, sequence))
        return set_text_result(result, u"");
    const size_t found = source.find(sequence);
    set_text_result(result, found == std::u16string_view::npos ? u"" : source.substr(found));
}

void BuiltinStrLen(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 1))
        return set_integer_result(result, 0);
    set_integer_result(result, static_cast<int32_t>(text_argument(*arguments[0]).size()));
}

void BuiltinStrUpper(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 1))
        return set_text_result(result, u"");
    set_text_result(result, platform::upper_copy(text_argument(*arguments[0])));
}

void BuiltinStrLower(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 1))
        return set_text_result(result, u"");
    set_text_result(result, platform::lower_copy(text_argument(*arguments[0])));
}

void BuiltinStrLeft(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view source;
    size_t count = 0;
    if (!cut_arguments(argument_count, arguments, source, count))
        return set_text_result(result, u"");
    set_text_result(result, source.substr(0, count));
}

void BuiltinStrRight(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view source;
    size_t count = 0;
    if (!cut_arguments(argument_count, arguments, source, count))
        return set_text_result(result, u"");
    set_text_result(result, source.substr(source.size() - count));
}

void BuiltinStrStrPos(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]) ||
        !is_text(*arguments[1]))
        return set_integer_result(result, -1);
    const size_t found = find_in_text_argument(*arguments[0], text_argument(*arguments[1]));
    set_integer_result(result,
                       found == std::u16string_view::npos ? -1 : static_cast<int32_t>(found));
}

void BuiltinStr2Asc(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 1))
        return set_integer_result(result, 0);
    const std::u16string_view text = text_argument(*arguments[0]);
    set_integer_result(result, text.empty() ? 0 : static_cast<int32_t>(text.front()));
}

void BuiltinStrRChr(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view source;
    std::u16string_view sequence;
    if (!two_texts(argument_count, arguments, source, sequence) || sequence.empty())
        return set_text_result(result, u"");
    const size_t found = source.rfind(sequence.front());
    set_text_result(result, found == std::u16string_view::npos ? u"" : source.substr(found));
}

void BuiltinNCopy(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_at_least_arguments(argument_count, arguments, 3) || !is_text(*arguments[0]) ||
        !is_integer(*arguments[1]) || !is_integer(*arguments[2]))
        return set_text_result(result, u"");
    const std::u16string_view source = text_argument(*arguments[0]);
    const int32_t start = arguments[1]->payload.integer;
    const int32_t count = arguments[2]->payload.integer;
    if (start < 0 || static_cast<size_t>(start) >= source.size() || count <= 0)
        return set_text_result(result, u"");
    set_text_result(result, source.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

void BuiltinStrCompare(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view first;
    std::u16string_view second;
    if (!two_texts(argument_count, arguments, first, second)) {
        set_integer_result(result, -2);
        result->quality = 0;
        return;
    }
    set_integer_result(result, sign_of(first.compare(second)));
}

void BuiltinStrCompareNoCase(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string_view first;
    std::u16string_view second;
    if (!two_texts(argument_count, arguments, first, second)) {
        set_integer_result(result, -2);
        result->quality = 0;
        return;
    }
    set_integer_result(result, sign_of(platform::compare_ignoring_case(first, second)));
}
