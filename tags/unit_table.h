// CUnitTable: the display-unit entries by upper-cased name (the shared ones named by
// unit, and one private entry per tag element with a unit of its own), and the rules
// that point a tag header at an entry. Entries are never removed, so a header's pointer
// stays valid as long as the table. Callers hold RuntimeLock.
//
//   CUnitInfo info = DefaultUnitInfo();
//   TagsRuntime().m_units.SetDisplayUnit(database, u"kg", info);
#pragma once

#include "exports/types.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

class CVoxDatabase;
class TAGBASE;

// The empty unit text, divisor 1.0, addend 0.0.
CUnitInfo DefaultUnitInfo();
// A record with the unit text cut to 7 characters.
CUnitInfo MakeUnitInfo(std::u16string_view unit, double divisor, double addend);
// Equal divisors and addends, unit texts equal ignoring case.
bool UnitInfoEquals(const CUnitInfo& a, const CUnitInfo& b);
// The header's display record: its entry, else its settings unit with 1.0 and 0.0.
CUnitInfo DisplayUnitOf(const TAGBASE& header);

class CUnitTable {
public:
    // The entry of the name (upper-cased, trimmed), made when missing; null for an
    // empty name.
    CUnitInfo* Entry(std::u16string_view name);
    // The entry of the name, null when the table has none.
    const CUnitInfo* Find(std::u16string_view name) const;
    size_t Size() const { return entries_.size(); }
    // Entry n (0..Size()-1) in the table's order; false when out of range.
    bool EntryAt(size_t n, std::u16string& name, CUnitInfo& info) const;

    // Gives one tag element (tag and member number, member 0 for a plain tag) the
    // display record, following the rules of a per-tag setting.
    void SetTagDisplayUnit(TAGBASE& header, int tag, int member, const CUnitInfo& info);
    // Sets the shared entry of the name and points every header with that settings
    // unit at it (or at nothing when the record's unit text is empty).
    void SetDisplayUnit(CVoxDatabase* database, std::u16string_view name, const CUnitInfo& info);

    // The table outlives the headers of a database: before they go at a close, the
    // table notes which entry each element points at (by the element's name), and the
    // next open points the elements of the same names at those entries again, by the
    // rules of SetTagDisplayUnit, so what a tag shows and what the table lists agree.
    void RememberTagUnits(CVoxDatabase& database);
    void RestoreTagUnits(CVoxDatabase& database);

private:
    static std::u16string key_of(std::u16string_view name);

    std::map<std::u16string, CUnitInfo> entries_;
    // Element name (upper-cased "TAG" or "TAG.MEMBER") to its entry, while closed.
    std::map<std::u16string, const CUnitInfo*> remembered_;
};
