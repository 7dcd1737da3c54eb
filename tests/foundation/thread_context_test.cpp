// Per-thread runtime contexts: one per thread made on first use, freed by
// VXFreeThreadData, by the end of the thread and with the registry (the library's
// unload), the clean-up of what a context holds, and many threads that make, free and
// use contexts while writing diagnostic entries.
#include "alarms/alarms_runtime.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/task_trace_buffer.h"
#include "foundation/thread_context.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/message_box.h"
#include "platform/module_table.h"
#include "platform/process.h"
#include "siblings/security/core_library.h"
#include "tags/tags_runtime.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A library of the module table that a context can hold, so that freeing the context
// shows in the library's reference count.
constexpr const char16_t* held_library = u"ThreadContextTest.dll";

// Gives the test library an entry point to register; no test calls it.
void do_nothing() {}

// Each call adds one reference to the library. A test stores the handle in a context, whose
// destruction has to give that reference back.
platform::ModuleHandle load_held_library() {
    platform::register_module(held_library,
                              {{"Nothing", 0, platform::to_entry_point(&do_nothing)}});
    return platform::load_module(held_library);
}

// Registering the name again is used here to get the handle of the library without loading it, so
// asking for the count does not change it. Tests compare with a count taken beforehand instead of
// assuming zero.
int held_library_references() {
    const platform::ModuleHandle handle = platform::register_module(
        held_library, {{"Nothing", 0, platform::to_entry_point(&do_nothing)}});
    return platform::module_reference_count(handle);
}

// Instances the recording destroy entry point was given.
std::mutex destroyed_lock;
// Shared by the recording entry point and the tests; read or change it only under destroyed_lock.
std::vector<uint32_t> destroyed_instances;

// Stands in for the script library's destroy call, so a test can see which instance was destroyed
// and how often.
void record_destroy(uint32_t instance) {
    std::lock_guard<std::mutex> hold(destroyed_lock);
    destroyed_instances.push_back(instance);
}

// Empties the record as it returns it, so each call reports just what was destroyed since the last
// one. Tests also call it first to drop leftovers.
std::vector<uint32_t> take_destroyed() {
    std::lock_guard<std::mutex> hold(destroyed_lock);
    std::vector<uint32_t> taken;
    taken.swap(destroyed_instances);
    return taken;
}

// Runs `work` on a new thread and waits for that thread to end.
template <class Work> void on_new_thread(Work work) {
    std::thread thread(work);
    // Clean-up at the end of a thread is finished when join returns, so callers can check its
    // effects straight afterwards. A failed ASSERT inside the work leaves only the work, not the
    // calling test.
    thread.join();
}

TEST(ThreadContextTest, OneContextPerThreadMadeOnFirstUse) {
    CThreadContextRegistry& registry = ThreadContextRegistry();
    ASSERT_TRUE(registry.has_slot());
    CThreadContext* mine = GetCallingThreadContext();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetCallingThreadContext(), mine) << "a second call gives the same context";
    EXPECT_TRUE(registry.contains(mine));

    on_new_thread([&] {
        // FindCallingThreadContext only looks a context up, while GetCallingThreadContext makes
        // one when there is none. Use the first in checks that must not create a context.
        EXPECT_EQ(registry.FindCallingThreadContext(), nullptr) << "a new thread has none yet";
        CThreadContext* other = GetCallingThreadContext();
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, mine);
        EXPECT_TRUE(registry.contains(other));
        EXPECT_TRUE(registry.contains(mine));
    });
}

// Runs on a new thread because the main thread's context may already have been used by an earlier
// test.
TEST(ThreadContextTest, NewContextIsEmptyWithAScratchAlarmRecord) {
    on_new_thread([] {
        CThreadContext* context = GetCallingThreadContext();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->alarm_history_query, nullptr);
        EXPECT_EQ(context->event_history_query, nullptr);
        EXPECT_NE(context->scratch_alarm, nullptr);
        EXPECT_EQ(TraceLineCount(context->trace_list.list), 0);
        EXPECT_EQ(context->running_procedure, 0);
        EXPECT_TRUE(context->running_procedure_name.empty());
        EXPECT_EQ(context->script_compiler.library, 0u);
        EXPECT_EQ(context->script_run.instance, 0u);
        EXPECT_EQ(context->script_procedures.started, 0);
    });
}

