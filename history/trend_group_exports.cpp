// The TR exports of the trend group table. Each holds RuntimeLock for its whole run, the
// readers' expression included, so a group cannot change while it is read.
#include "history/trend_groups.h"

#include "exports/db.h"
#include "exports/mt.h"
#include "exports/tr.h"
#include "exports/types.h"
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/pel_string.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "script/math_value.h"
#include "tags/tag_fields.h"
#include "tags/tag_value.h"

#include <string>

namespace {

// Hands out the live table rather than a copy, so the reference is used only while RuntimeLock is
// held.
CTrendGroups& trend_groups() {
    return HistoryRuntime().m_trendGroups;
}

// The group's substitute expression run for `task` (-1: the task named "Trend").
CMathValue substitute_value(const CTrendGroupSlot& slot, int task) {
    if (task == -1)
        task = VXGetNumTask(u"Trend");
    // Zeroed first, so the callers' conversions never read an indeterminate value.
    CMathValue result{};
    MTExecute(slot.Group().substitute_expression, &result, 0, 0, task, nullptr);
    return result;
}

// The same element's field (Min or Max).
CVar field_of(const CVar& element, int field) {
    // Works on a copy, so the group's own tag reference keeps its field.
    CVar reference = element;
    reference.field = static_cast<uint8_t>(field);
    return reference;
}

// A quality other than 0 counts as good and returns the value as read. With quality 0 the group's
// BadQualityMode picks the replacement. A column without a tag reads as 0.0.
double read_double(CTrendGroupSlot& slot, int column, int task) {
    const CVar* var = slot.GetTagVar(column);
    if (var == nullptr)
        return 0.0;
    double value = 0.0;
    unsigned short quality = 0;
    VXReadDoubleExt(var, &value, &quality, nullptr);
    if (quality != 0)
        return value;
    const int mode = slot.Group().BadQualityMode;
    // Decided before the expression runs, since the mark needs no substitute.
    if (mode == bad_quality_mark)
        return trend_bad_value_mark;
    const CMathValue result = substitute_value(slot, task);
    const double substitute = MTGetReal(&result);
    double field = 0.0;
    switch (mode) {
    // The substitute is an offset beyond the tag's limit: with Max 100 and a substitute of 5 the
    // result is 105. The Min case mirrors it, so Min 0 gives -5.
    case bad_quality_max_plus: {
        const CVar max = field_of(*var, field_max);
        VXReadDoubleExt(&max, &field, nullptr, nullptr);
        return field + substitute;
    }
    case bad_quality_min_minus: {
        const CVar min = field_of(*var, field_min);
        VXReadDoubleExt(&min, &field, nullptr, nullptr);
        return field - substitute;
    }
    case bad_quality_expression:
        return substitute;
    // Any other mode shifts the value just read: 40 with a substitute of 5 gives 45.
    default:
        return value + substitute;
    }
}

// The integer counterpart of read_double, with the same modes except for the mark, which has no
// integer form here: that mode returns the value as read, whatever its quality.
int read_int(CTrendGroupSlot& slot, int column, int task) {
    const CVar* var = slot.GetTagVar(column);
    if (var == nullptr)
        return 0;
    unsigned short quality = 0;
    const int value = VXReadIntExt(var, &quality, nullptr);
    const int mode = slot.Group().BadQualityMode;
    // Leaves before the substitute expression runs, so a good reading never triggers it.
    if (quality != 0 || mode == bad_quality_mark)
        return value;
    const CMathValue result = substitute_value(slot, task);
    const int substitute = MTGetInteger(&result);
    // Wrapping sums: a tag near the integer range's end must not make the sum undefined.
    const auto sum = [](int a, int b) {
        return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    };
    switch (mode) {
    case bad_quality_max_plus: {
        const CVar max = field_of(*var, field_max);
        return sum(VXReadIntExt(&max, nullptr, nullptr), substitute);
    }
    case bad_quality_min_minus: {
        const CVar min = field_of(*var, field_min);
        return sum(VXReadIntExt(&min, nullptr, nullptr), -substitute);
    }
    case bad_quality_expression:
        return substitute;
    default:
        return sum(value, substitute);
    }
}

// The name of the element a tag text resolves to (an indirect tag's target, an array's
// element), or false.
bool resolved_element_name(const char16_t* name, CVar& element, std::u16string& element_name) {
    // Resolution goes in two steps, first the indirect tag's target and then the array element,
    // because the target may itself be an array reference. Each output is preset with its input,
    // so a plain tag passes through as itself. A tag of 0 means nothing was resolved.
    CVar named{};
    if (DBGetVarExt(&named, name, nullptr) == 0 || named.tag == 0)
        return false;
    CVar target = named;
    VXGetIndirectVar(&named, nullptr, &target);
    CVar index_tag{};
    element = target;
    VXGetArrayVar(&target, &element, &index_tag);
    if (element.tag == 0)
        return false;
    // One character more than the size passed on, and zeroed, so the text stays terminated even if
    // all 1024 are filled.
    char16_t text[1025] = {};
    if (DBGetVarName(&element, text, 1024) == 0)
        return false;
    element_name = text;
    return true;
}

const char16_t empty_text[] = u"";

} // namespace

