// Tests of the trend database exports on a library of the test's own registered as
// "HalvetADO.dll": how a group's table is opened, the rows TRDBAdd appends, the sync
// state, the reset of open handles, the lock every handle use runs under, and the
// answers without the library.
#include "exports/mt.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "platform/database_library_forms.h"
#include "platform/text.h"
#include "platform/module_table.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <limits>
#include <string>
#include <vector>

namespace {

using platform::to_entry_point;
using test_support::TagDatabaseFixture;

// The names and types are copied out of the caller's arrays, so they can be compared after the
// open has returned.
struct OpenCall {
    std::u16string path;
    std::vector<std::u16string> names;
    std::vector<int32_t> types;
    int mode = 0;
};

// What the test library saw, and what it answers.
struct FakeLibrary {
    std::vector<OpenCall> opens;
    std::vector<std::vector<_CHvADOValue>> rows;
    std::vector<void*> closed;
    std::vector<_CHvADOCriteria> deleted_with;
    int data_sync_state = 0;
    int batch_sync_state = 0;
    // Once set, this stays set until SetUp replaces the object, so one check at the end of a test
    // covers all the calls before it.
    bool uses_outside_the_lock = false;
    int next_handle = 1;
    // HvADOAdd is given a pointer to values but no count. The number of columns is therefore
    // remembered for each handle when it is opened.
    std::map<void*, int> column_counts;
    std::map<void*, int> modes;
    // The batch table: what updates and queries were given, and the rows a query gives.
    std::vector<int32_t> updated_columns;
    std::vector<_CHvADOValue> updated_values;
    std::vector<_CHvADOCriteria> updated_where;
    std::vector<_CHvADOCriteria> queried_where;
    std::vector<std::vector<_CHvADOValue>> query_rows;
    size_t next_row = 0;
    // When not empty, each query takes the next set of rows from here, and its criteria
    // and order are kept.
    std::vector<std::vector<std::vector<_CHvADOValue>>> result_sets;
    // The two lists grow together, so an entry in one belongs to the query at the same position in
    // the other.
    std::vector<std::vector<_CHvADOCriteria>> queries;
    std::vector<int> query_orders;
    // The QX connection: the names it was opened with and the values sent.
    std::vector<std::u16string> qx_names;
    int qx_opens = 0;
    struct QxSend {
        int column;
        _CHvADOValue value;
        FILETIME time;
        int quality;
    };
    std::vector<QxSend> qx_sends;
} library;

// Only its address is used, as a batch table handle that fake_open did not give out. The sync
// fakes tell the batch table from the data table by it.
int batch_marker = 0;

// Notes the breach in a flag and does not fail at once, so the tests themselves choose where to
// check it.
void note_lock() {
    if (!GetVoxtaneApp().TrendDatabaseLock.IsHeldByCurrentThread())
        library.uses_outside_the_lock = true;
}

void* fake_open(const char16_t* path, const char16_t*, int32_t count, const char16_t* const* names,
                const int32_t* types, int32_t, const int32_t*, int32_t, const int32_t*,
                int32_t mode) {
    OpenCall call{path, {}, {}, mode};
    for (int column = 0; column < count; ++column) {
        call.names.emplace_back(names[column]);
        call.types.push_back(types[column]);
    }
    library.opens.push_back(call);
    // The handles are made-up numbers, 0x1001, 0x1002 and so on, and are never followed as
    // pointers. As none is used twice within a test, a reopened table can be told from the closed
    // one.
    void* handle = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + library.next_handle++));
    library.column_counts[handle] = count;
    library.modes[handle] = mode;
    return handle;
}
void fake_close(void* handle) {
    note_lock();
    library.closed.push_back(handle);
}
int32_t fake_add(void* handle, const _CHvADOValue* values) {
    note_lock();
    // The row is as long as the column list its table was opened with: five values for the
    // four-tag group, the time stamp included.
    library.rows.emplace_back(values, values + library.column_counts[handle]);
    return 1;
}
// Declared ahead because fake_set_int_criteria calls it above its definition.
void fake_set_int(_CHvADOValue* value, int32_t integer);
// Each update replaces what the one before it left, so a test sees only the last one.
int32_t fake_update(void*, int32_t count, const int32_t* columns, const _CHvADOValue* values,
                    int32_t criteria_count, const _CHvADOCriteria* criteria) {
    note_lock();
    library.updated_columns.assign(columns, columns + count);
    library.updated_values.assign(values, values + count);
    library.updated_where.assign(criteria, criteria + criteria_count);
    return 1;
}
int32_t fake_query(void*, int32_t, const int32_t*, int32_t criteria_count,
                   const _CHvADOCriteria* criteria, int32_t, const int32_t* order, int32_t) {
    note_lock();
    // The second number of the order is the direction: the tests expect 1 for a forward read and 0
    // for a backward one. The -1 stands for a query without an order.
    const int order_direction = order != nullptr ? order[1] : -1;
    library.queried_where.assign(criteria, criteria + criteria_count);
    library.next_row = 0;
    // Filling result_sets switches the recording on. Once a query has been recorded it stays on,
    // so queries made after the sets have run out are still counted and get no rows. Otherwise
    // query_rows is given again for every query.
    if (!library.result_sets.empty() || !library.queries.empty()) {
        library.queries.push_back(library.queried_where);
        library.query_orders.push_back(order_direction);
        library.query_rows.clear();
        if (!library.result_sets.empty()) {
            library.query_rows = library.result_sets.front();
            library.result_sets.erase(library.result_sets.begin());
        }
    }
    return static_cast<int32_t>(library.query_rows.size());
}
// Copies the whole row, so the caller's array must hold as many values as the test put into it.
// The answer 0 ends the reading.
int32_t fake_next(void*, _CHvADOValue* values) {
    if (library.next_row >= library.query_rows.size())
        return 0;
    const std::vector<_CHvADOValue>& row = library.query_rows[library.next_row++];
    std::copy(row.begin(), row.end(), values);
    return 1;
}
void fake_end_query(void*) {}
void fake_get_ts(const _CHvADOValue* value, FILETIME* time) {
    *time = value->time;
}
int32_t fake_get_int(const _CHvADOValue* value) {
    return value->integer;
}
// An integer value is converted, so a caller can ask for a real whichever of the two kinds the
// column holds.
double fake_get_double(const _CHvADOValue* value) {
    return value->type == hvado_double ? value->real : value->integer;
}
// No table has a name here. TRDBBatchStart is expected to store one blank in its place.
const char16_t* fake_table_name(void*) {
    return nullptr;
}
// A connector takes up an element of its own between two conditions. Two conditions therefore make
// a list of three and three conditions a list of five, with the conditions at positions 0, 2 and
// 4.
void fake_set_criteria(_CHvADOCriteria* criterion, int32_t connector) {
    criterion->code = connector;
}
void fake_set_int_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                           int32_t integer) {
    criterion->column = column;
    criterion->code = code;
    fake_set_int(&criterion->operand, integer);
}
void fake_set_string_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                              const char16_t* text) {
    criterion->column = column;
    criterion->code = code;
    criterion->operand.type = hvado_text;
    criterion->operand.text.assign(text);
}
void fake_set_bool_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                            int32_t boolean) {
    criterion->column = column;
    criterion->code = code;
    criterion->operand.type = hvado_boolean;
    criterion->operand.integer = boolean;
}
void fake_set_int(_CHvADOValue* value, int32_t integer) {
    value->type = hvado_integer;
    value->integer = integer;
}
void fake_set_double(_CHvADOValue* value, double real) {
    value->type = hvado_double;
    value->real = real;
}
void fake_set_string(_CHvADOValue* value, const char16_t* text) {
    value->type = hvado_text;
    value->text.assign(text);
}
void fake_set_ts(_CHvADOValue* value, const FILETIME* time) {
    value->type = hvado_time_stamp;
    value->time = *time;
}
void fake_set_ts_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                          const FILETIME* time) {
    criterion->column = column;
    criterion->code = code;
    fake_set_ts(&criterion->operand, time);
}
// The 5 is a fixed answer and not a number of stored rows. It only has to come back unchanged from
// TRDBDeleteOld.
int32_t fake_delete(void*, int32_t count, const _CHvADOCriteria* criteria) {
    note_lock();
    library.deleted_with.assign(criteria, criteria + count);
    return 5;
}
int32_t fake_sync(void* handle, FILETIME, FILETIME) {
    note_lock();
    // The handle decides the answer, so a test can give the data table and the batch table
    // different results.
    return handle == &batch_marker ? library.batch_sync_state : library.data_sync_state;
}
int32_t fake_sync_status(void* handle) {
    note_lock();
    return handle == &batch_marker ? library.batch_sync_state : library.data_sync_state;
}
// Always gives three tags, numbered 1 to 3, so a caller with room for fewer has to cut the list
// itself.
void fake_update_tags(void*, std::vector<CVar>* tags) {
    note_lock();
    for (uint16_t tag = 1; tag <= 3; ++tag)
        tags->push_back(CVar{tag, 0, 0, 0, 0, 0});
}