// The library reference makes the release visible: it is one higher while the context holds the
// library and must fall back when the context is freed.
TEST(ThreadContextTest, FreeThreadDataFreesTheContextAndTheNextUseMakesANewOne) {
    const int references_before = held_library_references();
    on_new_thread([&] {
        CThreadContextRegistry& registry = ThreadContextRegistry();
        CThreadContext* first = GetCallingThreadContext();
        ASSERT_NE(first, nullptr);
        first->running_procedure_name = u"Proc1";
        first->expansion_text = u"{Tag1}";
        first->script_compiler.library = load_held_library();
        EXPECT_EQ(held_library_references(), references_before + 1);

        VXFreeThreadData();
        EXPECT_EQ(registry.FindCallingThreadContext(), nullptr);
        // The freed context's address is only looked up here, not followed.
        EXPECT_FALSE(registry.contains(first));
        EXPECT_EQ(held_library_references(), references_before) << "freed with the context";

        // The new context may get the address of the freed one, so the test checks that its
        // contents are fresh instead of comparing the two pointers.
        CThreadContext* second = GetCallingThreadContext();
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(registry.contains(second));
        EXPECT_EQ(second->alarm_history_query, nullptr);
        EXPECT_EQ(second->event_history_query, nullptr);
        EXPECT_TRUE(second->running_procedure_name.empty());
        EXPECT_TRUE(second->expansion_text.empty());
    });
}

// Freeing must not create a context merely to destroy it, so both the look-up and the registry's
// size are checked.
TEST(ThreadContextTest, FreeThreadDataOnAThreadWithoutContextLeavesNone) {
    CThreadContextRegistry& registry = ThreadContextRegistry();
    const size_t listed = registry.size();
    on_new_thread([&] {
        VXFreeThreadData();
        EXPECT_EQ(registry.FindCallingThreadContext(), nullptr);
        EXPECT_EQ(registry.size(), listed);
    });
    EXPECT_EQ(registry.size(), listed);
}

// The thread never calls VXFreeThreadData, so its end alone must remove the context from the
// registry and release the library it holds.
TEST(ThreadContextTest, TheEndOfAThreadFreesItsContext) {
    CThreadContextRegistry& registry = ThreadContextRegistry();
    const size_t listed = registry.size();
    const int references_before = held_library_references();
    // Kept only as an address to look up after the context is gone.
    const CThreadContext* seen = nullptr;
    on_new_thread([&] {
        CThreadContext* context = GetCallingThreadContext();
        ASSERT_NE(context, nullptr);
        context->script_compiler.library = load_held_library();
        seen = context;
        EXPECT_EQ(registry.size(), listed + 1);
    });
    EXPECT_FALSE(registry.contains(seen));
    EXPECT_EQ(registry.size(), listed);
    EXPECT_EQ(held_library_references(), references_before);
}

// With no query open, the call has nothing to close for this thread, and the context itself must
// stay in place.
TEST(ThreadContextTest, TerminatingTheMainProcessKeepsTheContext) {
    on_new_thread([] {
        CThreadContext* context = GetCallingThreadContext();
        ASSERT_NE(context, nullptr);
        VXTerminatingMainProcess();
        EXPECT_EQ(ThreadContextRegistry().FindCallingThreadContext(), context);
        EXPECT_EQ(context->alarm_history_query, nullptr);
        EXPECT_EQ(context->event_history_query, nullptr);
    });
}

// The database library as far as the runtime closes its handles: every handle given to
// its HvADOClose is recorded. The runtime binds that entry point once per process, so
// the library is registered before any test runs.
std::mutex closed_lock;
// Holds the handles in the order they were closed, which the termination test compares; guarded by
// closed_lock.
std::vector<void*> closed_database_handles;

