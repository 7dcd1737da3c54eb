// The exports of display units and decimal points. Each holds RuntimeLock.
#include "exports/vx.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/tag_base.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>

namespace {

// Gives callers of the C interface access to the unit table and the decimal-points table in
// TagsRuntime(). The functions for a variable first go through display_header to find the tag
// element, while those for a unit name or a table index go to the tables directly. Arguments are
// checked before use, and text goes out through copy_cut, which relies on its callers for a valid
// buffer size.
std::u16string_view text_of(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// The element's header with the tag and member numbers that name it; null when the
// reference does not resolve.
TAGBASE* display_header(const CVar* var, int& tag, int& member) {
    CVoxDatabase* database = OpenTagDatabase();
    CResolvedElement element;
    if (var == nullptr || database == nullptr || !ResolveIndirectElement(*var, *database, element))
        return nullptr;
    // Taken from the resolved reference, not from the caller's, so an indirect reference yields
    // the numbers of the element it leads to. A header that has members itself is named with
    // member 0.
    tag = element.var.tag;
    member = element.header->HasMembers() ? 0 : element.var.member & var_member_mask;
    return element.header;
}

// The size must be at least 1, since size - 1 is turned into an unsigned limit. With size 4,
// "metre" becomes "met" and the terminating zero.
void copy_cut(std::u16string_view text, char16_t* out, int size) {
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.begin(), length, out);
    out[length] = 0;
}

} // namespace

extern "C" {

// The default unit is written before the reference is resolved, so the caller has a defined value
// in info even when 0 is returned.
VX_EXPORT int VXGetVarDisplayUnitInfo(const CVar* var, CUnitInfo* info) {
    return run_locked(u"VXGetVarDisplayUnitInfo", 0, [&] {
        if (info == nullptr)
            return 0;
        *info = DefaultUnitInfo();
        int tag = 0;
        int member = 0;
        TAGBASE* header = display_header(var, tag, member);
        if (header == nullptr)
            return 0;
        *info = DisplayUnitOf(*header);
        return 1;
    });
}

VX_EXPORT void VXSetVarDisplayUnitInfo(const CVar* var, const CUnitInfo* info) {
    run_locked_void(u"VXSetVarDisplayUnitInfo", [&] {
        int tag = 0;
        int member = 0;
        TAGBASE* header = display_header(var, tag, member);
        // A reference that does not resolve or a null info changes nothing, and the caller gets no
        // sign of it.
        if (header != nullptr && info != nullptr)
            TagsRuntime().m_units.SetTagDisplayUnit(*header, tag, member, *info);
    });
}

VX_EXPORT int VXGetDisplayUnitInfo(const char16_t* unit, CUnitInfo* info) {
    return run_locked(u"VXGetDisplayUnitInfo", 0, [&] {
        const CUnitInfo* entry = TagsRuntime().m_units.Find(text_of(unit));
        if (entry == nullptr)
            return 0;
        // A null info is allowed and turns the call into a test of whether the unit has an entry.
        if (info != nullptr)
            *info = *entry;
        return 1;
    });
}

VX_EXPORT void VXSetDisplayUnitInfo(const char16_t* unit, const CUnitInfo* info) {
    run_locked_void(u"VXSetDisplayUnitInfo", [&] {
        if (info != nullptr)
            TagsRuntime().m_units.SetDisplayUnit(OpenTagDatabase(), text_of(unit), *info);
    });
}

// The lock is released between calls, so the table may change while a caller walks it by index;
// the result of each VXGetInfoOfDisplayInfoTable call still has to be checked.
VX_EXPORT int VXGetSizeOfDisplayUnitTable(void) {
    return run_locked(u"VXGetSizeOfDisplayUnitTable", 0,
                      [&] { return static_cast<int>(TagsRuntime().m_units.Size()); });
}

VX_EXPORT int VXGetInfoOfDisplayInfoTable(int n, char16_t* name, int size, CUnitInfo* info) {
    return run_locked(u"VXGetInfoOfDisplayInfoTable", 0, [&] {
        // A negative n has to be refused before the cast to size_t, which would turn it into a
        // huge index.
        if (name == nullptr || size <= 0 || info == nullptr || n < 0)
            return 0;
        *info = DefaultUnitInfo();
        std::u16string entry_name;
        if (!TagsRuntime().m_units.EntryAt(static_cast<size_t>(n), entry_name, *info))
            return 0;
        // Reached only for an entry that was found, so the caller's name buffer stays untouched
        // when n is past the end.
        copy_cut(entry_name, name, size);
        return 1;
    });
}

VX_EXPORT int VXSetNumberOfDecimalPoints(double threshold, int decimals) {
    return run_locked(u"VXSetNumberOfDecimalPoints", 0, [&] {
        CDecimalPointsTable& table = TagsRuntime().m_decimalPoints;
        // Negative decimals mean removal: (10, -1) drops the items 10 and -10, and returns 0 when
        // 10 had none.
        if (decimals < 0)
            return table.Remove(threshold) ? 1 : 0;
        table.Set(threshold, decimals);
        return 1;
    });
}

// The fallback of -1 makes Lookup answer 6 when no item applies.
VX_EXPORT int VXGetNumberOfDecimalPoints(double value) {
    return run_locked(u"VXGetNumberOfDecimalPoints", 6,
                      [&] { return TagsRuntime().m_decimalPoints.Lookup(value, -1); });
}

VX_EXPORT void VXResetNumberOfDecimalPoints(void) {
    run_locked_void(u"VXResetNumberOfDecimalPoints",
                    [&] { TagsRuntime().m_decimalPoints.Reset(); });
}

VX_EXPORT int VXFormatValueUsingDecimalPoints(double value, char16_t* buffer, int size,
                                              int default_decimals) {
    return run_locked(u"VXFormatValueUsingDecimalPoints", 0, [&] {
        if (buffer == nullptr || size < 1)
            return 0;
        // Text that does not fit is cut and 1 is still returned: "50.00" with size 4 arrives as
        // "50.".
        copy_cut(TagsRuntime().m_decimalPoints.Format(value, default_decimals), buffer, size);
        return 1;
    });
}

// Mirrored items count separately: setting 10 in an empty table gives a size of 2.
VX_EXPORT int VXGetSizeOfDecimalPointsTable(void) {
    return run_locked(u"VXGetSizeOfDecimalPointsTable", 0,
                      [&] { return TagsRuntime().m_decimalPoints.Size(); });
}

VX_EXPORT int VXGetInfoOfDecimalPointsTable(int n, double* threshold, int* decimals) {
    return run_locked(u"VXGetInfoOfDecimalPointsTable", 0, [&] {
        // After that, n = 0 is the item -10, n = 1 is 10, and n = 2 returns 0 with both outputs
        // untouched. Either output may be null when the caller does not need it.
        const CDecimalPointsItem* item = TagsRuntime().m_decimalPoints.At(n);
        if (item == nullptr)
            return 0;
        if (threshold != nullptr)
            *threshold = item->threshold;
        if (decimals != nullptr)
            *decimals = item->decimals;
        return 1;
    });
}

} // extern "C"
