// Tests of the database library's wrappers: the stand-bys when the library or one entry
// point is missing, binding once from many threads, the records' copies and the merge
// with the default configuration. The library is a small one of the test's own,
// registered as "HalvetADO.dll"; each test starts with a fresh binding (a renewed
// history room).
#include "history/database_library.h"

#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/module_table.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::to_entry_point;

// Only the address is used: fake_open hands it out as the table handle, so a test can tell an open
// that reached the library from the stand-by's nullptr.
int table_marker = 0;

void* fake_open(const char16_t*, const char16_t*, int32_t, const char16_t* const*, const int32_t*,
                int32_t, const int32_t*, int32_t, const int32_t*, int32_t) {
    return &table_marker;
}
// The fakes ignore their arguments and answer with numbers the stand-bys do not give: query 3
// against 0, delete 2 against -1, sync status 1 against -1, add 1 against 0. A changed number must
// stay different from its stand-by, or the tests can no longer tell the two apart.
int32_t fake_query(void*, int32_t, const int32_t*, int32_t, const _CHvADOCriteria*, int32_t,
                   const int32_t*, int32_t, int32_t) {
    return 3;
}
int32_t fake_delete(void*, int32_t, const _CHvADOCriteria*) {
    return 2;
}
int32_t fake_sync_status(void*) {
    return 1;
}
int32_t fake_add(void*, const _CHvADOValue*) {
    return 1;
}
// Shared by the whole test program and filled without a lock, so a test clears it before its own
// close and closes from one thread only.
std::vector<void*> closed_handles;
void fake_close(void* handle) {
    closed_handles.push_back(handle);
}
int32_t fake_get_int(const _CHvADOValue* value) {
    return value->integer;
}
// Sets the type together with the number, because a value's copy takes only the member that its
// type names.
void fake_set_int(_CHvADOValue* value, int32_t integer) {
    value->type = hvado_integer;
    value->integer = integer;
}
void fake_set_int_criteria(_CHvADOCriteria* criterion, int32_t column, int32_t code,
                           int32_t integer) {
    criterion->column = column;
    criterion->code = code;
    fake_set_int(&criterion->operand, integer);
}
// The connector goes into the same field that holds a comparison code in other criteria; column
// and operand stay as they were.
void fake_set_criteria(_CHvADOCriteria* criterion, int32_t connector) {
    criterion->code = connector;
}

// Registers the test's library; every test starts with it whole and visible.
void register_fake_library() {
    // The names must be spelled as the wrappers look them up. HvADOSync is left out on purpose:
    // the test with one hidden entry point expects its stand-by, so adding it here would change
    // that answer.
    platform::register_module(u"HalvetADO.dll",
                              {{"HvADOOpenFromConfig", 0, to_entry_point(&fake_open)},
                               {"HvADOQuery", 0, to_entry_point(&fake_query)},
                               {"HvADODelete", 0, to_entry_point(&fake_delete)},
                               {"HvADOSyncStatus", 0, to_entry_point(&fake_sync_status)},
                               {"HvADOAdd", 0, to_entry_point(&fake_add)},
                               {"HvADOClose", 0, to_entry_point(&fake_close)},
                               {"HvADOGetInt", 0, to_entry_point(&fake_get_int)},
                               {"HvADOSetInt", 0, to_entry_point(&fake_set_int)},
                               {"HvADOSetIntCriteria", 0, to_entry_point(&fake_set_int_criteria)},
                               {"HvADOSetCriteria", 0, to_entry_point(&fake_set_criteria)}});
}

// The binding and the hidden marks live outside the fixture, in the application's history room and
// the module table, so without a reset on both sides one test's state would reach the next.
class DatabaseLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_fake_library();
        // Drops whatever binding an earlier test left. Nothing is looked up yet: tests hide the
        // library or an entry point after this call and still find it missing at their first
        // wrapper call.
        GetVoxtaneApp().m_history.Renew();
    }
    void TearDown() override {
        // Both marks are cleared whether or not the test set them, since a failed ASSERT leaves
        // the test body early but TearDown still runs.
        platform::set_module_hidden(u"HalvetADO.dll", false);
        platform::set_entry_point_hidden(u"HalvetADO.dll", "HvADODelete", false);
        // Making things visible again is not enough, because a binding that settled on a stand-by
        // keeps it until the room is renewed.
        GetVoxtaneApp().m_history.Renew();
    }
};