void record_database_close(void* handle) {
    std::lock_guard<std::mutex> hold(closed_lock);
    closed_database_handles.push_back(handle);
}

// Returns the record and empties it, so a second call shows only newer closes.
std::vector<void*> take_closed_database_handles() {
    std::lock_guard<std::mutex> hold(closed_lock);
    std::vector<void*> taken;
    taken.swap(closed_database_handles);
    return taken;
}

class DatabaseLibraryEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs the set-up of an environment before the first test, early enough for the
    // one-time binding of HvADOClose.
    void SetUp() override {
        platform::register_module(
            u"HalvetADO.dll",
            {{"HvADOClose", 0, platform::to_entry_point(&record_database_close)}});
    }
};
// Initialising this variable at namespace scope adds the environment before the tests are run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const database_library =
    ::testing::AddGlobalTestEnvironment(new DatabaseLibraryEnvironment);

// The host's last call closes the security context, then the calling thread's history
// queries and the runtime's history connections, each once, and clears them all.
TEST(ThreadContextTest, TerminatingTheMainProcessClosesTheContextQueriesAndConnections) {
    // The recording close function keeps only the pointers, so the addresses of local variables
    // serve as distinct handles.
    int security_context = 0, alarm_query = 0, event_query = 0;
    int alarm_connection = 0, event_connection = 0;
    reset_core_library_record();
    // Drops handles recorded by earlier tests, which would otherwise appear in the exact
    // comparison below.
    take_closed_database_handles();
    on_new_thread([&] {
        CThreadContext* context = GetCallingThreadContext();
        ASSERT_NE(context, nullptr);
        context->alarm_history_query = &alarm_query;
        context->event_history_query = &event_query;
        TagsRuntime().m_securityContext = &security_context;
        AlarmsRuntime().m_alarmHistoryConnection = &alarm_connection;
        AlarmsRuntime().m_eventHistoryConnection = &event_connection;

        VXTerminatingMainProcess();
        EXPECT_EQ(core_library_record().closed_contexts, std::vector<void*>{&security_context});
        // The comparison covers order as well as content: this thread's alarm and event queries
        // come before the two connections.
        const std::vector<void*> closed = {&alarm_query, &event_query, &alarm_connection,
                                           &event_connection};
        EXPECT_EQ(take_closed_database_handles(), closed);
        EXPECT_EQ(TagsRuntime().m_securityContext, nullptr);
        EXPECT_EQ(context->alarm_history_query, nullptr);
        EXPECT_EQ(context->event_history_query, nullptr);
        EXPECT_EQ(AlarmsRuntime().m_alarmHistoryConnection, nullptr);
        EXPECT_EQ(AlarmsRuntime().m_eventHistoryConnection, nullptr);

        // The first call set the pointers to null, so a repeated call must find nothing left to
        // close.
        VXTerminatingMainProcess();
        EXPECT_EQ(core_library_record().closed_contexts.size(), 1u) << "nothing is closed twice";
        EXPECT_TRUE(take_closed_database_handles().empty());
    });
}

