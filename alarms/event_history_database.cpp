// The columns of the event history table, its connections, and events as rows.
#include "alarms/event_history_database.h"

#include "alarms/alarms_runtime.h"
#include "alarms/custom_field_columns.h"
#include "exports/ap.h"
#include "foundation/date_time.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "history/database_library.h"
#include "history/history_seams.h"
#include "platform/clock.h"
#include "platform/sync.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

constexpr int open_mode_query = 2;
constexpr int open_mode_save = 10;
constexpr int history_format_database = 1;
constexpr int column_name_size = 255; // 254 characters and the terminator

// One column of the table. `key` is the configuration key and also the default for the column's
// name.
struct CEventDbColumn {
    const char16_t* key;
    int32_t type;
};

// An entry's place is its ordinal, so the order must agree with the event_column constants. The
// nine texts from Ev_Info to Ev_Source must stay together in this order, because SaveEventRow and
// ReadEventRow count through them from event_column_info.
constexpr CEventDbColumn event_db_columns[event_column_table_size] = {
    {u"Ev_Type", hvado_integer},  {u"Ev_Time", hvado_time_stamp}, {u"Ev_Info", hvado_text},
    {u"Ev_User", hvado_text},     {u"Ev_User_Full", hvado_text},  {u"Ev_Message", hvado_text},
    {u"Ev_Value", hvado_text},    {u"Ev_Prev_Value", hvado_text}, {u"Ev_Station", hvado_text},
    {u"Ev_Comment", hvado_text},  {u"Ev_Source", hvado_text},     {u"Ev_Deleted", hvado_boolean},
    {u"Ev_Custom1", hvado_text},  {u"Ev_Custom2", hvado_text},    {u"Ev_Custom3", hvado_text},
    {u"Ev_Custom4", hvado_text},  {u"Ev_Custom5", hvado_text},    {u"Ev_Custom6", hvado_text},
    {u"Ev_Custom7", hvado_text},  {u"Ev_Custom8", hvado_text},    {u"Ev_Custom9", hvado_text},
    {u"Ev_Custom10", hvado_text},
};

// Takes the types out of the column table at compile time, so the separate array that the open
// call needs cannot drift from the table.
constexpr std::array<int32_t, event_column_table_size> make_types() {
    std::array<int32_t, event_column_table_size> types{};
    for (int index = 0; index < event_column_table_size; ++index)
        types[index] = event_db_columns[index].type;
    return types;
}

constexpr std::array<int32_t, event_column_table_size> make_ordinals() {
    std::array<int32_t, event_column_table_size> ordinals{};
    for (int index = 0; index < event_column_table_size; ++index)
        ordinals[index] = index;
    return ordinals;
}

constexpr std::array<int32_t, event_column_table_size> column_types = make_types();
constexpr std::array<int32_t, event_column_table_size> column_ordinals = make_ordinals();
// Ordinals, not names, so a column that moves in the table is followed through its constant.
constexpr int32_t key_columns[event_key_count] = {event_column_type, event_column_time,
                                                  event_column_info, event_column_message};

// The names live as long as the process, so arrays handed out stay valid across a new
// start, which builds them again in place (writing only what changed).
struct CEventColumnNames {
    // The pointers lead into this object's own arrays, so a copy of the object would still point
    // at the texts of the first. The one instance is the static in column_names.
    CEventColumnNames() {
        for (int index = 0; index < event_column_table_size; ++index)
            pointers[index] = names[index].data();
    }
    std::array<std::array<char16_t, column_name_size>, event_column_table_size> names{};
    std::array<const char16_t*, event_column_table_size> pointers{};
};

CEventColumnNames& column_names() {
    static CEventColumnNames names;
    return names;
}

void build_column_names() {
    CEventColumnNames& stored = column_names();
    for (int index = 0; index < event_column_table_size; ++index) {
        // Zeroed on each round, since the comparison below covers all 255 characters and not just
        // the text up to its terminator.
        char16_t name[column_name_size] = {};
        APGetStr(u"EventLogger", event_db_columns[index].key, event_db_columns[index].key, name,
                 column_name_size);
        std::array<char16_t, column_name_size>& entry = stored.names[index];
        // An unchanged name is not written at all, so a reader that still holds the array from an
        // earlier start is not disturbed by the rebuild.
        if (!std::equal(entry.begin(), entry.end(), name))
            std::copy(std::begin(name), std::end(name), entry.begin());
    }
}

// Opens the table described by EventHistory.xml in the configuration folder. A slash is added only
// where it is missing, and an empty folder gives the bare file name.
void* open_event_table(int mode) {
    const std::u16string folder = APGetAppConfigPath();
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += u"EventHistory.xml";
    static constexpr int32_t time_column_list[] = {event_column_time, -1};
    // EventColumnNames may take RuntimeLock here, on the first use after a start, to build the
    // names.
    return HvADOOpenFromConfig(path.c_str(), folder.c_str(), event_row_column_count,
                               EventColumnNames(), column_types.data(), event_key_count,
                               key_columns, 1, time_column_list, mode);
}

// A text column's value: one blank for an empty text, so that a database that refuses
// empty texts takes the row.
void set_text_or_blank(_CHvADOValue& value, const CPelString<64>& text) {
    HvADOSetString(value, text.GetLength() != 0 ? text.GetString() : u" ");
}

