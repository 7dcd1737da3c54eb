// UTF-16 text services of the platform layer: conversions to and from UTF-8 and the
// "ANSI" code page (Windows-1252), letter case, white space and number parsing with
// the rules of the C locale and of a 32-bit `long`.
//
//   std::string native = platform::utf16_to_utf8(u"Tank 1");
//   int32_t value = platform::text_to_long(u"  -42xyz");   // -42
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 <-> UTF-16. Malformed input (bad bytes, lone surrogates) becomes U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// The same into a string the caller keeps (its room is reused), for conversions in loops.
void utf8_to_utf16(std::string_view text, std::u16string& out);
void utf16_to_utf8(std::u16string_view text, std::string& out);

// Windows-1252 <-> UTF-16. Bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D map to the same code
// point (as the system's table does); characters without a byte become '?'.
char16_t ansi_to_wide(unsigned char byte);
unsigned char wide_to_ansi(char16_t character);
std::u16string ansi_to_utf16(std::string_view text);
std::string utf16_to_ansi(std::u16string_view text);

// Length of a NUL-terminated UTF-16 text; 0 for null.
size_t wide_length(const char16_t* text);

// Simple case mapping of the Basic Multilingual Plane (one character to one).
char16_t to_upper(char16_t character);
char16_t to_lower(char16_t character);
void make_upper(std::u16string& text);
void make_lower(std::u16string& text);
std::u16string upper_copy(std::u16string_view text);
std::u16string lower_copy(std::u16string_view text);

// The simple case folding behind the comparison below: two texts compare equal exactly
// when their folded code units are equal, so a hash of folded units agrees with it.
char16_t fold_case(char16_t character);

// The one comparison of names without regard to case (simple case folding):
// negative, 0 or positive as text a sorts before, with or after text b.
int compare_ignoring_case(std::u16string_view a, std::u16string_view b);
bool equal_ignoring_case(std::u16string_view a, std::u16string_view b);

// The wide white-space test of the C run-time library: TAB, LF, VT, FF, CR, space
// and the Unicode space separators.
bool is_wide_space(char16_t character);
// The text without the wide white space (is_wide_space) at its two ends.
std::u16string_view trim_wide_space(std::u16string_view text);
bool is_wide_digit(char16_t character);
bool is_wide_alpha(char16_t character);

// Decimal number parsing in the C locale. Leading white space is skipped; `consumed`,
// when given, receives the count of characters used (0 when no number was found).
//
// text_to_double: optional sign, digits with an optional '.', an optional exponent.
// "inf", "nan" and hexadecimal forms are not numbers here. Out of range gives
// +-HUGE_VAL or 0, as the C library does.
double text_to_double(std::u16string_view text, size_t* consumed = nullptr);
// text_to_long: the C library's strtol for a 32-bit long: optional sign, digits of
// `base` (0: "0x" hex, leading 0 octal, else decimal); an overflowing value saturates
// at INT32_MAX or INT32_MIN.
int32_t text_to_long(std::u16string_view text, size_t* consumed = nullptr, int base = 10);
// text_to_ulong: strtoul for a 32-bit unsigned long: a leading '-' negates the value
// modulo 2^32; an overflowing value gives UINT32_MAX.
uint32_t text_to_ulong(std::u16string_view text, size_t* consumed = nullptr, int base = 10);
// text_to_int: atoi, which is text_to_long in base 10.
int32_t text_to_int(std::u16string_view text);
// text_to_int64: strtoll in base 10, saturating at the 64-bit limits.
int64_t text_to_int64(std::u16string_view text, size_t* consumed = nullptr);

// A real as a 32-bit integer, defined for every double: truncated toward zero, NaN 0,
// values beyond the range its ends. Inline, so that the stores of the write road that
// use it stay free of calls.
inline int32_t real_to_int32(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

} // namespace platform
