// The helpers every built-in handler is written with: the argument readers and type
// tests, the result setters, the three ways of failing, the two stub forms, tag-name
// resolution and the walk over the elements of an array tag. A handler reports
// everything in its result record and sets a type and a value on every path, because the
// record arrives with whatever the value pool held (quality 192).
//
//   void BuiltinSqrt(CMathValue* result, int, CMathValue** arguments) {
//       const double value = MTGetReal(arguments[0]);
//       if (value < 0.0)
//           return fail_with_zero_real(result);
//       set_real_result(result, std::sqrt(value));
//   }
#pragma once

#include "exports/mt.h" // MTGetInteger, MTGetReal, MTGetString: the argument readers
#include "exports/types.h"
#include "script/math_conversions.h" // the conversions behind the readers

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Argument types ----
//
// A handler that insists on a type tests the type field: a text is type 3, an integer
// is type 1 exactly (the real 5.0 is not an integer), a number is any type but 3.

inline constexpr int32_t value_type_integer = 1;
inline constexpr int32_t value_type_real = 2;
inline constexpr int32_t value_type_text = 3;
inline constexpr int32_t value_type_none = -1;

inline bool is_text(const CMathValue& argument) {
    return argument.type == value_type_text;
}
inline bool is_integer(const CMathValue& argument) {
    return argument.type == value_type_integer;
}
inline bool is_number(const CMathValue& argument) {
    return argument.type != value_type_text;
}

// ---- Argument reading ----
//
// MTGetInteger, MTGetReal and MTGetString (exports/mt.h) read any argument by the
// conversion rules of the language, each under RuntimeLock for its own duration;
// argument_integer and argument_real below read by the same rules without the lock.

// Argument `index` (0 the first) when the call has it, else null: for optional arguments.
inline const CMathValue* optional_argument(int argument_count, CMathValue** arguments, int index) {
    return arguments != nullptr && index >= 0 && index < argument_count ? arguments[index]
                                                                        : nullptr;
}
// Whether the call has exactly `count` arguments. The engine calls a handler of an exact
// count with that count only; a direct caller (MTExecuteHalvetFunction) may pass another,
// which the handler then answers with its failure value.
inline bool has_arguments(int argument_count, CMathValue** arguments, int count) {
    return arguments != nullptr && argument_count == count;
}
// The argument as MTGetInteger and MTGetReal read it, without taking RuntimeLock: an
// argument record belongs to the call it was handed to, and the conversions read that
// record alone. The number functions, called once per evaluation, read with these.
// The integer and real arguments are read here, the other types by the conversions.
inline int32_t argument_integer(const CMathValue& argument) {
    return argument.type == value_type_integer ? argument.payload.integer : MathInteger(argument);
}
inline double argument_real(const CMathValue& argument) {
    if (argument.type == value_type_real)
        return argument.payload.real;
    return argument.type == value_type_integer ? argument.payload.integer : MathReal(argument);
}
// The argument as MTGetString writes it (an integer "%ld", a real without trailing zeros,
// a text whole, any other type empty).
std::u16string argument_string(const CMathValue& argument);
// The characters of a text argument (type 3), up to its terminator and never past its
// 1025 characters; empty for any other type. Reads the record alone, so takes no lock;
// the view lives as long as the argument.
std::u16string_view text_argument(const CMathValue& argument);

// ---- Results ----
//
// The setters set type and value and leave the quality as it is (192 from the engine,
// unless the handler cleared it).

// Characters a text result holds at most.
inline constexpr int text_result_max = 1025;

void set_integer_result(CMathValue* result, int32_t value);
void set_real_result(CMathValue* result, double value);
// Cut to text_result_max characters: every text of outside origin passes through here.
void set_text_result(CMathValue* result, std::u16string_view text);
// Type -1 with the payload cleared.
void set_no_value_result(CMathValue* result);

// ---- The three ways of failing ----

