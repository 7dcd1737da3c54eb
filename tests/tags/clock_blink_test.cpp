// Tests of the host timer's periodic step: blink periods on an injected tick, clock and
// date tags on an injected calendar (in UTC, set by the test), across midnight and a
// year, and ticks while no database is open.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"
#include "foundation/periodic_dumps.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "tags/clock_blink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

using test_support::TagDatabaseFixture;
using test_support::to_utf8;

// The tick and calendar sources are lambdas that read the members tick and calendar, so a test
// moves time by assigning to them and then calls VXExeFireBlink to run one step. Nothing changes
// between two such calls.
class ClockBlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into saved_zone_ because the pointer from getenv may become invalid
        // at the setenv below. had_zone_ keeps an unset zone apart from an empty one, so TearDown
        // can restore either state.
        const char* zone = std::getenv("TZ");
        had_zone_ = zone != nullptr;
        if (had_zone_)
            saved_zone_ = zone;
        // With a zone of offset 0, local time equals UTC, so the expected hours and dates hold on
        // a machine in any zone. tzset makes the C library take up the change.
        setenv("TZ", "UTC0", 1);
        tzset();
        platform::set_tick_source_for_testing([this] { return tick; });
        SetCalendarSourceForTesting([this] { return calendar; });
        // The tags follow the reads in the tests: type 0 for the on/off tags, 1 for the integers,
        // 2 for AnalogValue_ and 3 for the texts Time and Date.
        fixture.write_program_file(
            "tagi.bin", {u"Internal tags", u"0|BlinkSlow|0|0|-|b", u"#1|BlinkFast|0|0|-|b",
                         u"#2|Second|0|1|-|s", u"#3|Time|0|3|-|t", u"#4|AnalogValue_|0|2|-|a",
                         u"#5|DigitalValue_|0|0|-|d", u"#6|Minute|0|1|-|m", u"#7|Hour|0|1|-|h",
                         u"#8|Day|0|1|-|d", u"#9|Month|0|1|-|m", u"#10|Year|0|1|-|y",
                         u"#11|DayOfYear|0|1|-|y", u"#12|Weekday|0|1|-|w", u"#13|Yesterday|0|1|-|y",
                         u"#14|Tomorrow|0|1|-|t", u"#15|Date|0|3|-|d"});
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Kept|0|1|-|k",
                                                 u"<[0]>|1|1|0|0|0|0|0|0||||", u"#A"});
        ASSERT_EQ(DBOpen(), 1);
    }
    void TearDown() override {
        DBClose(0);
        // Both sources capture this, so they must be replaced before the fixture object is
        // destroyed, or a later step would read freed members.
        platform::set_tick_source_for_testing({});
        SetCalendarSourceForTesting({});
        if (had_zone_)
            setenv("TZ", saved_zone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static int value(const char16_t* name) {
        CVar var{};
        DBGetVarExt(&var, name, nullptr);
        return VXReadInt(&var);
    }
    static std::string text(const char16_t* name) {
        CVar var{};
        DBGetVarExt(&var, name, nullptr);
        char16_t out[64] = {};
        VXReadString(&var, out, 64);
        return to_utf8(out);
    }

    uint32_t tick = 1000;
    int64_t calendar = 1704067199; // 2023-12-31 23:59:59 UTC, a Sunday
    TagDatabaseFixture fixture;

private:
    bool had_zone_ = false;
    std::string saved_zone_;
};

TEST_F(ClockBlinkTest, BlinkTagsToggleAtTheirPeriods) {
    // The first step at tick 1000 shows both tags as 1. BlinkFast then flips every 200 ticks
    // (1200, 1400, 1600) and BlinkSlow after 500 (1500). The row for 1100 checks that a step
    // before either period has passed changes nothing.
    struct Step {
        uint32_t tick;
        int slow;
        int fast;
    } const steps[] = {
        {1000, 1, 1}, {1100, 1, 1}, {1200, 1, 0}, {1400, 1, 1}, {1500, 0, 1}, {1600, 0, 0},
    };
    for (const Step& step : steps) {
        tick = step.tick;
        VXExeFireBlink();
        EXPECT_EQ(value(u"BlinkSlow"), step.slow) << step.tick;
        EXPECT_EQ(value(u"BlinkFast"), step.fast) << step.tick;
    }
    // The counter wrapping around does not stop the blinking.
    tick = 0xFFFFFF00u;
    VXExeFireBlink();
    const int slow = value(u"BlinkSlow");
    // The sum wraps to 344 in 32 bits, yet the unsigned difference from the previous tick is still
    // 600. That is more than the slow period of 500, so BlinkSlow must flip.
    tick = 0xFFFFFF00u + 600;
    VXExeFireBlink();
    EXPECT_NE(value(u"BlinkSlow"), slow);
}

// A retentive value written between ticks reaches "retentiv.bin" at the next second's
// tick, not before.
TEST_F(ClockBlinkTest, RetentiveValuesAreFlushedOnceASecond) {
    const std::filesystem::path record_file =
        fixture.product.application_subfolder("database") / "retentiv.bin";
    VXExeFireBlink();
    CVar kept{};
    DBGetVarExt(&kept, u"Kept", nullptr);
    VXWriteInt(&kept, 40, -1);
    // Only the tick moves here, the calendar second stays the same, so the written 40 must not be
    // in a file yet.
    tick += 10;
    VXExeFireBlink();
    EXPECT_FALSE(std::filesystem::exists(record_file)) << "the second has not changed yet";
    ++calendar;
    tick += 1000;
    VXExeFireBlink();
    ASSERT_TRUE(std::filesystem::exists(record_file));
    // The bytes are the text "40" in UTF-16, low byte first. The literal is split because \00
    // would be read as one octal escape, and the explicit length keeps the embedded null
    // characters.
    EXPECT_EQ(test_support::read_bytes(record_file).substr(0, 4), std::string("4\0"
                                                                              "0\0",
                                                                              4));
}

// The step runs the periodic dumps: a stack dump falls due once its period has passed on
// the injected tick.
TEST_F(ClockBlinkTest, PeriodicDumpsRunAtTheirPeriod) {
    const std::filesystem::path dump_folder = fixture.product.application_subfolder("web/Dump");
    // Counts the files whose name begins with the prefix, as rfind from position 0 can match only
    // there. A folder that does not exist yet counts as no dumps.
    const auto stack_dumps = [&dump_folder] {
        int count = 0;
        if (std::filesystem::is_directory(dump_folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(dump_folder))
                count += entry.path().filename().string().rfind("WinDumpStack_", 0) == 0;
        }
        return count;
    };
    {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(app.RuntimeLock);
        app.m_startupOptions.enable_periodic_dumps = 1;
        app.m_startupOptions.stack_dump_period = 60000;
        // Restarts the periods under the new options, so the 60000 ticks run from tick 1000:
        // nothing is due at 60999, one dump at 61000.
        ResetPeriodicDumps();
    }
    tick += 59999;
    VXExeFireBlink();
    EXPECT_EQ(stack_dumps(), 0);
    tick += 1;
    VXExeFireBlink();
    EXPECT_EQ(stack_dumps(), 1);
    GetVoxtaneApp().m_startupOptions.enable_periodic_dumps = 0;
}

TEST_F(ClockBlinkTest, ClockAndDateTagsChangeAtTheirBoundaries) {
    VXExeFireBlink();
    EXPECT_EQ(text(u"Time"), "23:59:59");
    EXPECT_EQ(value(u"Second"), 59);
    // Only the first four characters are compared, so the number of decimals in the text does not
    // matter.
    EXPECT_EQ(text(u"AnalogValue_").substr(0, 4), "94.4");
    EXPECT_EQ(value(u"DigitalValue_"), 1);
    EXPECT_EQ(value(u"Hour"), 23);
    EXPECT_EQ(value(u"Year"), 2023);
    // The day of the year counts from 0, so the last day of the 365 days of 2023 is 364 and
    // January 1 is 0. Weekday counts from Sunday as 0, and Yesterday and Tomorrow are days of the
    // month.
    EXPECT_EQ(value(u"DayOfYear"), 364);
    EXPECT_EQ(value(u"Weekday"), 0);
    EXPECT_EQ(value(u"Yesterday"), 30);
    EXPECT_EQ(value(u"Tomorrow"), 1);
    // One second takes the calendar to 1704067200, which is midnight and changes the minute, hour,
    // day, month and year in a single step.
    ++calendar;
    VXExeFireBlink();
    struct Expected {
        const char16_t* tag;
        int value;
    } const after_midnight[] = {
        {u"Second", 0},     {u"Minute", 0},   {u"Hour", 0},          {u"Day", 1},
        {u"Month", 1},      {u"Year", 2024},  {u"DayOfYear", 0},     {u"Weekday", 1},
        {u"Yesterday", 31}, {u"Tomorrow", 2}, {u"DigitalValue_", 0},
    };
    for (const Expected& e : after_midnight)
        EXPECT_EQ(value(e.tag), e.value) << to_utf8(e.tag);
    EXPECT_EQ(text(u"Time"), "00:00:00");
}

TEST_F(ClockBlinkTest, CachedReferencesAreResolvedAgainAfterAReopen) {
    VXExeFireBlink();
    DBClose(0);
    VXExeFireBlink(); // no database: nothing happens
    // The new file gives Second and Time other numbers than before and drops the blink tags. A
    // reference kept from the first open would write to a wrong tag, which the check that Spare is
    // still 0 would help to show.
    fixture.write_program_file("tagi.bin", {u"Internal tags", u"0|Spare|0|1|-|s",
                                            u"#1|Second|0|1|-|s", u"#2|Time|0|3|-|t"});
    ASSERT_EQ(DBOpen(), 1);
    // 1704067199 plus 5 is four seconds past midnight, hence 4 and "00:00:04" below.
    calendar += 5;
    VXExeFireBlink();
    EXPECT_EQ(value(u"Second"), 4);
    EXPECT_EQ(value(u"Spare"), 0);
    EXPECT_EQ(text(u"Time"), "00:00:04");
}

} // namespace
