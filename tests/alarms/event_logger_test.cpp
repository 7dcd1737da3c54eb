// The event logger: completing the caller's record, the settings' switches and disable
// tag, the rules of company 80, and the day's file in plain and scrambled form, with the
// appends that meet another writer's hold or a line a dead writer left unfinished.
#include "tests/alarms/event_logger_fixture.h"

#include "alarms/alarms_runtime.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/fault_injection.h"
#include "platform/file.h"
#include "platform/retry_wait.h"
#include "platform/sync.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// FILETIME is a plain struct without a comparison, so the tests compare times as one 64-bit count.
uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

// An owned string makes EXPECT_EQ compare the characters.
std::u16string text(const CPelString<64>& value) {
    return std::u16string(value.GetString());
}

// gethostname may leave out the terminator when it cuts a long name. The buffer has 33 zeroed
// bytes and the call may fill only 32, so the last one stays zero and ends the text.
std::u16string host_name_text() {
    char name[33] = {};
    gethostname(name, 32);
    return to_u16(name);
}

// A record with time, bias, user and station already given, so the line it makes depends neither
// on the time zone of the machine nor on the core library's answers. The bias is in minutes and
// UTC is local time plus bias: 22:30 UTC with -60 is 23:30 local time.
CEventInformation pump_started() {
    CEventInformation event;
    event.Type = 5;
    event.Time = utc_time(2024, 12, 31, 22, 30, 0);
    event.Bias = -60;
    event.User = u"op";
    event.User_Full = u"Op Erator";
    event.Message = u"Pump started";
    event.Station = u"ST1";
    return event;
}

// The line of pump_started() without its CR LF. Every field keeps its tab even when empty: three
// empty fields stand between the time and the user, two between the station and the bias, and one
// after the bias. The time is the local one, 23:30, and the -60 behind it lets a reader get back
// to UTC.
constexpr char16_t pump_line[] =
    u"3\t5\t12/31/2024 23:30:00.000\t\t\t\top\tOp Erator\tPump started\tST1\t\t\t-60\t";

TEST(EventLoggerFile, WritesTheDaysFileAndAppendsBehindOneMark) {
    EventLoggerRuntime logger({.format = 0});
    CEventInformation event = pump_started();
    EVGenerateEvent(&event);
    EXPECT_EQ(logger.day_files(), std::vector<std::string>{"ev241231.evt"});
    const std::string line = utf16le_bytes(std::u16string(pump_line) + u"\r\n");
    // The whole file is compared byte for byte: the UTF-16 little-endian mark, then the line with
    // its CR LF, and nothing else.
    EXPECT_EQ(read_bytes(logger.alarm_file("ev241231.evt")), "\xFF\xFE" + line);

    CEventInformation second = pump_started();
    EVGenerateEvent(&second);
    EXPECT_EQ(read_bytes(logger.alarm_file("ev241231.evt")), "\xFF\xFE" + line + line)
        << "the second event appends without a second mark";

    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::u16string& stored : lines) {
        CEventInformation back;
        // EVStringToEvent takes a writable text, so it gets a copy and the stored line stays as it
        // was read.
        std::u16string copy = stored;
        EVStringToEvent(copy.data(), &back);
        EXPECT_EQ(count_of(back.Time), count_of(utc_time(2024, 12, 31, 22, 30, 0)));
        // Parsing does not give the written record back field for field: 23:30 plus the line's
        // bias of -60 minutes becomes 22:30 UTC again, and the bias then reads 0 instead of -60.
        EXPECT_EQ(back.Bias, 0);
        EXPECT_EQ(text(back.Message), u"Pump started");
    }
}

// One case of the logger: the options of its runtime, what it does, and what it checks.
struct LoggerCase {
    const char* name;
    EventLoggerOptions options;
    // Runs once the runtime is up and before the event is generated, so it can change the event as
    // well as the logger's settings and the tags.
    std::function<void(CEventInformation&)> prepare;
    // Gets the same record that was passed to EVGenerateEvent, so a case can check what the logger
    // filled in there and not just what it stored.
    std::function<void(const EventLoggerRuntime&, const CEventInformation& record,
                       const TraceCapture& trace)>
        check;
};

// Minutes to add to local time to get UTC. Berlin is one hour ahead of UTC in winter, hence -60.
// It holds only while the test runs under the Berlin time zone.
constexpr int berlin_winter_bias = -60;

