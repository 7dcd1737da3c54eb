// The EVDB exports: the columns of the event history table, queries and row reads on the
// calling thread's own connection, and saves, expiry and synchronisation on the save
// connection under RuntimeLock.
#include "exports/ev.h"

#include "alarms/alarms_runtime.h"
#include "alarms/event_history_database.h"
#include "exports/al.h"
#include "foundation/export_guard.h"
#include "history/database_library.h"
#include "history/history_seams.h"
#include "platform/clock.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Gives a host C-style access to the event history. A read is a sequence: EVDBQuery turns its
// arguments into criteria and starts the query, then EVDBNext delivers one row per call until it
// returns 0. Both calls must come from the same thread, because the query lives on that thread's
// connection. EVDBDeleteMessage only marks rows, and EVDBQuery leaves marked rows out, while
// EVDBDeleteOld has the library delete them by age. The two reset calls close a connection and
// open it again at once.
constexpr uint64_t filetime_per_day = 864000000000ULL;

// The criteria of a query: parts joined by AND.
class CEventCriteria {
public:
    // Hands out an empty entry for the caller to fill, putting an AND entry before each one but
    // the first. Fill it before the next call: the vector may grow then and leave the reference
    // dangling.
    _CHvADOCriteria& Next() {
        if (!criteria_.empty())
            HvADOSetCriteria(criteria_.emplace_back(), hvado_and);
        return criteria_.emplace_back();
    }
    // Counts the joining entries too: type, from, to and deleted make 4 conditions and 3 ANDs, so
    // 7.
    int Count() const { return static_cast<int>(criteria_.size()); }
    const _CHvADOCriteria* Data() const { return criteria_.data(); }

private:
    std::vector<_CHvADOCriteria> criteria_;
};

// With the terminator this makes 64 characters, 128 bytes.
constexpr size_t longest_inline_text = 63;

// A text into a host's text field: inline when it fits, else a C-heap copy the host
// releases with VXFree.
void put_host_text(unsigned char* field, const CPelString<64>& text) {
    // Starts zeroed because a null heap_text is what tells EventTextInPlace to use the inline
    // text. If malloc fails, both stay zero and the host reads an empty text.
    VXPelTextLayout layout = {};
    const size_t length = static_cast<size_t>(text.GetLength());
    const size_t bytes = (length + 1) * sizeof(char16_t);
    if (length <= longest_inline_text) {
        std::memcpy(layout.inline_text, text.GetString(), bytes);
    } else {
        layout.heap_text = static_cast<char16_t*>(std::malloc(bytes));
        if (layout.heap_text != nullptr) {
            std::memcpy(layout.heap_text, text.GetString(), bytes);
            layout.heap_capacity = static_cast<int32_t>(length + 1);
        }
    }
    // Overwrites the field without looking at its old content, so a heap text from an earlier row
    // must be released by the host before it passes the record again.
    std::memcpy(field, &layout, sizeof layout);
}

// Every field of the row into a host's record, through its layout.
void fill_host_record(const CEventInformation& row, void* record) {
    auto* bytes = static_cast<unsigned char*>(record);
    VXEventInformationLayout layout = {};
    layout.Type = row.Type;
    layout.Time = row.Time;
    layout.Bias = row.Bias;
    // Copies everything before Info in one piece; a field there that was not set above reaches the
    // host as 0.
    std::memcpy(bytes, &layout, offsetof(VXEventInformationLayout, Info));
    const struct {
        size_t offset;
        const CPelString<64>* text;
    } texts[] = {
        {offsetof(VXEventInformationLayout, Info), &row.Info},
        {offsetof(VXEventInformationLayout, User), &row.User},
        {offsetof(VXEventInformationLayout, User_Full), &row.User_Full},
        {offsetof(VXEventInformationLayout, Message), &row.Message},
        {offsetof(VXEventInformationLayout, Value), &row.Value},
        {offsetof(VXEventInformationLayout, Prev_Value), &row.Prev_Value},
        {offsetof(VXEventInformationLayout, Station), &row.Station},
        {offsetof(VXEventInformationLayout, Comment), &row.Comment},
        {offsetof(VXEventInformationLayout, Source), &row.Source},
        {offsetof(VXEventInformationLayout, CustomText), &row.CustomText},
    };
    // The texts go one by one through put_host_text because a host's record holds plain bytes, not
    // string objects that could be assigned to.
    for (const auto& text : texts)
        put_host_text(bytes + text.offset, *text.text);
}

// The save connection (the caller holds RuntimeLock); runs `body` on it, or returns
// `absent`.
template <class Body> int with_save_connection(int absent, Body&& body) {
    void* table = OpenEventSaveConnection();
    return table != nullptr ? body(table) : absent;
}

} // namespace

