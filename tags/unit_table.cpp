// The display-unit table and the rules that attach its entries to tag headers.
#include "tags/unit_table.h"

#include "platform/text.h"
#include "tags/tag_base.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <algorithm>

namespace {

// The count stops at the first zero or at the capacity, so a unit that fills its field without a
// terminator is still read within bounds. The result views the caller's record or header and must
// not outlive it.
std::u16string_view unit_text(const char16_t* unit, size_t capacity) {
    size_t length = 0;
    while (length < capacity && unit[length] != 0)
        ++length;
    return std::u16string_view(unit, length);
}

// The last element of the array is kept for the terminator, so it does not count towards the
// capacity.
std::u16string_view unit_of(const CUnitInfo& info) {
    return unit_text(info.unit, sizeof(info.unit) / sizeof(info.unit[0]) - 1);
}

std::u16string_view settings_unit_of(const TAGBASE& header) {
    return unit_text(header.settings.unit, CTagSettings::unit_length);
}

// The header's pointer after a shared setting: the entry, or none for an empty unit.
void point_header(TAGBASE& header, std::u16string_view name, CUnitInfo* entry) {
    const std::u16string_view unit = settings_unit_of(header);
    // A match replaces whatever the header pointed at, a private entry included. A null entry
    // makes DisplayUnitOf fall back to the settings unit.
    if (!unit.empty() && platform::equal_ignoring_case(unit, name))
        header.display_unit = entry;
}

// Calls visit(header, tag, member, name) for every element header of the database:
// each plain tag (member 0) and each member of a class tag, named "TAG" or
// "TAG.MEMBER", upper-cased.
template <class Visit> void for_each_element_header(CVoxDatabase& database, Visit visit) {
    const int total = database.Counts().total;
    for (int tag = 1; tag <= total; ++tag) {
        TAGBASE* header = database.Header(tag);
        if (header == nullptr)
            continue;
        const std::u16string name = platform::upper_copy(database.GetTagName(tag));
        if (!header->HasMembers()) {
            visit(*header, tag, 0, name);
            continue;
        }
        const CClassList* classes = database.Classes();
        const CClassInfo* info =
            classes != nullptr ? classes->Class(header->class_number) : nullptr;
        for (int member = 1; member <= header->MemberCount(); ++member) {
            TAGBASE* member_header = header->Member(member);
            // The member number itself indexes member_names, so a list of size 4 names members 1
            // to 3. A member without a name is skipped because no key can be built for it.
            if (member_header == nullptr || info == nullptr ||
                static_cast<size_t>(member) >= info->member_names.size())
                continue;
            visit(*member_header, tag, member,
                  name + u"." + platform::upper_copy(info->member_names[member]));
        }
    }
}

} // namespace

CUnitInfo DefaultUnitInfo() {
    return MakeUnitInfo(u"", 1.0, 0.0);
}

CUnitInfo MakeUnitInfo(std::u16string_view unit, double divisor, double addend) {
    CUnitInfo info{};
    // The size in bytes is halved because a char16_t takes two, and one place is left for the
    // terminator, which the zeroed record already holds.
    const size_t length = std::min<size_t>(unit.size(), sizeof(info.unit) / 2 - 1);
    std::copy_n(unit.begin(), length, info.unit);
    info.divisor = divisor;
    info.addend = addend;
    return info;
}

bool UnitInfoEquals(const CUnitInfo& a, const CUnitInfo& b) {
    // The numbers are compared exactly, without a tolerance, so records whose divisors differ by a
    // rounding error count as different.
    return a.divisor == b.divisor && a.addend == b.addend &&
           platform::equal_ignoring_case(unit_of(a), unit_of(b));
}

CUnitInfo DisplayUnitOf(const TAGBASE& header) {
    if (header.display_unit != nullptr)
        return *header.display_unit;
    return MakeUnitInfo(settings_unit_of(header), 1.0, 0.0);
}

// Storing and looking up both go through this function, so " kg " and "KG" reach the same entry.
std::u16string CUnitTable::key_of(std::u16string_view name) {
    return platform::upper_copy(platform::trim_wide_space(name));
}

CUnitInfo* CUnitTable::Entry(std::u16string_view name) {
    const std::u16string key = key_of(name);
    if (key.empty())
        return nullptr;
    // An existing entry keeps its contents. Map nodes do not move when others are added, which is
    // what lets headers hold plain pointers to them.
    return &entries_.try_emplace(key, DefaultUnitInfo()).first->second;
}

