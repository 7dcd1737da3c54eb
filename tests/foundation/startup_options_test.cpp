// Tests of ReadStartupOptions on sample application files: every key of the options
// with its stored form, the defaults, the dump period unit rule and the choice of the
// keyboard entry points.
#include "foundation/startup_options.h"

#include "foundation/voxtane_app.h"
#include "alarms/alarms_runtime.h"
#include "platform/clock.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

using test_support::path_text;
using test_support::ProductFolder;

// Entry points of a keyboard library as the test plays it.
int default_item_answer = -1;
int default_item_calls = 0;
// Holds -2 until the name is asked for. It cannot be -1, which the fake library gives as its own
// answer for no default item.
int item_name_index = -2;

// The count lets a test tell a library that was not asked from one that answered -1.
int fake_get_default_item() {
    ++default_item_calls;
    return default_item_answer;
}

// Item 7 has a name of 300 characters, longer than the stored form may be; every other index gives
// "Numeric".
int fake_get_item_name(int index, char16_t* name, int size) {
    item_name_index = index;
    const std::u16string text = index == 7 ? std::u16string(300, u'k') : u"Numeric";
    // One place is kept for the terminator, so size must be at least 1.
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(name, count);
    // copy does not add a terminator, so it is written here.
    name[count] = u'\0';
    return 1;
}

// The two empty functions serve as two different addresses; the tests compare which one was chosen
// and do not call them.
void fake_standard_show_keyboard() {}
void fake_custom_show_keyboard() {}

// ReadStartupOptions takes its file path from the application object and stores its results in
// global objects. The fixture therefore saves the folders and options, gives each test its own
// file and default options, and restores both.
class StartupOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_folders = app().m_folders;
        saved_options = app().m_startupOptions;
        app().m_folders.application_file = path_text(product.application_file());
        app().m_startupOptions = CStartupOptions();
        // These variables outlive a single test, so each test has to begin with the values that
        // mean "not called yet".
        default_item_answer = -1;
        default_item_calls = 0;
        item_name_index = -2;
    }
    void TearDown() override {
        // An empty source takes away the fixed clock that a test may have set, so later tests do
        // not run on it.
        platform::set_tick_source_for_testing({});
        app().m_folders = saved_folders;
        app().m_startupOptions = saved_options;
    }

    static CVoxtaneApp& app() { return GetVoxtaneApp(); }
    static CStartupOptions& options() { return GetVoxtaneApp().m_startupOptions; }

    // Puts the [Info] section first, adds the given sections and reads the file. The tests call it
    // once each, because the INI cache keeps what it parsed of a path; for another content they
    // use another ProductFolder.
    void read_with(std::u16string_view sections) const {
        product.write_application_file(u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n" +
                                       std::u16string(sections));
        ReadStartupOptions();
    }

    ProductFolder product;
    CApplicationFolders saved_folders;
    CStartupOptions saved_options;
};

// A key for the failure message, the value that was read and the value it should have. Flags and
// periods are both held as int, so one loop checks them all.
struct StoredValue {
    const char* key;
    int stored;
    int expected;
};

