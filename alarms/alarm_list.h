// CAlarmList: the alarm list (owned copies of the alarm records in the order they were
// added, each filed under its key) with its change tick, and the group table. Every
// member is guarded by RuntimeLock: the callers hold it.
//
//   CAlarmList& alarms = AlarmsRuntime().m_alarms;
//   if (alarms.add(u"Tank1.Hi", item)) alarms.change_tick = platform::tick_count();
#pragma once

#include "alarms/alarm_group.h"
#include "alarms/alarm_item.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CAlarmList {
public:
    CAlarmList() = default;
    CAlarmList(const CAlarmList&) = delete;
    CAlarmList& operator=(const CAlarmList&) = delete;
    // Frees the records still listed (without marking their owner links: shut-down
    // removes them one by one first).
    ~CAlarmList();

    int size() const { return static_cast<int>(entries_.size()); }
    // The record at position n; null outside the list.
    CAlarmItem* at(int n) const;
    // Files a copy of `item` under `key` at the end of the list; the copy's Key becomes
    // `key` and its owner link, when set, is marked as listed. False (nothing changed)
    // when the key is filed already or memory runs out.
    bool add(std::u16string_view key, const CAlarmItem& item);
    // Removes position n: erases the key it was filed under (whatever its Key field
    // holds by now), marks its owner link as left and frees the record. False when n
    // lies outside the list.
    bool remove_at(int n);
    // The record filed under `key`, null when none.
    CAlarmItem* find(std::u16string_view key) const;
    // The position of the record filed under `key`, -1 when none.
    int index_of(std::u16string_view key) const;

    // Tick count of the last change of the list; 0 before any.
    uint32_t change_tick = 0;
    // Groups 0..highest; empty until start-up creates group 0.
    std::vector<CAlarmGroup> groups;
    // [Alarm] AlwaysUpdateMessage of the application file.
    int AlwaysUpdateMessage = 0;

private:
    struct CEntry;
    using CKeyMap = std::map<std::u16string, CEntry*, std::less<>>;
    struct CEntry {
        CAlarmItem item;
        CKeyMap::iterator filed;
    };

    int position_of(const CEntry* entry) const;

    // In list order; the map points into the same entries.
    std::vector<std::unique_ptr<CEntry>> entries_;
    CKeyMap by_key_;
};
