// The runtime task and tag functions: the requests RECIPE, REPORT, MATH and FORCEPLC
// send to the program registered as "CEORVO", the task functions and their block, the
// print server, and the tags named at run time.
#include "builtins/runtime_task_functions.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "platform/named_memory.h"
#include "platform/retry_wait.h"
#include "platform/window_table.h"

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

// One request as the receiving program saw it.
struct Request {
    // The fields stand in the order the expected tables use: {1336, 0, "Batch7"} is message 1336,
    // first parameter 0 and the text.
    uint32_t message = 0;
    uintptr_t wparam = 0;
    // The text the second parameter points to; none for a 0 parameter.
    std::optional<std::string> text;
    // Compares all three fields, so a request with an empty text is not equal to one with no text.
    // The tests rely on this: RECIPE with "LOAD" sends an empty text, REPORT with "DISK" sends
    // none.
    bool operator==(const Request&) const = default;
};

// A "CEORVO" program: a window of the test's thread registered as that executable,
// recording each request and answering `answer`; `rewrite` changes a force request's
// text in place as a receiver acknowledges it.
class RuntimeProgramTest : public BuiltinFixture {
public:
    // Creates the window but does not register it, so a test can first see what happens when no
    // program is there and then call register_program.
    RuntimeProgramTest() {
        window = platform::create_window(
            u"CEORVOWindow", u"", [this](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                Request seen{message, wparam, std::nullopt};
                auto* text = reinterpret_cast<char16_t*>(lparam);
                // The text is copied before the rewrite below, so the recorded request is what the
                // sender wrote and not the acknowledged form.
                if (text != nullptr)
                    seen.text = to_utf8(text);
                requests.push_back(seen);
                // The change is made in the sender's own buffer, which it can inspect once the
                // call returns.
                if (rewrite && text != nullptr)
                    text[0] = u'1';
                return answer;
            });
    }
    // The program and its tasks are taken off the register before the window is destroyed, so no
    // registration is left holding a dead window handle. The window goes while the members its
    // handler writes to still exist.
    ~RuntimeProgramTest() override {
        VXExeEnd(41);
        for (int task : tasks)
            VXTaskEnd(task);
        platform::destroy_window(window);
    }
    // The number 41 ties the parts together: the tasks are registered under it and the destructor
    // ends the program by it. A failed assertion leaves this helper but not the calling test,
    // which would go on without a program.
    void register_program() { ASSERT_EQ(VXExeInit(u"CEORVO", as_pointer(window), 41, 0, 1), 1); }
    // The returned number is kept so that the destructor can end the task.
    void register_task(const char16_t* name) { tasks.push_back(VXTaskInit(name, 0, 41)); }
    static void* as_pointer(platform::WindowHandle handle) {
        return reinterpret_cast<void*>(handle);
    }

    platform::WindowHandle window = 0;
    // The handler reads answer and rewrite when a message arrives, so a test may change them
    // between calls.
    intptr_t answer = 0;
    bool rewrite = false;
    std::vector<Request> requests;
    std::vector<int> tasks;
};

// RECIPE splits its text at colons and sends message 1336 with the keyword's number. Its result is
// then the program's answer, here 77; a small code stands for a request that was not sent.
TEST_F(RuntimeProgramTest, RecipeSendsTheKeywordNumberAndTheFileText) {
    register_program();
    register_task(u"Recipe");
    answer = 77;
    struct Case {
        std::u16string argument;
        int32_t result;
        std::vector<Request> sent;
        std::vector<std::string> trace;
    };
    // Keywords match in any case: LOAD is 0, SAVE 1, DELETE 2, INIT 3. Empty pieces between colons
    // are skipped and anything after the second piece is dropped, so "Delete::a:b" sends "a". An
    // unknown keyword gives 3 without a trace line; no keyword at all gives 2 with one, and its
    // text shows the argument with outer blanks removed.
    const Case cases[] = {
        {u"load:Batch7", 77, {{1336, 0, "Batch7"}}, {}},
        {u"  SAVE:Batch7  ", 77, {{1336, 1, "Batch7"}}, {}},
        {u"Delete::a:b", 77, {{1336, 2, "a"}}, {}},
        {u"::init: x ", 77, {{1336, 3, "x"}}, {}},
        {u"LOAD", 77, {{1336, 0, ""}}, {}},
        {u"START:x", 3, {}, {}},
        {u":::", 2, {}, {"Recipe called with wrong command::::"}},
        {u"   ", 2, {}, {"Recipe called with wrong command:"}},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a request from the case before cannot satisfy or spoil
        // the comparison.
        requests.clear();
        const CBuiltinOutcome outcome = call(27, {text(c.argument)});
        EXPECT_EQ(outcome.integer(), c.result) << to_utf8(c.argument);
        EXPECT_EQ(requests, c.sent) << to_utf8(c.argument);
        std::vector<std::string> trace;
        for (const std::u16string& line : outcome.trace)
            trace.push_back(to_utf8(line));
        EXPECT_EQ(trace, c.trace) << to_utf8(c.argument);
    }
    // An argument that is not text gives 1 and its own trace line.
    const CBuiltinOutcome number = call(27, {integer(5)});
    EXPECT_EQ(number.integer(), 1);
    ASSERT_EQ(number.trace.size(), 1u);
    EXPECT_EQ(to_utf8(number.trace[0]), "Recipe: Called with wrong parameters");
}

