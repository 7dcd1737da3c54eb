// The system, process and window functions: programs started from command lines and
// watched until they end, the window finder with its time-out and the caller's queue,
// and the figures and folders of the system and the application.
#include "builtins/system_functions.h"
#include "builtins/window_finder.h"
#include "exports/ap.h"
#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/log_debug.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/memory_status.h"
#include "platform/retry_wait.h"
#include "platform/window_table.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/helper_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::helper_arguments;
using test_support::path_text;
using test_support::to_utf8;

// Calls the builtins by number through call() or as expressions through evaluate(), then checks
// the result, its quality and the effect outside the call: child processes, posted messages, tag
// values, waits and paths. The process tests start a small helper program from a folder below the
// product root and read back what it was given. The window tests run the finder against a window
// of their own, or against a look-up held back on purpose so that the time-out and the queue
// decide the outcome. Look-up, memory figures and tick count are replaced for the whole process,
// so whoever replaces one has to put it back.
class SystemFunctionsTest : public BuiltinFixture {
public:
    // Two integer tags on top of the fixture's own: Code takes exit codes, Pid takes the number of
    // a started child.
    SystemFunctionsTest() : BuiltinFixture(u"#9|Code|0|1|-|Code\r\n#10|Pid|0|1|-|Pid\r\n") {}

    // The helper is written into the same folder that helper_arguments() is later asked about, so
    // each test can see whether and how it ran.
    void SetUp() override {
        BuiltinFixture::SetUp();
        folder = tags.product.root() / "programs";
        std::filesystem::create_directories(folder);
        helper = path_text(test_support::write_helper_program(folder));
    }

    std::filesystem::path folder;
    std::u16string helper;
};

TEST_F(SystemFunctionsTest, WinExecStartsNothingForABadShowStateOrAMissingProgram) {
    // Show states 12 and -1 are refused while 1 and 5 are accepted further down. A refused number
    // still gives quality 192; an argument of the wrong type gives quality 0.
    const CBuiltinOutcome bad_state = call(37, {text(helper), integer(12)});
    EXPECT_EQ(bad_state.integer(), 0);
    EXPECT_EQ(bad_state.quality(), 192);
    const CBuiltinOutcome negative_state = call(37, {text(helper), integer(-1)});
    EXPECT_EQ(negative_state.integer(), 0);
    EXPECT_EQ(call(37, {text(u"no-such-program-of-the-tests"), integer(1), integer(1)}).integer(),
              0);
    // The helper is named without arguments here, so an empty list alone would not show that it
    // stayed unstarted; the missing args.txt does.
    EXPECT_TRUE(helper_arguments(folder).empty()) << "nothing was started";
    EXPECT_FALSE(std::filesystem::exists(folder / "args.txt"));
    const CBuiltinOutcome not_text = call(37, {integer(3)});
    EXPECT_EQ(not_text.integer(), 0);
    EXPECT_EQ(not_text.quality(), 0);
    // The fourth argument names a tag, so a number in its place is refused just as a command that
    // is no text.
    EXPECT_EQ(call(37, {text(helper), integer(1), integer(0), integer(4)}).quality(), 0);
}

