// The alarm list: a vector of owned entries in list order and an ordered map from the
// key each entry was filed under to the entry. An entry remembers its map position, so a
// removal erases exactly the key it was filed under even when a holder of the record's
// pointer changed its Key since.
#include "alarms/alarm_list.h"

#include <algorithm>
#include <new>

CAlarmList::~CAlarmList() = default;

CAlarmItem* CAlarmList::at(int n) const {
    if (n < 0 || n >= size())
        return nullptr;
    return &entries_[static_cast<size_t>(n)]->item;
}

bool CAlarmList::add(std::u16string_view key, const CAlarmItem& item) {
    if (by_key_.find(key) != by_key_.end())
        return false;
    std::unique_ptr<CEntry> entry(new (std::nothrow) CEntry{});
    if (entry == nullptr)
        return false;
    entry->item = item;
    entry->item.Key = key;
    // Room for the entry first (growing geometrically), so that nothing throws once the
    // key is filed.
    if (entries_.size() == entries_.capacity())
        entries_.reserve(std::max<size_t>(16, 2 * entries_.capacity()));
    entry->filed = by_key_.emplace(std::u16string(key), entry.get()).first;
    if (entry->item.OwnerLink != nullptr)
        entry->item.OwnerLink->left_list = 0;
    entries_.push_back(std::move(entry));
    return true;
}

bool CAlarmList::remove_at(int n) {
    if (n < 0 || n >= size())
        return false;
    const auto position = entries_.begin() + n;
    std::unique_ptr<CEntry> entry = std::move(*position);
    entries_.erase(position);
    by_key_.erase(entry->filed);
    if (entry->item.OwnerLink != nullptr)
        entry->item.OwnerLink->left_list = 1;
    return true;
}

CAlarmItem* CAlarmList::find(std::u16string_view key) const {
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? nullptr : &found->second->item;
}

int CAlarmList::index_of(std::u16string_view key) const {
    const auto found = by_key_.find(key);
    return found == by_key_.end() ? -1 : position_of(found->second);
}

int CAlarmList::position_of(const CEntry* entry) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [entry](const auto& listed) { return listed.get() == entry; });
    return found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin());
}
