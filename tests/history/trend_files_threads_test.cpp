// The trend file readers on several threads: a call held inside a file read keeps a
// second call of its export out (0 at once) while other exports and tag writes go on,
// and readers racing a writer that appends to the day file see only whole records, in
// order.
#include "platform/fault_injection.h"
#include "tests/history/trend_files_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace trend_files_test {
namespace {

// FILETIME counts in steps of 100 ns, so 10,000,000 of them make one second.
constexpr int64_t second = 10'000'000;

using platform::file_operation;
using platform::scoped_file_pause;

class TrendFileThreads : public TrendFilesFixture {
protected:
    void SetUp() override {
        TrendFilesFixture::SetUp();
        std::vector<int64_t> times;
        for (int i = 0; i < 50; ++i)
            times.push_back(ten + i * second);
        // The 50 records run from 10:00:00 to 10:00:49, one a second, so the buffers of 100 used
        // by the test below have room to spare.
        write_day(1, 2026, 12, 20, tank_file(times));
        path = test_support::path_text(hst() / trend_file_name(1, 2026, 12, 20));
    }

    int64_t ten = trend_time(2026, 12, 20, 10, 0, 0);
    std::u16string path;
};

TEST_F(TrendFileThreads, ASecondCallWhileTheFirstIsHeldInAReadGivesNothingAndOthersRun) {
    const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(ten));
    // Each export, called as a reader of the whole file; 1 when it delivered.
    auto sample_read = [&] {
        std::vector<TrendSample> samples(100);
        int count = 0;
        return TRGetSamples2(samples.data(), &count, u"TANK", &start, 0, 1.0, 100, nullptr,
                             nullptr);
    };
    auto row_read = [&](int which) {
        std::vector<double> values(200);
        std::vector<TrendRow> rows(100);
        // A row does not own its values: row i points at values[2 * i], so row 99 uses elements
        // 198 and 199 of the 200.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].values = &values[i * 2];
        int count = 0;
        if (which == 0)
            return TRGetRegisters2(rows.data(), &count, 1, &start, 0, 1.0, 100, nullptr, nullptr, 2,
                                   0);
        if (which == 1)
            return TRGetRegisters(rows.data(), &count, 1, &start, 0, 1.0, 100, nullptr, nullptr);
        return TRGetBatchRegisters(rows.data(), &count, -1, &start, 0, 1.0, 100, path.c_str(),
                                   nullptr);
    };
    auto columns_read = [&] {
        std::map<std::u16string, int> names;
        return TRGetTrendFileInfo2(1, &start, 0, 1.0, nullptr, nullptr, &names);
    };
    // held runs three times for a case: on the first thread, again on this one while that call is
    // stopped, and once more after it ended. other must be a different export from held, or it
    // would be turned away too.
    struct Case {
        const char* what;
        std::function<int()> held;
        std::function<int()> other;
    };
    const Case cases[] = {
        {"TRGetSamples2", sample_read, [&] { return row_read(1); }},
        {"TRGetRegisters2", [&] { return row_read(0); }, sample_read},
        {"TRGetRegisters", [&] { return row_read(1); }, sample_read},
        {"TRGetTrendFileInfo2", columns_read, sample_read},
        {"TRGetBatchRegisters", [&] { return row_read(2); }, sample_read},
    };
    CVar plain{};
    ASSERT_EQ(DBGetVarExt(&plain, u"PLAIN", nullptr), 1);
    for (const Case& item : cases) {
        // Starts at a value the test never expects, so a thread that stored no result shows up as
        // a failure.
        int held_result = -1;
        {
            scoped_file_pause pause(file_operation::read, 1, "261220.hst");
            std::thread first([&] { held_result = item.held(); });
            // Without this wait the second call could get in before the first one reached its
            // read, and would then deliver 1.
            pause.WaitUntilHeld();
            // Refused, not queued: if this call waited for the first it would never return,
            // because Release comes later on this same thread.
            EXPECT_EQ(item.held(), 0) << item.what << ": the second call";
            // This export reads the same day file while the first read is still stopped, so the
            // pause may hold back only the one read.
            EXPECT_EQ(item.other(), 1) << item.what << ": another export";
            // Getting the lock from this thread shows that the held call does not own RuntimeLock
            // during its file read.
            ASSERT_TRUE(GetVoxtaneApp().RuntimeLock.TryLock()) << item.what;
            GetVoxtaneApp().RuntimeLock.Unlock();
            VXWriteDouble(&plain, 3.5, 0);
            double written = 0.0;
            VXReadDouble(&plain, &written);
            EXPECT_EQ(written, 3.5) << item.what << ": a tag write";
            // Must come before the join, which would otherwise wait for a thread that cannot go
            // on.
            pause.Release();
            first.join();
        }
        EXPECT_EQ(held_result, 1) << item.what << ": the held call, let go";
        // Fails if the mark that keeps a second call out were left set when the first call ended.
        EXPECT_EQ(item.held(), 1) << item.what << ": a later call";
    }
}

