// The printf-style formatter of the runtime's UTF-16 texts. It follows the C library's
// rules for every conversion it knows, always in the C locale (reals go through
// std::to_chars, never through the locale-dependent printf), with a 32-bit int and
// long as the runtime's texts were written for. It never reads past its argument
// list: a missing argument formats as 0 or as the empty text.

#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

namespace {

// Widths and precisions beyond this (a stray "*" fed a huge count) are taken as this,
// so a bad format cannot make the formatter allocate without bound.
constexpr int largest_field = 65535;

// Converts a real to an integer of [low, high]: NaN is 0, values beyond the range
// are its bounds, anything else is truncated toward zero.
int64_t saturate_to_signed(double value, int64_t low, int64_t high) {
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(low))
        return low;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<int64_t>(value);
}

uint64_t saturate_to_unsigned(double value, uint64_t high) {
    if (std::isnan(value) || value <= 0.0)
        return 0;
    if (value >= static_cast<double>(high))
        return high;
    return static_cast<uint64_t>(value);
}

} // namespace

int64_t FormatArg::as_signed() const {
    switch (kind_) {
    case Kind::signed_integer:
        return signed_;
    case Kind::unsigned_integer:
    case Kind::pointer:
        return static_cast<int64_t>(unsigned_);
    case Kind::real:
        return saturate_to_signed(real_, std::numeric_limits<int64_t>::min(),
                                  std::numeric_limits<int64_t>::max());
    default:
        return 0;
    }
}

// A negative real gives the two's complement of its integer value, as a negative
// integer does.
uint64_t FormatArg::as_unsigned() const {
    switch (kind_) {
    case Kind::signed_integer:
        return static_cast<uint64_t>(signed_);
    case Kind::unsigned_integer:
    case Kind::pointer:
        return unsigned_;
    case Kind::real:
        if (real_ < 0.0)
            return static_cast<uint64_t>(as_signed());
        return saturate_to_unsigned(real_, std::numeric_limits<uint64_t>::max());
    default:
        return 0;
    }
}

double FormatArg::as_real() const {
    switch (kind_) {
    case Kind::real:
        return real_;
    case Kind::signed_integer:
        return static_cast<double>(signed_);
    case Kind::unsigned_integer:
    case Kind::pointer:
        return static_cast<double>(unsigned_);
    default:
        return 0.0;
    }
}

namespace {

enum class Length { normal, byte, half, wide };

// One conversion item: "%" flags width "." precision length conversion.
struct FormatItem {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alternate = false;
    bool width_from_argument = false;
    bool precision_from_argument = false;
    int width = 0;
    int precision = -1; // -1: none given
    Length length = Length::normal;
    bool narrow = false; // 'h' or %S: 8-bit ANSI (what %hc reads its argument as)
    char16_t conversion = 0;
    size_t end = 0; // one past the conversion character
};

// Hands out the arguments in order; past the last one, an empty text, which every
// numeric conversion reads as 0.
class ArgumentCursor {
public:
    ArgumentCursor(const FormatArg* first, const FormatArg* end) : next_(first), end_(end) {}

