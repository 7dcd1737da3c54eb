// The alarm and event functions on a running runtime: SENDEVENT through the event logger
// (the events it kept are read back), EXECUTEALARMACK to a test "ALARM" program, the
// alarm list read by GETALARMCOUNT and GETALARMINFO, and the save-alarm-file request of
// SAVEALARMFILE as ALIsSaveAlrFile hands it on.
#include "tests/builtins/expected_result.h"

#include "alarms/alarm_item.h"
#include "alarms/alarms_runtime.h"
#include "alarms/event_comment_dialog.h"
#include "alarms/event_seams.h"
#include "exports/al.h"
#include "exports/ev.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/dialog_sink.h"
#include "platform/sync.h"
#include "platform/system_time.h"
#include "platform/window_table.h"
#include "script/script_runtime.h"
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;

// Numbers by which call() reaches a function directly, with argument values built by the test
// instead of a compiled expression.
constexpr int send_event = 213;
constexpr int execute_alarm_ack = 259;
constexpr int get_alarm_info = 389;
constexpr int save_alarm_file = 209;

// The part of a CEventInformation that these tests compare. The defaulted equality lets whole
// lists be compared at once, so an extra event fails a test just as a wrong one does.
struct LoggedEvent {
    int type;
    std::u16string message;
    std::u16string comment;
    std::u16string custom_text;
    bool operator==(const LoggedEvent&) const = default;
};

// Lets GoogleTest print an event when a comparison fails. The texts are turned into UTF-8 because
// a char stream does not print UTF-16 strings.
std::ostream& operator<<(std::ostream& out, const LoggedEvent& event) {
    return out << event.type << " [" << to_utf8(event.message) << "] [" << to_utf8(event.comment)
               << "] [" << to_utf8(event.custom_text) << "]";
}

class SendEventTest : public BuiltinFixture {
protected:
    // The base fixture has to come first, since the settings belong to the runtime it starts. The
    // list is emptied last, so a test sees only the events it caused itself.
    void SetUp() override {
        BuiltinFixture::SetUp();
        EVSetEventLogger(1);
        EVSetEventType(5, 1);
        forget_events();
    }
    // The sink set by a test refers to that test's local variables, so it must be gone before
    // another test can open a dialog.
    void TearDown() override { platform::set_dialog_sink({}); }

    // Returns copies of the texts, so the result stays as it was when a later call logs an event
    // or forget_events clears the list.
    static std::vector<LoggedEvent> logged() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        std::vector<LoggedEvent> events;
        for (const CEventInformation& event : AlarmsRuntime().m_recentEvents)
            events.push_back({event.Type, event.Message.GetString(), event.Comment.GetString(),
                              event.CustomText.GetString()});
        return events;
    }
    static void forget_events() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        AlarmsRuntime().m_recentEvents.clear();
    }
};

TEST_F(SendEventTest, TheLoggerAndTheCustomMessagesSwitchComeFirst) {
    // SetUp left type 5 switched on, so the 1 comes from the logger switch alone. With the logger
    // on and type 5 off the answer is 2.
    EVSetEventLogger(0);
    expect_cases({{u"SENDEVENT(\"Pump on\")", integer_result(1)}});
    EVSetEventLogger(1);
    EVSetEventType(5, 0);
    expect_cases({{u"SENDEVENT(\"Pump on\")", integer_result(2)}});
    EXPECT_EQ(logged(), std::vector<LoggedEvent>{});
}

TEST_F(SendEventTest, MessageCommentAndCustomTextsFillTheEvent) {
    struct Case {
        const char16_t* expression;
        LoggedEvent event;
    };
    // The second argument decides whether the comment is kept: 0 drops it, while 1 and also 2.5
    // keep it. Texts from the fourth argument on are joined by tabs without the empty ones at the
    // end, so "x", "", "" gives "x". An empty text in front keeps its place, so "", "y", "" gives
    // a tab and "y". Numbers become text: 12.5 is the message "12.5" and 7 the comment "7".
    const Case cases[] = {
        {u"SENDEVENT(\"Pump on\")", {5, u"Pump on", u"", u""}},
        {u"SENDEVENT(\"m\", 0, \"c\")", {5, u"m", u"", u""}},
        {u"SENDEVENT(\"m\", 1, \"c\", \"x\", \"y\")", {5, u"m", u"c", u"x\ty"}},
        {u"SENDEVENT(\"m\", 0, \"c\", \"x\", \"y\")", {5, u"m", u"", u"x\ty"}},
        {u"SENDEVENT(\"m\", 1, \"c\", \"x\", \"\", \"\")", {5, u"m", u"c", u"x"}},
        {u"SENDEVENT(\"m\", 1, \"c\", \"\", \"y\", \"\")", {5, u"m", u"c", u"\ty"}},
        {u"SENDEVENT(12.5, 2.5, 7)", {5, u"12.5", u"7", u""}},
    };
    for (const Case& c : cases) {
        // Clearing before each case makes the comparison below prove that one call logs exactly
        // one event.
        forget_events();
        expect_result(evaluate(c.expression), integer_result(0), to_utf8(c.expression));
        EXPECT_EQ(logged(), std::vector<LoggedEvent>{c.event}) << to_utf8(c.expression);
    }
}