TEST_F(StartupOptionsTest, SampleApplicationFile) {
    // The flags written as words come in mixed case on purpose. InvalidateAllTagFields and the tag
    // name option keep their numbers 3 and 4, while 5 for EnforvoDarierWeb is stored as 1.
    read_with(u"[Options]\r\n"
              u"WriteOutOfRange=true\r\n"
              u"CapOutOfRange=TRUE\r\n"
              u"EnableAlarmEventTranslationExprDelimiters=1\r\n"
              u"LocalLog=True\r\n"
              u"BooleanTrueAboveZero=0\r\n"
              u"InvalidateAllTagFields=3\r\n"
              u"EnableTagNameOnRunGlobalProcedureOnTag=4\r\n"
              u"QXApp=1\r\n"
              u"[Desktop]\r\n"
              u"TouchScale=150\r\n"
              u"TouchSystemDefault=Alpha\r\n"
              u"[Alarm]\r\n"
              u"Format=2\r\n"
              u"FileLifeTime=30\r\n"
              u"[Compatibility]\r\n"
              u"EnforvoDarierWeb=5\r\n"
              u"[Dump]\r\n"
              u"LogTasks=1\r\n"
              u"PeriodAsMinutes=0\r\n"
              u"EnablePeriodicDumps=1\r\n"
              u"LogTasksBufferSize=3\r\n"
              u"PeriodicHistorySize=7\r\n"
              u"CompleteDumpPeriod=2\r\n"
              u"StackDumpPeriod=3\r\n");
    const CStartupOptions& o = options();
    // The table copies the options when it is built, so it has to follow the read. The periods are
    // in milliseconds: with PeriodAsMinutes=0 a period of 2 is two hours, 2 * 3600000 = 7200000.
    const StoredValue values[] = {
        {"WriteOutOfRange", o.write_out_of_range, 1},
        {"CapOutOfRange", o.cap_out_of_range, 1},
        {"EnableAlarmEventTranslationExprDelimiters",
         o.enable_alarm_event_translation_expr_delimiters, 1},
        {"LocalLog", o.local_log, 1},
        {"BooleanTrueAboveZero", o.BooleanTrueAboveZero, 0},
        {"InvalidateAllTagFields", o.InvalidateAllTagFields, 3},
        {"EnableTagNameOnRunGlobalProcedureOnTag", o.enable_tag_name_on_run_global_procedure_on_tag,
         4},
        {"QXApp", o.qx_app, 1},
        {"TouchScale", o.touch_scale, 150},
        {"Format", AlarmsRuntime().m_alarmFormat, 2},
        {"FileLifeTime", AlarmsRuntime().m_alarmFileLifeTime, 30},
        {"EnforvoDarierWeb", o.EnforvoDarierWeb, 1},
        {"LogTasks", o.log_tasks, 1},
        {"PeriodAsMinutes", o.period_as_minutes, 0},
        {"EnablePeriodicDumps", o.enable_periodic_dumps, 1},
        {"LogTasksBufferSize", o.log_tasks_buffer_size, 3},
        {"PeriodicHistorySize", o.periodic_history_size, 7},
        {"CompleteDumpPeriod", static_cast<int>(o.complete_dump_period), 2 * 3600000},
        {"StackDumpPeriod", static_cast<int>(o.stack_dump_period), 3 * 3600000},
    };
    for (const StoredValue& v : values)
        EXPECT_EQ(v.stored, v.expected) << v.key;
    EXPECT_EQ(test_support::to_utf8(o.keyboard.touch_system_default), "Alpha");
}

TEST_F(StartupOptionsTest, DefaultsOfAFileWithoutTheKeys) {
    // Values that are not the defaults, so the checks show that the read writes 1 and 100 for
    // missing keys and does not just leave the fields alone.
    options().BooleanTrueAboveZero = 0;
    options().touch_scale = 5;
    read_with(u"");
    const CStartupOptions& o = options();
    // Defaults that are not zero: BooleanTrueAboveZero 1, TouchScale 100, both log sizes 10, a
    // complete dump each 24 hours and a stack dump each hour.
    const StoredValue values[] = {
        {"WriteOutOfRange", o.write_out_of_range, 0},
        {"CapOutOfRange", o.cap_out_of_range, 0},
        {"EnableAlarmEventTranslationExprDelimiters",
         o.enable_alarm_event_translation_expr_delimiters, 0},
        {"LocalLog", o.local_log, 0},
        {"BooleanTrueAboveZero", o.BooleanTrueAboveZero, 1},
        {"InvalidateAllTagFields", o.InvalidateAllTagFields, 0},
        {"EnableTagNameOnRunGlobalProcedureOnTag", o.enable_tag_name_on_run_global_procedure_on_tag,
         0},
        {"QXApp", o.qx_app, 0},
        {"TouchScale", o.touch_scale, 100},
        {"Format", AlarmsRuntime().m_alarmFormat, 0},
        {"FileLifeTime", AlarmsRuntime().m_alarmFileLifeTime, 0},
        {"EnforvoDarierWeb", o.EnforvoDarierWeb, 0},
        {"LogTasks", o.log_tasks, 0},
        {"PeriodAsMinutes", o.period_as_minutes, 0},
        {"EnablePeriodicDumps", o.enable_periodic_dumps, 0},
        {"LogTasksBufferSize", o.log_tasks_buffer_size, 10},
        {"PeriodicHistorySize", o.periodic_history_size, 10},
        {"CompleteDumpPeriod", static_cast<int>(o.complete_dump_period), 24 * 3600000},
        {"StackDumpPeriod", static_cast<int>(o.stack_dump_period), 3600000},
    };
    for (const StoredValue& v : values)
        EXPECT_EQ(v.stored, v.expected) << v.key;
    EXPECT_EQ(o.keyboard.touch_system_default, u"");
}