// Every QX open returns this same address, so a reopening is seen by the count in qx_opens and not
// by a new handle.
int qx_marker = 0;
void* fake_qx_open(int32_t, const QXConnectionConfig*, const char16_t*, int32_t count,
                   const char16_t* const* names, const int32_t*) {
    note_lock();
    ++library.qx_opens;
    library.qx_names.assign(names, names + count);
    return &qx_marker;
}
int32_t fake_qx_add(void*, int32_t column, const _CHvADOValue* value,
                    const _CHvADOValue* time_stamp, const _CHvADOValue* quality) {
    note_lock();
    // The value is copied together with the time and quality of its own send, as the caller's
    // objects may be gone when the test looks.
    library.qx_sends.push_back({column, *value, time_stamp->time, quality->integer});
    return 1;
}

// HvADOSetBool shares the function of HvADOSetInt, so a value set through it is recorded with the
// integer type.
void register_fake_library() {
    platform::register_module(
        u"HalvetADO.dll", {{"HvADOOpenFromConfig", 0, to_entry_point(&fake_open)},
                           {"HvADOClose", 0, to_entry_point(&fake_close)},
                           {"HvADOAdd", 0, to_entry_point(&fake_add)},
                           {"HvADOSetInt", 0, to_entry_point(&fake_set_int)},
                           {"HvADOSetDouble", 0, to_entry_point(&fake_set_double)},
                           {"HvADOSetString", 0, to_entry_point(&fake_set_string)},
                           {"HvADOSetTS", 0, to_entry_point(&fake_set_ts)},
                           {"HvADOSetTSCriteria", 0, to_entry_point(&fake_set_ts_criteria)},
                           {"HvADODelete", 0, to_entry_point(&fake_delete)},
                           {"HvADOSync", 0, to_entry_point(&fake_sync)},
                           {"HvADOSyncStatus", 0, to_entry_point(&fake_sync_status)},
                           {"HvADOGetUpdateTags", 0, to_entry_point(&fake_update_tags)},
                           {"HvADOUpdate", 0, to_entry_point(&fake_update)},
                           {"HvADOQuery", 0, to_entry_point(&fake_query)},
                           {"HvADONext", 0, to_entry_point(&fake_next)},
                           {"HvADOEndQuery", 0, to_entry_point(&fake_end_query)},
                           {"HvADOGetTS", 0, to_entry_point(&fake_get_ts)},
                           {"HvADOQXOpen", 0, to_entry_point(&fake_qx_open)},
                           {"HvADOQXAdd", 0, to_entry_point(&fake_qx_add)},
                           {"HvADOGetInt", 0, to_entry_point(&fake_get_int)},
                           {"HvADOGetDouble", 0, to_entry_point(&fake_get_double)},
                           {"HvADOGetPrimaryTable", 0, to_entry_point(&fake_table_name)},
                           {"HvADOGetSecondaryTable", 0, to_entry_point(&fake_table_name)},
                           {"HvADOSetBool", 0, to_entry_point(&fake_set_int)},
                           {"HvADOSetCriteria", 0, to_entry_point(&fake_set_criteria)},
                           {"HvADOSetIntCriteria", 0, to_entry_point(&fake_set_int_criteria)},
                           {"HvADOSetStringCriteria", 0, to_entry_point(&fake_set_string_criteria)},
                           {"HvADOSetBoolCriteria", 0, to_entry_point(&fake_set_bool_criteria)}});
}