// The value each record holds for its time: readers check it to see whole records.
double tank_of(int64_t time, int64_t first) {
    // Whole seconds since the first record: record 300 holds TANK 300.0, and FLOW, twice that,
    // 600.0. Such small whole numbers are exact in a double, so readers can compare with !=.
    return static_cast<double>((time - first) / second);
}

TEST_F(TrendFileThreads, ReadersRacingAnAppendingWriterSeeWholeRecordsInOrder) {
    TrendFileSpec file_contents;
    file_contents.names = {"TANK", "FLOW"};
    const int64_t first = trend_time(2026, 12, 21, 0, 0, 0);
    // One record is written before the readers start, so the first pass already finds a file.
    file_contents.records.push_back({first, {0.0, 0.0}});
    const std::filesystem::path file = hst() / trend_file_name(1, 2026, 12, 21);
    test_support::write_trend_file(file, file_contents);
    // Record 599 falls at 00:09:59, well inside the 24 hours the readers ask for.
    const int record_total = 600;
    std::atomic<bool> writing{true};
    std::atomic<int> reads_done{0};
    std::atomic<int> faults{0};
    auto check = [&](int64_t time, double tank, double flow, int64_t previous) {
        // A record mixed from two others breaks the first or second test, a repeated or misplaced
        // one the third. A read that ends early is no fault, since the file is still growing.
        if (tank != tank_of(time, first) || flow != 2.0 * tank || time <= previous)
            ++faults;
    };
    auto reader = [&](int which) {
        const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(first));
        std::vector<double> values(2 * (record_total + 2));
        std::vector<TrendRow> rows(record_total + 2);
        std::vector<TrendSample> samples(record_total + 2);
        while (writing.load()) {
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i].values = &values[2 * i];
            int count = 0;
            int64_t previous = -1;
            if (which == 0) {
                // Two of the four readers use this export, so one may get 0 because the other is
                // inside; such a pass checks nothing.
                if (TRGetSamples2(samples.data(), &count, u"FLOW", &start, 0, 24.0,
                                  record_total + 2, nullptr, nullptr) != 0)
                    for (int i = 0; i < count; ++i) {
                        const int64_t time = time_of(samples[static_cast<size_t>(i)]);
                        // Only FLOW is read here, so half of it stands in for TANK; the comparison
                        // with the record's time is what can fail.
                        check(time, samples[static_cast<size_t>(i)].value / 2.0,
                              samples[static_cast<size_t>(i)].value, previous);
                        previous = time;
                    }
            } else {
                const int result = which == 1
                                       ? TRGetRegisters(rows.data(), &count, 1, &start, 0, 24.0,
                                                        record_total + 2, nullptr, nullptr)
                                       : TRGetRegisters2(rows.data(), &count, 1, &start, 0, 24.0,
                                                         record_total + 2, nullptr, nullptr, 2, 0);
                if (result != 0)
                    for (int i = 0; i < count; ++i) {
                        const TrendRow& row = rows[static_cast<size_t>(i)];
                        const auto time = static_cast<int64_t>(platform::filetime_to_u64(row.time));
                        check(time, row.values[0], row.values[1], previous);
                        previous = time;
                    }
            }
            // Counts refused passes as well, and the notify wakes the writer waiting in the middle
            // of its record.
            ++reads_done;
            reads_done.notify_all();
        }
    };
    std::vector<std::thread> readers;
    for (int which : {0, 1, 2, 0})
        readers.emplace_back(reader, which);
    {
        std::FILE* out = std::fopen(file.c_str(), "ab");
        ASSERT_NE(out, nullptr);
        // Starts at 1 because record 0 is already in the file.
        for (int i = 1; i < record_total; ++i) {
            const int64_t time = first + i * second;
            const std::string bytes = test_support::trend_record_bytes(
                file_contents, {time, {tank_of(time, first), 2.0 * tank_of(time, first)}});
            if (i == record_total / 2) {
                // Half a record stands at the end of the file while the readers read.
                std::fwrite(bytes.data(), 1, bytes.size() / 2, out);
                // Pushes the half record out of the stdio buffer; without this the readers would
                // never meet it.
                std::fflush(out);
                const int seen = reads_done.load();
                // With 20 passes seen, this waits for 28. At most four passes, one a reader, were
                // under way at the load, so at least four of the eight began with the half record
                // in place.
                for (int now = seen; now < seen + 8; now = reads_done.load())
                    reads_done.wait(now);
                std::fwrite(bytes.data() + bytes.size() / 2, 1, bytes.size() - bytes.size() / 2,
                            out);
            } else {
                std::fwrite(bytes.data(), 1, bytes.size(), out);
            }
            // Flushing after each record makes the file grow one record at a time instead of in
            // buffer-sized blocks.
            std::fflush(out);
        }
        std::fclose(out);
    }
    // Readers look at this flag only between passes, so each finishes the pass it is in before it
    // can be joined.
    writing = false;
    for (std::thread& thread : readers)
        thread.join();
    EXPECT_EQ(faults.load(), 0);
}

} // namespace
} // namespace trend_files_test