// Time, bias, user and station stay unset, so that the logger has to complete them; compare
// pump_started(), which gives them all.
CEventInformation custom_event(std::u16string_view message) {
    CEventInformation event;
    event.Type = 5;
    event.Message = message;
    return event;
}

// The name is fixed because the fixture's clock stands at 22:30 UTC on 31 December, which is 23:30
// in Berlin and so the same day in both.
std::vector<std::u16string> lines_of_day(const EventLoggerRuntime& logger, bool scrambled = false) {
    return logger.day_lines("ev241231.evt", scrambled);
}

// Asks for no day file at all; an event that is turned away must not even leave a file with only
// the mark.
void expect_nothing_stored(const EventLoggerRuntime& logger) {
    EXPECT_TRUE(logger.day_files().empty());
}

// Holds only for a record whose time, bias, user and station the case did not set itself. A logger
// that completed the record before turning the event away would fail here.
void expect_untouched(const CEventInformation& record) {
    EXPECT_EQ(count_of(record.Time), 0u);
    EXPECT_EQ(record.Bias, event_bias_not_set);
    EXPECT_EQ(text(record.User), u"");
    EXPECT_EQ(text(record.Station), u"");
}

CEventInformation parsed(const std::u16string& line) {
    CEventInformation back;
    std::u16string copy = line;
    EVStringToEvent(copy.data(), &back);
    return back;
}

