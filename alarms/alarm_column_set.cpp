// The fixed table of alarm history columns and the built set derived from it.
#include "alarms/alarm_column_set.h"

#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "platform/database_library_forms.h"

#include <algorithm>

namespace {

// One row of the fixed table. The key serves twice: as the entry looked up in [Alarm] and as the
// column name used when that entry is not set.
struct CAlarmDbColumn {
    const char16_t* key;
    int32_t type;
};

// Row order is part of the contract: the position of a row is its AlarmColumn number, and Build
// compares row numbers with alarm_column_event_time and alarm_column_custom1. A new row needs the
// enum and the table size changed with it.
constexpr CAlarmDbColumn alarm_db_columns[alarm_column_table_size] = {
    {u"Al_Start_Time", hvado_time_stamp},
    {u"Al_Tag", hvado_text},
    {u"Al_Message", hvado_text},
    {u"Al_Ack", hvado_boolean},
    {u"Al_Active", hvado_boolean},
    {u"Al_Tag_Value", hvado_double},
    {u"Al_Prev_Tag_Value", hvado_double},
    {u"Al_Group", hvado_integer},
    {u"Al_Priority", hvado_integer},
    {u"Al_Selection", hvado_text},
    {u"Al_Type", hvado_integer},
    {u"Al_Ack_Req", hvado_boolean},
    {u"Al_Norm_Time", hvado_time_stamp},
    {u"Al_Ack_Time", hvado_time_stamp},
    {u"Al_User", hvado_text},
    {u"Al_User_Comment", hvado_text},
    {u"Al_User_Full", hvado_text},
    {u"Al_Station", hvado_text},
    {u"Al_Deleted", hvado_boolean},
    {u"Al_Event_Time", hvado_time_stamp},
    {u"Al_Custom1", hvado_text},
    {u"Al_Custom2", hvado_text},
    {u"Al_Custom3", hvado_text},
    {u"Al_Custom4", hvado_text},
    {u"Al_Custom5", hvado_text},
    {u"Al_Custom6", hvado_text},
    {u"Al_Custom7", hvado_text},
    {u"Al_Custom8", hvado_text},
    {u"Al_Custom9", hvado_text},
    {u"Al_Custom10", hvado_text},
};

constexpr int32_t keys_with_event_time[] = {alarm_column_event_time};
constexpr int32_t keys_without_event_time[] = {alarm_column_start_time, alarm_column_type,
                                               alarm_column_tag, alarm_column_norm_time,
                                               alarm_column_ack_time};

} // namespace

CAlarmColumnSet::CAlarmColumnSet() {
    // The pointers are set once, because the names live inside the object and a rebuild changes
    // their characters, not their place. A copied object would point into its source, hence the
    // deleted copy operations.
    for (int index = 0; index < alarm_column_table_size; ++index)
        name_pointers_[index] = names_[index].data();
}

void CAlarmColumnSet::EnsureBuilt() {
    // Tested without the lock first, so that a built set costs one atomic load. The second test,
    // under the lock, stops a thread that waited here from building again.
    if (custom_field_count_.load() != -1)
        return;
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    if (custom_field_count_.load() == -1)
        Build();
}

void CAlarmColumnSet::Build() {
    const bool event_time = APGetInt(u"Alarm", u"AddEventTimeColumn", 0) != 0;
    const int custom_fields = APGetInt(u"Alarm", u"CustomFields", 0);
    int taken = 0;
    for (int row = 0; row < alarm_column_table_size; ++row) {
        // Skipping row 19 moves the custom columns down by one: Al_Custom1 lands at position 19
        // instead of 20. Rows 0 to 18 keep their number as position in both cases.
        if (row == alarm_column_event_time && !event_time)
            continue;
        // With CustomFields 2, rows 20 and 21 are taken and row 22 ends the loop (22 - 20 >= 2).
        // Zero or less ends it at row 20; more than 10 takes the ten there are.
        if (row >= alarm_column_custom1 && row - alarm_column_custom1 >= custom_fields)
            break;
        // Zeroed because the comparison below covers all 256 elements, not just the text up to its
        // terminator.
        char16_t name[alarm_column_name_size] = {};
        APGetStr(u"Alarm", alarm_db_columns[row].key, alarm_db_columns[row].key, name,
                 alarm_column_name_size);
        // Each entry is written only where it changed: arrays handed out earlier are read
        // without a lock, and a rebuild from the same file then writes nothing.
        std::array<char16_t, alarm_column_name_size>& stored = names_[taken];
        if (!std::equal(stored.begin(), stored.end(), name))
            std::copy(std::begin(name), std::end(name), stored.begin());
        if (types_[taken] != alarm_db_columns[row].type)
            types_[taken] = alarm_db_columns[row].type;
        if (ordinals_[taken] != taken)
            ordinals_[taken] = taken;
        ++taken;
    }
    count_.store(taken);
    event_time_.store(event_time);
    // Stored last: a thread that sees a value other than -1 in EnsureBuilt skips the lock and must
    // find the arrays and the count complete.
    custom_field_count_.store(custom_fields);
}

const char16_t* CAlarmColumnSet::Name(int index) const {
    if (index < 0 || index >= Count())
        return u"";
    return names_[index].data();
}

const int32_t* CAlarmColumnSet::Keys() const {
    return EventTimeColumn() ? keys_with_event_time : keys_without_event_time;
}