const CUnitInfo* CUnitTable::Find(std::u16string_view name) const {
    const auto found = entries_.find(key_of(name));
    return found != entries_.end() ? &found->second : nullptr;
}

bool CUnitTable::EntryAt(size_t n, std::u16string& name, CUnitInfo& info) const {
    if (n >= entries_.size())
        return false;
    // The walk is linear in n and follows key order, so adding an entry can shift the numbers of
    // those behind it.
    const auto entry = std::next(entries_.begin(), static_cast<std::ptrdiff_t>(n));
    name = entry->first;
    info = entry->second;
    return true;
}

void CUnitTable::SetTagDisplayUnit(TAGBASE& header, int tag, int member, const CUnitInfo& info) {
    if (header.display_unit != nullptr && UnitInfoEquals(*header.display_unit, info))
        return;
    const std::u16string_view settings_unit = settings_unit_of(header);
    // A record equal to what DisplayUnitOf derives from the settings needs no entry: with settings
    // unit "kg", the record kg, 1.0, 0.0 just clears the pointer.
    if (unit_of(info).empty() || UnitInfoEquals(info, MakeUnitInfo(settings_unit, 1.0, 0.0))) {
        header.display_unit = nullptr;
        return;
    }
    if (!settings_unit.empty()) {
        const auto shared = entries_.find(key_of(settings_unit));
        // The shared entry serves only while its record equals the wanted one; otherwise the
        // element gets a private entry and the shared one stays unchanged.
        if (shared != entries_.end() && UnitInfoEquals(shared->second, info)) {
            header.display_unit = &shared->second;
            return;
        }
    }
    // The key names the element by tag and member number, which stay the same for the
    // element while the database is open and never collide between elements.
    std::u16string key(unit_of(info));
    key += u"\tTAG:";
    // Member numbers fit in 13 bits, hence the factor 8192: tag 3, member 2 gives 24578, and with
    // unit "kg" the key "KG\tTAG:24578".
    const std::string number = std::to_string(tag * 8192 + member);
    key.append(number.begin(), number.end());
    CUnitInfo* entry = Entry(key);
    *entry = info;
    header.display_unit = entry;
}

void CUnitTable::SetDisplayUnit(CVoxDatabase* database, std::u16string_view name,
                                const CUnitInfo& info) {
    CUnitInfo* entry = Entry(name);
    if (entry == nullptr)
        return;
    *entry = unit_of(info).empty() ? DefaultUnitInfo() : info;
    // For an empty unit the entry stays but is reset, and the headers get null instead of a
    // pointer to the empty record.
    CUnitInfo* target = unit_of(info).empty() ? nullptr : entry;
    if (database == nullptr)
        return;
    // point_header ignores case but not blanks, so the name has to be trimmed as key_of trims it.
    const std::u16string_view trimmed = platform::trim_wide_space(name);
    const int total = database->Counts().total;
    for (int tag = 1; tag <= total; ++tag) {
        TAGBASE* header = database->Header(tag);
        if (header == nullptr)
            continue;
        if (!header->HasMembers()) {
            point_header(*header, trimmed, target);
            continue;
        }
        for (int member = 1; member <= header->MemberCount(); ++member)
            if (TAGBASE* member_header = header->Member(member))
                point_header(*member_header, trimmed, target);
    }
}

void CUnitTable::RememberTagUnits(CVoxDatabase& database) {
    remembered_.clear();
    for_each_element_header(database,
                            [this](TAGBASE& header, int, int, const std::u16string& name) {
                                // Elements without an entry are left out, so a restore does not
                                // touch them.
                                if (header.display_unit != nullptr)
                                    remembered_[name] = header.display_unit;
                            });
}

void CUnitTable::RestoreTagUnits(CVoxDatabase& database) {
    if (remembered_.empty())
        return;
    for_each_element_header(
        database, [this](TAGBASE& header, int tag, int member, const std::u16string& name) {
            const auto found = remembered_.find(name);
            // The record is read now, so a change made to the entry while the database was closed
            // takes effect. Going through SetTagDisplayUnit also allows for a changed tag number
            // or settings unit.
            if (found != remembered_.end())
                SetTagDisplayUnit(header, tag, member, *found->second);
        });
    remembered_.clear();
}
