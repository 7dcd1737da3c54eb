// STRFROMINT, STRFROMREAL and FORMAT. FORMAT's C-style form takes the one conversion
// find_format_conversion reads (the kind follows its letter), formats the value through
// the runtime's UTF-16 formatter with a conversion rebuilt from the parts it read, and
// copies the rest of the format as text.
#include "builtins/builtin_format.h"

#include "builtins/builtin_helpers.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::u16string_view radix_digits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char16_t invalid_separator_text[] = u"Invalid Separator number.";

// The letters that, after a format's first "%", make it a C-style format.
constexpr std::u16string_view c_style_letters = u"dDxXoOfFgGbBsScChHeE";

enum class CFormatKind { integer, real, exponent, binary, text, character, time_span };

CFormatKind kind_of(char16_t letter) {
    switch (platform::to_lower(letter)) {
    case u'f':
    case u'g':
        return CFormatKind::real;
    case u'e':
        return CFormatKind::exponent;
    case u'b':
        return CFormatKind::binary;
    case u's':
        return CFormatKind::text;
    case u'c':
        return CFormatKind::character;
    case u'h':
        return CFormatKind::time_span;
    default:
        return CFormatKind::integer;
    }
}

bool is_c_style(std::u16string_view format) {
    const size_t percent = format.find(u'%');
    return percent != std::u16string_view::npos &&
           format.find_first_of(c_style_letters, percent + 1) != std::u16string_view::npos;
}

// The digits of a width or precision (0 to largest_format_field).
void append_decimal(std::u16string& text, int count) {
    char16_t digits[8];
    size_t used = 0;
    do {
        digits[used++] = static_cast<char16_t>(u'0' + count % 10);
        count /= 10;
    } while (count > 0 && used < std::size(digits));
    while (used > 0)
        text += digits[--used];
}

// The conversion as the UTF-16 formatter reads it: the letters without a form of their
// own there taken as the nearest one ("%D" as "%d", "%S" as "%s", which would be 8-bit).
std::u16string formatter_conversion(const CFormatConversion& conversion) {
    std::u16string text = u"%" + conversion.flags;
    if (conversion.width >= 0)
        append_decimal(text, conversion.width);
    if (conversion.precision >= 0) {
        text += u'.';
        append_decimal(text, conversion.precision);
    }
    switch (conversion.letter) {
    case u'D':
    case u'O':
    case u'S':
    case u'C':
        text += platform::to_lower(conversion.letter);
        break;
    default:
        text += conversion.letter;
    }
    return text;
}

// The binary digits of the value's 32 bits, left-padded with "0" to `width` digits and,
// for a group size above 0, grouped from the right with one blank between groups.
std::u16string binary_digits(uint32_t value, int width, int32_t group) {
    std::u16string digits;
    do {
        digits.insert(digits.begin(), value & 1u ? u'1' : u'0');
        value >>= 1;
    } while (value != 0);
    if (width > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<size_t>(width) - digits.size(), u'0');
    if (group <= 0)
        return digits;
    // Groups from the right: the first one holds what is left over.
    const size_t size = static_cast<size_t>(group);
    const size_t first = digits.size() % size == 0 ? size : digits.size() % size;
    std::u16string grouped = digits.substr(0, first);
    for (size_t start = first; start < digits.size(); start += size) {
        grouped += u' ';
        grouped.append(digits, start, size);
    }
    return grouped;
}

// The separators FORMAT applies to integers and reals: with exactly 3 arguments and a
// text third, or exactly 4 and a text fourth.
bool separators_given(int argument_count, CMathValue** arguments) {
    return (argument_count == 3 && is_text(*arguments[2])) ||
           (argument_count == 4 && is_text(*arguments[3]));
}

struct CFormatCall {
    int argument_count;
    CMathValue** arguments;
    std::u16string_view format;
    const CMathValue& value() const { return *arguments[1]; }
};

// What a conversion gives: the text that stands in the format's place, or (whole) the
// result itself; a bad result has quality 0.
struct CConversionOutcome {
    std::u16string text;
    bool whole = false;
    bool bad = false;
};

CConversionOutcome whole_result(std::u16string text, bool bad = false) {
    return {std::move(text), true, bad};
}

// The value of an integer or real conversion as the formatter writes it; false when the
// value is of no kind the conversion takes.
bool number_text(const CMathValue& value, const CFormatConversion& conversion, CFormatKind kind,
                 std::u16string& out) {
    const std::u16string rebuilt = formatter_conversion(conversion);
    if (kind == CFormatKind::integer) {
        if (is_text(value))
            return false;
        out = platform::Format(rebuilt, MTGetInteger(&value));
        return true;
    }
    if (value.type == 0 || is_integer(value)) {
        out = platform::Format(rebuilt, static_cast<double>(MTGetInteger(&value)));
        return true;
    }
    if (value.type != value_type_real)
        return false;
    out = platform::Format(rebuilt, value.payload.real);
    return true;
}

