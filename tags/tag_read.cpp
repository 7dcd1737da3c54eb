// The tag read interface (see tag_read.h): one resolution, then the conversion of the
// stored value (or the blocked substitute) into the requested type.
#include "tags/tag_read.h"

#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/tag_field_seams.h"
#include "tags/tag_fields.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads a tag reference as boolean, integer, real or text. The public readers check the lock, zero
// the optional outputs and then take one of two ways: a reference with a field goes through
// read_field, which delivers text to be converted, and any other goes through locate, which fills
// a CReadValue for the as_ function of the requested type. The mode matters only on the second
// way, where a normal read replaces the value of a blocked element and marks the element used.
constexpr int field_text_size = 128;
// The quality reported for a field that is not a single bit, unless InvalidateAllTagFields ties
// all fields to the quality of their element.
constexpr uint16_t field_quality = 192;

// A value as the conversions see it: the cell's own, or a blocked element's substitute.
struct CReadValue {
    int type = tag_type_boolean;
    int32_t integer = 0;
    double real = 0.0;
    std::u16string_view text;
};

CReadValue value_of(const CTagValue& cell) {
    CReadValue value;
    value.type = cell.Type();
    if (value.type == tag_type_real)
        value.real = cell.real_value();
    else if (value.type == tag_type_text)
        value.text = cell.text_value();
    else
        value.integer = cell.integer_value();
    return value;
}

// Blocked: booleans and texts read as zero and the empty text, numbers as the range
// minimum (an integer tag's truncated).
CReadValue substitute_of(const CTagValue& cell, const TAGBASE& header) {
    CReadValue value;
    value.type = cell.Type();
    if (value.type == tag_type_integer)
        value.integer = platform::real_to_int32(header.settings.minimum);
    else if (value.type == tag_type_real)
        value.real = header.settings.minimum;
    return value;
}

// A number is true when it is not zero, but a text must convert to more than zero: an integer tag
// holding -1 reads as 1, a text tag holding "-1" as 0.
int as_bool(const CReadValue& value) {
    switch (value.type) {
    case tag_type_boolean:
        return value.integer;
    case tag_type_integer:
        return value.integer != 0 ? 1 : 0;
    case tag_type_real:
        return value.real != 0.0 ? 1 : 0;
    default:
        return platform::text_to_int(value.text) > 0 ? 1 : 0;
    }
}

int as_int(const CReadValue& value) {
    switch (value.type) {
    case tag_type_real:
        return platform::real_to_int32(value.real);
    case tag_type_text:
        return platform::text_to_long(value.text);
    // Booleans and integers share the `integer` member, so one branch serves both.
    default:
        return value.integer;
    }
}

double as_double(const CReadValue& value) {
    switch (value.type) {
    case tag_type_real:
        return value.real;
    case tag_type_text:
        return platform::text_to_double(value.text);
    default:
        return value.integer;
    }
}

std::u16string as_text(const CReadValue& value, TagReadMode mode, size_t max_chars) {
    switch (value.type) {
    case tag_type_boolean:
        return platform::Format(u"%d", value.integer);
    case tag_type_integer:
        return platform::Format(u"%ld", value.integer);
    case tag_type_real:
        // An unblocked read of 2.5 gives "2.500000", a normal one "2.5". Only the normal form is
        // fitted to the caller's buffer here; the other is cut later, when it is copied.
        return mode == read_unblocked ? platform::Format(u"%f", value.real)
                                      : FormatRealShortest(value.real, max_chars);
    default:
        return std::u16string(value.text);
    }
}

// The element of a value read, its quality and time stamp; marks the tag used. False
// when the reference does not resolve.
bool locate(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode,
            CReadValue& value) {
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    if (!FindVar(var, true, &header, &cell))
        return false;
    // Unblocked reads never take the substitute, whatever the cell's flag says.
    const bool blocked = mode == read_normal && (cell->state_flags & CTagValue::blocked_flag);
    value = blocked ? substitute_of(*cell, *header) : value_of(*cell);
    // A substitute is reported with quality 0, but the time stamp below remains that of the cell.
    if (quality != nullptr)
        *quality = blocked ? 0 : cell->quality;
    if (time_stamp != nullptr)
        *time_stamp = cell->time_stamp;
    if (mode == read_normal) {
        // A direct reference to a tag after the internal ones can be marked at once on the cell
        // already found. The rest goes to SetVarUsed, which resolves the reference itself and
        // refuses internal tags.
        if ((var.flags & var_indirect_flag) == 0 && var.tag > TagsRuntime().m_counts.internal)
            cell->state_flags |= CTagValue::used_flag;
        else
            SetVarUsed(var, true);
    }
    return true;
}