// (a) The neutral value with quality 0, for domain errors and unusable arguments of the
// computing functions: integer 0, real 0.0 or an empty text.
void fail_with_zero(CMathValue* result);
void fail_with_zero_real(CMathValue* result);
void fail_with_empty_text(CMathValue* result);
// (b) An integer code with the quality left at 192: small negative codes for wrong
// arguments, missing files or objects; small positive ones in a few older functions.
void fail_with_code(CMathValue* result, int32_t code);
// (c) The answer of a function that sends a named request to the viewer when no viewer
// window exists.
inline constexpr int32_t no_viewer_code = -10000;
void fail_no_viewer(CMathValue* result);

// ---- The two stub forms ----

// A function the runtime does not carry out: traces "<name> function: unsupported." and
// gives the integer 0 with quality 0.
void answer_unsupported(CMathValue* result, std::u16string_view display_name);
// A function not available on the embedded system: traces "<name> function is not
// available for CE" and gives the integer 1 with quality 192.
void answer_not_available_for_ce(CMathValue* result, std::u16string_view display_name);

// A display name as a template argument, so that a stub is one line of the handler table:
//   unsupported_stub<u"User1">,
template <size_t N> struct CBuiltinName {
    char16_t text[N] = {};
    constexpr CBuiltinName(const char16_t (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::u16string_view view() const { return {text, N - 1}; }
};
template <CBuiltinName Name> void unsupported_stub(CMathValue* result, int, CMathValue**) {
    answer_unsupported(result, Name.view());
}
template <CBuiltinName Name> void not_available_for_ce_stub(CMathValue* result, int, CMathValue**) {
    answer_not_available_for_ce(result, Name.view());
}

// ---- Times ----

// A UTC time as the local date and time text of VXGetStrFromLocalFileTime kind 2 (the
// local zone's offset at that instant, conversion errors traced); empty for a time never
// set (zero).
std::u16string local_date_time_text(const FILETIME& utc);

// ---- Tag names ----
//
// A function that reads or writes a tag takes its name as a text argument. Values are read
// with VXReadIntExt, VXReadDoubleExt, VXReadStringExt and written with VXWriteInt,
// VXWriteDouble, VXWriteString (exports/vx.h) with the sender task no_sender_task.

inline constexpr int no_sender_task = -1;

// Resolves a tag-name argument through DBGetVarExt (no screen). False when the argument
// is not a text or the name does not resolve; the reference then holds tag 0.
bool resolve_tag_name(const CMathValue& argument, CVar& reference);
bool resolve_tag_name(std::u16string_view name, CVar& reference);

// ---- Arrays ----

// The elements of an array tag named by a text, from the element the name gives (0 when
// it gives none; the index tag's current value when a tag gives it) to the array's last.
// A name through an indirect tag walks the array the pointer names. A scalar is an array
// of one element.
//
//   CTagArrayWalk walk;
//   if (!walk.open(*arguments[0])) return fail_with_code(result, -1);
//   for (int i = 0; i < walk.count(); ++i) {
//       const CVar element = walk.element(i);
//       total += VXReadIntExt(&element, nullptr, nullptr);
//   }
class CTagArrayWalk {
public:
    // Resolves the name; false when the argument is not a text or does not resolve.
    bool open(const CMathValue& name_argument);
    bool open(std::u16string_view name);

    // The resolved reference of the start element (indirection followed).
    const CVar& reference() const { return reference_; }
    int start() const { return start_; }
    // The array's size N as the tag header gives it: elements 0..N; 0 for a scalar.
    int size() const { return size_; }
    // Elements from the start to the last one a reference can address (element 32768 at
    // most, the largest literal index a reference holds); 0 when the start lies outside
    // the array (an index tag holding a negative number or one beyond the end).
    int count() const;
    // The reference of element start() + i, for i from 0 to count() - 1.
    CVar element(int i) const;
    // Whether the array holds element `index` (DBVerifyTagSize).
    bool holds(int index) const;

private:
    CVar reference_{};
    int start_ = 0;
    int size_ = 0;
};