// The program is registered and both texts are well formed, so the 4 can come only from the
// missing task. The window's answer is 0 here and cannot be mistaken for it.
TEST_F(RuntimeProgramTest, RecipeAndReportSendNothingWithoutTheirTask) {
    register_program();
    EXPECT_EQ(call(27, {text(u"LOAD:Batch7")}).integer(), 4);
    EXPECT_EQ(call(28, {text(u"PRN:Daily")}).integer(), 4);
    EXPECT_TRUE(requests.empty());
}

// REPORT sends message 1337 with 0 for PRN and 1 for DISK. Its codes follow RECIPE's: 1 for wrong
// arguments, including one too many, 2 for no keyword, 3 for an unknown one.
TEST_F(RuntimeProgramTest, ReportSendsPrinterOrDiskWithItsText) {
    register_program();
    register_task(u"Report");
    answer = 5;
    EXPECT_EQ(call(28, {text(u"Prn:Daily")}).integer(), 5);
    EXPECT_EQ(call(28, {text(u"DISK")}).integer(), 5);
    EXPECT_EQ(requests, (std::vector<Request>{{1337, 0, "Daily"}, {1337, 1, std::nullopt}}));
    requests.clear();
    EXPECT_EQ(call(28, {text(u"DISK:Daily"), integer(1)}).integer(), 1);
    EXPECT_EQ(call(28, {text(u":")}).integer(), 2);
    EXPECT_EQ(call(28, {text(u"FAX:x")}).integer(), 3);
    EXPECT_EQ(call(28, {integer(1)}).integer(), 1);
    EXPECT_TRUE(requests.empty());
}

TEST_F(RuntimeProgramTest, MathSendsItsNumberCutToSixteenBits) {
    EXPECT_EQ(call(106, {integer(3)}).integer(), 0) << "no CEORVO program";
    register_program();
    answer = 9;
    // 65536 + 3 is 0x10003; its low sixteen bits are 3, which is what the program receives. Unlike
    // RECIPE and REPORT, no task has to be registered.
    EXPECT_EQ(call(106, {integer(65536 + 3)}).integer(), 9);
    EXPECT_EQ(requests, (std::vector<Request>{{1374, 3, std::nullopt}}));
}

// FORCEPLC needs at least five arguments and gives -1 with fewer, sending nothing. The request is
// one text with a tab after each field: a "0" is put in after the first argument, and a missing
// sixth argument leaves an empty field, hence the two tabs after "e".
TEST_F(RuntimeProgramTest, ForcePLCSendsItsRequestUntilItIsAcknowledged) {
    register_program();
    EXPECT_EQ(call(169, {text(u"a"), text(u"b"), text(u"c"), text(u"d")}).integer(), -1);
    EXPECT_TRUE(requests.empty());

    // Acknowledging at once limits the call to one request; without it the sender would go on
    // repeating until its time runs out.
    rewrite = true;
    answer = 3;
    EXPECT_EQ(call(169, {text(u"a"), text(u"b"), text(u"c"), text(u"d"), text(u"e")}).integer(), 3);
    EXPECT_EQ(requests, (std::vector<Request>{{1404, 0, "a\t0\tb\tc\td\te\t\t"}}));

    // Slots of 255, 1023 and 511 characters.
    requests.clear();
    // Longer than the largest slot, so each use is cut: the first argument to 255 characters, the
    // fifth to 1023, the sixth to 511. The seventh argument does not appear in the request.
    const std::u16string long_text(1025, u'x');
    call(169, {text(long_text), text(u"b"), text(u"c"), text(u"d"), text(long_text),
               text(long_text), text(u"ignored")});
    // Asserted because the next line reads the first request, which would be out of range if
    // nothing had been sent.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(*requests[0].text, std::string(255, 'x') + "\t0\tb\tc\td\t" + std::string(1023, 'x') +
                                     "\t" + std::string(511, 'x') + "\t");
}

