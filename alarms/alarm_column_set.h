// CAlarmColumnSet: the columns of the alarm history table as the application file
// configures them. The 30 rows of the fixed table (key, value type) give the built set:
// names, types and ordinals of the columns taken, in fixed storage so that arrays handed
// out stay valid while a later opening of the save connection rebuilds the set in place.
// Counts and flags are atomic (read without a lock); building takes RuntimeLock.
//
//   CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
//   columns.EnsureBuilt();
//   int n = columns.Count();
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Column numbers of the fixed table that the history code names.
enum AlarmColumn : int32_t {
    alarm_column_start_time = 0,
    alarm_column_tag = 1,
    alarm_column_message = 2,
    alarm_column_ack = 3,
    alarm_column_active = 4,
    alarm_column_tag_value = 5,
    alarm_column_prev_tag_value = 6,
    alarm_column_group = 7,
    alarm_column_priority = 8,
    alarm_column_selection = 9,
    alarm_column_type = 10,
    alarm_column_ack_req = 11,
    alarm_column_norm_time = 12,
    alarm_column_ack_time = 13,
    alarm_column_user = 14,
    alarm_column_user_comment = 15,
    alarm_column_user_full = 16,
    alarm_column_station = 17,
    alarm_column_deleted = 18,
    alarm_column_event_time = 19,
    alarm_column_custom1 = 20,
};

inline constexpr int alarm_column_table_size = 30;
inline constexpr int alarm_custom_column_limit = 10;
inline constexpr int alarm_column_name_size = 256; // 255 characters and the terminator

class CAlarmColumnSet {
public:
    CAlarmColumnSet();
    CAlarmColumnSet(const CAlarmColumnSet&) = delete;
    CAlarmColumnSet& operator=(const CAlarmColumnSet&) = delete;

    // Builds the set from [Alarm] of the application file when it is not built (custom
    // field count -1), under RuntimeLock.
    void EnsureBuilt();
    // Marks the set unbuilt, so that the next EnsureBuilt reads the application file.
    void Invalidate() { custom_field_count_.store(-1); }

    // The arrays of the built set: `Count()` entries each, valid for the room's life.
    const char16_t* const* Names() const { return name_pointers_.data(); }
    const int32_t* Types() const { return types_.data(); }
    const int32_t* Ordinals() const { return ordinals_.data(); }
    int Count() const { return count_.load(); }
    // The name of column `index` of the set; empty outside 0..Count()-1.
    const char16_t* Name(int index) const;
    bool EventTimeColumn() const { return event_time_.load(); }
    // [Alarm] CustomFields as the set was built with (-1 while unbuilt).
    int CustomFieldCount() const { return custom_field_count_.load(); }
    // The key columns: {19} with the event-time column, else {0, 10, 1, 12, 13}.
    const int32_t* Keys() const;
    int KeyCount() const { return EventTimeColumn() ? 1 : 5; }

private:
    void Build();

    std::array<std::array<char16_t, alarm_column_name_size>, alarm_column_table_size> names_{};
    std::array<const char16_t*, alarm_column_table_size> name_pointers_{};
    std::array<int32_t, alarm_column_table_size> types_{};
    std::array<int32_t, alarm_column_table_size> ordinals_{};
    std::atomic<int> count_{0};
    std::atomic<bool> event_time_{false};
    std::atomic<int> custom_field_count_{-1};
};
