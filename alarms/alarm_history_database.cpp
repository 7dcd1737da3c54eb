// Opening the alarm history table and turning alarm records into rows and back.
#include "alarms/alarm_history_database.h"

#include "alarms/alarms_runtime.h"
#include "alarms/custom_field_columns.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "foundation/thread_context.h"
#include "history/database_library.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr int open_mode_query = 2;
constexpr int open_mode_save = 10;
constexpr int tag_text_size = 1025; // 1024 characters and the terminator

void* open_alarm_table(int mode) {
    CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
    // Has to come before the calls on the set below, which report no columns until it has been
    // built once.
    columns.EnsureBuilt();
    std::u16string folder = APGetAppConfigPath();
    std::u16string path = folder;
    // A folder "/data/app" gives "/data/app/AlarmHistory.xml", with no second slash when the
    // folder already ends in one. An empty folder gives the bare file name.
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += u"AlarmHistory.xml";
    static constexpr int32_t event_time_list[] = {alarm_column_event_time, -1};
    const bool event_time = columns.EventTimeColumn();
    // Names and types go to the library as the addresses of the column set's own arrays. The key
    // count and the key array both follow the event-time flag, so they agree: 1 key with it, 5
    // without.
    return HvADOOpenFromConfig(path.c_str(), folder.c_str(), columns.Count(), columns.Names(),
                               columns.Types(), columns.KeyCount(), columns.Keys(),
                               event_time ? 1 : 0, event_time ? event_time_list : nullptr, mode);
}

// A text column's value: one blank for an empty text.
void set_text_or_blank(_CHvADOValue& value, const char16_t* text) {
    HvADOSetString(value, text != nullptr && text[0] != u'\0' ? text : u" ");
}

} // namespace

// The alarm room under which this thread's query connection was opened.
static thread_local uint64_t query_connection_generation = 0;

// Gives the thread's open handle back unless the alarm room has been started anew since. The
// handle in the thread context and query_connection_generation belong together: the second tells
// for which start the first was opened.
void* OpenAlarmQueryConnection() {
    const CAlarmsRuntime& alarms = AlarmsRuntime();
    // Tested at every call, so a connection that is already open is no longer handed out once the
    // format is set to something other than 1.
    if (alarms.m_alarmFormat.load() != 1)
        return nullptr;
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return nullptr;
    // A connection of an earlier start names that start's configuration.
    if (query_connection_generation != alarms.m_generation)
        CloseDatabaseHandle(context->alarm_history_query);
    // Also opens again after the close above, which relies on CloseDatabaseHandle leaving the
    // handle null.
    if (context->alarm_history_query == nullptr) {
        context->alarm_history_query = open_alarm_table(open_mode_query);
        // Stored even when the opening failed; the null handle is then what makes the next call
        // try again.
        query_connection_generation = alarms.m_generation;
    }
    return context->alarm_history_query;
}

// The generation may stay as it is, because the null handle alone makes the next call open a
// connection.
void CloseAlarmQueryConnection() {
    if (CThreadContext* context = GetCallingThreadContext())
        CloseDatabaseHandle(context->alarm_history_query);
}

void* OpenAlarmSaveConnection() {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    if (alarms.m_alarmFormat.load() != 1)
        return nullptr;
    if (alarms.m_alarmHistoryConnection == nullptr) {
        // Must precede the opening: open_alarm_table calls EnsureBuilt, which reads the
        // application file only for an unbuilt set. While the connection stays open, later calls
        // do not touch the set.
        alarms.m_alarmColumns.Invalidate();
        alarms.m_alarmHistoryConnection = open_alarm_table(open_mode_save);
        // Done once per opened handle, not at each call that finds the connection open.
        if (alarms.m_alarmHistoryConnection != nullptr)
            HvADOSetSyncKeys(alarms.m_alarmHistoryConnection);
    }
    return alarms.m_alarmHistoryConnection;
}