// Each entry gives name, options, prepare and check, in that order. Empty options mean the
// fixture's defaults: format 0, company 0, user op, station ST1 and the clock at 22:30 UTC on 31
// December 2024.
const std::vector<LoggerCase>& logger_cases() {
    static const std::vector<LoggerCase> cases = {
        {"time 0 gets the current time and bias",
         {},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime&, const CEventInformation& record, const TraceCapture&) {
             // The time comes from the clock the fixture set, so it can be compared exactly.
             EXPECT_EQ(count_of(record.Time), count_of(utc_time(2024, 12, 31, 22, 30, 0)));
             EXPECT_EQ(record.Bias, berlin_winter_bias);
         }},
        {"a time with the bias not set keeps its time",
         {},
         [](CEventInformation& event) { event.Time = utc_time(2024, 12, 31, 8, 0, 0); },
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             EXPECT_EQ(count_of(record.Time), count_of(utc_time(2024, 12, 31, 8, 0, 0)));
             EXPECT_EQ(record.Bias, berlin_winter_bias);
             // An ASSERT, because the next check indexes the first line.
             ASSERT_EQ(lines_of_day(logger).size(), 1u);
             // The record keeps 08:00 UTC while the line shows local time: 08:00 minus the bias of
             // -60 minutes is 09:00.
             EXPECT_NE(lines_of_day(logger)[0].find(u"12/31/2024 09:00:00.000"),
                       std::u16string::npos);
         }},
        {"type 8 stores nothing and leaves the record alone",
         {},
         [](CEventInformation& event) { event.Type = 8; },
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             expect_nothing_stored(logger);
             expect_untouched(record);
         }},
        {"a disable tag at 0 lets the event through",
         {},
         [](CEventInformation&) {
             EVSetDisable(u"Stop");
             // Stop is a tag of the fixture's database, which the runtime has already opened. The
             // lookup fills the CVar that the write then goes through.
             CVar stop = {};
             DBGetVarExt(&stop, u"Stop", nullptr);
             VXWriteInt(&stop, 0, 0);
         },
         [](const EventLoggerRuntime& logger, const CEventInformation&, const TraceCapture&) {
             EXPECT_EQ(lines_of_day(logger).size(), 1u);
         }},
        {"a disable tag at 1 stops the event",
         {},
         [](CEventInformation&) {
             EVSetDisable(u"Stop");
             CVar stop = {};
             DBGetVarExt(&stop, u"Stop", nullptr);
             VXWriteInt(&stop, 1, 0);
         },
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             expect_nothing_stored(logger);
             expect_untouched(record);
         }},
        {"format 2 traces, stores nothing, and gives only time and bias",
         {.format = 2},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture& trace) {
             expect_nothing_stored(logger);
             EXPECT_TRUE(trace.holds(u"Cannot save events. Please execute 'Verify Application'."));
             // Time and bias are completed before the format stops the event, the user and station
             // after it, so just the first two are filled here.
             EXPECT_EQ(count_of(record.Time), count_of(utc_time(2024, 12, 31, 22, 30, 0)));
             EXPECT_EQ(record.Bias, berlin_winter_bias);
             EXPECT_EQ(text(record.User), u"") << "format 2 stops before the user";
             EXPECT_EQ(text(record.Station), u"");
         }},
        {"format 3 writes a line the scrambled reader gives back",
         {.format = 3},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime& logger, const CEventInformation&, const TraceCapture&) {
             const std::string bytes = read_bytes(logger.alarm_file("ev241231.evt"));
             ASSERT_GE(bytes.size(), 2u);
             // The mark itself is stored unscrambled, so the file starts like a plain one.
             EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
             EXPECT_EQ(bytes.find(to_utf8(u"Pump")), std::string::npos);
             const std::vector<std::u16string> lines = lines_of_day(logger, true);
             ASSERT_EQ(lines.size(), 1u);
             EXPECT_EQ(lines[0], u"3\t5\t12/31/2024 23:30:00.000\t\t\t\top\tOp Erator\tPump "
                                 u"check\tST1\t\t\t-60\t");
         }},
        {"EVSetEventType(8, 1) changes nothing",
         {},
         [](CEventInformation& event) {
             // The fixture switches on types 1 to 7; type 8 lies outside that range, so asking for
             // it must neither enable it nor let its event through.
             EVSetEventType(8, 1);
             event.Type = 8;
         },
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             EXPECT_EQ(EVIsEnabledEventType(8), 0);
             expect_nothing_stored(logger);
             expect_untouched(record);
         }},
        {"company 80 drops LogOff",
         {.company_id = 80},
         [](CEventInformation& event) {
             event.Type = 1;
             event.Message = u"LogOff";
         },
         [](const EventLoggerRuntime& logger, const CEventInformation&, const TraceCapture&) {
             expect_nothing_stored(logger);
         }},
        {"company 80 stores LogOn as $Operator with the user as value",
         {.company_id = 80},
         [](CEventInformation& event) {
             event.Type = 1;
             // Lower case on purpose: the rule must catch the message whatever its case.
             event.Message = u"logon";
         },
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             const std::vector<std::u16string> lines = lines_of_day(logger);
             ASSERT_EQ(lines.size(), 1u);
             const CEventInformation stored = parsed(lines[0]);
             EXPECT_EQ(stored.Type, 1);
             EXPECT_EQ(text(stored.Info), u"$Operator");
             EXPECT_EQ(text(stored.Message), u"$Operator");
             // The event came without a user, so "op" can only be the core library's answer: the
             // user has to be filled in before this rule uses it.
             EXPECT_EQ(text(stored.Value), u"op");
             EXPECT_EQ(text(record.Info), u"$Operator") << "the record is completed in place";
         }},
        {"company 80 drops the user guest",
         {.company_id = 80, .core = {u"guest", u"", u"ST1"}},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime& logger, const CEventInformation&, const TraceCapture&) {
             expect_nothing_stored(logger);
         }},
        {"company 80 turns a change of AccessLevel into a security event",
         {.company_id = 80},
         [](CEventInformation& event) {
             event.Type = 7;
             event.Info = u"AccessLevel";
         },
         [](const EventLoggerRuntime& logger, const CEventInformation&, const TraceCapture&) {
             const std::vector<std::u16string> lines = lines_of_day(logger);
             ASSERT_EQ(lines.size(), 1u);
             const CEventInformation stored = parsed(lines[0]);
             // The event went in as type 7, so both its type and its Info are rewritten before the
             // line is made.
             EXPECT_EQ(stored.Type, 1);
             EXPECT_EQ(text(stored.Info), u"$AccessLevel");
         }},
        {"an empty station takes the host name when the core library gives none",
         {.core = {u"op", u"Op Erator", u""}},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime&, const CEventInformation& record, const TraceCapture&) {
             EXPECT_EQ(text(record.Station), host_name_text());
         }},
        {"a stored event's record comes back completed",
         {},
         [](CEventInformation&) {},
         [](const EventLoggerRuntime& logger, const CEventInformation& record,
            const TraceCapture&) {
             EXPECT_EQ(text(record.User), u"op");
             EXPECT_EQ(text(record.User_Full), u"Op Erator");
             EXPECT_EQ(text(record.Station), u"ST1");
             const std::vector<std::u16string> lines = lines_of_day(logger);
             ASSERT_EQ(lines.size(), 1u);
             const CEventInformation stored = parsed(lines[0]);
             EXPECT_EQ(text(stored.User), u"op");
             EXPECT_EQ(text(stored.Station), u"ST1");
         }},
        {"a full name the producer gave stays when the user is filled",
         {},
         [](CEventInformation& event) { event.User_Full = u"Given Name"; },
         [](const EventLoggerRuntime&, const CEventInformation& record, const TraceCapture&) {
             EXPECT_EQ(text(record.User), u"op");
             EXPECT_EQ(text(record.User_Full), u"Given Name");
         }},
    };
    return cases;
}