VX_EXPORT const char16_t* const* EVDBGetColumns(void) {
    return run_guarded(u"EVDBGetColumns", static_cast<const char16_t* const*>(nullptr),
                       [] { return EventColumnNames(); });
}

VX_EXPORT const int32_t* EVDBGetColumnTypes(void) {
    return run_guarded(u"EVDBGetColumnTypes", static_cast<const int32_t*>(nullptr),
                       [] { return EventColumnTypes(); });
}

VX_EXPORT const int32_t* EVDBGetColumnsArray(void) {
    return run_guarded(u"EVDBGetColumnsArray", static_cast<const int32_t*>(nullptr),
                       [] { return EventColumnOrdinals(); });
}

VX_EXPORT const int32_t* EVDBGetKeysArray(void) {
    return run_guarded(u"EVDBGetKeysArray", static_cast<const int32_t*>(nullptr),
                       [] { return EventKeyColumns(); });
}

VX_EXPORT int EVDBGetNumberColumns(void) {
    return run_guarded(u"EVDBGetNumberColumns", 0, [] {
        // Called only for its effect: the configured names have been read before the host learns
        // the count.
        EventColumnNames();
        return event_row_column_count;
    });
}

VX_EXPORT int EVDBGetNumberKeys(void) {
    return event_key_count;
}

VX_EXPORT const char16_t* EVDBGetColumn(int index) {
    return run_guarded(u"EVDBGetColumn", static_cast<const char16_t*>(u""), [index] {
        // Accepts 0 to 21, so custom columns can be named although EVDBGetNumberColumns reports
        // 12. Other indexes give an empty text, not null.
        if (index < 0 || index >= event_column_table_size)
            return static_cast<const char16_t*>(u"");
        return EventColumnNames()[index];
    });
}

VX_EXPORT int EVDBSaveEvent(const CEventInformation* event) {
    return run_locked(u"EVDBSaveEvent", 0, [event] {
        if (event == nullptr)
            return 0;
        CEventInformation record;
        // The address may be a host's plain layout, so its bytes are copied into a real object
        // before SaveEventRow works on it.
        record.ReadEventBytes(event);
        return SaveEventRow(record);
    });
}

VX_EXPORT int EVDBQuery(int /*unused*/, int /*unused_too*/, const char16_t* type_name,
                        const FILETIME* from, const FILETIME* to, int strict, int row_limit) {
    return run_guarded(u"EVDBQuery", 0, [=] {
        void* table = OpenEventQueryConnection();
        if (table == nullptr)
            return 0;
        CEventCriteria criteria;
        if (type_name != nullptr && type_name[0] != u'\0') {
            // A null or empty name means no filter on type. An unknown name ends the call with 0,
            // since dropping the condition would return events of every type.
            const int type = EVGetTypeNumber(type_name);
            if (type < 0)
                return 0;
            HvADOSetIntCriteria(criteria.Next(), event_column_type, hvado_equal, type);
        }
        // When strict, only one end is exclusive if both are given: 10:00 to 11:00 selects times
        // after 10:00 up to and including 11:00, so adjoining ranges neither repeat nor lose a
        // row. With `to` alone, strict excludes that end instead.
        if (from != nullptr)
            HvADOSetTSCriteria(criteria.Next(), event_column_time,
                               strict != 0 ? hvado_greater : hvado_greater_or_equal, *from);
        if (to != nullptr)
            HvADOSetTSCriteria(criteria.Next(), event_column_time,
                               strict != 0 && from == nullptr ? hvado_less : hvado_less_or_equal,
                               *to);
        // Added to every query, so the criteria are never empty.
        HvADOSetBoolCriteria(criteria.Next(), event_column_deleted, 0);
        // Newest first when a limited number of rows is asked for.
        static constexpr int32_t newest_first[] = {event_column_time, 0};
        // A limit of 50 passes one order pair and 50; zero or a negative limit passes no order and
        // 0, so the rows then come in no requested order.
        const bool limited = row_limit > 0;
        return HvADOQuery(table, event_row_column_count, EventColumnOrdinals(), criteria.Count(),
                          criteria.Data(), limited ? 1 : 0, limited ? newest_first : nullptr,
                          limited ? row_limit : 0);
    });
}