TEST_F(RuntimeProgramTest, AnUnacknowledgedForceRequestIsSentEveryFiftyMillisecondsForTenSeconds) {
    register_program();
    // The count wraps to 0 after 4096 ms, inside the ten seconds. Elapsed time must therefore come
    // from an unsigned difference; comparing with a precomputed end time would go wrong here.
    uint32_t now = 0xFFFFF000u; // across the wrap of the tick count
    platform::set_tick_source_for_testing([&now] { return now; });
    std::vector<int64_t> waits;
    {
        // Each wait moves the substitute clock on by its own length. Without this the tick count
        // would stand still and the sender would not reach its limit.
        const platform::scoped_wait_observer observer([&](std::chrono::milliseconds wait) {
            waits.push_back(wait.count());
            now += static_cast<uint32_t>(wait.count());
        });
        call(169, {text(u"0"), text(u"b"), text(u"c"), text(u"d"), text(u"e")});
    }
    // The tick source refers to the local variable above, so it has to be taken out before the
    // test returns.
    platform::set_tick_source_for_testing({});
    // 10000 / 50 gives 200 waits, with one request before the first wait and one after each: 201.
    EXPECT_EQ(requests.size(), 201u) << "at 0, 50, ... 10000 ms";
    EXPECT_EQ(waits, std::vector<int64_t>(200, 50));
}

// The two failures differ in quality: an empty name gives 0 with quality 0, while a valid name
// without a runtime window gives 0 with quality 192.
TEST_F(RuntimeProgramTest, TheTaskFunctionsWriteTheNameIntoTheBlockAndAskTheRuntimeWindow) {
    const CBuiltinOutcome empty = call(164, {text(u"")});
    EXPECT_EQ(empty.integer(), 0);
    EXPECT_EQ(empty.quality(), 0);
    const CBuiltinOutcome no_window = call(164, {text(u"Pump")});
    EXPECT_EQ(no_window.integer(), 0);
    EXPECT_EQ(no_window.quality(), 192);

    std::vector<std::pair<uintptr_t, std::string>> asked;
    const platform::WindowHandle runtime = platform::create_window(
        u"CEOrvoClass", u"", [&](uint32_t message, uintptr_t wparam, intptr_t) {
            // The handler opens the block by its name, as another process would, so the name must
            // already be in it when the message arrives.
            platform::CNamedMemory block = platform::open_named_memory(task_control_block_name);
            EXPECT_EQ(message, 1037u);
            // 512 bytes hold 256 UTF-16 units: a name of 255 characters and its terminating zero.
            // The lengths 255 and 256 further down test both sides of this limit.
            EXPECT_EQ(block.size(), 512u);
            asked.emplace_back(wparam, to_utf8(reinterpret_cast<const char16_t*>(block.data())));
            // The answer carries the request number, so results 10, 11 and 12 show that start,
            // running and end sent 0, 1 and 2 and that the answer is passed back.
            return intptr_t{10 + static_cast<intptr_t>(wparam)};
        });
    EXPECT_EQ(evaluate(u"STARTTASK(\"Pump\")").integer(), 10);
    EXPECT_EQ(evaluate(u"ISTASKRUNNING(\"Mixer\")").integer(), 11);
    EXPECT_EQ(evaluate(u"ENDTASK(\"Pump\")").integer(), 12);
    EXPECT_EQ(asked, (std::vector<std::pair<uintptr_t, std::string>>{
                         {0, "Pump"}, {1, "Mixer"}, {2, "Pump"}}));

    asked.clear();
    EXPECT_EQ(call(164, {text(std::u16string(255, u'n'))}).integer(), 10);
    const CBuiltinOutcome too_long = call(164, {text(std::u16string(256, u'n'))});
    EXPECT_EQ(too_long.integer(), 0);
    EXPECT_EQ(too_long.quality(), 0);
    EXPECT_EQ(asked.size(), 1u) << "a name that does not fit is not sent";
    // The handler refers to local variables of this test, so the window must not outlive them.
    platform::destroy_window(runtime);
}