// Destroying a registry (what the library's unload does with the process's) frees the
// contexts of threads that are still running; their threads end later without a word
// from the registry.
TEST(ThreadContextTest, DestroyingTheRegistryFreesTheContextsOfRunningThreads) {
    constexpr int thread_count = 4;
    const int references_before = held_library_references();
    // A registry of its own, so that destroying it leaves the process's registry and the contexts
    // in it alone.
    auto registry = std::make_unique<CThreadContextRegistry>();
    std::mutex lock;
    std::condition_variable changed;
    int ready = 0;
    bool released = false;
    std::vector<std::thread> threads;
    for (int n = 0; n < thread_count; ++n) {
        threads.emplace_back([&] {
            CThreadContext* context = registry->GetCallingThreadContext();
            if (context != nullptr)
                context->script_compiler.library = load_held_library();
            std::unique_lock<std::mutex> hold(lock);
            ++ready;
            changed.notify_all();
            // Keeps the thread alive with its context until the test has destroyed the registry.
            // The condition guards against spurious wake-ups and against a release that came
            // before the wait.
            changed.wait(hold, [&] { return released; });
        });
    }
    {
        std::unique_lock<std::mutex> hold(lock);
        // Waits until every thread has made its context; destroying the registry earlier would
        // race with threads still using it.
        changed.wait(hold, [&] { return ready == thread_count; });
    }
    // Expectations that let the test go on are needed here: returning early would destroy joinable
    // threads, which terminates the process.
    EXPECT_EQ(registry->size(), static_cast<size_t>(thread_count));
    EXPECT_EQ(held_library_references(), references_before + thread_count);
    registry.reset();
    EXPECT_EQ(held_library_references(), references_before) << "every context was freed";
    {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the lock so that no thread can miss the change between testing the condition
        // and going to sleep. The threads then end with their registry already gone and must not
        // touch it.
        released = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads)
        thread.join();
}

// Clean-up destroys the engine of event scripts only when it was started; destroying
// the context destroys what is left alive in either binding.
TEST(ThreadContextTest, CleanupDestroysAStartedEngineAndDestructionTheRest) {
    struct Case {
        const char* name;
        uint8_t started;
        uint32_t instance;
        std::vector<uint32_t> destroyed_by_cleanup;
        std::vector<uint32_t> destroyed_with_context;
    };
    const Case cases[] = {
        {"started engine", 1, 7, {7}, {}},
        {"instance of an engine not started", 0, 9, {}, {9}},
        {"started without instance", 1, 0, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        take_destroyed();
        // Made directly and not through a registry, so the test alone decides when Cleanup and the
        // destructor run.
        auto context = std::make_unique<CThreadContext>();
        CMyScriptProcedures& engine = context->script_procedures;
        engine.script_run.PSRDestroyScriptRunInternal = platform::to_entry_point(&record_destroy);
        engine.script_run.instance = test.instance;
        engine.started = test.started;
        // These values differ from a fresh engine's, so the checks after Cleanup show that they
        // were really reset.
        engine.start_stamp = 12;
        engine.initialised_com = 1;
        engine.procedures[u"PROC1"] = nullptr;

        context->Cleanup();
        EXPECT_EQ(take_destroyed(), test.destroyed_by_cleanup);
        EXPECT_EQ(engine.started, 0);
        EXPECT_EQ(engine.start_stamp, 0u);
        EXPECT_EQ(engine.initialised_com, 0) << "the COM mark is dropped";
        EXPECT_TRUE(engine.procedures.empty());
        // Cleanup also gives up the scratch alarm record that a new context has, so a cleaned-up
        // context is not the same as a new one.
        EXPECT_EQ(context->scratch_alarm, nullptr);

        context.reset();
        EXPECT_EQ(take_destroyed(), test.destroyed_with_context);
    }
}

// This is the context's own script_run binding, separate from the one inside script_procedures.
// Cleanup handles only the latter, so instance 21 has to wait for the destructor.
TEST(ThreadContextTest, TheThreadsScriptRunBindingDestroysItsInstanceWithTheContext) {
    take_destroyed();
    auto context = std::make_unique<CThreadContext>();
    context->script_run.PSRDestroyScriptRunInternal = platform::to_entry_point(&record_destroy);
    context->script_run.instance = 21;
    context->Cleanup();
    EXPECT_TRUE(take_destroyed().empty()) << "clean-up leaves the function binding alone";
    context.reset();
    EXPECT_EQ(take_destroyed(), std::vector<uint32_t>{21});
}

// The capacity of 10 is above the three lines added, so none is pushed out before Cleanup. The
// second Cleanup shows that repeating it is harmless to the ring.
TEST(ThreadContextTest, CleanupDeletesTheTraceLinesAndKeepsTheSentinel) {
    CThreadContext context;
    const uint8_t bytes[] = {0x01, 0xAB};
    for (int n = 0; n < 3; ++n)
        AddTraceLine(context.trace_list.list, 10, u"Thread ID: 1", u"01-02-2024 10:00:00:000",
                     bytes);
    ASSERT_EQ(TraceLineCount(context.trace_list.list), 3);
    context.Cleanup();
    EXPECT_EQ(TraceLineCount(context.trace_list.list), 0);
    EXPECT_EQ(context.trace_list.list.GetCount(), 1) << "the sentinel stays";
    context.Cleanup();
    EXPECT_EQ(context.trace_list.list.GetCount(), 1);
}

// Many threads make, use and free their contexts while they write diagnostic entries
// into one running runtime. Run under the sanitizers, it shows neither a leak nor a race.
class ThreadContextStressTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::set_host_executable_path(test_support::path_text(product_.host_path()));
        previous_trace_ = SetTraceSink([](std::u16string_view) {});
        // Answers every message box with OK at once, so no dialog can hold up the run.
        previous_boxes_ =
            platform::set_message_box_sink([](std::u16string_view, std::u16string_view, unsigned) {
                return platform::message_box_ok;
            });
        ASSERT_EQ(VXInitialize(), 1);
    }

    // The runtime is shut down while both sinks are still in place, so its last traces and boxes
    // do not reach the previous ones.
    void TearDown() override {
        ShutdownRuntime(GetVoxtaneApp());
        SetTraceSink(previous_trace_);
        platform::set_message_box_sink(previous_boxes_);
        platform::set_host_executable_path(u"");
    }

    test_support::ProductFolder product_;
    TraceSink previous_trace_;
    platform::MessageBoxSink previous_boxes_;
};