// The arrays are locals and end with this call, which is enough because fake_open keeps none of
// its arguments.
void* open_alarm_table() {
    const char16_t* names[] = {u"Al_Start_Time"};
    const int32_t types[] = {hvado_time_stamp};
    const int32_t keys[] = {0};
    return HvADOOpenFromConfig(u"AlarmHistory.xml", u".", 1, names, types, 1, keys, 0, nullptr, 2);
}

// Every kind of criterion setter, each on a criterion filled before the call.
struct CriterionSetter {
    const char* name;
    // A plain function pointer, so the lambdas in the table below can capture nothing and get the
    // criterion as their argument.
    void (*set)(_CHvADOCriteria& criterion);
};
// The fake library offers only the int and connector setters; the table is for the test with the
// library hidden, where all six must behave alike.
const CriterionSetter every_criterion_setter[] = {
    {"bool", [](_CHvADOCriteria& c) { HvADOSetBoolCriteria(c, 1, 1); }},
    {"int", [](_CHvADOCriteria& c) { HvADOSetIntCriteria(c, 1, hvado_less, 4); }},
    {"double", [](_CHvADOCriteria& c) { HvADOSetDoubleCriteria(c, 1, 2.5); }},
    {"time",
     [](_CHvADOCriteria& c) {
         HvADOSetTSCriteria(c, 1, hvado_greater, FILETIME{1, 2});
     }},
    {"text", [](_CHvADOCriteria& c) { HvADOSetStringCriteria(c, 1, u"x"); }},
    {"connector", [](_CHvADOCriteria& c) { HvADOSetCriteria(c, hvado_and); }},
};

