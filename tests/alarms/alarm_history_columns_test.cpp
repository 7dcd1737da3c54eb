// The history settings, ticks and the column set of the alarm history table, built from
// [Alarm] of a real application file.
#include "alarms/alarm_column_set.h"
#include "alarms/alarms_runtime.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "platform/clock.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace test_support;

namespace {

// The runtime started on an application file with the given [Alarm] lines.
class HistoryRuntime {
public:
    // The application file is written while the runtime's argument is being evaluated, so it is
    // complete before the runtime starts and reads it.
    explicit HistoryRuntime(std::u16string alarm_lines)
        : runtime(write(product, std::move(alarm_lines))) {}

    // The folder must stay declared before the runtime: members are built in this order and
    // destroyed in reverse, so the folder is there for the runtime's whole life.
    ProductFolder product;
    QuietRuntime runtime;

private:
    // Returns the same folder it was given, which lets the write happen inside the initializer
    // list. The lines follow an [Alarm] heading added after the default file's text.
    static const ProductFolder& write(const ProductFolder& product, std::u16string alarm_lines) {
        product.write_application_file(ProductFolder::default_application_file() + u"[Alarm]\r\n" +
                                       alarm_lines);
        return product;
    }
};

// Copies the names out of the library's array, so the result no longer depends on a later rebuild.
std::vector<std::u16string> column_names() {
    std::vector<std::u16string> names;
    const char16_t* const* columns = ALDBGetColumns();
    for (int index = 0; index < ALDBGetNumberColumns(); ++index)
        names.emplace_back(columns[index]);
    return names;
}

// The key array holds column ordinals; its length comes from a separate call.
std::vector<int32_t> keys() {
    const int32_t* array = ALDBGetKeysArray();
    return std::vector<int32_t>(array, array + ALDBGetNumberKeys());
}

} // namespace

