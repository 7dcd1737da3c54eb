// The row exports of the alarm history database: queries on the calling thread's own
// connection, saves, deletes, marks and synchronisation on the save connection.
#include "exports/al.h"

#include "alarms/alarm_history_database.h"
#include "alarms/alarms_runtime.h"
#include "foundation/export_guard.h"
#include "history/database_library.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Groups are numbered 1 to 1000, and element 0 of the caller's array has a meaning of its own, so
// that array needs 1001 elements.
constexpr int group_count = 1000;
// FILETIME counts steps of 100 ns: 86,400 seconds times 10,000,000.
constexpr uint64_t filetime_per_day = 864000000000ULL;

// The criteria of a query: parts joined by AND.
class CCriteriaList {
public:
    // Called before each part, it adds AND only when something already stands in the list, so the
    // optional parts of a query can be left out in any combination.
    void BeginPart() {
        if (!criteria_.empty())
            Connector(hvado_and);
    }
    // Connectors and brackets are entries like the comparisons, so Count() includes them.
    void Connector(int connector) { HvADOSetCriteria(criteria_.emplace_back(), connector); }
    // The reference holds until the next entry is added, because the vector may then move. Callers
    // fill it at once.
    _CHvADOCriteria& Next() { return criteria_.emplace_back(); }
    int Count() const { return static_cast<int>(criteria_.size()); }
    const _CHvADOCriteria* Data() const { return criteria_.data(); }

private:
    std::vector<_CHvADOCriteria> criteria_;
};

// Adds one part that accepts a row if at least one of the time columns lies in the window. Without
// event time and with both bounds it reads: ((start >= from AND start <= to) OR (norm >= from AND
// norm <= to) OR (ack >= from AND ack <= to)). Both bounds are inclusive.
void add_time_window(CCriteriaList& criteria, const FILETIME* from, const FILETIME* to,
                     bool event_time) {
    if (from == nullptr && to == nullptr)
        return;
    static constexpr int32_t event_columns[] = {alarm_column_event_time};
    static constexpr int32_t record_columns[] = {alarm_column_start_time, alarm_column_norm_time,
                                                 alarm_column_ack_time};
    const int32_t* columns = event_time ? event_columns : record_columns;
    const int column_count = event_time ? 1 : 3;
    criteria.BeginPart();
    // The outer pair of brackets keeps the OR terms together when other parts follow with AND.
    criteria.Connector(hvado_open_bracket);
    for (int index = 0; index < column_count; ++index) {
        if (index > 0)
            criteria.Connector(hvado_or);
        criteria.Connector(hvado_open_bracket);
        if (from != nullptr)
            HvADOSetTSCriteria(criteria.Next(), columns[index], hvado_greater_or_equal, *from);
        // Needed only between two bounds; with one bound the bracket holds a single comparison.
        if (from != nullptr && to != nullptr)
            criteria.Connector(hvado_and);
        if (to != nullptr)
            HvADOSetTSCriteria(criteria.Next(), columns[index], hvado_less_or_equal, *to);
        criteria.Connector(hvado_close_bracket);
    }
    criteria.Connector(hvado_close_bracket);
}

// A nonzero element 0 stands for all groups: no part is added, and the element is written back to
// the caller as 1. The array is therefore not read-only.
void add_groups(CCriteriaList& criteria, int32_t* groups) {
    if (groups == nullptr)
        return;
    if (groups[0] != 0) {
        groups[0] = 1;
        return;
    }
    bool first = true;
    for (int group = 1; group <= group_count; ++group) {
        if (groups[group] == 0)
            continue;
        // The bracket is opened at the first marked group, so an array without marks adds no part
        // and the query is not limited by group. Groups 3 and 7 give (group = 3 OR group = 7).
        if (first) {
            criteria.BeginPart();
            criteria.Connector(hvado_open_bracket);
        } else {
            criteria.Connector(hvado_or);
        }
        first = false;
        HvADOSetIntCriteria(criteria.Next(), alarm_column_group, hvado_equal, group);
    }
    if (!first)
        criteria.Connector(hvado_close_bracket);
}

// The save connection under RuntimeLock; runs `body` on it, or returns `absent`.
template <class Body> int with_save_connection(int absent, Body&& body) {
    // The callers run inside run_locked, so the body also works on the shared handle under
    // RuntimeLock.
    void* table = OpenAlarmSaveConnection();
    return table != nullptr ? body(table) : absent;
}

} // namespace