// Reading the message of an empty argument list would read past the array.
TEST_F(SendEventTest, WithoutArgumentsTheMessageIsEmpty) {
    const CBuiltinOutcome outcome = call(send_event, {});
    EXPECT_EQ(outcome.type(), 1);
    EXPECT_EQ(outcome.integer(), 0);
    EXPECT_EQ(logged(), (std::vector<LoggedEvent>{{5, u"", u"", u""}}));
}

// A flag without a comment asks the operator: the comment logged is the one typed in
// the dialog, and nothing is logged besides.
TEST_F(SendEventTest, AFlagWithoutACommentAsksTheOperator) {
    std::vector<std::u16string> asked;
    // The sink plays the operator: it starts the dialog, reads the message shown, types a comment
    // and presses OK.
    platform::set_dialog_sink(
        [&asked](const VXDialogTemplate&, const VXDialogRun& run, platform::WindowHandle) {
            // The message box is read only after the dialog has been initialised, since that is
            // the step that fills it.
            run.initialise(run.run);
            std::u16string message(256, u'\0');
            const int length = run.get_text(run.run, CDlgEventComment::message_box, message.data(),
                                            static_cast<int>(message.size()));
            // Without this cut the zeros left in the 256 character buffer would stay in the
            // string, and it would not equal "m".
            message.resize(static_cast<size_t>(length));
            asked.push_back(message);
            run.set_text(run.run, CDlgEventComment::comment_box, u"typed");
            // The sink reports 1 only if the dialog's own OK step returned 1, so a refused OK does
            // not count as accepted.
            return static_cast<intptr_t>(run.ok(run.run) == 1 ? 1 : 0);
        });
    expect_cases({{u"SENDEVENT(\"m\", 1)", integer_result(0)}});
    // One entry shows that the dialog opened once and displayed the event's message.
    EXPECT_EQ(asked, std::vector<std::u16string>{u"m"});
    EXPECT_EQ(logged(), (std::vector<LoggedEvent>{{5, u"m", u"typed", u""}}));
}

// The "ALARM" program: a window that keeps each request text and answers 17.
class AlarmProgram {
public:
    // The window's callback keeps a pointer to this object, so the object has to stay at its
    // address for as long as the window exists.
    AlarmProgram()
        : window_(platform::create_window(u"AlarmClass", u"",
                                          [this](uint32_t, uintptr_t, intptr_t lparam) -> intptr_t {
                                              auto* text = reinterpret_cast<char16_t*>(lparam);
                                              received.emplace_back(text);
                                              // The receiver owns the text of a request and has to
                                              // free it, after taking its own copy.
                                              VXFree(text);
                                              // Unlike the codes -1, -2 and -3 of the function
                                              // itself, 17 can be recognised as the window's
                                              // answer coming back as the result.
                                              return 17;
                                          })) {
        // The destructor ends the registration by the same number 41. The result is kept in a
        // member because a constructor cannot use ASSERT_EQ; the fixture's SetUp checks it.
        registered = VXExeInit2(u"ALARM", reinterpret_cast<void*>(window_), 41, 0, 1, nullptr);
    }
    ~AlarmProgram() {
        // The registration ends before the window goes, so no request can be directed to a window
        // that has been destroyed.
        VXExeEnd(41);
        platform::destroy_window(window_);
    }
    std::vector<std::u16string> received;
    int registered = 0;

private:
    // Declared after received, so the list that the callback fills exists before the window is
    // created.
    platform::WindowHandle window_;
};