VX_EXPORT int EVDBNext(CEventInformation* event) {
    return run_guarded(u"EVDBNext", 0, [event] {
        if (event == nullptr)
            return 0;
        void* table = OpenEventQueryConnection();
        if (table == nullptr)
            return 0;
        // The selected columns, the bias the library adds, and room for the custom ones.
        std::array<_CHvADOValue, event_column_table_size + 1> values{};
        // A 0 from the library ends the query here, so a host that reads to the end needs no
        // closing call.
        if (HvADONext(table, values.data()) == 0) {
            HvADOEndQuery(table);
            return 0;
        }
        // A runtime object can take the row directly. Any other record gets it through a local row
        // and fill_host_record, because assigning to strings that were never constructed would
        // corrupt memory.
        if (IsRuntimeEventRecord(event)) {
            ReadEventRow(values.data(), *event);
            return 1;
        }
        CEventInformation row;
        ReadEventRow(values.data(), row);
        fill_host_record(row, event);
        return 1;
    });
}

VX_EXPORT int EVDBDeleteMessage(const FILETIME* time, int type, const char16_t* message) {
    return run_guarded(u"EVDBDeleteMessage", 0, [=] {
        if (time == nullptr)
            return 0;
        void* table = OpenEventQueryConnection();
        if (table == nullptr)
            return 0;
        CEventCriteria criteria;
        // The time must match exactly, and the type is always compared, here as a number. A null
        // message matches as an empty text.
        HvADOSetTSCriteria(criteria.Next(), event_column_time, hvado_equal, *time);
        HvADOSetStringCriteria(criteria.Next(), event_column_message,
                               message != nullptr ? message : u"");
        HvADOSetIntCriteria(criteria.Next(), event_column_type, hvado_equal, type);
        const int32_t deleted_column = event_column_deleted;
        _CHvADOValue deleted;
        HvADOSetBool(deleted, 1);
        // Sets the deleted column to 1 in the matching rows. With fewer than one row changed the
        // delete tick stays as it was.
        if (HvADOUpdate(table, 1, &deleted_column, &deleted, criteria.Count(), criteria.Data()) < 1)
            return 0;
        ALEVUpdateDeleteTick();
        return 1;
    });
}

VX_EXPORT int EVDBDeleteOld(void) {
    return run_locked(u"EVDBDeleteOld", 0, [] {
        const int days = AlarmsRuntime().m_alarmFileLifeTime.load();
        // A lifetime of zero or less keeps all rows.
        if (days <= 0)
            return 0;
        return with_save_connection(0, [days](void* table) {
            // The rows hold UTC times, so the cut-off is taken from the UTC clock.
            const uint64_t now = platform::filetime_to_u64(platform::system_time_as_filetime());
            // FILETIME counts units of 100 ns, so 30 days are 25,920,000,000,000.
            const uint64_t age = static_cast<uint64_t>(days) * filetime_per_day;
            // The subtraction is unsigned: an age beyond the current time would wrap to a huge
            // cut-off and match nearly every row, so it becomes 0.
            const FILETIME cut_off = platform::u64_to_filetime(now > age ? now - age : 0);
            _CHvADOCriteria criterion;
            HvADOSetTSCriteria(criterion, event_column_time, hvado_less, cut_off);
            return HvADODelete(table, 1, &criterion);
        });
    });
}

VX_EXPORT int EVDBSync(const FILETIME* start, const FILETIME* end) {
    return run_locked(u"EVDBSync", 0, [start, end] {
        if (start == nullptr || end == nullptr)
            return 0;
        return with_save_connection(0, [&](void* table) { return HvADOSync(table, *start, *end); });
    });
}

VX_EXPORT int EVDBSyncStatus(void) {
    return run_locked(u"EVDBSyncStatus", -1, [] {
        // Uses -1 for a missing connection, so it differs from a status of 0.
        return with_save_connection(-1, [](void* table) { return HvADOSyncStatus(table); });
    });
}

VX_EXPORT int EVDBGetUpdateTags(CVar* out, int maximum) {
    return run_locked(u"EVDBGetUpdateTags", 0, [out, maximum] {
        if (out == nullptr || maximum <= 0)
            return 0;
        return with_save_connection(
            0, [out, maximum](void* table) { return CopyUpdateTags(table, out, maximum); });
    });
}

VX_EXPORT int EVDBResetQuery(void) {
    return run_locked(u"EVDBResetQuery", 0, [] {
        // Drops the calling thread's unfinished query as well; other threads keep theirs.
        CloseEventQueryConnection();
        return OpenEventQueryConnection() != nullptr ? 1 : 0;
    });
}

VX_EXPORT int EVDBResetSave(void) {
    return run_locked(u"EVDBResetSave", 0, [] {
        // Closing and reopening share one hold of the lock, so no other locked export meets the
        // closed connection.
        CloseDatabaseHandle(AlarmsRuntime().m_eventHistoryConnection);
        return OpenEventSaveConnection() != nullptr ? 1 : 0;
    });
}