// Integers and reals, with the locale's separators when the call gives them; a value of
// no number kind gives the format itself.
CConversionOutcome convert_number(const CFormatCall& call, const CFormatConversion& conversion,
                                  CFormatKind kind) {
    CConversionOutcome outcome;
    if (!number_text(call.value(), conversion, kind, outcome.text))
        return whole_result(std::u16string(call.format));
    if (kind == CFormatKind::exponent || !separators_given(call.argument_count, call.arguments))
        return outcome;
    const std::u16string decimal = argument_string(*call.arguments[2]);
    const std::u16string thousands =
        call.argument_count == 4 ? argument_string(*call.arguments[3]) : u"";
    if (decimal.size() > 1 || thousands.size() > 1)
        return whole_result(invalid_separator_text, true);
    std::u16string localised;
    FormatLocaleNumber(decimal, outcome.text, localised, thousands);
    outcome.text = std::move(localised);
    return outcome;
}

// The binary digits alone are the result: the format gives their width only.
CConversionOutcome convert_binary(const CFormatCall& call, const CFormatConversion& conversion) {
    if (is_text(call.value()))
        return whole_result(std::u16string(call.format));
    const int32_t group = call.argument_count >= 3 ? MTGetInteger(call.arguments[2]) : 0;
    const auto bits = static_cast<uint32_t>(MTGetInteger(&call.value()));
    return whole_result(binary_digits(bits, conversion.width, group));
}

// Seconds as hours, minutes and seconds alone: the format is not used.
CConversionOutcome convert_time_span(const CFormatCall& call) {
    if (is_text(call.value()))
        return whole_result(u"");
    const int32_t seconds = MTGetInteger(&call.value());
    return whole_result(
        platform::Format(u"%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60));
}

CConversionOutcome convert(const CFormatCall& call, const CFormatConversion& conversion) {
    const CMathValue& value = call.value();
    const CFormatKind kind = kind_of(conversion.letter);
    switch (kind) {
    case CFormatKind::binary:
        return convert_binary(call, conversion);
    case CFormatKind::time_span:
        return convert_time_span(call);
    case CFormatKind::text: {
        const std::u16string text = is_text(value) ? std::u16string(text_argument(value))
                                                   : platform::Format(u"%d", MTGetInteger(&value));
        return {platform::Format(formatter_conversion(conversion), text)};
    }
    case CFormatKind::character:
        if (is_text(value))
            return whole_result(u"");
        return {platform::Format(formatter_conversion(conversion),
                                 static_cast<char16_t>(MTGetInteger(&value)))};
    default:
        return convert_number(call, conversion, kind);
    }
}

// FORMAT's C-style form into the result: the text before the conversion, what the
// conversion gives, the text after it.
void format_c_style(CMathValue* result, const CFormatCall& call) {
    std::optional<CFormatConversion> conversion = find_format_conversion(call.format);
    // A character conversion reads the whole format in lower case, so "%C" prints a letter.
    std::u16string lowered;
    std::u16string_view format = call.format;
    if (conversion && kind_of(conversion->letter) == CFormatKind::character) {
        lowered = platform::lower_copy(call.format);
        format = lowered;
        conversion = find_format_conversion(format);
    }
    std::u16string text;
    if (!conversion) {
        append_format_text(text, format);
        return set_text_result(result, text);
    }
    const CConversionOutcome outcome = convert(call, *conversion);
    if (outcome.whole) {
        set_text_result(result, outcome.text);
        if (outcome.bad)
            result->quality = 0;
        return;
    }
    text.reserve(format.size() + outcome.text.size());
    append_format_text(text, format.substr(0, conversion->start));
    text += outcome.text;
    append_format_text(text, format.substr(conversion->end));
    set_text_result(result, text);
}

} // namespace

bool IntToRadixText(int32_t value, std::u16string& buffer, int radix) {
    buffer.clear();
    if (radix < 2 || radix > 36)
        return false;
    // The magnitude in unsigned arithmetic, so -2147483648 has one too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        buffer += radix_digits[magnitude % static_cast<uint32_t>(radix)];
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    if (value < 0)
        buffer += u'-';
    std::reverse(buffer.begin(), buffer.end());
    return true;
}

void BuiltinStrFromInt(CMathValue* result, int argument_count, CMathValue** arguments) {
    std::u16string digits;
    if (arguments == nullptr || argument_count < 2 ||
        !IntToRadixText(MTGetInteger(arguments[0]), digits, MTGetInteger(arguments[1])))
        return fail_with_empty_text(result);
    set_text_result(result, digits);
}

void BuiltinStrFromReal(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 3 || arguments[0]->type != value_type_real ||
        !is_integer(*arguments[1]) || !is_text(*arguments[2]))
        return fail_with_empty_text(result);
    const std::u16string_view letter = text_argument(*arguments[2]);
    const int32_t precision = arguments[1]->payload.integer;
    if ((letter != u"e" && letter != u"E" && letter != u"f") || precision < 0)
        return fail_with_empty_text(result);
    const std::u16string format =
        platform::Format(u"%%.%d%s", std::min(precision, largest_format_field), letter);
    set_text_result(result, platform::Format(format, arguments[0]->payload.real));
}

void BuiltinFormat(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 2 || !is_text(*arguments[0]) ||
        text_argument(*arguments[0]).empty())
        return set_text_result(result, u"");
    const CFormatCall call{argument_count, arguments, text_argument(*arguments[0])};
    if (is_c_style(call.format))
        return format_c_style(result, call);
    std::u16string text;
    FormatValueMask(text, call.format, text_result_max, MTGetReal(arguments[1]));
    set_text_result(result, text);
}
