// The one printf-style formatter of the runtime's UTF-16 texts.
//
//   std::u16string line = platform::Format(u"%s=%05d (%.2f%%)", name, 42, 99.5);
//
// Conversions: %d %i (signed 32-bit), %u %x %X %o (unsigned 32-bit), %ld %lu %lx as
// the same 32-bit forms, %lld %llu %llx and %I64d %I64u %I64x (64-bit), %c (one UTF-16
// character), %s and %ls (UTF-16 text), %hs and %S (8-bit text, taken as ANSI), %f %F
// %e %E %g %G (double), %p (pointer as 8 hex digits or more) and %%. Flags '-', '+',
// ' ', '0', '#'; width and precision, also as '*' taken from the next argument.
// Numbers are formatted in the C locale. An argument of another kind than its
// conversion asks for is converted (an integer for %f, a real for %d); a missing
// argument formats as 0 or as the empty text; an unknown conversion is copied as it
// stands.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
public:
    enum class Kind { signed_integer, unsigned_integer, real, wide_text, narrow_text, pointer };

    template <class T>
    requires std::is_integral_v<T> FormatArg(T value) {
        if constexpr (std::is_same_v<T, char16_t> || std::is_same_v<T, wchar_t>) {
            kind_ = Kind::unsigned_integer;
            unsigned_ = static_cast<uint64_t>(value);
        } else if constexpr (std::is_signed_v<T>) {
            kind_ = Kind::signed_integer;
            signed_ = static_cast<int64_t>(value);
        } else {
            kind_ = Kind::unsigned_integer;
            unsigned_ = static_cast<uint64_t>(value);
        }
    }
    FormatArg(double value) : kind_(Kind::real), real_(value) {}
    FormatArg(float value) : kind_(Kind::real), real_(value) {}
    FormatArg(const char16_t* text) : kind_(Kind::wide_text), wide_(text ? text : u"") {}
    FormatArg(std::u16string_view text) : kind_(Kind::wide_text), wide_(text) {}
    FormatArg(const std::u16string& text) : kind_(Kind::wide_text), wide_(text) {}
    FormatArg(const char* text) : kind_(Kind::narrow_text), narrow_(text ? text : "") {}
    FormatArg(std::string_view text) : kind_(Kind::narrow_text), narrow_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::narrow_text), narrow_(text) {}
    FormatArg(const void* pointer)
        : kind_(Kind::pointer), unsigned_(reinterpret_cast<uintptr_t>(pointer)) {}

    Kind kind() const { return kind_; }
    int64_t as_signed() const;
    uint64_t as_unsigned() const;
    double as_real() const;
    std::u16string_view as_wide_text() const { return kind_ == Kind::wide_text ? wide_ : u""; }
    std::string_view as_narrow_text() const { return kind_ == Kind::narrow_text ? narrow_ : ""; }

private:
    Kind kind_;
    int64_t signed_ = 0;
    uint64_t unsigned_ = 0;
    double real_ = 0.0;
    std::u16string_view wide_;
    std::string_view narrow_;
};

std::u16string format_text(std::u16string_view format, std::initializer_list<FormatArg> args);

template <class... Args> std::u16string Format(std::u16string_view format, const Args&... args) {
    return format_text(format, {FormatArg(args)...});
}

} // namespace platform