    const FormatArg& take() {
        static const FormatArg missing(std::u16string_view{});
        return next_ == end_ ? missing : *next_++;
    }

private:
    const FormatArg* next_;
    const FormatArg* end_;
};

bool is_digit(char16_t character) {
    return character >= u'0' && character <= u'9';
}

// Reads a decimal count at position (capped at largest_field).
int read_count(std::u16string_view format, size_t& position) {
    int count = 0;
    for (; position < format.size() && is_digit(format[position]); ++position)
        count = std::min(largest_field, count * 10 + (format[position] - u'0'));
    return count;
}

void read_flags(std::u16string_view format, size_t& position, FormatItem& item) {
    for (; position < format.size(); ++position) {
        switch (format[position]) {
        case u'-':
            item.left = true;
            break;
        case u'+':
            item.plus = true;
            break;
        case u' ':
            item.space = true;
            break;
        case u'0':
            item.zero = true;
            break;
        case u'#':
            item.alternate = true;
            break;
        default:
            return;
        }
    }
}

void read_width_and_precision(std::u16string_view format, size_t& position, FormatItem& item) {
    if (position < format.size() && format[position] == u'*') {
        item.width_from_argument = true;
        ++position;
    } else {
        item.width = read_count(format, position);
    }
    if (position >= format.size() || format[position] != u'.')
        return;
    ++position;
    if (position < format.size() && format[position] == u'*') {
        item.precision_from_argument = true;
        ++position;
        return;
    }
    item.precision = read_count(format, position);
}

bool starts_with_at(std::u16string_view format, size_t position, std::u16string_view prefix) {
    return format.substr(position, prefix.size()) == prefix;
}

// Length modifiers: "hh", "h", "l" (32-bit, like no modifier), "ll", "I64", "I32",
// "L" (the double of the real conversions).
void read_length(std::u16string_view format, size_t& position, FormatItem& item) {
    if (starts_with_at(format, position, u"hh")) {
        item.length = Length::byte;
        item.narrow = true;
        position += 2;
    } else if (starts_with_at(format, position, u"h")) {
        item.length = Length::half;
        item.narrow = true;
        position += 1;
    } else if (starts_with_at(format, position, u"ll") ||
               starts_with_at(format, position, u"I64")) {
        item.length = Length::wide;
        position += format[position] == u'I' ? 3 : 2;
    } else if (starts_with_at(format, position, u"I32")) {
        position += 3;
    } else if (starts_with_at(format, position, u"l") || starts_with_at(format, position, u"L")) {
        position += 1;
    }
}

bool is_known_conversion(char16_t conversion) {
    return std::u16string_view(u"diuxXocsSpfFeEgG%").find(conversion) != std::u16string_view::npos;
}

// Parses the conversion item that starts after the '%' at position; none when it does
// not end in a known conversion.
std::optional<FormatItem> parse_spec(std::u16string_view format, size_t position) {
    FormatItem item;
    read_flags(format, position, item);
    read_width_and_precision(format, position, item);
    read_length(format, position, item);
    if (position >= format.size() || !is_known_conversion(format[position]))
        return std::nullopt;
    item.conversion = format[position];
    item.end = position + 1;
    if (item.conversion == u'S')
        item.narrow = true;
    return item;
}

// Takes '*' width and precision from the arguments: a negative width is the '-' flag
// and its magnitude, a negative precision is none.
void take_star_fields(FormatItem& item, ArgumentCursor& arguments) {
    if (item.width_from_argument) {
        const int64_t width = arguments.take().as_signed();
        item.left = item.left || width < 0;
        const int64_t magnitude = width < 0 ? -std::max<int64_t>(width, -largest_field) : width;
        item.width = static_cast<int>(std::min<int64_t>(magnitude, largest_field));
    }
    if (item.precision_from_argument) {
        const int64_t precision = arguments.take().as_signed();
        item.precision =
            precision < 0 ? -1 : static_cast<int>(std::min<int64_t>(precision, largest_field));
    }
}

void append_ascii(std::u16string& out, std::string_view text) {
    out.append(text.begin(), text.end());
}

// Appends prefix and body in a field of item.width: spaces before (or after, for '-'),
// or zeros between prefix and body when zero padding applies.
void append_field(std::u16string& out, const FormatItem& item, std::u16string_view prefix,
                  std::u16string_view body, bool zero_padding) {
    const size_t length = prefix.size() + body.size();
    const size_t padding =
        static_cast<size_t>(item.width) > length ? static_cast<size_t>(item.width) - length : 0;
    if (item.left) {
        out.append(prefix).append(body).append(padding, u' ');
        return;
    }
    if (zero_padding) {
        out.append(prefix).append(padding, u'0').append(body);
        return;
    }
    out.append(padding, u' ').append(prefix).append(body);
}

// ---- integers ----

int bit_count(Length length) {
    switch (length) {
    case Length::byte:
        return 8;
    case Length::half:
        return 16;
    case Length::wide:
        return 64;
    default:
        return 32;
    }
}

// The argument as a signed integer of the conversion's size: integers are cut to the
// size (two's complement), reals saturate at its limits.
int64_t signed_value(const FormatArg& argument, int bits) {
    if (bits == 64)
        return argument.as_signed();
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    if (argument.kind() == FormatArg::Kind::real)
        return saturate_to_signed(argument.as_real(), -high - 1, high);
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    const uint64_t cut = static_cast<uint64_t>(argument.as_signed()) & mask;
    const uint64_t sign_bit = uint64_t{1} << (bits - 1);
    return (cut & sign_bit) ? static_cast<int64_t>(cut | ~mask) : static_cast<int64_t>(cut);
}

// The argument as an unsigned integer of the conversion's size: integers are cut to
// the size, non-negative reals saturate at its largest value.
uint64_t unsigned_value(const FormatArg& argument, int bits) {
    if (bits == 64)
        return argument.as_unsigned();
    const uint64_t mask = (uint64_t{1} << bits) - 1;
    if (argument.kind() == FormatArg::Kind::real && argument.as_real() >= 0.0)
        return saturate_to_unsigned(argument.as_real(), mask);
    return argument.as_unsigned() & mask;
}

// The digits of value in base (8, 10 or 16).
std::u16string digits_of(uint64_t value, unsigned base, bool uppercase) {
    const char* digits = uppercase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string text;
    do {
        text.push_back(static_cast<char16_t>(digits[value % base]));
        value /= base;
    } while (value != 0);
    std::reverse(text.begin(), text.end());
    return text;
}

// The sign before a number: '-' for a negative one, else '+' or ' ' as the flags ask.
std::u16string_view sign_prefix(bool negative, const FormatItem& item) {
    if (negative)
        return u"-";
    if (item.plus)
        return u"+";
    return item.space ? u" " : u"";
}

unsigned integer_base(char16_t conversion) {
    if (conversion == u'o')
        return 8;
    return conversion == u'x' || conversion == u'X' ? 16 : 10;
}

// %d %i %u %x %X %o: the digits, at least `precision` of them (none for 0 at
// precision 0), the sign or the "0x" of '#', and the field.
void format_integer(std::u16string& out, const FormatItem& item, const FormatArg& argument) {
    const bool is_signed = item.conversion == u'd' || item.conversion == u'i';
    const int bits = bit_count(item.length);
    bool negative = false;
    uint64_t magnitude = 0;
    if (is_signed) {
        const int64_t value = signed_value(argument, bits);
        negative = value < 0;
        magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    } else {
        magnitude = unsigned_value(argument, bits);
    }
    const unsigned base = integer_base(item.conversion);
    std::u16string body = digits_of(magnitude, base, item.conversion == u'X');
    if (item.precision == 0 && magnitude == 0)
        body.clear();
    if (item.precision > 0 && body.size() < static_cast<size_t>(item.precision))
        body.insert(0, static_cast<size_t>(item.precision) - body.size(), u'0');
    if (item.alternate && base == 8 && (body.empty() || body[0] != u'0'))
        body.insert(0, 1, u'0');

    std::u16string_view prefix = is_signed ? sign_prefix(negative, item) : u"";
    if (item.alternate && base == 16 && magnitude != 0)
        prefix = item.conversion == u'X' ? u"0X" : u"0x";
    append_field(out, item, prefix, body, item.zero && item.precision < 0);
}

// Pointers print as upper-case hex digits, at least 8 of them.
void format_pointer(std::u16string& out, const FormatItem& item, const FormatArg& argument) {
    std::u16string body = digits_of(argument.as_unsigned(), 16, true);
    if (body.size() < 8)
        body.insert(0, 8 - body.size(), u'0');
    append_field(out, item, u"", body, false);
}

// ---- reals ----

// The C library's fixed or scientific form of a finite, non-negative value.
std::string real_to_chars(double value, std::chars_format form, int precision) {
    const size_t exponent_room = form == std::chars_format::fixed ? 320 : 16;
    std::string text(exponent_room + static_cast<size_t>(precision), '\0');
    const auto result =
        std::to_chars(text.data(), text.data() + text.size(), value, form, precision);
    text.resize(result.ec == std::errc() ? static_cast<size_t>(result.ptr - text.data()) : 0);
    return text;
}

// Puts a '.' into a form that has none ('#' flag): before the exponent, or at the end.
void ensure_decimal_point(std::string& text) {
    if (text.find('.') != std::string::npos)
        return;
    const size_t exponent = text.find('e');
    text.insert(exponent == std::string::npos ? text.size() : exponent, 1, '.');
}

// Removes the zeros that end the fraction, and a '.' left with nothing after it.
void strip_trailing_zeros(std::string& text) {
    const size_t point = text.find('.');
    if (point == std::string::npos)
        return;
    const size_t exponent = std::min(text.find('e'), text.size());
    size_t last = exponent;
    while (last > point + 1 && text[last - 1] == '0')
        --last;
    if (last == point + 1)
        --last;
    text.erase(last, exponent - last);
}

// %g: scientific when the exponent is below -4 or at least the precision, else fixed,
// with the precision counting significant digits.
std::string general_form(double value, int precision, bool alternate) {
    const int significant = precision == 0 ? 1 : precision;
    std::string scientific = real_to_chars(value, std::chars_format::scientific, significant - 1);
    int exponent = 0;
    const size_t exponent_at = scientific.find('e');
    if (exponent_at != std::string::npos) {
        const size_t digits_at = exponent_at + (scientific[exponent_at + 1] == '+' ? 2 : 1);
        std::from_chars(scientific.data() + digits_at, scientific.data() + scientific.size(),
                        exponent);
    }
    std::string text =
        exponent < -4 || exponent >= significant
            ? scientific
            : real_to_chars(value, std::chars_format::fixed, significant - 1 - exponent);
    if (alternate)
        ensure_decimal_point(text);
    else
        strip_trailing_zeros(text);
    return text;
}

// The digits of a finite, non-negative value for the conversion of item.
std::string finite_real_body(double magnitude, const FormatItem& item) {
    const int precision = item.precision < 0 ? 6 : item.precision;
    const char16_t conversion = item.conversion;
    if (conversion == u'g' || conversion == u'G')
        return general_form(magnitude, precision, item.alternate);
    const bool fixed = conversion == u'f' || conversion == u'F';
    std::string text = real_to_chars(
        magnitude, fixed ? std::chars_format::fixed : std::chars_format::scientific, precision);
    if (item.alternate)
        ensure_decimal_point(text);
    return text;
}

// %f %F %e %E %g %G; infinity and NaN as "inf" and "nan" (upper case for the upper-case
// conversions), never zero-padded.
void format_real(std::u16string& out, const FormatItem& item, const FormatArg& argument) {
    const double value = argument.as_real();
    const bool uppercase =
        item.conversion == u'F' || item.conversion == u'E' || item.conversion == u'G';
    const std::u16string_view prefix = sign_prefix(std::signbit(value), item);
    const bool finite = std::isfinite(value);
    std::string body =
        !finite ? (std::isnan(value) ? "nan" : "inf") : finite_real_body(std::fabs(value), item);
    if (uppercase)
        std::transform(body.begin(), body.end(), body.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    std::u16string wide_body;
    append_ascii(wide_body, body);
    append_field(out, item, prefix, wide_body, item.zero && finite);
}

// ---- characters and texts ----

// Cuts text to at most count code units, never between the two halves of a pair.
std::u16string_view cut_text(std::u16string_view text, int count) {
    if (count < 0 || text.size() <= static_cast<size_t>(count))
        return text;
    size_t length = static_cast<size_t>(count);
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    return text.substr(0, length);
}

void format_number_as_text(std::u16string& out, const FormatArg& argument);

// %s, %ls, %hs, %S. A text of the other width is converted (narrow text is ANSI); a
// number is written as %lld, %llu, %g or %p would write it.
void format_text_argument(std::u16string& out, const FormatItem& item, const FormatArg& argument) {
    std::u16string converted;
    std::u16string_view text;
    switch (argument.kind()) {
    case FormatArg::Kind::wide_text:
        text = argument.as_wide_text();
        break;
    case FormatArg::Kind::narrow_text:
        converted = ansi_to_utf16(argument.as_narrow_text());
        text = converted;
        break;
    default:
        format_number_as_text(converted, argument);
        text = converted;
        break;
    }
    append_field(out, item, u"", cut_text(text, item.precision), false);
}

void format_number_as_text(std::u16string& out, const FormatArg& argument) {
    FormatItem item;
    item.length = Length::wide;
    switch (argument.kind()) {
    case FormatArg::Kind::signed_integer:
        item.conversion = u'd';
        return format_integer(out, item, argument);
    case FormatArg::Kind::unsigned_integer:
        item.conversion = u'u';
        return format_integer(out, item, argument);
    case FormatArg::Kind::real:
        item.conversion = u'g';
        return format_real(out, item, argument);
    default:
        return format_pointer(out, item, argument);
    }
}

// %c: one UTF-16 code unit (%hc: one ANSI byte); a text gives its first character.
// The character 0 writes nothing, so no NUL lands inside the text.
void format_character(std::u16string& out, const FormatItem& item, const FormatArg& argument) {
    char16_t character = 0;
    if (argument.kind() == FormatArg::Kind::wide_text) {
        const std::u16string_view text = argument.as_wide_text();
        character = text.empty() ? 0 : text[0];
    } else if (argument.kind() == FormatArg::Kind::narrow_text) {
        const std::string_view text = argument.as_narrow_text();
        character = text.empty() ? 0 : ansi_to_wide(static_cast<unsigned char>(text[0]));
    } else if (item.narrow) {
        character = ansi_to_wide(static_cast<unsigned char>(argument.as_unsigned() & 0xFF));
    } else {
        character = static_cast<char16_t>(argument.as_unsigned() & 0xFFFF);
    }
    const std::u16string_view body =
        character == 0 ? std::u16string_view() : std::u16string_view(&character, 1);
    append_field(out, item, u"", body, false);
}

void format_one(std::u16string& out, FormatItem item, ArgumentCursor& arguments) {
    take_star_fields(item, arguments);
    switch (item.conversion) {
    case u'%':
        out.push_back(u'%');
        return;
    case u'c':
        return format_character(out, item, arguments.take());
    case u's':
    case u'S':
        return format_text_argument(out, item, arguments.take());
    case u'p':
        return format_pointer(out, item, arguments.take());
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
        return format_real(out, item, arguments.take());
    default:
        return format_integer(out, item, arguments.take());
    }
}

} // namespace

// Copies the format, replacing each known conversion by its formatted argument; a '%'
// that does not start a known conversion is copied as it stands.
std::u16string format_text(std::u16string_view format, std::initializer_list<FormatArg> args) {
    std::u16string out;
    out.reserve(format.size() + 16);
    ArgumentCursor arguments(args.begin(), args.end());
    size_t position = 0;
    while (position < format.size()) {
        const size_t percent = format.find(u'%', position);
        if (percent == std::u16string_view::npos) {
            out.append(format.substr(position));
            break;
        }
        out.append(format.substr(position, percent - position));
        const std::optional<FormatItem> item = parse_spec(format, percent + 1);
        if (!item) {
            out.push_back(u'%');
            position = percent + 1;
            continue;
        }
        format_one(out, *item, arguments);
        position = item->end;
    }
    return out;
}

} // namespace platform