TEST_F(SystemFunctionsTest, WinExecWaitsForTheExitCodeAndPassesArgumentsWithoutAShell) {
    // The helper ends with the number it is given. The third argument 1 makes the call wait for
    // that end, so Code already holds 7 when the call returns.
    const CBuiltinOutcome waited =
        call(37, {text(helper + u" 7"), integer(1), integer(1), text(u"Code")});
    EXPECT_EQ(waited.integer(), 1);
    EXPECT_EQ(read_integer(u"Code"), 7);
    EXPECT_EQ(call(37, {text(helper + u" 3"), integer(1), integer(1), text(u"Nothing")}).integer(),
              2)
        << "started and ended, but the tag does not resolve";

    // The quotes group a;b into one argument and are taken off; the rest is split at blanks and
    // arrives letter for letter. A shell would have replaced $HOME, run id and kept >out for
    // itself. Without a tag name the exit code is dropped and the result is still 1.
    const CBuiltinOutcome metacharacters =
        call(37, {text(helper + u" \"a;b\" $HOME `id` >out"), integer(5), integer(1)});
    EXPECT_EQ(metacharacters.integer(), 1);
    EXPECT_EQ(helper_arguments(folder), (std::vector<std::string>{"a;b", "$HOME", "`id`", ">out"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST_F(SystemFunctionsTest, AChildHandedToATagIsWatchedUntilItEndsAndThenForgotten) {
    // The pipe has to exist before the helper starts, because the helper blocks on it until
    // release_helper() writes its line. That keeps the child running for as long as the test
    // needs.
    test_support::make_release_fifo(folder);
    // With 0 as third argument the call does not wait, and the named tag receives the process
    // number instead of the exit code.
    const CBuiltinOutcome started =
        call(37, {text(helper + u" wait"), integer(1), integer(0), text(u"Pid")});
    ASSERT_EQ(started.integer(), 1);
    const int pid = read_integer(u"Pid");
    ASSERT_GT(pid, 0);
    // The helper will end with 0, so the tag starts at -1: an exit code written too early could
    // not pass for an untouched tag.
    set_integer(u"Code", -1);
    // Function 219 answers 1 while the child runs, 0 once it has ended, and -2 for a number it
    // does not know.
    EXPECT_EQ(call(219, {integer(pid), text(u"Code")}).integer(), 1);
    EXPECT_EQ(read_integer(u"Code"), -1) << "no exit code while it runs";
    test_support::release_helper(folder);
    // The child has read its line and ends; only the moment is open. The bound only
    // keeps a fault from hanging the test.
    CBuiltinOutcome ended;
    // Rounds of at least 1 ms make the bound a minute or more. The loop leaves on any answer but
    // 1, so an error code also ends it and fails the check below.
    for (int i = 0; i < 60000; ++i) {
        ended = call(219, {integer(pid), text(u"Code")});
        if (ended.integer() != 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ended.integer(), 0);
    EXPECT_EQ(read_integer(u"Code"), 0) << "the helper's exit code";
    // The answer that reported the end also dropped the child from the watch list, so asking again
    // gives -2.
    EXPECT_EQ(call(219, {integer(pid)}).integer(), -2);
    // An ended child keeps its entry under /proc until its parent collects it, so the missing
    // entry shows that the exit status was fetched.
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "no zombie";
    // The type of the second argument is checked before the number is looked up: this child is
    // already forgotten, yet the answer is -1 and not -2.
    EXPECT_EQ(call(219, {integer(pid), integer(1)}).integer(), -1);
    // Process 1 exists on every Linux system, so -2 shows that the answer comes from the list of
    // started children and not from the system.
    EXPECT_EQ(call(219, {integer(1)}).integer(), -2) << "a number WINEXEC never wrote";
}

// A window of the test's thread with the title "T", recording what it is posted; the
// test pumps it after each post, so the finder's next look sees an empty queue.
class WindowFunctionsTest : public BuiltinFixture {
public:
    // The defaulted comparison lets a test compare a whole vector of messages at once, order and
    // parameters included.
    struct Posted {
        uint32_t message;
        uintptr_t wparam;
        intptr_t lparam;
        bool operator==(const Posted&) const = default;
    };

    // The window procedure captures this and appends to posted, so the window must not outlive the
    // fixture.
    WindowFunctionsTest() {
        window = platform::create_window(
            u"Program", u"T", [this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                posted.push_back({message, wparam, lparam});
                return intptr_t{0};
            });
    }
    // Takes out any look-up a test left behind, then destroys the window while posted, to which
    // its procedure writes, still exists.
    ~WindowFunctionsTest() override {
        set_window_lookup_for_testing({});
        platform::destroy_window(window);
    }
    // Pumping runs the window procedure, which fills posted. The exchange hands the list over and
    // leaves an empty one, so each check sees just the messages since the last.
    std::vector<Posted> take_posted() {
        platform::pump_window_messages(window);
        return std::exchange(posted, {});
    }

    platform::WindowHandle window = 0;
    std::vector<Posted> posted;
};

// A look-up that does not end until the test lets it, and keeps what it was given. Its
// state is shared with the look-ups, so a worker that comes late finds it still there.
class CHeldLookUp {
public:
    // The look-up captures a copy of the shared pointer and not this, since a worker may still be
    // inside it when this object is gone.
    CHeldLookUp() : state_(std::make_shared<State>()) {
        set_window_lookup_for_testing([state = state_](std::u16string_view title) {
            std::unique_lock<std::mutex> hold(state->mutex);
            // Waiting gives the mutex up, so several look-ups can be held at the same time and the
            // test can still set release.
            state->changed.wait(hold, [&] { return state->release; });
            // The title is read after the release, when the caller has long given up. A worker
            // that pointed into the caller's text instead of owning a copy would show up here.
            state->seen_title = std::u16string(title);
            ++state->ended;
            state->changed.notify_all();
            return platform::WindowHandle{0};
        });
    }
    // The look-up is taken out first so that no new call gets held; then those still waiting are
    // let go. Nothing waits for them here, as they hold their own share of the state.
    ~CHeldLookUp() {
        set_window_lookup_for_testing({});
        std::lock_guard<std::mutex> hold(state_->mutex);
        state_->release = true;
        state_->changed.notify_all();
    }
    // A copy's destructor would remove the look-up and release the workers while the first object
    // still relies on holding them.
    CHeldLookUp(const CHeldLookUp&) = delete;
    CHeldLookUp& operator=(const CHeldLookUp&) = delete;
    // Lets the held look-ups end and waits until `count` of them have.
    void release_and_wait(int count) {
        // The count runs from construction, not from this call. The release stays set, so a
        // look-up that arrives later passes straight through.
        std::unique_lock<std::mutex> hold(state_->mutex);
        state_->release = true;
        state_->changed.notify_all();
        state_->changed.wait(hold, [&] { return state_->ended >= count; });
    }
    std::u16string seen_title() {
        std::lock_guard<std::mutex> hold(state_->mutex);
        return state_->seen_title;
    }

private:
    // Both the test's thread and the workers use these fields, so each access after construction
    // is made under the mutex.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool release = false;
        int ended = 0;
        std::u16string seen_title;
    };
    std::shared_ptr<State> state_;
};

TEST_F(WindowFunctionsTest, TheFinderWaitsItsTimeOutInStepsOfTenMilliseconds) {
    struct Case {
        int32_t timeout;
        int steps;
    };
    // A time-out below 100 is replaced by 500 ms, which is 50 steps of 10 ms; so 99 waits longer
    // than 100, which takes 10. 1234 gives 123 steps, the remaining 4 ms being dropped.
    const Case cases[] = {{50, 50}, {-5, 50}, {99, 50}, {100, 10}, {1234, 123}};
    for (const Case& c : cases) {
        // A window titled T does exist, so without the held look-up the finder would succeed and
        // there would be no time-out to count.
        CHeldLookUp held;
        int steps = 0;
        {
            const platform::scoped_wait_observer observer([&](std::chrono::milliseconds wait) {
                EXPECT_EQ(wait.count(), 10);
                ++steps;
            });
            EXPECT_EQ(call(68, {text(u"T"), integer(c.timeout)}).integer(), 0) << c.timeout;
        }
        EXPECT_EQ(steps, c.steps) << c.timeout;
        // The worker stores the title after its release, so the test has to wait for it to end
        // before reading the title.
        held.release_and_wait(1);
        EXPECT_EQ(to_utf8(held.seen_title()), "T") << "the abandoned worker kept its own title";
    }
}

TEST_F(WindowFunctionsTest, AppIsRunningFindsTheWindowByTitle) {
    EXPECT_EQ(call(68, {text(u"T")}).integer(), 1);
    EXPECT_EQ(call(68, {text(u"t"), integer(200)}).integer(), 1) << "titles ignore case";
    EXPECT_EQ(call(68, {text(u"Other"), integer(200)}).integer(), 0);
    // An empty title, a title that is no text and an argument after the time-out are refused with
    // quality 0.
    for (const CBuiltinOutcome& refused : {call(68, {text(u"")}), call(68, {integer(1)}),
                                           call(68, {text(u"T"), integer(1), integer(1)})}) {
        EXPECT_EQ(refused.integer(), 0);
        EXPECT_EQ(refused.quality(), 0);
    }
}

TEST_F(WindowFunctionsTest, AppPostMessagePostsCloseOrANumberedMessage) {
    // The word close stands for WM_CLOSE with both parameters 0. Another word, such as stop below,
    // gives 0 and posts nothing.
    EXPECT_EQ(call(69, {text(u"T"), text(u"close")}).integer(), 1);
    EXPECT_EQ(take_posted(), (std::vector<Posted>{{platform::WM_CLOSE, 0, 0}}));
    EXPECT_EQ(call(69, {text(u"T"), text(u"stop")}).integer(), 0);
    EXPECT_TRUE(take_posted().empty());
    EXPECT_EQ(call(69, {text(u"T"), integer(1024), integer(1), integer(2)}).integer(), 1);
    EXPECT_EQ(take_posted(), (std::vector<Posted>{{1024, 1, 2}}));
    // The fifth argument is the finder's time-out; 100 keeps the search for a missing window to
    // ten steps.
    EXPECT_EQ(
        call(69, {text(u"Other"), integer(1024), integer(1), integer(2), integer(100)}).integer(),
        0);
    const CBuiltinOutcome alone = call(69, {text(u"T")});
    EXPECT_EQ(alone.integer(), 0);
    EXPECT_EQ(alone.quality(), 0);
}

TEST_F(WindowFunctionsTest, AppActivateShowsAndActivatesOnlyWithAShowStateOfItsList) {
    // Starting from state 0 makes a change visible: after the refused calls the state must still
    // be 0 and the window not in front.
    platform::show_window(window, 0);
    EXPECT_EQ(call(71, {text(u"T")}).integer(), 0) << "the title alone";
    EXPECT_EQ(call(71, {text(u"T"), integer(3)}).integer(), 0);
    EXPECT_EQ(platform::window_show_state(window), 0);
    EXPECT_NE(platform::foreground_window(), window);
    // Show state 5 is on the list and 3 is not; the accepted call changes the state and brings the
    // window to the front.
    EXPECT_EQ(call(71, {text(u"T"), integer(5)}).integer(), 1);
    EXPECT_EQ(platform::window_show_state(window), 5);
    EXPECT_EQ(platform::foreground_window(), window);
    EXPECT_EQ(call(71, {integer(5)}).quality(), 0);
}

TEST_F(WindowFunctionsTest, AQueuedQuitOrCloseEndsTheWaitAtOnceAndStaysQueued) {
    for (const bool quit : {true, false}) {
        // With the look-up held, the result 0 and the single step can come just from the queued
        // message, not from a finished search.
        CHeldLookUp held;
        if (quit)
            platform::post_quit_message(0);
        else
            platform::post_message(window, platform::WM_CLOSE, 0, 0);
        int steps = 0;
        const platform::scoped_wait_observer observer([&](std::chrono::milliseconds) { ++steps; });
        // All three functions go through the same finder. Each stops after one step and leaves the
        // message queued, which is why the next one stops at once too.
        EXPECT_EQ(call(68, {text(u"T")}).integer(), 0);
        EXPECT_EQ(call(69, {text(u"T"), text(u"close")}).integer(), 0);
        EXPECT_EQ(call(71, {text(u"T"), integer(5)}).integer(), 0);
        EXPECT_EQ(steps, 3) << "one step each";
        // Peeking leaves the message in place. Dispatching it must empty the queue, which shows
        // that the three calls neither took nor added a message, and lets the second round start
        // clean.
        const auto first = platform::peek_message_of_this_thread();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->message, quit ? platform::WM_QUIT : platform::WM_CLOSE);
        platform::dispatch_next_message_of_this_thread();
        EXPECT_FALSE(platform::peek_message_of_this_thread());
        // Dispatching WM_CLOSE ran the window procedure and recorded it, so the record is emptied
        // for the next round.
        posted.clear();
        // Each of the three calls left one look-up behind, so three have to end.
        held.release_and_wait(3);
    }
}

TEST_F(WindowFunctionsTest, TheFinderServesOtherMessagesOfTheCallerOnePerStep) {
    CHeldLookUp held;
    for (int i = 0; i < 3; ++i)
        platform::post_message(window, 2000 + i, 0, 0);
    int steps = 0;
    // The observer runs at each wait, before that step's message is served: at the first wait
    // posted is empty, at the second it holds one, and from the fourth on it stays at three.
    const platform::scoped_wait_observer observer([&](std::chrono::milliseconds) {
        EXPECT_EQ(posted.size(), static_cast<size_t>(std::min(steps, 3))) << "one a step";
        ++steps;
    });
    EXPECT_EQ(call(68, {text(u"T"), integer(100)}).integer(), 0);
    // Serving messages neither shortens nor prolongs the search: 100 ms are still ten steps. The
    // test pumps nothing itself, so the three messages were delivered by the finder.
    EXPECT_EQ(steps, 10);
    EXPECT_EQ(posted.size(), 3u);
    held.release_and_wait(1);
}

using SystemInformationTest = BuiltinFixture;

TEST_F(SystemInformationTest, MemoryFiguresAndTheirCodes) {
    // 3 GB are 3221225472 bytes, more than a signed 32-bit integer holds. Function 201 therefore
    // stops at 2147483647, while function 80 returns a real number and gives the full figure.
    platform::set_memory_status_source_for_testing([] {
        platform::MemoryStatus status;
        status.available_physical_kb = 3 * 1024 * 1024; // 3 GB
        return status;
    });
    EXPECT_EQ(call(201, {integer(0)}).integer(), 2147483647) << "more than fits is the most";
    EXPECT_EQ(call(201, {}).integer(), 2147483647);
    EXPECT_EQ(call(80, {integer(3)}).real(), 3.0 * 1024 * 1024 * 1024);
    platform::set_memory_status_source_for_testing([] {
        platform::MemoryStatus status;
        status.available_physical_kb = 1000;
        return status;
    });
    // The source counts in kilobytes and the function in bytes: 1000 * 1024 = 1024000.
    EXPECT_EQ(call(201, {integer(0)}).integer(), 1024000);
    platform::set_memory_status_source_for_testing({});
    // Codes 1 and 2 are known but give -4; codes outside 0 to 2 give -3. No code at all counts as
    // 0, as the call without arguments above shows.
    EXPECT_EQ(call(201, {integer(1)}).integer(), -4);
    EXPECT_EQ(call(201, {integer(2)}).integer(), -4);
    EXPECT_EQ(call(201, {integer(3)}).integer(), -3);
    EXPECT_EQ(call(201, {integer(-1)}).integer(), -3);
    EXPECT_EQ(call(200, {integer(3)}).integer(), -1) << "no embedded core library";
    EXPECT_EQ(call(200, {}).integer(), -1);
    EXPECT_EQ(call(80, {integer(1)}).real(), 0.0);
    // A text is not converted to the code 3 but answered with 0.0, like a code without a figure.
    EXPECT_EQ(call(80, {text(u"3")}).real(), 0.0);
}

TEST_F(SystemInformationTest, FolderSettersAddTheFinalSeparator) {
    EXPECT_EQ(evaluate(u"SETAPPHSTPATH(\"x\")").integer(), 1);
    const std::string history = to_utf8(APGetAppHstPath());
    // A relative name is taken from the product folder, and one separator is added at the end.
    EXPECT_EQ(history, to_utf8(path_text(tags.product.root() / "x")) + "/");
    EXPECT_EQ(to_utf8(evaluate(u"INFOAPPHSTDIR()").text()), history);
    // A final backslash is turned into the one closing slash, not followed by a second.
    EXPECT_EQ(evaluate(u"SETAPPALARMPATH(\"al\\\")").integer(), 1);
    EXPECT_EQ(to_utf8(APGetAppAlarmPath()), to_utf8(path_text(tags.product.root() / "al")) + "/");
    EXPECT_EQ(evaluate(u"SETAPPHSTPATH(\"\")").integer(), 0);
    EXPECT_EQ(call(147, {integer(4)}).integer(), 0);
    EXPECT_EQ(to_utf8(APGetAppHstPath()), history) << "a refused call changes nothing";
}

TEST_F(SystemInformationTest, TheProductVersionIsTheLeadingNumberOfTheInstallVersion) {
    // The program INI without [Install] Version, before anything has read it.
    std::u16string without_version;
    const std::u16string lines = tags.product.default_program_ini();
    for (size_t at = 0; at < lines.size();) {
        // A last line without a line break makes find return npos; the minimum then picks the last
        // index, so end becomes the length and the loop stops. For a text of three characters with
        // its break at index 1, the pieces are 0 to 2 and 2 to 3.
        const size_t end = std::min(lines.find(u'\n', at), lines.size() - 1) + 1;
        const std::u16string_view line(lines.data() + at, end - at);
        if (line.find(u"Version=") != 0)
            without_version += line;
        at = end;
    }
    tags.product.write_program_ini(without_version);
    EXPECT_EQ(evaluate(u"PRODUCTVERSION()").real(), 1.0) << "without [Install] Version";
    char16_t ini[1026] = {};
    APVoxTane32INI(ini);
    // The number is read up to the first character that does not belong to it, so "7.25 beta"
    // gives 7.25. The earlier answer 1.0 must not have been kept, or this write would go
    // unnoticed.
    VXWritePrivateProfileString(u"Install", u"Version", u"7.25 beta", ini);
    EXPECT_EQ(evaluate(u"PRODUCTVERSION()").real(), 7.25);
    EXPECT_EQ(evaluate(u"VOXTANEVERSION()").real(), 7.25);
}

TEST_F(SystemInformationTest, TraceWritesOnlyWithTheTraceMessagesCategory) {
    CVoxtaneApp& app = GetVoxtaneApp();
    // A log is made just when the application has none, and taken away again under the same
    // condition, so an existing one survives the test.
    const bool made_log = !app.m_runtimeLog;
    if (made_log)
        app.m_runtimeLog.reset(new CLogDebug());
    // Logging as a whole is on for both calls, so category 3 is the one difference between them.
    VXEnableLog(1);
    VXSetLogDebug(3, 0);
    const CBuiltinOutcome off = evaluate(u"TRACE(\"hello\")");
    VXSetLogDebug(3, 1);
    const CBuiltinOutcome on = evaluate(u"TRACE(\"hello\")");
    // The switches are put back before the checks, because a failing ASSERT leaves the test at
    // once and would leave them on for later tests.
    VXSetLogDebug(3, 0);
    VXEnableLog(0);
    if (made_log)
        app.m_runtimeLog.reset();
    EXPECT_EQ(off.integer(), 1);
    EXPECT_TRUE(off.trace.empty());
    EXPECT_EQ(on.integer(), 1);
    ASSERT_EQ(on.trace.size(), 1u);
    EXPECT_EQ(to_utf8(on.trace[0]), "hello");
}

TEST_F(SystemInformationTest, WaitSleepsNoLessThanNothing) {
    std::vector<int64_t> waits;
    const platform::scoped_wait_observer observer(
        [&](std::chrono::milliseconds wait) { waits.push_back(wait.count()); });
    EXPECT_EQ(evaluate(u"WAIT(25)").integer(), 1);
    // A negative time still makes one wait, of length 0, and succeeds.
    EXPECT_EQ(evaluate(u"WAIT(-20)").integer(), 1);
    EXPECT_EQ(waits, (std::vector<int64_t>{25, 0}));
}

TEST_F(SystemInformationTest, TheIdleTimeCountsWholeSecondsSinceTheLastInput) {
    // The count starts 16 below the point where 32 bits wrap, so adding 12999 leaves 12983. The
    // unsigned difference is still 12999 ms, which makes 12 whole seconds.
    uint32_t now = 0xFFFFFFF0u;
    platform::set_tick_source_for_testing([&now] { return now; });
    // The input time is stamped from the replaced tick source, so the source has to be set first.
    HOSetLastInputTime();
    now += 12999; // across the wrap
    const CBuiltinOutcome idle = evaluate(u"NOINPUTTIME()");
    const CBuiltinOutcome ticks = evaluate(u"GETTICKCOUNT()");
    // The replaced source refers to the local now and has to be gone before the test returns.
    platform::set_tick_source_for_testing({});
    EXPECT_EQ(idle.integer(), 12);
    EXPECT_EQ(ticks.integer(), static_cast<int32_t>(0xFFFFFFF0u + 12999u));
}

TEST_F(SystemInformationTest, ShutdownAsksEveryRegisteredProgramToClose) {
    std::vector<uint32_t> received;
    const platform::WindowHandle program =
        platform::create_window(u"ProgramClass", u"", [&](uint32_t message, uintptr_t, intptr_t) {
            received.push_back(message);
            return intptr_t{0};
        });
    // Registers the window under the number 43, which is how SHUTDOWN finds it.
    ASSERT_EQ(VXExeInit(u"Program", reinterpret_cast<void*>(program), 43, 0, 1), 1);
    EXPECT_EQ(evaluate(u"SHUTDOWN()").integer(), 1);
    // Delivers what is queued for the window before the list is checked; exactly one WM_CLOSE may
    // arrive.
    platform::pump_window_messages(program);
    // The registration ends before the window does, so the list of programs does not keep the
    // handle of a destroyed window.
    VXExeEnd(43);
    platform::destroy_window(program);
    EXPECT_EQ(received, std::vector<uint32_t>{platform::WM_CLOSE});
}

TEST_F(SystemInformationTest, SmallFunctionsGiveTheirFigures) {
    EXPECT_EQ(evaluate(u"GETOS()").integer(), 2);
    EXPECT_EQ(evaluate(u"PLAY(\"ding.wav\")").integer(), 0) << "no sound service";
    EXPECT_EQ(to_utf8(evaluate(u"GETAPPPATH()").text()), to_utf8(APGetAppPath()));
    EXPECT_EQ(to_utf8(evaluate(u"INFOAPPDIR()").text()), to_utf8(APGetAppPath()));
    const std::string product = to_utf8(evaluate(u"GETPRODUCTPATH()").text());
    EXPECT_EQ(product, to_utf8(path_text(tags.product.root())) + "/");
    EXPECT_EQ(to_utf8(evaluate(u"GETPELAGRIMPATH()").text()), product);
    // The computer's name and the database version differ between machines and set-ups, so just
    // their presence, type and quality are checked.
    EXPECT_FALSE(evaluate(u"GETCOMPUTERNAME()").text().empty());
    EXPECT_EQ(evaluate(u"DBVERSION()").type(), 1);
    EXPECT_EQ(evaluate(u"DBVERSION()").quality(), 192);
    const CBuiltinOutcome untranslated = call(31, {integer(3)});
    EXPECT_EQ(untranslated.quality(), 0);
    // A text without a translation comes back unchanged.
    EXPECT_EQ(to_utf8(evaluate(u"EXT(\"Start\")").text()), "Start");
}

} // namespace