CTrendTagInfo trend_tag(std::u16string_view name, std::u16string_view column) {
    CTrendTagInfo tag;
    tag.group_index = 0;
    tag.tag_name = name;
    tag.column_name = column;
    return tag;
}

// The name is copied into a string first, because a string_view need not end with the terminator
// that the call expects.
CVar var_of(std::u16string_view name) {
    const std::u16string text(name);
    CVar var{};
    DBGetVarExt(&var, text.c_str(), nullptr);
    return var;
}

// A database group of a real, an integer, a text and a boolean tag.
class TrendDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_fake_library();
        GetVoxtaneApp().m_history.Renew();
        // The records are cleared after the renewal, so whatever that does with handles of an
        // earlier test is not counted in this one.
        library = FakeLibrary{};
        tags.write_database_file("tagl.txt",
                                 {u"Application tags", u"0|REAL|0|2|-|Real", u"#1|INT|0|1|-|Int",
                                  u"#2|TEXT|0|3|-|Text", u"#3|FLAG|0|0|-|Boolean"});
        ASSERT_EQ(DBOpen(), 1);
        group.storage_kind = 1;
        // The order of the tags fixes the columns. The time stamp takes column 0 of a table, so
        // REAL is column 1 and FLAG column 4.
        group.tags = {trend_tag(u"REAL", u"Level"), trend_tag(u"INT", u"Count"),
                      trend_tag(u"TEXT", u"Note"), trend_tag(u"FLAG", u"Running")};
    }
    void TearDown() override {
        platform::set_module_hidden(u"HalvetADO.dll", false);
        GetVoxtaneApp().m_history.Renew();
    }
    // Stores the test's group as group 0. A change to the member takes effect only through a call
    // like this one. A failed ASSERT leaves just this helper, and the test itself goes on.
    void set_group(int mode = 0) {
        group.BadQualityMode = mode;
        ASSERT_EQ(TRSetGroup(0, &group), 1);
    }

    TagDatabaseFixture tags;
    CTrendGroup group;
};

