// Numbers as texts: STRFROMINT, STRFROMREAL and FORMAT, and the formatters behind them.
// FORMAT reads its format text itself: one conversion of flags, width, precision and a
// letter (width and precision at most 1025), everything else copied as text, so a
// script's format never reaches a formatter that could read or write past its arguments.
//
//   std::u16string text;
//   FormatValueMask(text, u"#,##0.00", text_result_max, 1234.567);   // "1,234.57"
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct CMathValue;

// STRFROMINT(value, radix): the value's digits in radix 2 to 36.
void BuiltinStrFromInt(CMathValue* result, int argument_count, CMathValue** arguments);
// STRFROMREAL(real, precision, "e" | "E" | "f"): the C-style conversion of the real.
void BuiltinStrFromReal(CMathValue* result, int argument_count, CMathValue** arguments);
// FORMAT(format, value, optDecimalMark, optThousandsSeparator): a C-style conversion with
// the locale's separators, or a mask (builtin_format_mask.cpp).
void BuiltinFormat(CMathValue* result, int argument_count, CMathValue** arguments);

// Widths and precisions of a conversion are cut to this, as are the digits of a binary
// conversion: a result never holds more characters.
inline constexpr int largest_format_field = 1025;

// The digits of a 32-bit integer in radix 2 to 36 ("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
// most significant first, "0" for 0, a negative value as "-" and the digits of its
// magnitude. False (and an empty buffer) for another radix.
bool IntToRadixText(int32_t value, std::u16string& buffer, int radix);

// The mask formatter of FORMAT: the first run of "#", "0", "," and "." in the mask is the
// pattern of the number, what precedes it and what follows it are copied around it. At
// most `capacity` characters go to `out`.
void FormatValueMask(std::u16string& out, std::u16string_view mask, size_t capacity, double value);

// Rewrites a number text ("-1234.5", as the C-locale conversions write it) with the user
// locale's number format: the given decimal mark (the locale's when empty) and thousands
// separator (none when the locale has none), the locale's grouping, negative order and
// leading zero. Leading blanks and padding zeros stay in front as they were; a text that is
// not a number comes back unchanged.
void FormatLocaleNumber(std::u16string_view decimal_mark, std::u16string_view number_text,
                        std::u16string& out, std::u16string_view thousands_separator);

// One conversion of a format text: "%", flags of "-+ #0", a width, "." and a precision,
// and one of the letters "dDxXoOfFgGbBsScChHeE".
struct CFormatConversion {
    size_t start = 0; // the "%"
    size_t end = 0;   // one past the letter
    std::u16string flags;
    int width = -1;     // -1: none written
    int precision = -1; // -1: none written
    char16_t letter = 0;
};

// The first conversion of the format. A "%" that begins no conversion of the form above
// (a length modifier, "*", "%n", "%p", "%%") is text.
std::optional<CFormatConversion> find_format_conversion(std::u16string_view format);
// Text of a format outside its conversion as it prints: "%%" is one "%", anything else is
// copied as written, a later conversion too.
void append_format_text(std::u16string& out, std::u16string_view text);