VX_EXPORT int TRSetGroup(int index, const CTrendGroup* group) {
    return run_guarded(u"TRSetGroup", 0, [&] {
        // Handles the copy replaces are closed: not while a database export uses them.
        CSingleLock in_use(GetVoxtaneApp().TrendDatabaseLock);
        // Taken after TrendDatabaseLock and released before it. Code needing both locks must keep
        // this order, or two threads could each wait for the other.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        if (index < 0 || group == nullptr)
            return 0;
        // An index past the present end enlarges the table instead of failing; only a negative
        // index or a null group is refused with 0.
        trend_groups().GrowTo(index).Assign(*group);
        return 1;
    });
}

VX_EXPORT int TRGetGroupCount() {
    return run_locked(u"TRGetGroupCount", 0, [] { return trend_groups().Count(); });
}

// Goes from the name to the resolved element, from there to its value cell, and takes the group
// number from the cell's state flags, so no search over the groups is needed. Null when any step
// fails.
VX_EXPORT CTrendTagInfo* TRGetTagInfo(const char16_t* name) {
    return run_locked(
        u"TRGetTagInfo", static_cast<CTrendTagInfo*>(nullptr), [&]() -> CTrendTagInfo* {
            if (name == nullptr)
                return nullptr;
            CVar element{};
            std::u16string element_name;
            if (!resolved_element_name(name, element, element_name))
                return nullptr;
            CTagValue* cell = nullptr;
            if (VXFindVar(&element, nullptr, &cell, 0) == 0 || cell == nullptr)
                return nullptr;
            if ((cell->state_flags & CTagValue::trended_flag) == 0)
                return nullptr;
            // The cell stores the group number 1-based, with 0 for no group: a stored 3 leads to
            // table index 2.
            const int number = static_cast<int>((cell->state_flags & CTagValue::trend_group_mask) >>
                                                CTagValue::trend_group_shift);
            CTrendGroupSlot* slot = trend_groups().TrendGroupAt(number - 1);
            if (number == 0 || slot == nullptr)
                return nullptr;
            // Looks up the resolved name, not the caller's text, so an indirect tag finds its
            // target's entry.
            return slot->FindTag(element_name);
        });
}

extern "C" {

VX_EXPORT int TRGetGroupFormat(int index) {
    return run_locked(u"TRGetGroupFormat", -1, [&] {
        CTrendGroupSlot* slot = trend_groups().TrendGroupAt(index);
        return slot != nullptr ? slot->Group().storage_kind : -1;
    });
}

// A missing group gives -1, which keeps it apart from an existing group with 0 tags.
VX_EXPORT int TRGetGroupBodyCount(int index) {
    return run_locked(u"TRGetGroupBodyCount", -1, [&] {
        CTrendGroupSlot* slot = trend_groups().TrendGroupAt(index);
        return slot != nullptr ? slot->TagCount() : -1;
    });
}

// The result 0.0 may be a real reading, a missing group or a column without a tag; the caller
// cannot tell them apart. `task` matters only when a substitute is computed.
VX_EXPORT double TRReadDouble(int index, int column, int task) {
    return run_locked(u"TRReadDouble", 0.0, [&] {
        CTrendGroupSlot* slot = trend_groups().TrendGroupAt(index);
        return slot != nullptr ? read_double(*slot, column, task) : 0.0;
    });
}

VX_EXPORT int TRReadInt(int index, int column, int task) {
    return run_locked(u"TRReadInt", 0, [&] {
        CTrendGroupSlot* slot = trend_groups().TrendGroupAt(index);
        return slot != nullptr ? read_int(*slot, column, task) : 0;
    });
}

// Callers must use the returned pointer, not their buffer: on the early exits the buffer is left
// untouched and the static empty text is returned, which stays valid after the call.
VX_EXPORT const char16_t* TRReadString(int index, int column, char16_t* buffer, int size,
                                       int /*unused*/) {
    return run_locked(u"TRReadString", static_cast<const char16_t*>(empty_text),
                      [&]() -> const char16_t* {
                          if (buffer == nullptr || size <= 0)
                              return empty_text;
                          CTrendGroupSlot* slot = trend_groups().TrendGroupAt(index);
                          const CVar* var = slot != nullptr ? slot->GetTagVar(column) : nullptr;
                          if (var == nullptr)
                              return empty_text;
                          return VXReadStringExt(var, buffer, size, nullptr, nullptr);
                      });
}

} // extern "C"