TEST_F(StartupOptionsTest, MissingApplicationFileGivesTheDefaults) {
    // The folder exists but this file does not. The read must still fill every option as for a
    // file without the keys.
    app().m_folders.application_file = path_text(product.root() / "missing.app");
    ReadStartupOptions();
    EXPECT_EQ(options().touch_scale, 100);
    EXPECT_EQ(options().BooleanTrueAboveZero, 1);
    EXPECT_EQ(options().log_tasks_buffer_size, 10);
    EXPECT_EQ(options().complete_dump_period, 24u * 3600000u);
}

TEST_F(StartupOptionsTest, FlagForms) {
    struct FlagCase {
        const char* label;
        std::u16string line;
        // A pointer to member lets each row name the option it checks, so one loop serves them
        // all.
        int CStartupOptions::*flag;
        int expected;
    };
    // The options read their text by different rules. WriteOutOfRange, CapOutOfRange and LocalLog
    // want the word true in any case, so 1 gives 0. QXApp and the delimiters option want exactly
    // 1, so 2 gives 0. EnforvoDarierWeb takes any non-zero number as 1. BooleanTrueAboveZero keeps
    // the number itself: "12abc" gives 12, and a key with an empty value gives 0, not the default
    // 1.
    const FlagCase cases[] = {
        {"WriteOutOfRange=true", u"[Options]\r\nWriteOutOfRange=true",
         &CStartupOptions::write_out_of_range, 1},
        {"WriteOutOfRange=1 is not TRUE", u"[Options]\r\nWriteOutOfRange=1",
         &CStartupOptions::write_out_of_range, 0},
        {"CapOutOfRange=yes", u"[Options]\r\nCapOutOfRange=yes", &CStartupOptions::cap_out_of_range,
         0},
        {"LocalLog=TRUE", u"[Options]\r\nLocalLog=TRUE", &CStartupOptions::local_log, 1},
        {"delimiters 2", u"[Options]\r\nEnableAlarmEventTranslationExprDelimiters=2",
         &CStartupOptions::enable_alarm_event_translation_expr_delimiters, 0},
        {"QXApp 2", u"[Options]\r\nQXApp=2", &CStartupOptions::qx_app, 0},
        {"EnforvoDarierWeb -1", u"[Compatibility]\r\nEnforvoDarierWeb=-1",
         &CStartupOptions::EnforvoDarierWeb, 1},
        {"EnforvoDarierWeb empty", u"[Compatibility]\r\nEnforvoDarierWeb=",
         &CStartupOptions::EnforvoDarierWeb, 0},
        {"BooleanTrueAboveZero empty reads 0", u"[Options]\r\nBooleanTrueAboveZero=",
         &CStartupOptions::BooleanTrueAboveZero, 0},
        {"BooleanTrueAboveZero 12abc", u"[Options]\r\nBooleanTrueAboveZero=12abc",
         &CStartupOptions::BooleanTrueAboveZero, 12},
    };
    for (const FlagCase& c : cases) {
        // A fresh file per case: the INI cache keeps what it parsed of a path.
        ProductFolder fresh;
        app().m_folders.application_file = path_text(fresh.application_file());
        fresh.write_application_file(c.line + u"\r\n");
        ReadStartupOptions();
        EXPECT_EQ(options().*c.flag, c.expected) << c.label;
    }
}