class ExecuteAlarmAckTest : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        ASSERT_EQ(program.registered, 1);
    }
    // As a member of the fixture it is built before SetUp runs and destroyed after TearDown.
    AlarmProgram program;
};

TEST_F(ExecuteAlarmAckTest, TheRequestCarriesTagsTypeAndCommentAfterTheNamesAreChecked) {
    struct Case {
        const char16_t* expression;
        int32_t result;
        std::vector<std::u16string> sent;
    };
    // The request has five fields parted by tabs, and type and comment change places on the way:
    // the arguments "aLaRm", "c", "Hi" are sent as "aLaRm", "Hi", "c" and two empty fields. One
    // unknown name refuses the whole list with -2, and a fourth argument gives -1; in both cases
    // nothing is sent.
    const Case cases[] = {
        {u"EXECUTEALARMACK(\"Alarm\")", 17, {u"Alarm\t\t\t\t"}},
        {u"EXECUTEALARMACK(\"aLaRm\", \"c\", \"Hi\")", 17, {u"aLaRm\tHi\tc\t\t"}},
        {u"EXECUTEALARMACK(\"\")", 17, {u"\t\t\t\t"}},
        {u"EXECUTEALARMACK()", 17, {u"\t\t\t\t"}},
        {u"EXECUTEALARMACK(\"I,R,T\", \"done\")", 17, {u"I,R,T\t\tdone\t\t"}},
        {u"EXECUTEALARMACK(\"I,Nothing,T\")", -2, {}},
        {u"EXECUTEALARMACK(\"I\", \"c\", \"Hi\", \"x\")", -1, {}},
    };
    for (const Case& c : cases) {
        program.received.clear();
        expect_result(evaluate(c.expression), integer_result(c.result), to_utf8(c.expression));
        EXPECT_EQ(program.received, c.sent) << to_utf8(c.expression);
    }
}

TEST_F(ExecuteAlarmAckTest, InsideAnEventScriptTheRequestIsPosted) {
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // Stands in for a running event script, and is put back to 0 right after the call so that
        // nothing later in the test runs in that state.
        ScriptRuntime().EventScriptRunning = 1;
    }
    const CBuiltinOutcome outcome = call(execute_alarm_ack, {text(u"I")});
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        ScriptRuntime().EventScriptRunning = 0;
    }
    // The call returns its own code -3 and not the 17 of the window, because it does not wait for
    // an answer.
    EXPECT_EQ(outcome.integer(), -3);
    // A posted request lies in this thread's queue until the messages are pumped; only then does
    // the window's callback record it.
    platform::pump_messages_of_this_thread();
    EXPECT_EQ(program.received, std::vector<std::u16string>{u"I\t\t\t\t"});
}

// A list longer than the request holds is cut before its last whole name, never inside
// one: "Idx" cut after its first character would name the tag "I".
TEST_F(ExecuteAlarmAckTest, ALongTagListIsCutBeforeAWholeName) {
    // Each "I," adds two characters, so the loop stops at exactly 254 after 127 names, and "Idx"
    // starts at index 254. A plain cut at 255 characters would end the list in the "I" of "Idx".
    std::u16string list;
    while (list.size() < 254)
        list += u"I,";
    list += u"Idx,Arr,R"; // the 255th character is the first of "Idx"
    while (list.size() < 300)
        list += u",T";
    // The case depends on this position, so a change to the list above must keep it.
    ASSERT_EQ(list.find(u"Idx"), 254u);
    const CBuiltinOutcome outcome = call(execute_alarm_ack, {text(list)});
    EXPECT_EQ(outcome.integer(), 17);
    ASSERT_EQ(program.received.size(), 1u);
    // The tag list is the first field of the request and ends at the first tab.
    const std::u16string sent = program.received[0].substr(0, program.received[0].find(u'\t'));
    // The comma before "Idx" is dropped as well, which leaves 127 names and 126 commas, 253
    // characters.
    EXPECT_EQ(sent, list.substr(0, list.find(u",Idx")));
    EXPECT_LE(sent.size(), 255u);

    // A first name longer than the request holds is no tag.
    program.received.clear();
    // A single name of 300 characters has no comma at which it could be cut, so it is refused like
    // an unknown tag.
    EXPECT_EQ(call(execute_alarm_ack, {text(std::u16string(300, u'I'))}).integer(), -2);
    EXPECT_EQ(program.received, std::vector<std::u16string>{});
}

