// The runtime's named locks under the lock checks: their names and order, the end of
// the process when real code takes them against the order or runs without the lock it
// needs, and VXInitialize from several threads at once running start-up exactly once.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/memory_log.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/translation_data.h"
#include "foundation/voxtane_app.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "siblings/security/core_library.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using test_support::path_text;
using test_support::ProductFolder;

namespace {

// Checks the runtime's locks from two sides: taking them out of rank order, or calling code
// without the lock it needs, must end the process, and start-up must be serialized between
// threads. The death tests run each offending call in a child process and match the message it
// leaves. The start-up tests point the host path into a product folder, call VXInitialize and
// count entries in the core library record, which is reset before each test so that the counts can
// be exact.
int calls_of(const CoreLibraryRecord& record, unsigned short ordinal) {
    return static_cast<int>(std::count(record.calls.begin(), record.calls.end(), ordinal));
}

class RuntimeLockDeathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected messages come from the lock checks, so a build without them has nothing to
        // match. A skip in SetUp also keeps the test body from running.
        if (!platform::lock_checks_enabled)
            GTEST_SKIP() << "built without VOXTANE_LOCK_CHECKS";
        // This style starts the test binary afresh for each death test rather than only forking,
        // so the child inherits no half-used locks or threads. Code ahead of an EXPECT_DEATH
        // therefore runs in the child too. googletest restores the flag after the test.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// Start-up on a product folder, with traces and message boxes kept quiet, and shut-down
// at the end of each test.
class ConcurrentStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_core_library_record();
        platform::set_host_executable_path(path_text(product_.host_path()));
        previous_trace_ = SetTraceSink([](std::u16string_view) {});
        // Answering OK at once keeps a message box from waiting for a user.
        previous_boxes_ =
            platform::set_message_box_sink([](std::u16string_view, std::u16string_view, unsigned) {
                return platform::message_box_ok;
            });
    }
    void TearDown() override {
        // Shut-down goes first, while the quiet sinks and the product's host path are still in
        // place.
        ShutdownRuntime(GetVoxtaneApp());
        // An observer may hold references to locals of the test body, which are gone by now, so it
        // must not survive into the next start-up.
        set_core_language_observer({});
        SetTraceSink(previous_trace_);
        platform::set_message_box_sink(previous_boxes_);
        platform::set_host_executable_path(u"");
    }

    ProductFolder product_;
    TraceSink previous_trace_;
    platform::MessageBoxSink previous_boxes_;
};

} // namespace

TEST(RuntimeLockTest, TheApplicationsLocksAreNamedInTheirOrder) {
    CVoxtaneApp& app = GetVoxtaneApp();
    // The locks are held by reference, so the table looks at the application's own objects.
    const struct {
        const CCriticalSection& lock;
        const char* name;
    } order[] = {
        {app.TrendDatabaseLock, "TrendDatabaseLock"},
        {app.RuntimeLock, "RuntimeLock"},
        {app.SecurityContextLock, "SecurityContextLock"},
    };
    for (size_t i = 0; i < std::size(order); ++i) {
        EXPECT_STREQ(order[i].lock.Name(), order[i].name);
        // Comparing neighbours is enough, as a strictly rising chain orders every pair; the first
        // lock has no neighbour before it.
        if (i > 0) {
            EXPECT_LT(order[i - 1].lock.Rank(), order[i].lock.Rank()) << order[i].name;
        }
        EXPECT_LT(order[i].lock.Rank(), LockRank::leaf) << order[i].name;
    }
    // The documented order itself passes.
    CSingleLock trend(app.TrendDatabaseLock);
    CSingleLock runtime(app.RuntimeLock);
    CSingleLock security(app.SecurityContextLock);
    EXPECT_TRUE(app.SecurityContextLock.IsHeldByCurrentThread());
}