// The write table (kind 1) and the read table (kind 0) of a group are opened separately, and each
// handle is kept: three calls lead to two opens.
TEST_F(TrendDatabaseTest, AGroupTableIsOpenedOncePerKindFromItsConfiguration) {
    set_group(4);
    void* write = TRDBGetHandle(0, 1);
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(TRDBGetHandle(0, 1), write);
    void* read = TRDBGetHandle(0, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_NE(read, write);
    ASSERT_EQ(library.opens.size(), 2u);
    const OpenCall& open = library.opens[0];
    // File names count from 1, so group 0 has the file with number 001.
    EXPECT_TRUE(open.path.ends_with(u"/TREND001.trd"));
    EXPECT_EQ(open.names, (std::vector<std::u16string>{u"Time_Stamp", u"Level", u"Count", u"Note",
                                                       u"Running"}));
    // In this mode the integer and the boolean column get the type 2 of the real one. Only the
    // text keeps its 3 and the time stamp its 5.
    EXPECT_EQ(open.types, (std::vector<int32_t>{5, 2, 2, 3, 2})) << "mode 4 stores reals";
    EXPECT_EQ(open.mode, 12);
    EXPECT_EQ(library.opens[1].mode, 4);
    // Only database groups have tables.
    group.storage_kind = 0;
    ASSERT_EQ(TRSetGroup(1, &group), 1);
    EXPECT_EQ(TRDBGetHandle(1, 1), nullptr);
    // Group 7 was not set by this test, and asking for its table gives null as well.
    EXPECT_EQ(TRDBGetHandle(7, 1), nullptr);
}

// Each case sets the mode, the value and the quality, adds one row, and then compares both the row
// and the last values kept with the group's tags.
TEST_F(TrendDatabaseTest, AddedRowsCarryTheMarkTheBlankAndTheTagValues) {
    struct Case {
        const char* name;
        int mode;
        double real;
        // Matters for the real tag only, whose value is replaced by the mark when the quality is 0
        // in mode 4.
        unsigned short quality;
        const char16_t* text;
        double stored_real;
        const char16_t* stored_text;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"plain values", 0, 2.25, 192, u"abc", 2.25, u"abc"},
        {"infinity is the mark", 0, infinity, 192, u"x", -1.5e40, u"x"},
        {"an empty text is one blank", 0, 1.0, 192, u"", 1.0, u" "},
        {"quality 0 in mode 4 is the mark", 4, 3.5, 0, u"12.5kg", -1.5e40, u"12.5kg"},
    };
    const CVar real = var_of(u"REAL");
    const CVar text = var_of(u"TEXT");
    const CVar integer = var_of(u"INT");
    const CVar flag = var_of(u"FLAG");
    // These two are written once, as the cases change only the real and the text. They keep their
    // values through all the rows.
    VXWriteInt(&integer, 42, 0);
    VXWriteInt(&flag, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_group(c.mode);
        library.rows.clear();
        VXWriteDouble(&real, c.real, 0);
        // The quality is set after the value, so whatever the write does to it, TRDBAdd sees the
        // quality of the case.
        VXSetQuality(&real, c.quality, 0);
        VXWriteString(&text, c.text, 0);
        ASSERT_EQ(TRDBAdd(0), 1);
        ASSERT_EQ(library.rows.size(), 1u);
        const std::vector<_CHvADOValue>& row = library.rows[0];
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0].type, hvado_time_stamp);
        EXPECT_NE(row[0].time.dwHighDateTime, 0u);
        EXPECT_EQ(row[1].type, hvado_double);
        EXPECT_EQ(row[1].real, c.stored_real);
        // Mode 4 stores the integer as a real, so the 42 is looked for in the field that belongs
        // to the expected type.
        EXPECT_EQ(row[2].type, c.mode == 4 ? hvado_double : hvado_integer);
        EXPECT_EQ(c.mode == 4 ? row[2].real : row[2].integer, 42);
        EXPECT_EQ(row[3].type, hvado_text);
        EXPECT_EQ(std::u16string(row[3].text.view()), c.stored_text);
        // The slot is fetched after the add, so the last values are those this row has just left
        // behind.
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(0);
        const CTrendTagInfo* level = slot->TagAt(0);
        const CTrendTagInfo* note = slot->TagAt(2);
        ASSERT_NE(level, nullptr);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(level->last_value, c.stored_real);
        // In mode 4 the last value of a text tag is the number it begins with, so "12.5kg" gives
        // 12.5. In the other mode tested it stays 0, whatever the text.
        EXPECT_EQ(note->last_value, c.mode == 4 ? 12.5 : 0.0);
    }
    EXPECT_FALSE(library.uses_outside_the_lock);
}