class AlarmInfoTest : public BuiltinFixture {
protected:
    static void add_alarm(const char16_t* key, CAlarmItem item) { ALAddAlarmItem(key, &item); }
    static void remove_all() {
        // The list shrinks with each removal, so taking position 0 until the size is 0 reaches the
        // alarms without an index that would skip some.
        while (ALGetListAlarmSize() > 0)
            ALRemoveAlarmItem(0);
    }
    void TearDown() override { remove_all(); }
};

TEST_F(AlarmInfoTest, TheCountFollowsAddsAndRemovals) {
    remove_all();
    expect_cases({{u"GETALARMCOUNT()", integer_result(0)}});
    add_alarm(u"A", CAlarmItem());
    add_alarm(u"B", CAlarmItem());
    expect_cases({{u"GETALARMCOUNT()", integer_result(2)}});
    // The other alarm was added under the key "B" and stays in the list.
    ALRemoveAlarmItemByKey(u"A");
    expect_cases({{u"GETALARMCOUNT()", integer_result(1)}});
}

FILETIME utc(int year, int month, int day, int hour, int minute, int second) {
    FILETIME time{};
    platform::calendar_to_filetime(year, month, day, hour, minute, second, 0, time);
    return time;
}

TEST_F(AlarmInfoTest, EachKindReadsOneFieldOfTheAlarm) {
    // Tokyo is nine hours ahead of UTC and has no summer time. The start at 23:30:05 on the 15th
    // therefore reads 08:30:05 on the 16th, which shows that the day is converted along with the
    // hour.
    ScopedTimeZone tokyo("Asia/Tokyo");
    remove_all();
    CAlarmItem alarm;
    alarm.Tag = var(u"Arr[3]");
    alarm.Group = 4;
    alarm.Message = u"Tank high";
    alarm.Flags.Type = 2;
    alarm.Flags.Priority = 9;
    alarm.Value = 12.5;
    alarm.StartTime = utc(2024, 1, 15, 23, 30, 5);
    alarm.AckTime = utc(2024, 1, 16, 0, 0, 0);
    std::u16string(u"SEL").copy(alarm.Selection, 3);
    // The custom texts are parted by tabs, but a tab inside quotes belongs to its text. Kinds 10
    // to 12 give the three texts, the last without its quotes, and kinds 13 and 19 are empty
    // because there are no more.
    alarm.CustomText = u"first\tsecond\t\"quoted\ttab\"";
    add_alarm(u"K", alarm);

    // The first argument is the alarm's position and the second the kind of field. With one alarm
    // in the list, positions 1 and -1 give -2, and the kinds 20 and -1 outside the range give -3.
    // Kind 6 is empty because only the start and acknowledge times are set.
    const std::vector<CExpressionCase> cases = {
        {u"GETALARMINFO(0, 0)", integer_result(4)},
        {u"GETALARMINFO(0, 1)", text_result(u"Arr[3]")},
        {u"GETALARMINFO(0, 2)", text_result(u"Tank high")},
        {u"GETALARMINFO(0, 3)", integer_result(2)},
        {u"GETALARMINFO(0, 5)", text_result(u"16/01/2024 08:30:05")},
        {u"GETALARMINFO(0, 6)", text_result(u"")},
        {u"GETALARMINFO(0, 7)", text_result(u"16/01/2024 09:00:00")},
        {u"GETALARMINFO(0, 8)", integer_result(9)},
        {u"GETALARMINFO(0, 9)", text_result(u"SEL")},
        {u"GETALARMINFO(0, 10)", text_result(u"first")},
        {u"GETALARMINFO(0, 11)", text_result(u"second")},
        {u"GETALARMINFO(0, 12)", text_result(u"quoted\ttab")},
        {u"GETALARMINFO(0, 13)", text_result(u"")},
        {u"GETALARMINFO(0, 19)", text_result(u"")},
        {u"GETALARMINFO(0, 20)", integer_result(-3)},
        {u"GETALARMINFO(0, -1)", integer_result(-3)},
        {u"GETALARMINFO(1, 2)", integer_result(-2)},
        {u"GETALARMINFO(-1, 2)", integer_result(-2)},
    };
    expect_cases(cases);
    // Kind 4 is checked apart from the table since its result is a real. The exact comparison is
    // possible because 12.5 has an exact binary form.
    const CBuiltinOutcome value = evaluate(u"GETALARMINFO(0, 4)");
    EXPECT_EQ(value.type(), 2);
    EXPECT_EQ(value.real(), 12.5);
}