// A field read: the field's text, its quality and the element's time stamp.
bool read_field(const CVar& var, std::u16string& text, uint16_t* quality, FILETIME* time_stamp) {
    CVoxDatabase* database = OpenTagDatabase();
    CVar target = var;
    if (database == nullptr || !GetIndirectVar(var, *database, nullptr, &target))
        return false;
    // The resolved reference may come back without a field; the one that was asked for then
    // applies.
    if (target.field == 0)
        target.field = var.field;
    char16_t buffer[field_text_size] = {};
    if (!ReadTagField(target, buffer, *database, target.field, field_text_size))
        return false;
    text = buffer;
    const bool bit_field = target.field >= field_b0 && target.field <= field_b31;
    // Single-bit fields are reported with the quality of the element, so they turn to 0 when it is
    // blocked.
    if (quality != nullptr)
        *quality = bit_field || GetVoxtaneApp().m_startupOptions.InvalidateAllTagFields != 0
                       ? ElementQuality(var)
                       : field_quality;
    CTagValue* cell = nullptr;
    // If the element is not found, the field read still succeeds and the time stamp keeps the zero
    // from clear_outs.
    if (time_stamp != nullptr && FindVar(var, true, nullptr, &cell))
        *time_stamp = cell->time_stamp;
    return true;
}

// Runs before anything can fail, so a reference that does not resolve leaves quality 0 and an
// empty time stamp instead of the caller's old data.
void clear_outs(uint16_t* quality, FILETIME* time_stamp) {
    if (quality != nullptr)
        *quality = 0;
    if (time_stamp != nullptr)
        *time_stamp = FILETIME{};
}

} // namespace

int ReadBoolValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    clear_outs(quality, time_stamp);
    CReadValue value;
    if (var.field != 0) {
        std::u16string text;
        // Follows the rule for text tags in as_bool: only a number above zero is true.
        return read_field(var, text, quality, time_stamp) && platform::text_to_int(text) > 0;
    }
    return locate(var, quality, time_stamp, mode, value) ? as_bool(value) : 0;
}

int ReadIntValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    clear_outs(quality, time_stamp);
    CReadValue value;
    if (var.field != 0) {
        std::u16string text;
        return read_field(var, text, quality, time_stamp) ? platform::text_to_long(text) : 0;
    }
    return locate(var, quality, time_stamp, mode, value) ? as_int(value) : 0;
}

double ReadDoubleValue(const CVar& var, uint16_t* quality, FILETIME* time_stamp, TagReadMode mode) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    clear_outs(quality, time_stamp);
    CReadValue value;
    if (var.field != 0) {
        std::u16string text;
        return read_field(var, text, quality, time_stamp) ? platform::text_to_double(text) : 0.0;
    }
    return locate(var, quality, time_stamp, mode, value) ? as_double(value) : 0.0;
}

// A buffer of length 1 receives just the terminator. When the read fails the text stays empty, so
// the caller still gets a terminated string.
void ReadStringValue(const CVar& var, char16_t* buffer, int length, uint16_t* quality,
                     FILETIME* time_stamp, TagReadMode mode) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    clear_outs(quality, time_stamp);
    if (buffer == nullptr || length < 1)
        return;
    buffer[0] = 0;
    std::u16string text;
    CReadValue value;
    if (var.field != 0)
        read_field(var, text, quality, time_stamp);
    else if (locate(var, quality, time_stamp, mode, value))
        text = as_text(value, mode, static_cast<size_t>(length - 1));
    const size_t kept = std::min(text.size(), static_cast<size_t>(length - 1));
    std::copy_n(text.data(), kept, buffer);
    buffer[kept] = 0;
}

// Works on a copy with the field removed, so that FindVar looks up the element even when the
// caller's reference names a field.
uint16_t ElementQuality(const CVar& var) {
    CVar element = var;
    element.field = 0;
    CTagValue* cell = nullptr;
    if (!FindVar(element, true, nullptr, &cell) || (cell->state_flags & CTagValue::blocked_flag))
        return 0;
    return cell->quality;
}

int ElementType(const CVar& var) {
    if (var.field != 0)
        return TagFieldType(var.field);
    CTagValue* cell = nullptr;
    // An unresolved reference gives 0, which is also a valid type number, so the result alone does
    // not reveal a failure.
    return FindVar(var, true, nullptr, &cell) ? cell->Type() : 0;
}

// The cut decides how much of the binary rounding shows: 0.1 prints as 0.10000000000000000555,
// which 8 characters reduce to "0.100000" and then "0.1", while 30 characters keep all of it.
std::u16string FormatRealShortest(double value, size_t max_chars) {
    std::u16string text = platform::Format(u"%0.20f", value).substr(0, max_chars);
    // Without a point the zeros are digits of the number: 100.0 cut to 3 characters must stay
    // "100" and not shrink to "1".
    if (text.find(u'.') == std::u16string::npos)
        return text;
    while (!text.empty() && text.back() == u'0')
        text.pop_back();
    if (!text.empty() && text.back() == u'.')
        text.pop_back();
    return text;
}

// True means that the tag may be marked, not that a flag was changed: a number past the last tag
// or an element that does not resolve also returns true.
bool SetVarUsed(const CVar& var, bool used) {
    CVoxDatabase* database = OpenTagDatabase();
    if (database == nullptr || var.tag == 0 || var.tag <= TagsRuntime().m_counts.internal)
        return false;
    CResolvedElement element;
    if (var.tag <= database->total() && ResolveElement(var, *database, element)) {
        if (used)
            element.cell->state_flags |= CTagValue::used_flag;
        else
            element.cell->state_flags &= ~CTagValue::used_flag;
    }
    return true;
}