TEST_F(StartupOptionsTest, DumpPeriodUnits) {
    struct PeriodCase {
        const char* label;
        std::u16string dump_section;
        // 64 bits are needed: 1200 hours are 4320000000 milliseconds, above the 32-bit limit of
        // 4294967295.
        uint64_t complete;
        uint64_t stack;
    };
    // The unit applies to the defaults as well. With PeriodAsMinutes=1 a missing StackDumpPeriod
    // is one minute, 60000, and a missing CompleteDumpPeriod is 24 minutes, not 24 hours. A
    // negative period is stored as 0 and so does not turn into a huge unsigned number.
    const PeriodCase cases[] = {
        {"minutes", u"PeriodAsMinutes=1\r\nCompleteDumpPeriod=2\r\n", 2 * 60000u, 60000u},
        {"hours", u"CompleteDumpPeriod=2\r\n", 2 * 3600000u, 3600000u},
        {"any non-zero unit means minutes", u"PeriodAsMinutes=-4\r\nStackDumpPeriod=5\r\n",
         24 * 60000u, 5 * 60000u},
        {"zero periods", u"CompleteDumpPeriod=0\r\nStackDumpPeriod=0\r\n", 0u, 0u},
        {"1200 hours are 50 days, past 32 bits", u"CompleteDumpPeriod=1200\r\n",
         1200ull * 3600000ull, 3600000u},
        {"the largest value in hours", u"StackDumpPeriod=2147483647\r\n", 24 * 3600000u,
         2147483647ull * 3600000ull},
        {"a negative value is no period", u"CompleteDumpPeriod=-1\r\nStackDumpPeriod=-5\r\n", 0u,
         0u},
    };
    for (const PeriodCase& c : cases) {
        ProductFolder fresh;
        app().m_folders.application_file = path_text(fresh.application_file());
        fresh.write_application_file(u"[Dump]\r\n" + c.dump_section);
        ReadStartupOptions();
        EXPECT_EQ(options().complete_dump_period, c.complete) << c.label;
        EXPECT_EQ(options().stack_dump_period, c.stack) << c.label;
    }
}

TEST_F(StartupOptionsTest, ResetsDumpStateAndHistoryConnections) {
    // A fixed tick makes the two last-dump ticks exact numbers to compare.
    platform::set_tick_source_for_testing([] { return 123456u; });
    // Serves just as an address that is not null. The read has to clear both pointers, since the
    // variable is gone when the test ends.
    int connection = 0;
    AlarmsRuntime().m_alarmHistoryConnection = &connection;
    AlarmsRuntime().m_eventHistoryConnection = &connection;
    // A reference to the state in the application object, so the checks below see what the read
    // has changed.
    CPeriodicDumpState& dumps = app().m_periodicDumps;
    // The counters and carried times all start above zero, so a field that the read forgets is
    // noticed.
    dumps.complete_dump_counter = 4;
    dumps.stack_dump_counter = 9;
    dumps.stack_log_counter = 3;
    dumps.stack_carried_milliseconds = 5;
    dumps.complete_carried_milliseconds = 6;
    read_with(u"");
    EXPECT_EQ(dumps.stack_carried_milliseconds, 0u);
    EXPECT_EQ(dumps.complete_carried_milliseconds, 0u);
    // The last-dump ticks are set to the current tick, not to zero, so the time before this read
    // does not count towards the first period.
    EXPECT_EQ(dumps.last_complete_dump_tick, 123456u);
    EXPECT_EQ(dumps.last_stack_dump_tick, 123456u);
    EXPECT_EQ(dumps.complete_dump_counter, 0);
    EXPECT_EQ(dumps.stack_dump_counter, 0);
    EXPECT_EQ(dumps.stack_log_counter, 0);
    EXPECT_EQ(AlarmsRuntime().m_alarmHistoryConnection, nullptr);
    EXPECT_EQ(AlarmsRuntime().m_eventHistoryConnection, nullptr);
}

TEST_F(StartupOptionsTest, ShowKeyboardChoice) {
    struct ChoiceCase {
        const char* label;
        std::u16string desktop;
        bool custom_present;
        ShowKeyboardEntry expected;
    };
    // A missing key or pelvkstd.dll in any case selects the standard entry point. Every other name
    // in the table selects the custom one, not just pelvkcus.dll. When the custom entry point is
    // missing the choice is null and does not fall back to the standard one.
    const ChoiceCase cases[] = {
        {"default library", u"", true, fake_standard_show_keyboard},
        {"standard library in another case", u"TouchSystemDefaultDLL=pelvkstd.dll\r\n", true,
         fake_standard_show_keyboard},
        {"custom library", u"TouchSystemDefaultDLL=PelVkCus.DLL\r\n", true,
         fake_custom_show_keyboard},
        {"any other library, custom missing", u"TouchSystemDefaultDLL=Other.dll\r\n", false,
         nullptr},
    };
    for (const ChoiceCase& c : cases) {
        ProductFolder fresh;
        app().m_folders.application_file = path_text(fresh.application_file());
        fresh.write_application_file(u"[Desktop]\r\n" + c.desktop);
        CKeyboardState& keyboard = options().keyboard;
        // The entry points must be in place before the read, which chooses between them and leaves
        // them as they are.
        keyboard.standard_show_keyboard = fake_standard_show_keyboard;
        keyboard.custom_show_keyboard = c.custom_present ? fake_custom_show_keyboard : nullptr;
        // Starts with the standard entry point, so the last two rows pass only if the read really
        // replaces it, once with the custom one and once with null.
        keyboard.chosen_show_keyboard = fake_standard_show_keyboard;
        ReadStartupOptions();
        EXPECT_EQ(keyboard.chosen_show_keyboard, c.expected) << c.label;
    }
}

