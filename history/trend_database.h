// The database side of the trend groups: the tables a group of storage kind 1 keeps its
// rows in, and the batch history table all groups share. Handles live in the group's
// slot (history/trend_groups.h) and are opened on first need.
//
//   void* table = TrendTableHandle(index, true);   // under RuntimeLock
#pragma once

#include <array>
#include <string>

// The names, types and key columns of the batch history table. The names come from
// [Trend] of the application file once per start, at first use.
class CTrendBatchColumns {
public:
    static constexpr int column_count = 8;
    static constexpr int key_count = 3;
    // The names, loaded at the first call (under RuntimeLock).
    const char16_t* const* Names();
    static const int32_t* Types();
    static const int32_t* Numbers();
    static const int32_t* Keys();

private:
    bool loaded_ = false;
    std::array<std::u16string, column_count> names_;
    std::array<const char16_t*, column_count> pointers_{};
};

// The configuration file of group `index` (0-based): the configuration folder and
// "TREND%03d.trd" with the group number.
std::u16string TrendConfigurationPath(int index);
// The group's write or read table, opened when needed; null when the group is not a
// database group or the open fails. Takes RuntimeLock.
void* TrendTableHandle(int index, bool writing);
// The group's batch history table; opened (from its configuration and the defaults,
// saved as "BatchHistory.trd") only when `open` is set. Null for groups that are not
// database groups. Takes RuntimeLock.
void* GetBatchHandle(int index, bool open);