// Threads repeatedly make, use and free contexts, and some are still holding one when they end, so
// both ways of freeing run side by side with the diagnostic entries.
TEST_F(ThreadContextStressTest, ManyThreadsMakeFreeAndUseContexts) {
    constexpr int thread_count = 64;
    constexpr int iterations = 200;
    constexpr int entry_every = 50;
    CThreadContextRegistry& registry = ThreadContextRegistry();
    const size_t listed = registry.size();
    std::atomic<int> failures{0};
    std::atomic<int> entries{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < thread_count; ++n) {
        threads.emplace_back([&, n] {
            // The context seen in the last round, or null after a free, when the next context may
            // have any address.
            CThreadContext* previous = nullptr;
            for (int i = 0; i < iterations; ++i) {
                CThreadContext* context = GetCallingThreadContext();
                if (context == nullptr || (previous != nullptr && context != previous))
                    ++failures;
                if (context == nullptr)
                    continue;
                context->running_procedure_name = u"Proc";
                context->expansion_text.assign(static_cast<size_t>(i % 17), u'x');
                // Indexes run up to 199, so raising the iteration count needs a look at the size
                // of expression_buffer.
                context->expression_buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(n);
                previous = context;
                // The thread number shifts the rounds in which entries are written. Thread 3, for
                // example, writes in rounds 3, 53, 103 and 153, which makes four entries a thread.
                if (i % entry_every == n % entry_every) {
                    VXTraceDebugEx(u"stress", nullptr, i % 2);
                    ++entries;
                }
                // The last free comes in round 198. Round 199 makes one more context, which is
                // left for the end of the thread to free.
                if (i % 3 == 0) {
                    VXFreeThreadData();
                    previous = nullptr;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(registry.size(), listed) << "every ended thread's context was freed";
    // 64 * 200 / 50 = 256 entries. The division must stay exact, with entry_every a divisor of
    // iterations, for this count to hold.
    EXPECT_EQ(entries.load(), thread_count * iterations / entry_every);
    const fs::path dump = product_.application_subfolder("web/Dump") / "Dump.txt";
    EXPECT_TRUE(fs::exists(dump));
}

} // namespace