TEST(EventLoggerCases, EachCaseCompletesAndStoresAsTheSettingsSay) {
    // Declared before the loop so that it covers every case; the expected bias of -60 and the
    // local times in the lines depend on it.
    ScopedTimeZone berlin("Europe/Berlin");
    for (const LoggerCase& each : logger_cases()) {
        SCOPED_TRACE(each.name);
        // Every case gets a runtime with its own product folder, so line counts start from no day
        // file.
        EventLoggerRuntime logger(each.options);
        CEventInformation event = custom_event(u"Pump check");
        each.prepare(event);
        // Starts after prepare, so it captures what generating the event traces and not what the
        // preparation does.
        TraceCapture trace;
        EVGenerateEvent(&event);
        each.check(logger, event, trace);
    }
}

TEST(EventLoggerSettings, DisableTextIsCutToTheBuffer) {
    EventLoggerRuntime logger;
    EVSetDisable(u"Tag1Stop");
    // The size of 4 counts the terminator, so "Tag1Stop" is cut to three characters. The buffer is
    // filled with x so that the terminator must come from the call.
    char16_t buffer[4] = {u'x', u'x', u'x', u'x'};
    EVGetDisable(buffer, 4);
    EXPECT_EQ(std::u16string(buffer), u"Tag");
}

TEST(EventLoggerSettings, GeneralEventsCarryTypeAndMessage) {
    EventLoggerRuntime logger;
    // This export takes no record, so the stored line is the way to see what was completed.
    EVGenerateGeneralEvent(6, u"Division by zero");
    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
    ASSERT_EQ(lines.size(), 1u);
    const CEventInformation stored = parsed(lines[0]);
    EXPECT_EQ(stored.Type, 6);
    EXPECT_EQ(text(stored.Message), u"Division by zero");
    EXPECT_EQ(text(stored.User), u"op");
}

// Another writer holds the day's file: the append waits for it, within a bound.
TEST(EventLoggerAppend, WaitsForAnotherWritersHoldAndGivesUpAfterTheBound) {
    EventLoggerRuntime logger;
    CEventInformation first = pump_started();
    // Creates the day's file, so that the holder below has something to open, and is the first
    // line in the counts.
    EVGenerateEvent(&first);
    const std::u16string path = logger.alarm_file("ev241231.evt").u16string();

    struct Case {
        const char* name;
        int waits_before_release; // -1: never released
        // Counts add up, since all cases write to the same file: one line at the start, 2 after
        // the first case, 3 after the second, and still 3 after the last, whose event is dropped.
        size_t lines_after;
        bool traced;
    };
    const Case cases[] = {
        {"released after a few waits", 3, 2, false},
        {"released just before the bound", 499, 3, false},
        {"never released", -1, 3, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto holder = std::make_unique<CFile>();
        // Denying write sharing is what keeps the logger from opening the file for its append.
        ASSERT_TRUE(holder->Open(path, CFile::modeReadWrite | CFile::shareDenyWrite));
        std::chrono::milliseconds waited{0};
        int waits = 0;
        // Called for each wait of the append, which lets the test release the file in the middle
        // of EVGenerateEvent. It refers to the locals above, so it must be declared after them and
        // go first.
        platform::scoped_wait_observer observer([&](std::chrono::milliseconds wait) {
            waited += wait;
            // The count is already 1 at the first comparison, so -1 never matches and the file
            // stays held.
            if (++waits == each.waits_before_release)
                holder.reset();
        });
        TraceCapture trace;
        CEventInformation event = pump_started();
        EVGenerateEvent(&event);
        // Releases the file in the case where the observer never did, so that the next steps can
        // use it; otherwise it does nothing.
        holder.reset();
        EXPECT_EQ(logger.day_lines("ev241231.evt").size(), each.lines_after);
        EXPECT_EQ(trace.holds(u"EVENT :: CANNOT CREATE EVENT LOGGER FILE"), each.traced);
        EXPECT_LE(waited, std::chrono::milliseconds(500));
    }
}

// A writer killed in the middle of a line leaves the file without a whole line end; the
// next event completes it first and starts a line of its own.
TEST(EventLoggerAppend, CompletesALineADeadWriterLeftUnfinished) {
    const std::string mark = "\xFF\xFE";
    const std::string line = utf16le_bytes(std::u16string(pump_line) + u"\r\n");
    // An earlier line that must survive unchanged. It is only compared as text and never parsed,
    // so it need not have all its fields.
    const std::string whole = utf16le_bytes(u"3\t5\twhole\r\n");
    struct Case {
        const char* name;
        std::string before;
        std::string after; // the bytes before the new line once it is written
    };
    // What is cut is completed, never removed. A missing line end is added as a full CR LF, so a
    // line cut after its CR ends in CR CR LF. In the last case "3", tab, "c", "u" take 8 bytes and
    // 7 are kept: one zero byte completes the "u" before CR LF follows. A partial or missing mark
    // is completed without a line end, as no line has begun.
    const Case cases[] = {
        {"a whole file", mark + whole, mark + whole},
        {"an empty file", "", mark},
        {"half a mark", "\xFF", mark},
        {"only the mark", mark, mark},
        {"a line without its end", mark + whole + utf16le_bytes(u"3\t5\tcut"),
         mark + whole + utf16le_bytes(u"3\t5\tcut\r\n")},
        {"a line cut after its CR", mark + whole + utf16le_bytes(u"3\tcut\r"),
         mark + whole + utf16le_bytes(u"3\tcut\r\r\n")},
        {"half a character", mark + whole + utf16le_bytes(u"3\tcu").substr(0, 7),
         mark + whole + utf16le_bytes(u"3\tcu").substr(0, 7) + std::string(1, '\0') +
             utf16le_bytes(u"\r\n")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EventLoggerRuntime logger;
        // Puts the leftover in place under the very name the logger will use for the fixture's
        // day, before any event is generated.
        write_bytes(logger.alarm_file("ev241231.evt"), each.before);
        CEventInformation event = pump_started();
        EVGenerateEvent(&event);
        EXPECT_EQ(read_bytes(logger.alarm_file("ev241231.evt")), each.after + line);
        const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), pump_line);
    }
}

