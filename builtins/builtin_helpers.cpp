// The argument, result, failure, stub, tag-name and array helpers of the built-in handlers.
#include "builtins/builtin_helpers.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/time_zone_converter.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "script/math_conversions.h"
#include "script/math_value.h"
#include "tags/tag_base.h"

#include <limits>

namespace {

// The largest element a reference addresses: its index field holds -element in 16 bits.
constexpr int largest_addressable_element = -std::numeric_limits<int16_t>::min();

} // namespace

std::u16string argument_string(const CMathValue& argument) {
    char16_t text[math_text_capacity] = {};
    MTGetString(text, &argument);
    return text;
}

std::u16string_view text_argument(const CMathValue& argument) {
    if (!is_text(argument))
        return {};
    return {argument.payload.text, static_cast<size_t>(MathTextLength(argument))};
}

void set_integer_result(CMathValue* result, int32_t value) {
    SetMathInteger(*result, value);
}

void set_real_result(CMathValue* result, double value) {
    SetMathReal(*result, value);
}

void set_text_result(CMathValue* result, std::u16string_view text) {
    // SetMathText does the cutting, at its own limit; the assertion stops the build if that limit
    // and the one the handlers rely on ever differ.
    static_assert(text_result_max == math_text_max);
    SetMathText(*result, text);
}

void set_no_value_result(CMathValue* result) {
    SetMathNoValue(*result);
}

void fail_with_zero(CMathValue* result) {
    // The setter leaves the quality alone, so it has to be cleared separately.
    set_integer_result(result, 0);
    result->quality = 0;
}

void fail_with_zero_real(CMathValue* result) {
    set_real_result(result, 0.0);
    result->quality = 0;
}

void fail_with_empty_text(CMathValue* result) {
    set_text_result(result, u"");
    result->quality = 0;
}

void fail_with_code(CMathValue* result, int32_t code) {
    set_integer_result(result, code);
}

void fail_no_viewer(CMathValue* result) {
    fail_with_code(result, no_viewer_code);
}

void answer_unsupported(CMathValue* result, std::u16string_view display_name) {
    RuntimeTrace(std::u16string(display_name) + u" function: unsupported.");
    set_integer_result(result, 0);
    result->quality = 0;
}

void answer_not_available_for_ce(CMathValue* result, std::u16string_view display_name) {
    RuntimeTrace(std::u16string(display_name) + u" function is not available for CE");
    set_integer_result(result, 1);
    result->quality = 192;
}

std::u16string local_date_time_text(const FILETIME& utc) {
    // A zero FILETIME is a real instant, the start of 1601, and would otherwise be formatted as
    // that date.
    if (platform::filetime_to_u64(utc) == 0)
        return {};
    const CTimeZoneConverter converter([](std::u16string_view error) { RuntimeTrace(error); });
    // Starting from the UTC value gives the formatter a defined time even if the conversion leaves
    // local unwritten.
    FILETIME local = utc;
    converter.UtcToLocal(local, utc);
    char16_t text[64] = {};
    VXGetStrFromLocalFileTime(&local, text, 64, 2);
    return text;
}

bool resolve_tag_name(const CMathValue& argument, CVar& reference) {
    if (!is_text(argument)) {
        reference = CVar{};
        return false;
    }
    return resolve_tag_name(text_argument(argument), reference);
}

bool resolve_tag_name(std::u16string_view name, CVar& reference) {
    reference = CVar{};
    // DBGetVarExt reads a terminated text.
    const std::u16string text(name);
    // A nonzero return alone is not enough: a reference with tag 0 counts as unresolved too. The
    // reset then drops anything the call had partly filled in.
    if (DBGetVarExt(&reference, text.c_str(), nullptr) == 0 || reference.tag == 0) {
        reference = CVar{};
        return false;
    }
    return true;
}

bool CTagArrayWalk::open(const CMathValue& name_argument) {
    if (!is_text(name_argument)) {
        *this = CTagArrayWalk{};
        return false;
    }
    return open(text_argument(name_argument));
}

// The walk is cleared first and its members are set only after the last check, so a failed
// reopening leaves tag 0 and count() gives 0 instead of walking the previous array.
bool CTagArrayWalk::open(std::u16string_view name) {
    *this = CTagArrayWalk{};
    CVar named{};
    if (!resolve_tag_name(name, named))
        return false;
    // The header is only valid under RuntimeLock: the size is read inside the same hold.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVar target{};
    if (VXGetIndirectVar(&named, nullptr, &target) == 0 || target.tag == 0)
        return false;
    TAGBASE* header = nullptr;
    if (VXFindVar(&target, &header, nullptr, 0) == 0 || header == nullptr)
        return false;
    reference_ = target;
    size_ = header->ArraySize();
    // The sign of the index field selects its meaning: positive is the number of a tag holding the
    // index, zero or negative is a literal element negated, so -5 starts at element 5.
    if (target.index > 0) {
        // The index tag's own value, read through a reference to that tag alone.
        CVar index_tag{};
        index_tag.tag = static_cast<uint16_t>(target.index);
        // The index tag is read once, here; a later change of its value does not move an open
        // walk.
        start_ = VXReadIntExt(&index_tag, nullptr, nullptr);
    } else {
        // Widening before negating matters for -32768, whose positive counterpart does not fit in
        // 16 bits.
        start_ = -static_cast<int>(target.index);
    }
    reference_.offset = 0;
    return true;
}

int CTagArrayWalk::count() const {
    // size_ is the last element's number, not a count: size 9 with start 3 gives 9 - 3 + 1 = 7
    // elements, and a scalar with size 0 and start 0 gives 1.
    const int last = std::min(size_, largest_addressable_element);
    if (reference_.tag == 0 || start_ < 0 || start_ > last)
        return 0;
    return last - start_ + 1;
}

CVar CTagArrayWalk::element(int i) const {
    CVar element = reference_;
    // Start 3 and i 2 give index -5, a literal element even when the name used an index tag.
    // Nothing checks i here, so callers must stay below count().
    element.index = static_cast<int16_t>(-(start_ + i));
    return element;
}

bool CTagArrayWalk::holds(int index) const {
    // The index counts from the array's element 0, not from start_.
    return reference_.tag != 0 && DBVerifyTagSize(reference_.tag, index) != 0;
}