VX_EXPORT int ALDBQuery(int32_t* groups, int min_priority, int max_priority,
                        const char16_t* type_name, const FILETIME* from, const FILETIME* to,
                        int /*unused*/, int row_limit) {
    return run_guarded(u"ALDBQuery", 0, [&] {
        // Comes first because opening also builds the column set, from which the event-time flag,
        // the column count and the ordinals are read below.
        void* table = OpenAlarmQueryConnection();
        if (table == nullptr)
            return 0;
        const CAlarmColumnSet& columns = AlarmsRuntime().m_alarmColumns;
        const bool event_time = columns.EventTimeColumn();
        CCriteriaList criteria;
        add_time_window(criteria, from, to, event_time);
        add_groups(criteria, groups);
        // Zero or less means no lower limit, as 255 means no upper limit below.
        if (min_priority > 0) {
            criteria.BeginPart();
            HvADOSetIntCriteria(criteria.Next(), alarm_column_priority, hvado_greater_or_equal,
                                min_priority);
        }
        if (max_priority != 255) {
            criteria.BeginPart();
            HvADOSetIntCriteria(criteria.Next(), alarm_column_priority, hvado_less_or_equal,
                                max_priority);
        }
        if (type_name != nullptr && type_name[0] != u'\0') {
            const int type = ALGetTypeNumber(type_name);
            // A type name without a number ends the call with 0, before a query is run.
            if (type < 0)
                return 0;
            criteria.BeginPart();
            HvADOSetIntCriteria(criteria.Next(), alarm_column_type, hvado_equal, type);
        }
        criteria.BeginPart();
        // Rows marked by ALDBDeleteMessage stay in the table, and this part keeps them out of the
        // result. It is added in every query, so the criteria list is not empty.
        HvADOSetBoolCriteria(criteria.Next(), alarm_column_deleted, 0);
        // Newest first by event time when a limited number of rows is asked for.
        static constexpr int32_t newest_first[] = {alarm_column_event_time, 0};
        const bool ordered = event_time && row_limit > 0;
        // The ordinals ask for the columns in the order of the set, which is what lets
        // ReadAlarmRow find its values by position.
        return HvADOQuery(table, columns.Count(), columns.Ordinals(), criteria.Count(),
                          criteria.Data(), ordered ? 1 : 0, ordered ? newest_first : nullptr,
                          row_limit);
    });
}

// Continues the query that ALDBQuery started on the same thread, since the connection belongs to
// the thread. It is called again and again until it returns 0.
VX_EXPORT int ALDBNext(CAlarmItem* item) {
    return run_guarded(u"ALDBNext", 0, [item] {
        void* table = OpenAlarmQueryConnection();
        if (table == nullptr || item == nullptr)
            return 0;
        // One value per column of the set and the one the library adds after them.
        std::array<_CHvADOValue, alarm_column_table_size + 1> values{};
        if (HvADONext(table, values.data()) == 0) {
            // When no further row comes, the query is ended here, so a loop that runs to the end
            // needs no clean-up of its own. Going on then takes a new ALDBQuery.
            HvADOEndQuery(table);
            return 0;
        }
        ReadAlarmRow(values.data(), *item);
        return 1;
    });
}

VX_EXPORT int ALDBSaveItem(const CAlarmItem* item) {
    return run_locked(u"ALDBSaveItem", 0, [item] {
        if (item == nullptr)
            return 0;
        return with_save_connection(0, [item](void* table) {
            // Built only now, with the connection open, because opening it may have rebuilt the
            // column set that decides the length and layout of the row.
            const std::vector<_CHvADOValue> values = AlarmRowValues(*item);
            const int added = HvADOAdd(table, values.data());
            // Moved whatever HvADOAdd returned; the caller learns the outcome from the return
            // value.
            AlarmsRuntime().m_historyDatabaseTick.store(platform::tick_count());
            return added;
        });
    });
}