// Callers on several threads share the one block: each must be answered about the name
// it wrote, so no other caller may write between its name and the runtime's answer.
TEST_F(RuntimeProgramTest, TaskRequestsOfSeveralThreadsDoNotInterleave) {
    // The window answers on a dispatch thread, because the test's own thread is blocked in join
    // while the callers wait for their answers.
    const platform::WindowHandle runtime = platform::create_window(
        u"CEOrvoClass", u"",
        [](uint32_t, uintptr_t, intptr_t) {
            platform::CNamedMemory block = platform::open_named_memory(task_control_block_name);
            const auto* name = reinterpret_cast<const char16_t*>(block.data());
            // The answer is a sum computed from the name found in the block. The four names differ
            // in their last letter alone, so TaskA and TaskB give sums one apart and a caller
            // answered about another's name notices it.
            intptr_t sum = 0;
            for (size_t i = 0; name[i] != 0; ++i)
                sum = sum * 31 + name[i];
            return sum;
        },
        platform::WindowDelivery::dispatch_thread);
    std::vector<std::thread> callers;
    // One counter for each thread, so the callers need no lock to count.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([t, &mismatches] {
            const std::u16string name =
                u"Task" + std::u16string(1, static_cast<char16_t>(u'A' + t));
            intptr_t expected = 0;
            for (const char16_t c : name)
                expected = expected * 31 + c;
            CMathValue argument = text(name);
            CMathValue* arguments[] = {&argument};
            for (int i = 0; i < 200; ++i) {
                CMathValue result{};
                result.quality = 192;
                // Called directly and not through the fixture, with argument and result local to
                // the thread, so the block is what the callers share.
                BuiltinIsTaskRunning(&result, 1, arguments);
                mismatches[static_cast<size_t>(t)] +=
                    result.payload.integer != static_cast<int32_t>(expected) ? 1 : 0;
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    platform::destroy_window(runtime);
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// A shell script stands in for the print server and writes each argument it gets on a line of its
// own. It writes to a temporary name and then renames, so once printed.txt exists it is complete.
TEST_F(RuntimeProgramTest, PrintStartsThePrintServerWithTheTextAsItsOneArgument) {
    const std::filesystem::path bin = tags.product.bin();
    std::ofstream(bin / "pserver.exe")
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname "
           "\"$0\")/printed.tmp\"\nmv \"$(dirname \"$0\")/printed.tmp\" "
           "\"$(dirname \"$0\")/printed.txt\"\n";
    // Without execute permission the script could not be started.
    std::filesystem::permissions(bin / "pserver.exe", std::filesystem::perms::owner_all);
    // Blanks, a semicolon and $HOME would be split or expanded if the text went through a shell.
    // The one unchanged line expected below shows that it arrives as a single argument.
    EXPECT_EQ(call(29, {text(u"report 1.txt; $HOME")}).integer(), 1);
    // The call does not wait for the program: its file appears later. The bound only
    // keeps a fault from hanging the test.
    for (int i = 0; i < 60000 && !std::filesystem::exists(bin / "printed.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::ifstream printed(bin / "printed.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, std::vector<std::string>{"report 1.txt; $HOME"});
    // A number, or a second argument, gives the integer 0 and so looks the same to the caller as a
    // server that could not be started.
    const CBuiltinOutcome number = call(29, {integer(3)});
    EXPECT_EQ(number.type(), 1);
    EXPECT_EQ(number.integer(), 0);
    EXPECT_EQ(call(29, {text(u"a"), integer(1)}).integer(), 0);
    std::filesystem::remove(bin / "pserver.exe");
    EXPECT_EQ(call(29, {text(u"report.txt")}).integer(), 0) << "no print server";
}

} // namespace
