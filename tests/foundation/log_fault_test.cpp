// Tests of the logs when their files fail (injected faults): an open or a write of the
// local log "CELog.TXT" or of the diagnostic log "Dump.txt" that fails drops that one
// line or entry and nothing else: the rest of the trace road, the other log files, the
// earlier content and the next lines all stay.
#include "exports/vx.h"
#include "foundation/log_debug.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/fault_injection.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::file_operation;
using platform::scoped_file_fault;
using test_support::read_bytes;
using test_support::to_utf8;

// Faults of one kind on a file: each of the calls listed fails.
struct FaultPlan {
    const char* name;
    file_operation operation;
    std::vector<int> failing_calls;
};

std::vector<std::unique_ptr<scoped_file_fault>> set_faults(const FaultPlan& plan,
                                                           const char* file) {
    std::vector<std::unique_ptr<scoped_file_fault>> faults;
    for (const int nth : plan.failing_calls)
        faults.push_back(std::make_unique<scoped_file_fault>(plan.operation, nth, file));
    return faults;
}

class LogFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_ = std::make_unique<test_support::QuietRuntime>(product_);
        ASSERT_EQ(runtime_->started(), 1);
        previous_sink_ =
            SetTraceSink([this](std::u16string_view line) { traces_.emplace_back(line); });
    }
    void TearDown() override {
        SetTraceSink(previous_sink_);
        runtime_.reset();
    }

    fs::path dump_file() const { return product_.application_subfolder("web/Dump/Dump.txt"); }
    fs::path memory_file() const {
        return product_.application_subfolder("web/Dump/MemoryLog.csv");
    }
    size_t memory_rows() const {
        const std::u16string text = test_support::read_utf16_text(memory_file());
        return static_cast<size_t>(std::count(text.begin(), text.end(), u'\n'));
    }

    test_support::ProductFolder product_;
    std::unique_ptr<test_support::QuietRuntime> runtime_;
    std::vector<std::u16string> traces_;
    TraceSink previous_sink_;
};

// The local log is opened, made when the open fails, and opened again.
TEST_F(LogFaultTest, FailingLocalLogDropsOnlyItsLine) {
    const FaultPlan plans[] = {
        {"the first open fails (the second takes the line)", file_operation::open, {1}},
        {"every open fails", file_operation::open, {1, 2, 3}},
        {"the write fails", file_operation::write, {1}},
    };
    const fs::path local_log = product_.root() / "CELog.TXT";
    VXEnableLocalLog(1);
    VXEnableLog(1);
    for (const FaultPlan& plan : plans) {
        fs::remove(local_log);
        traces_.clear();
        VXTrace(u"first");
        {
            const auto faults = set_faults(plan, "CELog.TXT");
            VXTrace(u"second");
            EXPECT_TRUE(faults.front()->fired()) << plan.name;
        }
        VXTrace(u"third");
        const bool kept = plan.operation == file_operation::open && plan.failing_calls.size() == 1;
        EXPECT_EQ(read_bytes(local_log),
                  kept ? "first\r\nsecond\r\nthird\r\n" : "first\r\nthird\r\n")
            << plan.name;
        EXPECT_EQ(traces_, (std::vector<std::u16string>{u"first", u"second", u"third"}))
            << plan.name;
        EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLines().back(), u"third") << plan.name;
        EXPECT_EQ(GetVoxtaneApp().m_runtimeLog->GetLines().at(
                      GetVoxtaneApp().m_runtimeLog->GetLineCount() - 2),
                  u"second")
            << plan.name;
    }
}

TEST_F(LogFaultTest, FailingDiagnosticLogDropsOnlyItsEntry) {
    const FaultPlan plans[] = {
        {"the open fails", file_operation::open, {1}},
        {"the write fails", file_operation::write, {1}},
    };
    for (const FaultPlan& plan : plans) {
        VXTraceDebugEx(u"first", nullptr, 0);
        const size_t rows = memory_rows();
        {
            const auto faults = set_faults(plan, "Dump.txt");
            VXTraceDebugEx(u"second", nullptr, 0);
            EXPECT_TRUE(faults.front()->fired()) << plan.name;
        }
        VXTraceDebugEx(u"third", nullptr, 0);
        const std::string text = to_utf8(test_support::read_utf16_text(dump_file()));
        EXPECT_EQ(read_bytes(dump_file()).substr(0, 2), "\xFF\xFE") << plan.name;
        EXPECT_TRUE(text.ends_with("first\r\n\r\nthird\r\n\r\n")) << plan.name << ": " << text;
        EXPECT_EQ(text.find("second"), std::string::npos) << plan.name;
        EXPECT_EQ(memory_rows(), rows + 2) << plan.name << ": the memory log has every row";
    }
}

// A full entry that fails keeps its banner due, so the next entry carries it: here the
// banner is due as the log has reached its restart size, and writing the mark of the
// restarted file fails.
TEST_F(LogFaultTest, BannerOfAFailedEntryComesWithTheNextOne) {
    std::string full_log = "\xFF\xFE";
    while (full_log.size() < 0x200000)
        full_log += std::string("a\0", 2);
    test_support::write_bytes(dump_file(), full_log);
    {
        const scoped_file_fault fault(file_operation::write, 1, "Dump.txt");
        VXTraceDebug(u"dropped");
        EXPECT_TRUE(fault.fired());
    }
    VXTraceDebug(u"after");
    const std::string text = to_utf8(test_support::read_utf16_text(dump_file()));
    EXPECT_TRUE(text.starts_with(std::string(53, '*'))) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("* Message: after"), std::string::npos) << text;
}

} // namespace