bool history_in_database() {
    return AlarmsRuntime().m_alarmFormat.load() == history_format_database;
}

} // namespace

const char16_t* const* EventColumnNames() {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    // The first test spares the lock once the names are built. The second is needed because
    // another thread may have built them while this one waited for the lock.
    if (!alarms.m_eventColumnsBuilt.load()) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        if (!alarms.m_eventColumnsBuilt.load()) {
            build_column_names();
            // Set after the build, so a thread that sees the flag without taking the lock finds
            // finished names.
            alarms.m_eventColumnsBuilt.store(true);
        }
    }
    return column_names().pointers.data();
}

const int32_t* EventColumnTypes() {
    return column_types.data();
}

const int32_t* EventColumnOrdinals() {
    return column_ordinals.data();
}

const int32_t* EventKeyColumns() {
    return key_columns;
}

// The alarm room under which this thread's query connection was opened.
static thread_local uint64_t query_connection_generation = 0;

// Each thread has its own query connection, kept in its context and opened on first use. The
// result is null when the history is not kept in a database, when the thread has no context, or
// when the open fails.
void* OpenEventQueryConnection() {
    if (!history_in_database())
        return nullptr;
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return nullptr;
    // A connection of an earlier start names that start's configuration.
    const uint64_t generation = AlarmsRuntime().m_generation;
    // A connection opened under generation 3 is closed when the runtime has moved on to 4. The
    // test below opens anew only for a null handle, so the close has to clear it as well.
    if (query_connection_generation != generation)
        CloseDatabaseHandle(context->event_history_query);
    if (context->event_history_query == nullptr) {
        context->event_history_query = open_event_table(open_mode_query);
        // Recorded even if the open gave null; the handle is then still null, so the next call
        // tries again.
        query_connection_generation = generation;
    }
    return context->event_history_query;
}

// Reaches the calling thread's connection only; other threads have to close theirs themselves.
void CloseEventQueryConnection() {
    if (CThreadContext* context = GetCallingThreadContext())
        CloseDatabaseHandle(context->event_history_query);
}

// Unlike the query connection, this one is shared through the alarms runtime and stays open
// between rows. The test and the open take no lock here, so calls must come one at a time.
void* OpenEventSaveConnection() {
    CAlarmsRuntime& alarms = AlarmsRuntime();
    if (!history_in_database())
        return nullptr;
    if (alarms.m_eventHistoryConnection == nullptr)
        alarms.m_eventHistoryConnection = open_event_table(open_mode_save);
    return alarms.m_eventHistoryConnection;
}

// Returns 0 when there is no connection, otherwise what HvADOAdd reports.
int SaveEventRow(const CEventInformation& event) {
    void* table = OpenEventSaveConnection();
    if (table == nullptr)
        return 0;
    // Sized for the whole column table, custom columns included, so the pointer to the first
    // custom value further down stays within the array.
    std::vector<_CHvADOValue> values(event_column_table_size);
    HvADOSetInt(values[event_column_type], event.Type);
    HvADOSetTS(values[event_column_time], event.Time);
    // The order must be that of the columns: index 0 goes to event_column_info and index 8, the
    // source, to the eighth column after it.
    const CPelString<64>* texts[] = {&event.Info,    &event.User,    &event.User_Full,
                                     &event.Message, &event.Value,   &event.Prev_Value,
                                     &event.Station, &event.Comment, &event.Source};
    for (size_t index = 0; index < std::size(texts); ++index)
        set_text_or_blank(values[event_column_info + index], *texts[index]);
    // No custom column takes part in a row.
    WriteCustomFieldColumns(event.CustomText.GetString(), 0,
                            values.data() + event_row_column_count);
    HvADOSetBool(values[event_column_deleted], 0);
    const int added = HvADOAdd(table, values.data());
    // Stored whatever the add returned, so the tick marks the last attempt and not the last
    // success.
    AlarmsRuntime().m_historyDatabaseTick.store(platform::tick_count());
    return added;
}

void ReadEventRow(const _CHvADOValue* values, CEventInformation& event) {
    // Clears what an earlier row left in a record that the caller uses again.
    ResetEventInformation(event);
    event.Type = static_cast<int16_t>(HvADOGetInt(values[event_column_type]));
    HvADOGetTS(values[event_column_time], event.Time);
    // Must list the same fields in the same order as SaveEventRow, or texts would come back in the
    // wrong fields.
    CPelString<64>* texts[] = {&event.Info,    &event.User,    &event.User_Full,
                               &event.Message, &event.Value,   &event.Prev_Value,
                               &event.Station, &event.Comment, &event.Source};
    for (size_t index = 0; index < std::size(texts); ++index)
        HvADOGetStringProperty(values[event_column_info + index], *texts[index]);
    ReadCustomFieldColumns(values + event_row_column_count, event.CustomText, 0);
    // The bias stands directly behind the row's own columns, so `values` must hold at least
    // event_row_column_count + 1 entries.
    const int bias = HvADOGetInt(values[event_row_column_count]);
    if (bias != 0)
        ShiftFileTime(event.Time, bias, event.Time);
    // The shift is already part of Time; a bias left here could be applied a second time.
    event.Bias = 0;
}