TEST_F(StartupOptionsTest, DefaultKeyboardFromTheStandardLibrary) {
    // The reference stays good over the reads, because ReadStartupOptions fills the same options
    // object.
    CKeyboardState& keyboard = options().keyboard;
    keyboard.standard_get_default_item = fake_get_default_item;
    keyboard.standard_get_item_name = fake_get_item_name;

    // The file names no keyboard, so the library is asked for its default index, 2, and then for
    // the name of that index, "Numeric".
    default_item_answer = 2;
    read_with(u"");
    EXPECT_EQ(item_name_index, 2);
    EXPECT_EQ(test_support::to_utf8(keyboard.touch_system_default), "Numeric");

    default_item_answer = 0;
    // Back to the mark for "not asked", so the 0 below can come from the second read alone.
    item_name_index = -2;
    // The name "Numeric" is still stored from the first read, yet the library is asked again: what
    // counts is the key in the file, not the text already held.
    ReadStartupOptions();
    EXPECT_EQ(item_name_index, 0) << "index 0 is a keyboard";
}

TEST_F(StartupOptionsTest, DefaultKeyboardNotAskedFor) {
    CKeyboardState& keyboard = options().keyboard;
    keyboard.standard_get_default_item = fake_get_default_item;
    keyboard.standard_get_item_name = fake_get_item_name;

    // A negative answer ends the search after one call: no name is asked for and the stored
    // keyboard stays empty.
    default_item_answer = -1;
    read_with(u"");
    EXPECT_EQ(default_item_calls, 1);
    EXPECT_EQ(item_name_index, -2) << "a negative index names nothing";
    EXPECT_EQ(keyboard.touch_system_default, u"");

    ProductFolder configured;
    app().m_folders.application_file = path_text(configured.application_file());
    configured.write_application_file(u"[Desktop]\r\nTouchSystemDefault=Alpha\r\n");
    // Set back to zero, so the next two checks count just the reads that follow.
    default_item_calls = 0;
    ReadStartupOptions();
    EXPECT_EQ(default_item_calls, 0) << "a configured keyboard is kept";
    EXPECT_EQ(test_support::to_utf8(keyboard.touch_system_default), "Alpha");

    ProductFolder empty;
    app().m_folders.application_file = path_text(empty.application_file());
    // The entry point for the default index is still there. Without the one for the name its
    // answer would be of no use, so neither is called.
    keyboard.standard_get_item_name = nullptr;
    ReadStartupOptions();
    EXPECT_EQ(default_item_calls, 0) << "both entry points are needed";
}

TEST_F(StartupOptionsTest, TouchSystemDefaultIsCutAt255Characters) {
    // The configured text is cut, not refused: 300 characters give the first 255.
    read_with(u"[Desktop]\r\nTouchSystemDefault=" + std::u16string(300, u'x') + u"\r\n");
    EXPECT_EQ(options().keyboard.touch_system_default, std::u16string(255, u'x'));

    // A second folder brings a new path, so the text of the first file does not come back from the
    // INI cache and the library is asked.
    ProductFolder fresh;
    app().m_folders.application_file = path_text(fresh.application_file());
    options().keyboard.standard_get_default_item = fake_get_default_item;
    options().keyboard.standard_get_item_name = fake_get_item_name;
    default_item_answer = 7; // a name of 300 characters
    ReadStartupOptions();
    // The same limit holds for a name that comes from the library.
    EXPECT_EQ(options().keyboard.touch_system_default, std::u16string(255, u'k'));
}

} // namespace