TEST(AlarmHistoryColumns, SetFollowsTheApplicationFile) {
    struct Case {
        const char* name;
        std::u16string lines;
        int count;
        std::u16string last;
        std::vector<int32_t> keys;
        int custom_fields;
    };
    // Nineteen columns are fixed, at 0 to 18. The event time column, if asked for, comes next at
    // 19 and becomes the only key; custom fields follow, so "both" gives 19 + 1 + 2 = 22. At most
    // ten custom columns are made and a negative count makes none, yet ALGetCustomFieldCount
    // returns the configured 12 or -4 unchanged.
    const Case cases[] = {
        {"none configured", u"", 19, u"Al_Deleted", {0, 10, 1, 12, 13}, 0},
        {"three custom fields", u"CustomFields=3\r\n", 22, u"Al_Custom3", {0, 10, 1, 12, 13}, 3},
        {"event time column", u"AddEventTimeColumn=1\r\n", 20, u"Al_Event_Time", {19}, 0},
        {"both", u"AddEventTimeColumn=1\r\nCustomFields=2\r\n", 22, u"Al_Custom2", {19}, 2},
        {"more custom fields than columns",
         u"CustomFields=12\r\n",
         29,
         u"Al_Custom10",
         {0, 10, 1, 12, 13},
         12},
        {"negative count", u"CustomFields=-4\r\n", 19, u"Al_Deleted", {0, 10, 1, 12, 13}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryRuntime history(c.lines);
        const std::vector<std::u16string> names = column_names();
        ASSERT_EQ(static_cast<int>(names.size()), c.count);
        EXPECT_EQ(names.back(), c.last);
        EXPECT_EQ(names[0], u"Al_Start_Time");
        EXPECT_EQ(names[18], u"Al_Deleted");
        EXPECT_EQ(keys(), c.keys);
        EXPECT_EQ(ALGetCustomFieldCount(), c.custom_fields);
        const int32_t* ordinals = ALDBGetColumnsArray();
        for (int index = 0; index < c.count; ++index)
            EXPECT_EQ(ordinals[index], index);
        // An index just outside either end gives an empty string rather than null, which could not
        // be turned into a string here.
        EXPECT_EQ(std::u16string(ALDBGetColumn(-1)), u"");
        EXPECT_EQ(std::u16string(ALDBGetColumn(c.count)), u"");
    }
}

TEST(AlarmHistoryColumns, TypesFollowTheFixedTable) {
    HistoryRuntime history(u"AddEventTimeColumn=1\r\nCustomFields=1\r\n");
    // The fixed columns take the first 19 entries. The event time column at 19 has type 5, like
    // Al_Start_Time at 0, and the custom field at 20 has type 3.
    const std::vector<int32_t> expected = {5, 3, 3, 0, 0, 2, 2, 1, 1, 3, 1,
                                           0, 5, 5, 3, 3, 3, 3, 0, 5, 3};
    ASSERT_EQ(ALDBGetNumberColumns(), static_cast<int>(expected.size()));
    const int32_t* types = ALDBGetColumnTypes();
    EXPECT_EQ(std::vector<int32_t>(types, types + expected.size()), expected);
}

// A key with a column's default name supplies the new name. Without an event time column the first
// custom field sits at 19, and column 1, which has no key, keeps its default.
TEST(AlarmHistoryColumns, KeyOfTheApplicationFileRenamesItsColumn) {
    HistoryRuntime history(u"Al_Message=Text\r\nAl_Custom1=Operator\r\nCustomFields=1\r\n");
    EXPECT_EQ(std::u16string(ALDBGetColumn(2)), u"Text");
    EXPECT_EQ(std::u16string(ALDBGetColumn(19)), u"Operator");
    EXPECT_EQ(std::u16string(ALDBGetColumn(1)), u"Al_Tag");
}

TEST(AlarmHistoryColumns, RebuildKeepsTheArraysHandedOut) {
    HistoryRuntime history(u"CustomFields=1\r\n");
    // These pointers are taken before the rebuild and compared by address afterwards, so the new
    // set has to be written into the same storage for callers that still hold them.
    const char16_t* const* names = ALDBGetColumns();
    const char16_t* message = ALDBGetColumn(2);
    APSetStr(u"Alarm", u"Al_Message", u"Renamed");
    APSetStr(u"Alarm", u"CustomFields", u"2");
    // The settings have changed, but the column set must be told to drop what it built; the calls
    // below then see 19 + 2 = 21 columns.
    AlarmsRuntime().m_alarmColumns.Invalidate();
    EXPECT_EQ(ALDBGetNumberColumns(), 21);
    EXPECT_EQ(ALDBGetColumns(), names);
    EXPECT_EQ(ALDBGetColumn(2), message);
    EXPECT_EQ(std::u16string(names[2]), u"Renamed");
    EXPECT_EQ(std::u16string(names[20]), u"Al_Custom2");
}

// The first two checks show that the values came from the file. After the setters, both the
// getters and the application settings must agree, and the negative lifetime is kept as given.
TEST(AlarmHistorySettings, SettersStoreAndWriteTheApplicationFile) {
    HistoryRuntime history(u"Format=3\r\nFileLifeTime=7\r\n");
    EXPECT_EQ(ALEVGetFormat(), 3);
    EXPECT_EQ(ALEVGetLifeTime(), 7);
    ALEVSetFormat(1);
    ALEVSetLifeTime(-2);
    EXPECT_EQ(ALEVGetFormat(), 1);
    EXPECT_EQ(ALEVGetLifeTime(), -2);
    // The fallback 0 differs from both expected values, so a key that was never written would fail
    // the check.
    EXPECT_EQ(APGetInt(u"Alarm", u"Format", 0), 1);
    EXPECT_EQ(APGetInt(u"Alarm", u"FileLifeTime", 0), -2);
}

TEST(AlarmHistorySettings, TicksAreZeroUntilSetThenTheTickCount) {
    HistoryRuntime history(u"");
    uint32_t now = 5000;
    // The lambda holds a reference to now, so changing the variable moves the clock. The two ticks
    // are set at 5000 and 7000 to show that they are kept apart.
    platform::set_tick_source_for_testing([&now] { return now; });
    EXPECT_EQ(ALEVGetDeleteTick(), 0u);
    EXPECT_EQ(ALEVDBGetTick(), 0u);
    ALEVUpdateDeleteTick();
    now = 7000;
    ALEVDBUpdateTick();
    EXPECT_EQ(ALEVGetDeleteTick(), 5000u);
    EXPECT_EQ(ALEVDBGetTick(), 7000u);
    // The source must be cleared before the test returns, as the lambda refers to a local variable
    // that ends with it.
    platform::set_tick_source_for_testing({});
}