VX_EXPORT int ALDBDeleteOld(void) {
    return run_locked(u"ALDBDeleteOld", 0, [] {
        const int days = AlarmsRuntime().m_alarmFileLifeTime.load();
        if (days <= 0)
            return 0;
        return with_save_connection(0, [days](void* table) {
            const uint64_t now = platform::filetime_to_u64(platform::system_time_as_filetime());
            const uint64_t age = static_cast<uint64_t>(days) * filetime_per_day;
            // The values are unsigned, so an age greater than the present time would wrap round to
            // a far future; 0 is used instead. For 30 days the age is 25,920,000,000,000 steps.
            const FILETIME cut_off = platform::u64_to_filetime(now > age ? now - age : 0);
            _CHvADOCriteria criterion;
            // Without the event-time column the age of a row is counted from its start time.
            const int column = AlarmsRuntime().m_alarmColumns.EventTimeColumn()
                                   ? alarm_column_event_time
                                   : alarm_column_start_time;
            HvADOSetTSCriteria(criterion, column, hvado_less, cut_off);
            // Takes the rows out of the table, unlike ALDBDeleteMessage, which marks them.
            return HvADODelete(table, 1, &criterion);
        });
    });
}

// Finds the row by five values joined with AND and sets its deleted column to 1 instead of
// removing it. All three times are required; a null one gives 0 before the connection is opened.
VX_EXPORT int ALDBDeleteMessage(const FILETIME* start, const FILETIME* ack, const FILETIME* norm,
                                int type, const char16_t* message) {
    return run_locked(u"ALDBDeleteMessage", 0, [=] {
        if (start == nullptr || ack == nullptr || norm == nullptr)
            return 0;
        return with_save_connection(0, [=](void* table) {
            CCriteriaList criteria;
            criteria.BeginPart();
            HvADOSetTSCriteria(criteria.Next(), alarm_column_start_time, hvado_equal, *start);
            criteria.BeginPart();
            HvADOSetTSCriteria(criteria.Next(), alarm_column_ack_time, hvado_equal, *ack);
            criteria.BeginPart();
            HvADOSetTSCriteria(criteria.Next(), alarm_column_norm_time, hvado_equal, *norm);
            criteria.BeginPart();
            HvADOSetStringCriteria(criteria.Next(), alarm_column_message,
                                   message != nullptr ? message : u"");
            criteria.BeginPart();
            HvADOSetIntCriteria(criteria.Next(), alarm_column_type, hvado_equal, type);
            const int32_t deleted_column = alarm_column_deleted;
            _CHvADOValue deleted;
            HvADOSetBool(deleted, 1);
            // Less than one row changed counts as failure and leaves the delete tick alone.
            // Several matching rows are marked together and still give 1.
            if (HvADOUpdate(table, 1, &deleted_column, &deleted, criteria.Count(),
                            criteria.Data()) < 1)
                return 0;
            AlarmsRuntime().m_historyDeleteTick.store(platform::tick_count());
            return 1;
        });
    });
}

VX_EXPORT int ALDBSync(FILETIME from, FILETIME to) {
    return run_locked(u"ALDBSync", 0, [from, to] {
        return with_save_connection(0, [&](void* table) { return HvADOSync(table, from, to); });
    });
}

// Returns -1 when there is no save connection, and likewise when the guarded run fails.
VX_EXPORT int ALDBSyncStatus(void) {
    return run_locked(u"ALDBSyncStatus", -1, [] {
        return with_save_connection(-1, [](void* table) { return HvADOSyncStatus(table); });
    });
}

VX_EXPORT int ALDBGetUpdateTags(CVar* out, int count) {
    return run_locked(u"ALDBGetUpdateTags", 0, [out, count] {
        // Checked ahead of the connection, so a call without room for a result does not open it.
        if (out == nullptr || count <= 0)
            return 0;
        return with_save_connection(
            0, [out, count](void* table) { return CopyUpdateTags(table, out, count); });
    });
}

// Affects the calling thread alone, which is why no lock is taken. A query still running on this
// connection ends with it, and ALDBQuery has to be called again.
VX_EXPORT int ALDBResetQuery(void) {
    return run_guarded(u"ALDBResetQuery", 0, [] {
        CloseAlarmQueryConnection();
        return OpenAlarmQueryConnection() != nullptr ? 1 : 0;
    });
}

VX_EXPORT int ALDBResetSave(void) {
    return run_locked(u"ALDBResetSave", 0, [] {
        // Closed first because OpenAlarmSaveConnection opens only when the handle is null. That
        // opening reads the column settings again, so this is the way to apply changed ones. With
        // a format other than 1 the connection is closed and the result is 0.
        CloseDatabaseHandle(AlarmsRuntime().m_alarmHistoryConnection);
        return OpenAlarmSaveConnection() != nullptr ? 1 : 0;
    });
}