// Each lambda takes an outer lock and then runs code that wants one of lower rank. Only the child
// runs it, so the parent never holds these locks.
TEST_F(RuntimeLockDeathTest, RealCodeAgainstTheOrderEndsTheProcess) {
    CVoxtaneApp& app = GetVoxtaneApp();
    CPelTranslationData data;
    const struct {
        const char* what;
        std::function<void()> run;
        // EXPECT_DEATH reads this as a regular expression and looks for it in the child's error
        // output.
        const char* message;
    } cases[] = {
        {"a trace under SecurityContextLock",
         [&] {
             CSingleLock hold(app.SecurityContextLock);
             RuntimeTrace(u"traced too late");
         },
         "lock order: RuntimeLock taken while holding SecurityContextLock"},
        {"a trace under a leaf",
         [&] {
             CSingleLock hold(data.DataLock());
             RuntimeTrace(u"traced under the data lock");
         },
         "lock order: RuntimeLock taken while holding translation data lock"},
        {"an export that takes RuntimeLock, under a leaf",
         [&] {
             CSingleLock hold(data.DataLock());
             data.SetFilePath(u"Other.trn");
         },
         "lock order: RuntimeLock taken while holding translation data lock"},
        {"TrendDatabaseLock under RuntimeLock",
         [&] {
             CSingleLock hold(app.RuntimeLock);
             CSingleLock trend(app.TrendDatabaseLock);
         },
         "lock order: TrendDatabaseLock taken while holding RuntimeLock"},
        {"start-up under RuntimeLock",
         [&] {
             CSingleLock hold(app.RuntimeLock);
             // The message shows that VXInitialize takes a lock of its own, which must come before
             // RuntimeLock.
             VXInitialize();
         },
         "lock order: start-up lock taken while holding RuntimeLock"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(c.run(), c.message);
    }
}

TEST_F(RuntimeLockDeathTest, CallingWithoutTheLockTheCallerMustHoldEndsTheProcess) {
    // The brackets are escaped because the expected text is a regular expression.
    EXPECT_DEATH(LeaveRuntimeLock(), "lock not held: RuntimeLock \\(in LeaveRuntimeLock\\)");
    EXPECT_DEATH(WriteMemoryLogRow(u"MemoryLog.csv"),
                 "lock not held: RuntimeLock \\(in WriteMemoryLogRow\\)");
    // Locked by hand, since LeaveRuntimeLock does the unlocking; a scoped guard would unlock a
    // second time.
    GetVoxtaneApp().RuntimeLock.Lock();
    LeaveRuntimeLock();
    EXPECT_FALSE(GetVoxtaneApp().RuntimeLock.IsHeldByCurrentThread());
}

TEST_F(ConcurrentStartupTest, ThreadsStartingAtOnceRunStartupOnceAndAllSeeItDone) {
    constexpr int thread_count = 8;
    // Holds every thread until all eight have arrived, so that their calls to VXInitialize
    // overlap.
    std::latch start_together(thread_count);
    // Sized before the threads start: each writes only its own element and nothing reallocates, so
    // no lock is needed.
    std::vector<int> results(thread_count, 0);
    std::vector<std::u16string> seen_files(thread_count);
    std::vector<std::thread> threads;
    for (int i = 0; i < thread_count; ++i) {
        threads.emplace_back([&, i] {
            start_together.arrive_and_wait();
            results[static_cast<size_t>(i)] = VXInitialize();
            // Read straight after this thread's own call, so a call that came back too early would
            // show a missing or different path.
            const char16_t* file = APGetAppIniPath();
            seen_files[static_cast<size_t>(i)] = file != nullptr ? file : u"";
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const CoreLibraryRecord seen = core_library_record();
    EXPECT_EQ(seen.culture_calls, 1);
    EXPECT_EQ(calls_of(seen, core_ordinal_set_security_callback), 1);
    EXPECT_EQ(calls_of(seen, core_ordinal_set_translator), 1);
    EXPECT_EQ(calls_of(seen, core_ordinal_set_tracer), 1);
    const std::u16string application_file = path_text(product_.application_file());
    for (int i = 0; i < thread_count; ++i) {
        EXPECT_EQ(results[static_cast<size_t>(i)], 1) << "thread " << i;
        EXPECT_EQ(seen_files[static_cast<size_t>(i)], application_file)
            << "thread " << i << " returned before start-up had ended";
    }

    // Shut-down lets the next call start again.
    ShutdownRuntime(GetVoxtaneApp());
    EXPECT_EQ(VXInitialize(), 1);
    // The record was not reset in between: one call from the eight threads together and one from
    // the restart make 2.
    EXPECT_EQ(calls_of(core_library_record(), core_ordinal_set_translator), 2);
}

TEST_F(ConcurrentStartupTest, ACallFromInsideStartupReturnsAtOnce) {
    // Starts at 0, so a final 1 proves both that the observer ran and that the nested call
    // reported success.
    std::atomic<int> inner_result{0};
    set_core_language_observer([&](std::u16string_view) { inner_result = VXInitialize(); });
    EXPECT_EQ(VXInitialize(), 1);
    EXPECT_EQ(inner_result.load(), 1);
    EXPECT_EQ(core_library_record().culture_calls, 1);
    EXPECT_EQ(calls_of(core_library_record(), core_ordinal_set_translator), 1);
}