TEST_F(TrendDatabaseTest, SyncStatusIsOneWhenEitherTableIsSynchronised) {
    struct Case {
        bool batch_open;
        int data_state;
        int batch_state;
        int status;
    };
    // A 1 from either table wins. The state 2 of the data table is reported as 0 without a batch
    // table, but comes back as 2 when one is open. The batch state counts only while that table is
    // open.
    const Case cases[] = {
        {false, 1, 0, 1}, {false, 0, 0, 0}, {false, 2, 0, 0},
        {true, 0, 1, 1},  {true, 2, 0, 2},  {true, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The handle is handed over with the group, so no batch has to be started to get an open
        // batch table.
        group.batch_handle = c.batch_open ? &batch_marker : nullptr;
        set_group();
        library.data_sync_state = c.data_state;
        library.batch_sync_state = c.batch_state;
        EXPECT_EQ(TRSyncGroupStatus(0), c.status);
    }
}

TEST_F(TrendDatabaseTest, SyncOfAGroupSynchronisesItsBatchTableWhenOpen) {
    struct Case {
        bool batch_open;
        int data_result;
        int batch_result;
        int result;
    };
    // With no batch table the result is that of the data table alone. With one open both must
    // succeed, so the results 1 and 0 give 0, whichever table failed.
    for (const Case c : {Case{false, 1, 0, 1}, Case{false, 0, 1, 0}, Case{true, 1, 0, 0},
                         Case{true, 1, 1, 1}, Case{true, 0, 1, 0}}) {
        group.batch_handle = c.batch_open ? &batch_marker : nullptr;
        set_group();
        library.data_sync_state = c.data_result;
        library.batch_sync_state = c.batch_result;
        EXPECT_EQ(TRSyncGroup(0, FILETIME{0, 1}, FILETIME{0, 2}), c.result);
    }
}

TEST_F(TrendDatabaseTest, DeleteOldAndUpdateTagsUseTheWriteTable) {
    set_group();
    // The count returned by the library is passed on. The single condition asks for a time stamp,
    // column 0, below a limit.
    EXPECT_EQ(TRDBDeleteOld(0, 3), 5);
    ASSERT_EQ(library.deleted_with.size(), 1u);
    EXPECT_EQ(library.deleted_with[0].column, 0);
    EXPECT_EQ(library.deleted_with[0].code, hvado_less);
    CVar found[2] = {};
    // The library offers three tags but there is room for two, so two are returned and the third
    // is dropped.
    EXPECT_EQ(TRDBGetUpdateTags(0, found, 2), 2);
    EXPECT_EQ(found[1].tag, 2);
    EXPECT_FALSE(library.uses_outside_the_lock);
}

TEST_F(TrendDatabaseTest, ResetReopensTheOpenTablesAndClosesTheQxConnection) {
    set_group();
    void* write = TRDBGetHandle(0, 1);
    ASSERT_NE(write, nullptr);
    TRDBReset(0);
    // The read table was never opened, so just one handle is closed.
    EXPECT_EQ(library.closed, std::vector<void*>{write});
    // The new open happens during the reset itself. The TRDBGetHandle further down then finds the
    // table ready, and the number of opens stays at two.
    ASSERT_EQ(library.opens.size(), 2u) << "only the write table was open";
    EXPECT_EQ(library.opens[1].mode, 12);
    void* reopened = TRDBGetHandle(0, 1);
    EXPECT_NE(reopened, write);
    EXPECT_EQ(library.opens.size(), 2u);
    EXPECT_FALSE(library.uses_outside_the_lock);
}

TEST_F(TrendDatabaseTest, WithoutTheLibraryEveryTableExportAnswersNoTableSilently) {
    set_group();
    platform::set_module_hidden(u"HalvetADO.dll", true);
    GetVoxtaneApp().m_history.Renew();
    // The group is set again after the renewal, so that the answers below come from the missing
    // library and not from a missing group.
    set_group();
    // The capture begins after the set-up, so only lines written by the exports would count
    // against them.
    test_support::TraceCapture trace;
    EXPECT_EQ(TRDBGetHandle(0, 1), nullptr);
    EXPECT_EQ(TRDBAdd(0), 0);
    EXPECT_EQ(TRDBDeleteOld(0, 1), 0);
    CVar found[2] = {};
    EXPECT_EQ(TRDBGetUpdateTags(0, found, 2), 0);
    EXPECT_EQ(TRSyncGroup(0, FILETIME{}, FILETIME{0, 1}), 0);
    // The status has an answer of its own for no table, -1, which keeps it apart from the 0 of a
    // table that is not synchronised.
    EXPECT_EQ(TRSyncGroupStatus(0), -1);
    TRDBReset(0);
    EXPECT_EQ(trace.lines, std::vector<std::u16string>{});
}

TEST_F(TrendDatabaseTest, BatchColumnsAreTheApplicationFilesNamesAndTheFixedTables) {
    const char16_t* const* names = TRDBGetBatchColumns();
    ASSERT_NE(names, nullptr);
    // The names are read by the count of a second export, so the two have to agree for the
    // comparison to hold.
    std::vector<std::u16string> read(names, names + TRDBGetBatchNumberColumns());
    EXPECT_EQ(read, (std::vector<std::u16string>{u"Group_Number", u"Batch_Name", u"Start_Time",
                                                 u"End_Time", u"Pri_Table", u"Sec_Table",
                                                 u"Description", u"Deleted"}));
    // The types belong to the names above by position: 5 for the two times, 3 for the texts, and 0
    // for the Deleted column.
    EXPECT_EQ(std::vector<int32_t>(TRDBGetBatchColumnTypes(), TRDBGetBatchColumnTypes() + 8),
              (std::vector<int32_t>{1, 3, 5, 5, 3, 3, 3, 0}));
    // The keys are positions in the same list: Group_Number, Batch_Name and Start_Time. Two runs
    // of one batch name therefore differ by their start.
    EXPECT_EQ(std::vector<int32_t>(TRDBGetBatchKeysArray(),
                                   TRDBGetBatchKeysArray() + TRDBGetBatchNumberKeys()),
              (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(TRDBGetBatchColumnsArray()[7], 7);
}

TEST_F(TrendDatabaseTest, TrendFileInfoMapsUpperCaseNamesToPositions) {
    // One name is given in lower case to show that the map's key is made in upper case.
    group.tags[1].tag_name = u"int";
    set_group();
    // The entry that is already there must survive, since the call adds the tags of the group and
    // does not clear the map.
    std::map<std::u16string, int> names{{u"OLD", 9}};
    EXPECT_EQ(TRDBGetTrendFileInfo(0, nullptr, 0, 1.0, nullptr, nullptr, &names), 1);
    EXPECT_EQ(names, (std::map<std::u16string, int>{
                         {u"OLD", 9}, {u"REAL", 0}, {u"INT", 1}, {u"TEXT", 2}, {u"FLAG", 3}}));
    CTrendGroup empty;
    ASSERT_EQ(TRSetGroup(1, &empty), 1);
    EXPECT_EQ(TRDBGetTrendFileInfo(1, nullptr, 0, 1.0, nullptr, nullptr, &names), 0);
}

_CHvADOValue time_value(uint32_t high) {
    _CHvADOValue value;
    value.type = hvado_time_stamp;
    // A high part of 0 gives a time that is zero throughout, which in the end column marks a batch
    // still running. Any other high part gets the low part 1.
    value.time = FILETIME{high == 0 ? 0u : 1u, high};
    return value;
}

// Rows of the batch table with the given start and end (the other columns empty).
std::vector<_CHvADOValue> batch_row(uint32_t start_high, uint32_t end_high) {
    // One value more than the eight batch columns, just as data_row has one more than the five
    // columns its table is opened with.
    std::vector<_CHvADOValue> row(9);
    row[2] = time_value(start_high);
    row[3] = time_value(end_high);
    return row;
}

TEST_F(TrendDatabaseTest, ABatchStartsUnderItsLastPartInUpperCaseAndAnEmptyNameOnlyEndsIt) {
    set_group();
    // Only the part after the last backslash is kept, so "\Lots\lot7" becomes LOT7.
    ASSERT_EQ(TRDBBatchStart(0, u"\\Lots\\lot7", nullptr), 1);
    ASSERT_EQ(library.rows.size(), 1u);
    const std::vector<_CHvADOValue>& row = library.rows[0];
    ASSERT_EQ(row.size(), 8u);
    // The table counts groups from 1, so group 0 is stored as 1.
    EXPECT_EQ(row[0].integer, 1);
    EXPECT_EQ(std::u16string(row[1].text.view()), u"LOT7");
    // The end stays zero for as long as the batch runs.
    EXPECT_EQ(row[3].time.dwHighDateTime, 0u);
    // The missing table name, like the null description further down, is stored as one blank and
    // not as an empty text.
    EXPECT_EQ(std::u16string(row[4].text.view()), u" ");
    EXPECT_EQ(std::u16string(row[6].text.view()), u" ");
    // This is a reference into the stored group and not a copy, so the same variable shows the
    // name cleared after the batch has ended.
    const CTrendGroup& stored = HistoryRuntime().m_trendGroups.TrendGroupAt(0)->Group();
    EXPECT_EQ(stored.batch_name, u"LOT7");
    // All the opens are searched, because the test does not lay down which tables are opened or in
    // what order.
    EXPECT_TRUE(std::any_of(library.opens.begin(), library.opens.end(), [](const OpenCall& open) {
        return open.mode == 6 && open.path.ends_with(u"/BatchHistory.trd") &&
               open.names.size() == 8;
    }));
    // An empty name ends the running batch: its end is written, no batch starts.
    EXPECT_EQ(TRDBBatchStart(0, u"", u"x"), 0);
    // Column 3 is End_Time, the only column an ended batch changes.
    EXPECT_EQ(library.updated_columns, std::vector<int32_t>{3});
    // Three conditions and two connectors make five entries. The batch name is at position 2 and
    // the start time, column 2, at position 4, so an earlier run of the same name is not ended
    // again.
    ASSERT_EQ(library.updated_where.size(), 5u);
    EXPECT_EQ(std::u16string(library.updated_where[2].operand.text.view()), u"LOT7");
    EXPECT_EQ(library.updated_where[4].column, 2);
    EXPECT_EQ(library.rows.size(), 1u);
    EXPECT_EQ(stored.batch_name, u"");
    EXPECT_EQ(TRDBBatchEnd(0), 0) << "no batch runs";
    EXPECT_FALSE(library.uses_outside_the_lock);
}

TEST_F(TrendDatabaseTest, ABatchIntervalRunsFromTheFirstStartToTheLastEndOrTheUtcNow) {
    set_group();
    // The same batch name ran twice. The interval takes the start of the first row and the end of
    // the last, 10 to 40, and so spans the gap from 20 to 30 as well.
    library.query_rows = {batch_row(10, 20), batch_row(30, 40)};
    FILETIME start{};
    FILETIME end{};
    ASSERT_EQ(TRDBGetBatchInterval(0, u"lot7", &start, &end), 1);
    EXPECT_EQ(start.dwHighDateTime, 10u);
    EXPECT_EQ(end.dwHighDateTime, 40u);
    ASSERT_EQ(library.queried_where.size(), 5u);
    // The name is searched for in upper case, as it was stored when the batch started.
    EXPECT_EQ(std::u16string(library.queried_where[2].operand.text.view()), u"LOT7");
    EXPECT_EQ(library.queried_where[4].column, 7) << "deleted batches are left out";
    EXPECT_EQ(library.queried_where[4].operand.integer, 0);
    // A running batch (end zero) ends at the UTC now.
    library.query_rows = {batch_row(10, 0)};
    // The clock is read before and after the call. The end must lie between the two readings,
    // which makes the check exact without stopping the clock.
    const uint64_t before = platform::filetime_to_u64(platform::system_time_as_filetime());
    ASSERT_EQ(TRDBGetBatchInterval(0, u"lot7", &start, &end), 1);
    const uint64_t after = platform::filetime_to_u64(platform::system_time_as_filetime());
    EXPECT_GE(platform::filetime_to_u64(end), before);
    EXPECT_LE(platform::filetime_to_u64(end), after);
    // No row that is not deleted: neither the interval nor the existence test finds it.
    library.query_rows.clear();
    EXPECT_EQ(TRDBGetBatchInterval(0, u"lot7", &start, &end), 0);
    EXPECT_EQ(TRBatchExist(0, u"lot7"), 0);
    EXPECT_EQ(TRDBGetBatchInterval(0, u"", &start, &end), 0);
}

TEST_F(TrendDatabaseTest, AFileGroupDeletesOnlyHistoryFilesInsideTheHistoryFolder) {
    group.storage_kind = 0;
    set_group();
    std::filesystem::path folder(platform::utf16_to_utf8(GetVoxtaneApp().m_folders.history_folder));
    // A path that ends in a slash has no file name. Taking its parent only drops that slash, and
    // without this the parent taken below would still be the history folder itself.
    if (!folder.has_filename())
        folder = folder.parent_path();
    std::filesystem::create_directories(folder / "sub");
    const std::filesystem::path outside = folder.parent_path() / "outside.hst";
    for (const std::filesystem::path& file :
         {folder / "a.hst", folder / "sub" / "b.HST", folder / "notes.txt", outside})
        std::ofstream(file) << "x";
    // The link lies in the folder and has the right extension, but its target does not lie there.
    // Neither the deletion nor its effect may reach the target.
    std::filesystem::create_symlink(outside, folder / "link.hst");
    struct Case {
        std::string name;
        int result;
        std::filesystem::path kept; // empty: the file is gone
    };
    // A name without a folder in front is taken from the history folder, with the backslash as
    // separator, and the extension may be in capitals. A wrong extension, a path that leaves the
    // folder, a link out of it and a missing file all give 0.
    const Case cases[] = {
        {(folder / "a.hst").string(), 1, {}},
        {"sub\\b.HST", 1, {}},
        {(folder / "notes.txt").string(), 0, folder / "notes.txt"},
        {(folder / ".." / "outside.hst").string(), 0, outside},
        {outside.string(), 0, outside},
        {(folder / "link.hst").string(), 0, outside},
        {(folder / "missing.hst").string(), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::TraceCapture trace;
        // Each char is widened on its own, which gives the right text only for names in plain
        // ASCII.
        const std::u16string name(c.name.begin(), c.name.end());
        EXPECT_EQ(TRBatchDelete(0, name.c_str()), c.result);
        // Each refusal writes exactly one trace line, and a deletion writes none.
        EXPECT_EQ(trace.lines.size(), c.result == 1 ? 0u : 1u);
        if (!c.kept.empty()) {
            EXPECT_TRUE(std::filesystem::exists(c.kept));
        }
    }
    // The two successful cases are checked here, because an empty kept path says nothing about the
    // file itself.
    EXPECT_FALSE(std::filesystem::exists(folder / "a.hst"));
    EXPECT_FALSE(std::filesystem::exists(folder / "sub" / "b.HST"));
}

// File times count steps of 100 nanoseconds, so a minute is 600,000,000 of them.
constexpr uint64_t minute = 600000000ULL;
constexpr uint64_t hour = 60 * minute;
// The fixed point the windows are reckoned from. It is not a midnight in UTC; the tests use only
// distances from it. It does fall in summer, which the Berlin test needs for its two hours.
constexpr uint64_t day_start = 133000000000000000ULL;

// A fetched row of the four-tag group: time stamp, four values, the bias in minutes.
std::vector<_CHvADOValue> data_row(uint64_t stamp, double value, int bias) {
    std::vector<_CHvADOValue> row(6);
    row[0].type = hvado_time_stamp;
    row[0].time = platform::u64_to_filetime(stamp);
    for (int column = 1; column <= 4; ++column) {
        row[static_cast<size_t>(column)].type = hvado_double;
        row[static_cast<size_t>(column)].real = value + column;
    }
    row[5].type = hvado_integer;
    row[5].integer = bias;
    return row;
}

uint64_t criterion_time(const _CHvADOCriteria& criterion) {
    return platform::filetime_to_u64(criterion.operand.time);
}

struct ReadRows {
    std::vector<uint64_t> times;
    std::vector<double> first_values;
    int result = 0;
};

// Calls TRDBGetRegisters for group 0 with day_start as the start time and copies out what came
// back. The 16 rows leave room for boundary rows beyond the maximum of 10 that the tests ask for.
ReadRows read_rows(bool backward, double hours, int maximum, const char16_t* batch,
                   uint64_t back_offset, bool boundary) {
    // Each row points into this vector, so it has to outlive the call and must not change its size
    // after the pointers are set.
    std::vector<std::array<double, 4>> values(16);
    std::vector<TrendRow> rows(16);
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row].values = values[row].data();
    // If the call never sets the count, the -1 leaves the result empty.
    int count = -1;
    const FILETIME start = platform::u64_to_filetime(day_start);
    const FILETIME offset = platform::u64_to_filetime(back_offset);
    ReadRows read;
    read.result = TRDBGetRegisters(rows.data(), &count, 0, &start, backward ? 1 : 0, hours, maximum,
                                   batch, &offset, boundary ? 1 : 0);
    for (int row = 0; row < count; ++row) {
        read.times.push_back(platform::filetime_to_u64(rows[static_cast<size_t>(row)].time));
        // Taken from the buffer at this position and not through the row's own pointer, so the
        // values must stand in the order of the rows.
        read.first_values.push_back(values[static_cast<size_t>(row)][0]);
    }
    return read;
}

TEST_F(TrendDatabaseTest, ReadWindowsRunFromTheStartOrEndTheOffsetBeforeIt) {
    test_support::ScopedTimeZone utc("UTC");
    set_group();
    struct Case {
        const char* name;
        bool backward;
        uint64_t offset;
        uint64_t begin;
        uint64_t end;
        int order;
    };
    const Case cases[] = {
        {"forward", false, 0, day_start, day_start + 2 * hour + 36000, 1},
        {"backward", true, 0, day_start - 2 * hour - 3600, day_start, 0},
        {"backward with an offset", true, hour, day_start - 3 * hour - 3600, day_start - hour, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.queries.clear();
        library.query_orders.clear();
        // One set without rows. It switches on the recording of queries and makes the read return
        // 0.
        library.result_sets = {{}};
        EXPECT_EQ(read_rows(c.backward, 2.0, 10, nullptr, c.offset, false).result, 0);
        ASSERT_EQ(library.queries.size(), 1u) << "no boundary rows without the flag";
        const std::vector<_CHvADOCriteria>& where = library.queries[0];
        ASSERT_EQ(where.size(), 3u);
        EXPECT_EQ(where[0].code, hvado_greater_or_equal);
        EXPECT_EQ(criterion_time(where[0]), c.begin);
        EXPECT_EQ(where[2].code, hvado_less_or_equal);
        EXPECT_EQ(criterion_time(where[2]), c.end);
        EXPECT_EQ(library.query_orders[0], c.order);
    }
}

TEST_F(TrendDatabaseTest, RowsOfMixedBiasesComeBackInUtcOrderWithTheBoundaryRows) {
    test_support::ScopedTimeZone utc("UTC");
    set_group();
    struct Case {
        bool backward;
        bool boundary;
        std::vector<double> values; // first value of each row returned, in order
    };
    // Before the window: 1 (UTC start - 5 min); in it: 2 at +30, 3 stored at -20 with
    // bias 60 (UTC +40), 4 at +35; after it: 5 (+3 h).
    const Case cases[] = {
        {false, false, {2, 4, 3}},
        {false, true, {1, 2, 4, 3, 5}},
        {true, false, {3, 4, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.backward << c.boundary);
        library.queries.clear();
        // The fake gives these rows whatever the conditions say, and not in UTC order: +30, +40
        // and +35 minutes, with the first values 2, 3 and 4. The read has to put them in order by
        // UTC itself.
        const auto in_window = std::vector<std::vector<_CHvADOValue>>{
            data_row(day_start + 30 * minute, 1, 0), data_row(day_start - 20 * minute, 2, 60),
            data_row(day_start + 35 * minute, 3, 0)};
        // The sets are used up in the order of the queries, so the boundary read asks first for
        // the row before the window, then for the one after it, and last for the window.
        if (c.boundary)
            library.result_sets = {{data_row(day_start - 5 * minute, 0, 0)},
                                   {data_row(day_start + 3 * hour, 4, 0)},
                                   in_window};
        else
            library.result_sets = {in_window};
        ReadRows read = c.backward ? read_rows(true, 2.0, 10, nullptr, 0, false)
                                   : read_rows(false, 2.0, 10, nullptr, 0, c.boundary);
        EXPECT_EQ(read.result, 1);
        EXPECT_EQ(read.first_values, c.values);
        // The order is checked on the returned times too, rising for a forward read and falling
        // for a backward one.
        EXPECT_TRUE(
            std::is_sorted(read.times.begin(), read.times.end(),
                           [&](uint64_t a, uint64_t b) { return c.backward ? a > b : a < b; }));
    }
}

TEST_F(TrendDatabaseTest, ABatchReadLooksForNoRowAfterAtOffsetZeroNorBeforeItsStart) {
    // In summer time (+2 h): the table compares local times, the batch's are UTC.
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    set_group();
    // The batch ran 10:00 to 12:00 UTC of the day; a 5-hour window reaches before it.
    library.result_sets = {{batch_row(0, 0)}, {}};
    // The times built by batch_row are replaced by real ones: columns 2 and 3 are the start and
    // the end, 10 and 12 hours after day_start.
    library.result_sets[0][0][2].time = platform::u64_to_filetime(day_start + 10 * hour);
    library.result_sets[0][0][3].time = platform::u64_to_filetime(day_start + 12 * hour);
    library.queries.clear();
    // The call asks for a forward read, yet a batch is read backward from its end, as the order 0
    // below confirms.
    ReadRows read = read_rows(false, 5.0, 10, u"\\Lots\\lot7", 0, true);
    EXPECT_EQ(read.result, 0);
    ASSERT_EQ(library.queries.size(), 2u) << "the batch, then only the main query";
    const std::vector<_CHvADOCriteria>& where = library.queries[1];
    ASSERT_EQ(where.size(), 3u);
    EXPECT_EQ(criterion_time(where[2]), day_start + 14 * hour) << "backward from the end";
    // The start of 10 hours UTC is 12 hours in local time. The batch lasted two hours, so the five
    // asked for are cut to two, and the begin again lies 3,600 steps earlier.
    EXPECT_EQ(criterion_time(where[0]), day_start + 12 * hour - 3600)
        << "hours cut to the batch's length";
    EXPECT_EQ(library.query_orders[1], 0);
}

TEST_F(TrendDatabaseTest, QxValuesGoWithTheirQualityAndTheTagsTimeWhenNoneIsGiven) {
    group.storage_kind = 3;
    set_group();
    const CVar real = var_of(u"REAL");
    VXWriteDouble(&real, 6.5, 0);
    VXSetQuality(&real, 64, 0);
    FILETIME tag_time{};
    // Read after both writes, so this is the time the tag has when its value is sent.
    VXGetTimeStamp(&real, &tag_time);
    // A time of zero stands for no time given, and the tag's own time is sent in its place.
    EXPECT_EQ(TRQXAdd(0, 0, FILETIME{0, 0}), 1);
    EXPECT_EQ(TRQXAdd(0, 2, FILETIME{7, 8}), 1);
    // The four tags have the columns 0 to 3. A refused column must not send anything, which the
    // count of two sends below confirms.
    EXPECT_EQ(TRQXAdd(0, 4, FILETIME{7, 8}), 0) << "a column outside the group";
    EXPECT_EQ(library.qx_opens, 1);
    // Unlike a table's list, this one has no time stamp column, since each value is sent with a
    // time of its own.
    EXPECT_EQ(library.qx_names,
              (std::vector<std::u16string>{u"Level", u"Count", u"Note", u"Running"}));
    ASSERT_EQ(library.qx_sends.size(), 2u);
    EXPECT_EQ(library.qx_sends[0].column, 0);
    EXPECT_EQ(library.qx_sends[0].value.real, 6.5);
    EXPECT_EQ(library.qx_sends[0].quality, 64);
    EXPECT_EQ(platform::filetime_to_u64(library.qx_sends[0].time),
              platform::filetime_to_u64(tag_time));
    EXPECT_EQ(library.qx_sends[1].value.type, hvado_text);
    EXPECT_EQ(library.qx_sends[1].time.dwHighDateTime, 8u);
    // Reset closes the connection; the next send opens it again.
    TRDBReset(0);
    // The connection is closed through the same library function as the tables, so its handle
    // turns up in the same list.
    EXPECT_EQ(library.closed, std::vector<void*>{&qx_marker});
    // The next send opens the connection again by itself, with no other call needed after the
    // reset.
    EXPECT_EQ(TRQXAdd(0, 1, FILETIME{7, 8}), 1);
    EXPECT_EQ(library.qx_opens, 2);
    // Only QX groups send.
    group.storage_kind = 1;
    ASSERT_EQ(TRSetGroup(1, &group), 1);
    EXPECT_EQ(TRQXAdd(1, 0, FILETIME{7, 8}), 0);
    EXPECT_FALSE(library.uses_outside_the_lock);
}

} // namespace
