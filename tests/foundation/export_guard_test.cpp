// The frame every export runs in (foundation/export_guard.h): an exception gives the
// failure value and one trace line "<export>: exception <what>", RuntimeLock is held
// only by the locked variants, an exception the caller handles first is not traced,
// the trace of a failure never throws out of the frame, and VXTrace, whose failure is
// not traced, does not come back to the trace it failed in.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects the trace lines while it lives.
class TraceLines {
public:
    TraceLines() {
        previous_ = SetTraceSink([this](std::u16string_view line) { lines_.emplace_back(line); });
    }
    ~TraceLines() { SetTraceSink(previous_); }
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;
    const std::vector<std::u16string>& lines() const { return lines_; }

private:
    std::vector<std::u16string> lines_;
    TraceSink previous_;
};

// Whether another thread could take RuntimeLock now.
bool runtime_lock_is_free() {
    bool free = false;
    std::thread other([&] {
        CCriticalSection& lock = GetVoxtaneApp().RuntimeLock;
        free = lock.TryLock();
        if (free)
            lock.Unlock();
    });
    other.join();
    return free;
}

struct CustomFailure {};

using Throw = std::function<void()>;

struct FrameCase {
    const char* what;
    std::function<int(const char16_t*, const Throw&)> run;
};

// Each frame variant with a result of 7 and a failure value of -1 (the void variants
// give -1 when their body did not finish).
const std::vector<FrameCase>& frame_cases() {
    static const std::vector<FrameCase> cases = {
        {"run_guarded",
         [](const char16_t* name, const Throw& fail) {
             return run_guarded(name, -1, [&] {
                 fail();
                 return 7;
             });
         }},
        {"run_locked",
         [](const char16_t* name, const Throw& fail) {
             return run_locked(name, -1, [&] {
                 fail();
                 return 7;
             });
         }},
        {"run_guarded_void",
         [](const char16_t* name, const Throw& fail) {
             int result = -1;
             run_guarded_void(name, [&] {
                 fail();
                 result = 7;
             });
             return result;
         }},
        {"run_locked_void",
         [](const char16_t* name, const Throw& fail) {
             int result = -1;
             run_locked_void(name, [&] {
                 fail();
                 result = 7;
             });
             return result;
         }},
        {"run_guarded_handling",
         [](const char16_t* name, const Throw& fail) {
             return run_guarded_handling<CustomFailure>(
                 name, -1, [](const CustomFailure&) { return 9; },
                 [&] {
                     fail();
                     return 7;
                 });
         }},
    };
    return cases;
}

TEST(ExportGuard, AnExceptionGivesTheFailureValueAndOneTraceLine) {
    struct ThrowCase {
        const char* what;
        Throw fail;
        std::u16string line;
    };
    const std::vector<ThrowCase> throws = {
        {"a standard exception", [] { throw std::runtime_error("disk gone"); },
         u"VXFrame: exception disk gone"},
        {"another kind", [] { throw 42; }, u"VXFrame: exception unknown"},
    };
    for (const FrameCase& frame : frame_cases()) {
        for (const ThrowCase& thrown : throws) {
            const TraceLines traces;
            EXPECT_EQ(frame.run(u"VXFrame", thrown.fail), -1) << frame.what << ", " << thrown.what;
            EXPECT_EQ(traces.lines(), std::vector<std::u16string>{thrown.line})
                << frame.what << ", " << thrown.what;
        }
    }
}

TEST(ExportGuard, ABodyThatFinishesGivesItsResultWithoutATrace) {
    for (const FrameCase& frame : frame_cases()) {
        const TraceLines traces;
        EXPECT_EQ(frame.run(u"VXFrame", [] {}), 7) << frame.what;
        EXPECT_TRUE(traces.lines().empty()) << frame.what;
    }
}

TEST(ExportGuard, OnlyTheLockedVariantsHoldRuntimeLock) {
    bool free_in_guarded = false;
    bool free_in_locked = true;
    run_guarded_void(u"VXFrame", [&] { free_in_guarded = runtime_lock_is_free(); });
    run_locked_void(u"VXFrame", [&] { free_in_locked = runtime_lock_is_free(); });
    EXPECT_TRUE(free_in_guarded) << "run_guarded takes no lock";
    EXPECT_FALSE(free_in_locked) << "run_locked holds RuntimeLock around the body";
    EXPECT_TRUE(runtime_lock_is_free()) << "and leaves it afterwards";
    run_locked(u"VXFrame", 0, []() -> int { throw std::runtime_error("x"); });
    EXPECT_TRUE(runtime_lock_is_free()) << "also after an exception";
}

TEST(ExportGuard, TheHandledExceptionGoesToTheHandlerUntraced) {
    const TraceLines traces;
    const auto handle = [](const CustomFailure&) { return 9; };
    EXPECT_EQ(run_guarded_handling<CustomFailure>(u"VXFrame", -1, handle,
                                                  []() -> int { throw CustomFailure{}; }),
              9);
    EXPECT_TRUE(traces.lines().empty());
    const auto failing_handler = [](const CustomFailure&) -> int {
        throw std::logic_error("handler failed");
    };
    EXPECT_EQ(run_guarded_handling<CustomFailure>(u"VXFrame", -1, failing_handler,
                                                  []() -> int { throw CustomFailure{}; }),
              -1);
    EXPECT_EQ(traces.lines(), std::vector<std::u16string>{u"VXFrame: exception handler failed"});
}

// A trace that fails itself (here its sink) is dropped: the export still returns its
// failure value and nothing crosses the frame.
TEST(ExportGuard, ATraceThatThrowsStaysInsideTheFrame) {
    int sink_calls = 0;
    const TraceSink previous = SetTraceSink([&](std::u16string_view) {
        ++sink_calls;
        throw std::runtime_error("sink failed");
    });
    const int result = run_locked(u"VXFrame", -1, []() -> int { throw std::bad_alloc(); });
    SetTraceSink(previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(sink_calls, 1);
}

TEST(ExportGuard, TheUntracedVariantSwallowsWithoutATrace) {
    const TraceLines traces;
    bool ran = false;
    run_untraced_void([&] {
        ran = true;
        throw std::runtime_error("lost");
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(traces.lines().empty());
}

// VXTrace's own failure is not traced: the line goes down the road once, and its
// failure does not send another.
TEST(ExportGuard, AFailingVXTraceDoesNotTraceAgain) {
    std::vector<std::u16string> seen;
    const TraceSink previous = SetTraceSink([&](std::u16string_view line) {
        seen.emplace_back(line);
        throw std::runtime_error("sink failed");
    });
    VXTrace(u"one line");
    SetTraceSink(previous);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].starts_with(u"one line"));
}

} // namespace