TEST(EventLoggerAppend, ScrambledFileIsCompletedInItsOwnForm) {
    EventLoggerRuntime logger({.format = 3});
    CEventInformation first = pump_started();
    EVGenerateEvent(&first);
    const std::filesystem::path file = logger.alarm_file("ev241231.evt");
    std::string bytes = read_bytes(file);
    write_bytes(file, bytes.substr(0, bytes.size() - 5)); // a cut unit, no line end
    CEventInformation second = pump_started();
    EVGenerateEvent(&second);
    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt", true);
    // Two lines show that the added line end was scrambled like the rest; a plain one would not
    // read back as a line end. The first line has lost its tail, so only the second is compared.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], pump_line);
}

TEST(EventLoggerAppend, AFailedWriteTracesTheMessageAndDropsTheEvent) {
    EventLoggerRuntime logger;
    // Declared outside the block so that the trace can still be checked once the fault is lifted.
    TraceCapture trace;
    {
        // The fault is limited to the day's file and to this block, so the event further down is
        // written normally.
        platform::scoped_file_fault fault(platform::file_operation::write, 1, "ev241231.evt");
        CEventInformation event = pump_started();
        EVGenerateEvent(&event);
    }
    EXPECT_TRUE(trace.holds(u"Pump started"));
    EXPECT_TRUE(logger.day_lines("ev241231.evt").empty());
    CEventInformation next = pump_started();
    EVGenerateEvent(&next);
    // One line and not two: the event that failed is gone for good and is not written later with
    // the next one.
    EXPECT_EQ(logger.day_lines("ev241231.evt").size(), 1u);
}

TEST(EventLoggerRecord, ProducersStillSeeTheRecentEvents) {
    EventLoggerRuntime logger;
    {
        // The list of recent events is shared and is touched under RuntimeLock. The inner block
        // gives the lock back before the event is generated.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // Starts from an empty list, so that the size of 1 below counts this test's event alone.
        AlarmsRuntime().m_recentEvents.clear();
    }
    EVGenerateGeneralEvent(6, u"Overflow");
    // Held to the end of the test while the list is read. Declared after the logger, it is
    // released before the runtime is taken down.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    ASSERT_EQ(AlarmsRuntime().m_recentEvents.size(), 1u);
    EXPECT_EQ(text(AlarmsRuntime().m_recentEvents.back().Message), u"Overflow");
}

} // namespace