// Needs a built set, since the vector has Count() entries and is indexed without a check.
// ALDBSaveItem meets this by opening the save connection first. The AlarmColumn numbers up to
// alarm_column_deleted can serve as indexes because those columns are taken in any configuration.
std::vector<_CHvADOValue> AlarmRowValues(const CAlarmItem& item) {
    const CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
    std::vector<_CHvADOValue> values(static_cast<size_t>(columns.Count()));
    HvADOSetTS(values[alarm_column_start_time], item.StartTime);
    char16_t tag_text[tag_text_size] = {};
    // The limit given is one less than the buffer, which leaves the zeroed last element as
    // terminator.
    if (item.Tag.tag != 0)
        DBGetVarName(&item.Tag, tag_text, tag_text_size - 1);
    // A record without a tag is filed under its key, so the tag column still tells which alarm the
    // row is about.
    HvADOSetString(values[alarm_column_tag], item.Tag.tag != 0 ? tag_text : item.Key.GetString());
    set_text_or_blank(values[alarm_column_message], item.Message.GetString());
    HvADOSetBool(values[alarm_column_ack], item.Flags.Acknowledged);
    HvADOSetBool(values[alarm_column_active], item.Flags.Active);
    HvADOSetDouble(values[alarm_column_tag_value], item.Value);
    HvADOSetDouble(values[alarm_column_prev_tag_value], item.PrevValue);
    HvADOSetInt(values[alarm_column_group], item.Group);
    HvADOSetInt(values[alarm_column_priority], static_cast<int>(item.Flags.Priority));
    // One element longer than the field and zeroed, so the copy ends in a terminator even when
    // Selection is filled to its last character. Station gets the same treatment below.
    char16_t selection[sizeof(CAlarmItem::Selection) / sizeof(char16_t) + 1] = {};
    std::copy(std::begin(item.Selection), std::end(item.Selection), selection);
    set_text_or_blank(values[alarm_column_selection], selection);
    HvADOSetInt(values[alarm_column_type], static_cast<int>(item.Flags.Type));
    HvADOSetBool(values[alarm_column_ack_req], item.Flags.AckRequired);
    HvADOSetTS(values[alarm_column_norm_time], item.NormTime);
    HvADOSetTS(values[alarm_column_ack_time], item.AckTime);
    set_text_or_blank(values[alarm_column_user], item.User.GetString());
    set_text_or_blank(values[alarm_column_user_comment], item.Comment.GetString());
    set_text_or_blank(values[alarm_column_user_full], item.UserFull.GetString());
    char16_t station[sizeof(CAlarmItem::Station) / sizeof(char16_t) + 1] = {};
    std::copy(std::begin(item.Station), std::end(item.Station), station);
    set_text_or_blank(values[alarm_column_station], station);
    // New rows start as not deleted. ALDBDeleteMessage later sets this column to 1, and ALDBQuery
    // asks for rows where it is 0.
    HvADOSetBool(values[alarm_column_deleted], 0);
    // The custom columns start right behind the last fixed one: at 19 without the event-time
    // column, at 20 with it.
    int first_custom = alarm_column_deleted + 1;
    if (columns.EventTimeColumn()) {
        // ALGetEventTimeFromItem only reads the record.
        if (const FILETIME* time = ALGetEventTimeFromItem(const_cast<CAlarmItem*>(&item), nullptr))
            HvADOSetTS(values[alarm_column_event_time], *time);
        ++first_custom;
    }
    // With 3 custom fields and the event-time column the set has 23 columns, so 23 - 20 = 3 fields
    // are written; without that column it is 22 - 19 = 3.
    WriteCustomFieldColumns(item.CustomText.GetString(), columns.Count() - first_custom,
                            values.data() + first_custom);
    return values;
}

// The reverse of AlarmRowValues, and the two must agree on positions. Key and the event time are
// not taken from the row: the tag column is resolved into Tag, and the event-time column is merely
// stepped over.
void ReadAlarmRow(const _CHvADOValue* values, CAlarmItem& item) {
    const CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
    // Cleared first because callers may pass the same record for row after row, and not every
    // field is set from the row.
    item.Clear();
    HvADOGetTS(values[alarm_column_start_time], item.StartTime);
    char16_t tag_text[tag_text_size] = {};
    HvADOGetString(values[alarm_column_tag], tag_text, tag_text_size);
    DBGetVarExt(&item.Tag, tag_text, nullptr);
    HvADOGetStringProperty(values[alarm_column_message], item.Message);
    item.Flags.Acknowledged = HvADOGetBool(values[alarm_column_ack]) != 0;
    item.Flags.Active = HvADOGetBool(values[alarm_column_active]) != 0;
    item.Value = HvADOGetDouble(values[alarm_column_tag_value]);
    item.PrevValue = HvADOGetDouble(values[alarm_column_prev_tag_value]);
    item.Group = static_cast<uint16_t>(HvADOGetInt(values[alarm_column_group]));
    item.Flags.Priority = static_cast<uint32_t>(HvADOGetInt(values[alarm_column_priority]));
    HvADOGetString(values[alarm_column_selection], item.Selection,
                   static_cast<int>(std::size(item.Selection)));
    item.Flags.Type = static_cast<uint32_t>(HvADOGetInt(values[alarm_column_type]));
    item.Flags.AckRequired = HvADOGetBool(values[alarm_column_ack_req]) != 0;
    HvADOGetTS(values[alarm_column_norm_time], item.NormTime);
    HvADOGetTS(values[alarm_column_ack_time], item.AckTime);
    HvADOGetStringProperty(values[alarm_column_user], item.User);
    HvADOGetStringProperty(values[alarm_column_user_comment], item.Comment);
    HvADOGetStringProperty(values[alarm_column_user_full], item.UserFull);
    HvADOGetString(values[alarm_column_station], item.Station,
                   static_cast<int>(std::size(item.Station)));
    // Same start as in AlarmRowValues: 19, or 20 with the event-time column. A different offset
    // would shift the custom texts by one field.
    const int first_custom = alarm_column_deleted + 1 + (columns.EventTimeColumn() ? 1 : 0);
    ReadCustomFieldColumns(values + first_custom, item.CustomText, columns.Count() - first_custom);
}