class SaveAlarmFileTest : public BuiltinFixture {
protected:
    static std::u16string stored_path() {
        // Room for 255 characters and the closing zero, the length to which a longer path is cut.
        char16_t path[256] = {};
        ALIsSaveAlrFile(path);
        return path;
    }
};

TEST_F(SaveAlarmFileTest, ModeAndPathReachTheAlarmProgram) {
    struct Case {
        std::vector<CMathValue> arguments;
        int32_t result;
        int mode;
        std::u16string path; // as ALIsSaveAlrFile gives it with mode 2
    };
    const std::u16string long_path = u"\\\\srv\\" + std::u16string(300, u'x');
    // The order of the cases matters, as the stored request carries over from one to the next. An
    // empty path gives 2 and a missing or numeric one gives 1, and the mode and path of the first
    // case stay in place. The mode 2.9 counts as 2, as does the text "2 copies". Mode 3 needs no
    // path, and a call without arguments stores mode 1.
    const std::vector<Case> cases = {
        {{integer(2), text(u"\\\\srv\\a")}, 0, 2, u"\\\\srv\\a"},
        {{integer(2), text(u"")}, 2, 2, u"\\\\srv\\a"},
        {{integer(2)}, 1, 2, u"\\\\srv\\a"},
        {{integer(2), integer(5)}, 1, 2, u"\\\\srv\\a"},
        {{real(2.9), text(u"\\\\other")}, 0, 2, u"\\\\other"},
        {{text(u"2 copies"), text(long_path)}, 0, 2, long_path.substr(0, 255)},
        {{integer(3)}, 0, 3, u""},
        {{}, 0, 1, u""},
    };
    for (const Case& c : cases) {
        // The loop variable is a reference into the vector, so the difference of the addresses is
        // the case's index.
        const std::string label = "case " + std::to_string(&c - cases.data());
        const CBuiltinOutcome outcome = call(save_alarm_file, c.arguments);
        EXPECT_EQ(outcome.type(), 1) << label;
        EXPECT_EQ(outcome.integer(), c.result) << label;
        EXPECT_EQ(ALIsSaveAlrFile(nullptr), c.mode) << label;
        // The path is compared for mode 2 alone; the empty paths in the last two cases are only
        // placeholders.
        if (c.mode == 2) {
            EXPECT_EQ(to_utf8(stored_path()), to_utf8(c.path)) << label;
        }
    }
}

// The example host's eval reaches the functions: no alarm is active in a fresh runtime,
// no history file is there to read, and the history library runs no conversion.
TEST(VxhostAlarmFunctionsTest, EvalCallsTheAlarmAndHistoryFunctions) {
    ProductFolder product;
    // The program gets two small tag lists with one tag each, so the test does not depend on the
    // sample's files.
    write_text_file(product.bin() / "tagi.bin",
                    crlf_lines({u"Internal tags", u"0|_Clock|0|1|-|Seconds"}));
    write_text_file(product.application_subfolder("database") / "tagl.txt",
                    crlf_lines({u"Application tags", u"0|I|0|1|-|Integer"}));
    const std::string root = "--product '" + product.root().string() + "'";
    struct Case {
        const char* expression;
        const char* value;
    };
    for (const Case c :
         {Case{"GETALARMCOUNT()", "0"}, Case{"GETALARMINFO(0, 2)", "-2"},
          Case{"SAVEALARMFILE(3)", "0"}, Case{"SYNCALARM(1, 2, 3)", "-3"},
          Case{"GETHSTINFO(\"hst\\none.hst\", 2)", "-1"}, Case{"HST2TXTISRUNNING()", "0"}}) {
        int status = -1;
        // Single quotes around the expression let its double quotes reach the program unchanged.
        const std::string output = command_output(
            host_command(VOXTANE_HOST_PROGRAM, root + " eval '" + c.expression + "'"), &status);
        EXPECT_EQ(status, 0) << output;
        // The line end after the value makes the match cover the whole number, so an expected "0"
        // is not found in a longer value.
        EXPECT_NE(output.find(std::string("value:               ") + c.value + "\n"),
                  std::string::npos)
            << c.expression << "\n"
            << output;
    }
}

} // namespace