TEST_F(DatabaseLibraryTest, AHiddenLibraryMakesEveryOperationAnswerAsNoDatabase) {
    // Has to come before the first wrapper call, as the outcome of a lookup is kept.
    ASSERT_TRUE(platform::set_module_hidden(u"HalvetADO.dll", true));

    EXPECT_EQ(open_alarm_table(), nullptr);
    HvADODBConfig config;
    EXPECT_EQ(HvADOOpenEx(config, u".", 0, nullptr, nullptr), nullptr);
    // The handle is not null, so the answers below come from the missing library and not from a
    // missing table. They differ by operation: delete and sync status answer -1, while query,
    // next, sync and add answer 0.
    EXPECT_EQ(HvADOQuery(&table_marker, 0, nullptr, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(HvADONext(&table_marker, nullptr), 0);
    EXPECT_EQ(HvADODelete(&table_marker, 0, nullptr), -1);
    EXPECT_EQ(HvADOSyncStatus(&table_marker), -1);
    EXPECT_EQ(HvADOSync(&table_marker, FILETIME{0, 0}, FILETIME{1, 0}), 0);
    EXPECT_EQ(HvADOAdd(&table_marker, nullptr), 0);
    EXPECT_EQ(HvADOGetPrimaryTable(&table_marker), nullptr);
    HvADOClose(&table_marker); // does nothing

    for (const CriterionSetter& setter : every_criterion_setter) {
        _CHvADOCriteria criterion;
        // A new criterion already starts as hvado_not_filled, so without another code here a
        // setter that did nothing would pass.
        criterion.code = hvado_equal;
        setter.set(criterion);
        EXPECT_EQ(criterion.code, hvado_not_filled) << setter.name;
    }

    _CHvADOValue value;
    // Starts as a filled text value to show that a setter without its library empties the value
    // instead of leaving the old content valid.
    value.type = hvado_text;
    value.text.assign(u"kept");
    HvADOSetInt(value, 5);
    EXPECT_EQ(value.type, hvado_empty);
    EXPECT_EQ(HvADOGetInt(value), 0);
    // The outputs start with stale content because the getters' stand-bys must still write them:
    // an empty string and a zero time, not what the caller had before.
    char16_t buffer[8] = u"stale";
    HvADOGetString(value, buffer, 8);
    EXPECT_EQ(buffer[0], 0);
    CPelString<64> text(u"stale");
    HvADOGetStringProperty(value, text);
    EXPECT_EQ(std::u16string_view(text.GetString()), u"");
    FILETIME time{7, 7};
    HvADOGetTS(value, time);
    EXPECT_EQ(time.dwLowDateTime, 0u);
    EXPECT_EQ(time.dwHighDateTime, 0u);
}

// One missing entry point puts only its own operation on the stand-by, and stays so for
// the binding's life even when the entry point appears later.
TEST_F(DatabaseLibraryTest, OneHiddenEntryPointLeavesOnlyItsOperationOnTheStandBy) {
    ASSERT_TRUE(platform::set_entry_point_hidden(u"HalvetADO.dll", "HvADODelete", true));

    void* table = open_alarm_table();
    EXPECT_EQ(table, &table_marker);
    EXPECT_EQ(HvADOQuery(table, 0, nullptr, 0, nullptr, 0, nullptr, 0), 3);
    EXPECT_EQ(HvADOSyncStatus(table), 1);
    EXPECT_EQ(HvADODelete(table, 0, nullptr), -1);
    _CHvADOCriteria criterion;
    // The neighbours of the hidden entry point still reach the library: column 2, the comparison
    // code and operand 9 arrive through fake_set_int_criteria.
    HvADOSetIntCriteria(criterion, 2, hvado_less_or_equal, 9);
    EXPECT_EQ(criterion.column, 2);
    EXPECT_EQ(criterion.code, hvado_less_or_equal);
    EXPECT_EQ(criterion.operand.integer, 9);
    // Entry points the library lacks altogether answer with their stand-bys too.
    EXPECT_EQ(HvADOSync(table, FILETIME{0, 0}, FILETIME{1, 0}), 0);

    ASSERT_TRUE(platform::set_entry_point_hidden(u"HalvetADO.dll", "HvADODelete", false));
    EXPECT_EQ(HvADODelete(table, 0, nullptr), -1) << "bound once for the binding's life";
    // The old handle can be used after the renewal because it is just the marker's address, which
    // no room owns.
    GetVoxtaneApp().m_history.Renew();
    EXPECT_EQ(HvADODelete(table, 0, nullptr), 2) << "a new start binds afresh";
}

// Eight threads make their first calls at the same moment: each entry point is looked up
// once, and no thread takes a stand-by because another's load had not finished.
TEST_F(DatabaseLibraryTest, FirstCallsFromEightThreadsBindEachEntryOnce) {
    constexpr int thread_count = 8;
    // Opens only when as many threads have arrived as it was made for, so its count must equal the
    // number of threads started or they wait forever.
    std::latch start(thread_count);
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock; the elements are read only after the joins.
    std::vector<std::string> wrong(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The number t is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            std::string& fault = wrong[t];
            void* table = open_alarm_table();
            if (table != &table_marker)
                fault += " open";
            if (HvADOQuery(table, 0, nullptr, 0, nullptr, 0, nullptr, 0) != 3)
                fault += " query";
            if (HvADOSyncStatus(table) != 1)
                fault += " status";
            if (HvADODelete(table, 0, nullptr) != 2)
                fault += " delete";
            _CHvADOValue value;
            // Each thread stores a different number, 100 to 107, so a value mixed up between
            // threads would show.
            HvADOSetInt(value, t + 100);
            if (HvADOGetInt(value) != t + 100)
                fault += " value";
            if (HvADOAdd(table, &value) != 1)
                fault += " add";
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < thread_count; ++t)
        EXPECT_EQ(wrong[t], "") << "thread " << t << " took stand-bys";
    // Seven different wrappers are called above: open, query, sync status, delete, set int, get
    // int and add. Eight threads make 56 calls but only seven lookups; another wrapper in the
    // thread body raises the number.
    EXPECT_EQ(HistoryRuntime().m_databaseLibrary.LookupsMade(), 7);
}

// A thread's context may be freed after the history room is gone (at unload): its close
// still reaches the library, through a binding of its own.
TEST_F(DatabaseLibraryTest, ACloseAfterTheRoomIsGoneStillReachesTheLibrary) {
    CHistoryRuntime* passing_room = nullptr;
    CreateRoom(passing_room); // the live room for a moment, as at load
    DeleteRoom(passing_room); // and gone, as at unload
    closed_handles.clear();
    HvADOClose(&table_marker);
    // Compares the whole list, so a close that is lost and a close that is passed on twice both
    // fail.
    EXPECT_EQ(closed_handles, std::vector<void*>{&table_marker});
    EXPECT_EQ(HvADOSyncStatus(&table_marker), 1) << "every wrapper works then";
}

// Uses no fixture, as copying and merging records is checked without registering the library.
TEST(DatabaseRecordsTest, AValueCopiesOnlyTheMemberOfItsType) {
    struct Case {
        const char* name;
        uint8_t type;
        // Which members the copy must take over; the others must keep the target's content. A
        // boolean is held in the integer member, and an empty value brings over nothing but its
        // type.
        bool integer, real, text, time;
    };
    const Case cases[] = {
        {"boolean", hvado_boolean, true, false, false, false},
        {"integer", hvado_integer, true, false, false, false},
        {"double", hvado_double, false, true, false, false},
        {"text", hvado_text, false, false, true, false},
        {"time stamp", hvado_time_stamp, false, false, false, true},
        {"empty", hvado_empty, false, false, false, false},
    };
    for (const Case& c : cases) {
        _CHvADOValue source;
        // All members are filled whatever the type, so that copying one too many is noticed. For
        // the integer row the copy ends with integer 41 but still real 1.0, text "kept" and time
        // 1.
        source.type = c.type;
        source.integer = 41;
        source.real = 2.5;
        source.text.assign(u"source text");
        source.time = FILETIME{11, 12};
        _CHvADOValue copy;
        copy.integer = 1;
        copy.real = 1.0;
        copy.text.assign(u"kept");
        copy.time = FILETIME{1, 1};

        copy = source;
        EXPECT_EQ(copy.type, c.type) << c.name;
        EXPECT_EQ(copy.integer, c.integer ? 41 : 1) << c.name;
        EXPECT_EQ(copy.real, c.real ? 2.5 : 1.0) << c.name;
        EXPECT_EQ(copy.text.view(), c.text ? u"source text" : u"kept") << c.name;
        EXPECT_EQ(copy.time.dwLowDateTime, c.time ? 11u : 1u) << c.name;
        // Construction has no earlier content to keep, so a text that is not copied is empty here
        // where the assignment above left "kept".
        const _CHvADOValue constructed(source);
        EXPECT_EQ(constructed.text.view(), c.text ? u"source text" : u"") << c.name;
    }
}

TEST(DatabaseRecordsTest, RecordsStartAsCreatedAndCopiesOwnTheirTexts) {
    _CHvADOCriteria criterion;
    EXPECT_EQ(criterion.code, hvado_not_filled);
    EXPECT_EQ(criterion.operand.type, hvado_empty);
    EXPECT_TRUE(criterion.operand.text.empty());

    HvADODBConfig config;
    EXPECT_EQ(config.primary.connect_timeout, 120);
    EXPECT_EQ(config.primary.create_missing_table, 1);
    EXPECT_EQ(config.secondary_defaults_setting, 0);
    EXPECT_EQ(config.primary_defaults_setting, 1);

    HvADOConfig half;
    half.table_name.assign(u"Alarms");
    half.kept_by_library[0] = 9;
    HvADOConfig copy(half);
    // Changed after the copy was made: if the two shared their text, the copy would now read
    // "Changed".
    half.table_name.assign(u"Changed");
    EXPECT_EQ(copy.table_name.view(), u"Alarms");
    EXPECT_EQ(copy.kept_by_library[0], 0) << "the library's own bytes are not copied";
}

// A half filled with marks of its own, so a test sees which fields a merge took.
HvADOConfig marked_half(std::u16string_view mark, int32_t number, int32_t use_defaults) {
    // The numbers run from number to number + 7: with 10, the timeout is 10, setting708 is 11,
    // settings852 hold 12 to 15, create_missing_table is 16 and setting1012 is 17. Callers pass
    // numbers ten apart, so no value occurs in two halves.
    HvADOConfig half;
    half.use_defaults = use_defaults;
    half.connection1.assign(std::u16string(mark) + u"1");
    half.connection2.assign(std::u16string(mark) + u"2");
    half.connection3.assign(std::u16string(mark) + u"3");
    half.connect_timeout = number;
    half.text4.assign(std::u16string(mark) + u"4");
    half.text5.assign(std::u16string(mark) + u"5");
    half.setting708 = number + 1;
    half.connection6.assign(std::u16string(mark) + u"6");
    for (int i = 0; i < 4; ++i)
        half.settings852[i] = number + 2 + i;
    half.table_name.assign(std::u16string(mark) + u"table");
    half.create_missing_table = number + 6;
    half.setting1012 = number + 7;
    return half;
}

// Whether `half` holds the connection settings of `from` and the table settings of
// `own`, field by field.
void expect_merged(const HvADOConfig& half, const HvADOConfig& from, const HvADOConfig& own,
                   const char* name) {
    EXPECT_EQ(half.connection1.view(), from.connection1.view()) << name;
    EXPECT_EQ(half.connection2.view(), from.connection2.view()) << name;
    EXPECT_EQ(half.connection3.view(), from.connection3.view()) << name;
    EXPECT_EQ(half.connection6.view(), from.connection6.view()) << name;
    EXPECT_EQ(half.connect_timeout, from.connect_timeout) << name;
    EXPECT_EQ(half.setting708, from.setting708) << name;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(half.settings852[i], from.settings852[i]) << name << " setting " << i;
    // text4 and text5 stay with the half's own table settings, although marked_half numbers them
    // in one row with the connection texts.
    EXPECT_EQ(half.text4.view(), own.text4.view()) << name;
    EXPECT_EQ(half.text5.view(), own.text5.view()) << name;
    EXPECT_EQ(half.table_name.view(), own.table_name.view()) << name;
    EXPECT_EQ(half.create_missing_table, own.create_missing_table) << name;
    EXPECT_EQ(half.setting1012, own.setting1012) << name;
    // The flag itself is not merged: a half that took the defaults keeps its 1 although the
    // defaults carry 0, so copying the whole record would fail here.
    EXPECT_EQ(half.use_defaults, own.use_defaults) << name;
}

TEST(DatabaseRecordsTest, MergingFillsOnlyTheHalvesThatUseTheDefaults) {
    struct Case {
        const char* name;
        int32_t primary_uses, secondary_uses;
    };
    // All four combinations, to show that each half follows its own flag and not the other's.
    const Case cases[] = {
        {"neither", 0, 0},
        {"secondary only", 0, 1},
        {"primary only", 1, 0},
        {"both", 1, 1},
    };
    for (const Case& c : cases) {
        HvADODBConfig config;
        config.primary = marked_half(u"p", 10, c.primary_uses);
        config.secondary = marked_half(u"s", 20, c.secondary_uses);
        config.secondary_defaults_setting = 5;
        config.primary_defaults_setting = 6;
        HvADODBConfig defaults;
        // The defaults' own flags are 0 throughout, so only the flags in config can decide what is
        // merged.
        defaults.primary = marked_half(u"dp", 30, 0);
        defaults.secondary = marked_half(u"ds", 40, 0);
        defaults.secondary_defaults_setting = 7;
        defaults.primary_defaults_setting = 8;
        // Taken before the call because the merge changes config in place; the copies own their
        // texts and so keep the earlier state.
        const HvADOConfig primary_before = config.primary;
        const HvADOConfig secondary_before = config.secondary;

        MergeDefaultDBConfig(config, defaults);
        // In the "primary only" case the primary gets connection1 "dp1" and timeout 30 but keeps
        // the table name "ptable", while the secondary stays wholly at its "s" marks and 20.
        expect_merged(config.primary, c.primary_uses ? defaults.primary : primary_before,
                      primary_before, c.name);
        expect_merged(config.secondary, c.secondary_uses ? defaults.secondary : secondary_before,
                      secondary_before, c.name);
        // These two settings lie outside the halves, yet each follows the flag of its half: 5
        // becomes 7 only with the secondary's flag, 6 becomes 8 only with the primary's.
        EXPECT_EQ(config.secondary_defaults_setting, c.secondary_uses ? 7 : 5) << c.name;
        EXPECT_EQ(config.primary_defaults_setting, c.primary_uses ? 8 : 6) << c.name;
    }
}

} // namespace
