// The trend file readers on seven day files of a group of 8 tags, one record a second
// (version 3, 604,800 records): TRGetRegisters2 forward over 168 hours and TRGetSamples2
// of one tag, against a plain fread loop and an mmap decode of the same records into the
// same arrays, in the same run; `cat` of the files to /dev/null for reference.
//
// The run ends with the ratios (target: within 2 times the faster baseline), the most
// records that 10,000 random start searches read against log2(R) + 2, and a tag write's
// latency while the 168-hour read runs against none running (target: within 2 times).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "exports/db.h"
#include "exports/tr.h"
#include "exports/vx.h"
#include "history/trend_file_readers.h"
#include "history/trend_history_file.h"
#include "platform/clock.h"
#include "tests/support/trend_history_writer.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The files, the eight slots of a row and the decode in the baselines all take this width, so the
// readers and the baselines handle the same 8 values a record.
constexpr int tag_count = 8;
constexpr int days = 7;
// One second in the 100 ns ticks of a FILETIME.
constexpr int64_t second = 10'000'000;
constexpr int record_total = days * 86400;
// Two rows more than the 604,800 records, so a full read ends at the end of the data and not at
// the end of the arrays.
constexpr int row_room = record_total + 2;
// The 8-byte time and then one 8-byte double for each tag: 72 bytes with 8 tags.
constexpr size_t record_size = 8 + 8 * tag_count;

// Midnight of the first day. The seven files run from 14 to 20 December, and day n starts n *
// 86,400 seconds after this.
const int64_t first_time = test_support::trend_time(2026, 12, 14, 0, 0, 0);

// Filled by make_product in day order. The baselines count one position up through all the files,
// so this order puts a record in the same row as its place in time.
std::vector<std::string> day_paths;
// One block for the values of all the rows, 8 doubles each. The rows keep raw pointers into it, so
// it must not be resized once make_product has set them.
std::vector<double> row_values(static_cast<size_t>(row_room) * tag_count);
std::vector<TrendRow> rows(row_room);
std::vector<TrendSample> samples(row_room);

// Lists T0 to T7, which make up the trend group, and W, which stays outside it and is the tag the
// latency test writes.
std::u16string application_list() {
    std::string list = "Application tags\r\n";
    for (int tag = 0; tag < tag_count; ++tag)
        list += std::string(tag == 0 ? "0" : "#1") + "|T" + std::to_string(tag) +
                "|0|2|-|Tag\r\n<[0]>|1|1|1|0|\r\n#I\r\n";
    list += "#1|W|0|2|-|Written\r\n";
    return bench_product::text(list);
}

// Starts the runtime, opens the database, sets up the group, writes the day files and joins the
// rows to their storage. It must succeed before a benchmark runs, since they all use the paths and
// pointers it leaves behind.
bool make_product() {
    // The zone is fixed and applied before the runtime starts, so a conversion to local time does
    // not depend on the machine that runs the benchmark.
    setenv("TZ", "UTC", 1);
    tzset();
    if (!bench_product::start(application_list()) || DBOpen() != 1)
        return false;
    CTrendGroup group;
    for (int tag = 0; tag < tag_count; ++tag) {
        CTrendTagInfo info;
        info.group_index = 0;
        info.tag_name = bench_product::text("T" + std::to_string(tag));
        group.tags.push_back(info);
    }
    if (TRSetGroup(0, &group) != 1)
        return false;
    // The names go in the same order as the group's tags, T0 first, and the values of each record
    // follow that order too.
    test_support::TrendFileSpec file_contents;
    for (int tag = 0; tag < tag_count; ++tag)
        file_contents.names.push_back("T" + std::to_string(tag));
    file_contents.records.reserve(record_total);
    for (int i = 0; i < record_total; ++i) {
        // Record i lies i seconds after the first and holds i * 0.5 + tag, so tags and
        // neighbouring records differ: record 10 holds 5.0 for T0 and 8.0 for T3.
        test_support::TrendRecordSpec record{first_time + i * second, {}};
        for (int tag = 0; tag < tag_count; ++tag)
            record.values.push_back(i * 0.5 + tag);
        file_contents.records.push_back(std::move(record));
    }
    const fs::path folder = bench_product::root() / "Apps" / "Demo" / "hst";
    test_support::write_trend_day_files(folder, 1, file_contents);
    for (int day = 14; day < 14 + days; ++day)
        day_paths.push_back((folder / test_support::trend_file_name(1, 2026, 12, day)).string());
    // Row i owns the 8 doubles from i * 8 on, so row 2 starts at element 16. The two spare rows
    // get their storage as well.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].values = &row_values[i * tag_count];
    return true;
}

FILETIME start_time() {
    return platform::u64_to_filetime(static_cast<uint64_t>(first_time));
}

// Reads the whole week into the shared rows and returns the row count. 168 hours are 604,800
// seconds, and the last record lies at second 604,799, so the span holds every record. The count
// starts at 0, so a call that sets nothing is seen as a failed read.
int read_rows_168_hours() {
    const FILETIME start = start_time();
    const FILETIME offset{0, 0};
    int count = 0;
    TRGetRegisters2(rows.data(), &count, 1, &start, 0, 168.0, row_room, nullptr, &offset, tag_count,
                    0);
    return count;
}

// Each pass checks the row count, so a read that stops early cannot pass for a fast one.
void BM_RegistersForward168Hours(benchmark::State& state) {
    for (auto _ : state)
        if (read_rows_168_hours() != record_total)
            state.SkipWithError("not every row");
}

// Reads T3, the same tag that decode picks out for the sample baselines, so both sides fill the
// samples from the same column.
void BM_SamplesOfOneTag168Hours(benchmark::State& state) {
    const FILETIME start = start_time();
    const FILETIME offset{0, 0};
    for (auto _ : state) {
        int count = 0;
        TRGetSamples2(samples.data(), &count, u"T3", &start, 0, 168.0, row_room, nullptr, &offset);
        if (count != record_total)
            state.SkipWithError("not every sample");
    }
}

// Low byte first: the bytes 34 12 (hex) give 0x1234.
uint16_t u16_at(const unsigned char* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Decodes one version-3 record into the row or the sample.
void decode(const unsigned char* record, int position, bool one_tag) {
    // The position must stay below row_room; the seven files end at 604,799. The fields are copied
    // with memcpy because a record in a mapped file need not start on an 8-byte boundary.
    uint64_t time = 0;
    std::memcpy(&time, record, 8);
    if (one_tag) {
        samples[static_cast<size_t>(position)].time = platform::u64_to_filetime(time);
        // Past the time and three doubles: T3 is at byte 32 of the record.
        std::memcpy(&samples[static_cast<size_t>(position)].value, record + 8 + 8 * 3, 8);
        return;
    }
    TrendRow& row = rows[static_cast<size_t>(position)];
    row.time = platform::u64_to_filetime(time);
    // Copies all 8 doubles at once into the storage that make_product gave this row.
    std::memcpy(row.values, record + 8, 8 * tag_count);
}

// The plain baseline: one buffered read for each 72-byte record, decoded into the same arrays the
// trend readers fill.
void BM_FreadLoop(benchmark::State& state, bool one_tag) {
    unsigned char record[record_size];
    for (auto _ : state) {
        int position = 0;
        for (const std::string& path : day_paths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            unsigned char head[6];
            if (file == nullptr || std::fread(head, 1, 6, file) != 6)
                state.SkipWithError("no file");
            // Bytes 2 and 3 of the head hold the offset of the first record, so the seek passes
            // over whatever lies between the head and the data.
            std::fseek(file, u16_at(head + 2), SEEK_SET);
            // A short read ends the file, so a partial record at the end is not decoded.
            while (std::fread(record, 1, record_size, file) == record_size)
                decode(record, position++, one_tag);
            std::fclose(file);
        }
        benchmark::DoNotOptimize(position);
    }
}

// The second baseline: decodes straight from the mapped pages, without a copy into a record
// buffer. Opening, mapping and unmapping count in its time.
void BM_MmapDecode(benchmark::State& state, bool one_tag) {
    for (auto _ : state) {
        int position = 0;
        for (const std::string& path : day_paths) {
            const int descriptor = ::open(path.c_str(), O_RDONLY);
            struct stat status {};
            ::fstat(descriptor, &status);
            const auto length = static_cast<size_t>(status.st_size);
            void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, descriptor, 0);
            const auto* bytes = static_cast<const unsigned char*>(mapped);
            // The bound is tested for a whole record, so decode does not read past the mapping.
            // One day takes 86,400 * 72 = 6,220,800 bytes after the head.
            for (size_t at = u16_at(bytes + 2); at + record_size <= length; at += record_size)
                decode(bytes + at, position++, one_tag);
            ::munmap(mapped, length);
            ::close(descriptor);
        }
        benchmark::DoNotOptimize(position);
    }
}

// Moves the bytes without decoding them. Its time includes starting a shell and cat, and the
// quotes keep a path with spaces in one piece.
void BM_CatToDevNull(benchmark::State& state) {
    std::string command = "cat";
    for (const std::string& path : day_paths)
        command += " '" + path + "'";
    command += " > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cat failed");
}

// The most records one of 10,000 random start searches read, and log2(R) + 2.
void report_start_searches() {
    CTrendHistoryFile file;
    // The calls run in this order and stop at the first that fails; then nothing is printed for
    // the searches.
    if (!file.Open(platform::utf8_to_utf16(day_paths[3])) || !file.ReadHead() ||
        !file.CountRecords())
        return;
    std::vector<std::u16string> names;
    file.ReadNames(names);
    const int64_t count = file.RecordCount();
    // The fixed seed gives the same 10,000 targets in every run, so the printed maximum can be
    // compared between runs.
    std::mt19937_64 random(7);
    int64_t most = 0;
    // Path 3 is the fourth day, so its first record lies three days after first_time.
    const int64_t day_start = first_time + 3 * 86400 * second;
    for (int search = 0; search < 10000; ++search) {
        // Targets run from 600 seconds before the day to just under its end (-600 + 87,000 =
        // 86,400 seconds), so searches ahead of the first record are covered too.
        const int64_t target =
            day_start - 600 * second + static_cast<int64_t>(random() % (87000ULL * second));
        // RecordsRead is a running total over the open file, so the difference around a call is
        // the cost of that one search.
        const int64_t before = file.RecordsRead();
        int64_t found_time = 0;
        // Even searches go forward and odd ones backward, 5,000 of each, and one maximum covers
        // both.
        if (search % 2 == 0)
            FindForwardStartRecord(file, target);
        else
            FindBackwardStartRecord(file, target, found_time);
        most = std::max(most, file.RecordsRead() - before);
    }
    // For a day of 86,400 records log2(R) is about 16.4, so the bound prints as 18.4.
    std::printf("%-48s %8lld  (log2(R) + 2 = %.1f, R = %lld)\n",
                "records read by a start search, at most", static_cast<long long>(most),
                std::log2(static_cast<double>(count)) + 2, static_cast<long long>(count));
}

// Mean microseconds of a tag write, over `writes` writes.
double write_latency(int writes) {
    // The tag is looked up once, before the clock starts, so only the writes are timed. Successive
    // values differ by 0.25, so no write repeats the value before it.
    CVar written{};
    DBGetVarExt(&written, u"W", nullptr);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < writes; ++i)
        VXWriteDouble(&written, i * 0.25, 0);
    const std::chrono::duration<double, std::micro> spent =
        std::chrono::steady_clock::now() - begin;
    return spent.count() / writes;
}

void report_write_latency() {
    const int writes = 200000;
    // Measured before the reader thread exists, as the base of the ratio.
    const double idle = write_latency(writes);
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (reading.load()) {
            read_rows_168_hours();
            ++reads;
        }
    });
    // Writes go on, unmeasured, until the reader has finished one whole read. The timed writes
    // then run against a reader that is already under way, not against its start.
    while (reads.load() == 0 && write_latency(1000) > 0) {
    }
    const double during = write_latency(writes);
    // The reader looks at the flag only between reads, so join waits for the read in progress. It
    // must end before this function returns, since it uses the local flag and counter by
    // reference.
    reading = false;
    reader.join();
    std::printf("%-48s %8.3f  (%.3f us / %.3f us)\n", "tag write during the 168-hour read / idle",
                during / idle, during, idle);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // The last element of the vector is not counted as an argument.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!make_product()) {
        std::fprintf(stderr, "cannot write the product or its day files\n");
        return 1;
    }
    // The names are looked up again below for the ratios, so a name changed here must change there
    // too. Each run makes 3 passes and is timed by the wall clock, since the work of cat happens
    // in another process.
    for (auto* benchmark :
         {benchmark::RegisterBenchmark("registers 168 h", BM_RegistersForward168Hours),
          benchmark::RegisterBenchmark("samples 168 h", BM_SamplesOfOneTag168Hours),
          benchmark::RegisterBenchmark("fread rows", BM_FreadLoop, false),
          benchmark::RegisterBenchmark("fread samples", BM_FreadLoop, true),
          benchmark::RegisterBenchmark("mmap rows", BM_MmapDecode, false),
          benchmark::RegisterBenchmark("mmap samples", BM_MmapDecode, true),
          benchmark::RegisterBenchmark("cat to /dev/null", BM_CatToDevNull)})
        benchmark->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The full name of a run: its registered name and the options after it.
    auto run_name = [&](const std::string& name) {
        // The library appends options to a name, as in "fread rows/iterations:3/real_time".
        // Matching up to the slash finds that run without taking a longer name with the same
        // beginning. A name that did not run comes back unchanged.
        for (const auto& [full, times] : reporter.repetitions)
            if (full.rfind(name + "/", 0) == 0 || full == name)
                return full;
        return name;
    };
    // Picks the baseline with the smaller time, the first on a tie, so the target is held against
    // the harder of the two.
    auto faster = [&](const char* a, const char* b) {
        return reporter.seconds_of(run_name(a)) <= reporter.seconds_of(run_name(b)) ? run_name(a)
                                                                                    : run_name(b);
    };
    print_ratio(reporter, "registers / faster baseline (target 2)", run_name("registers 168 h"),
                faster("fread rows", "mmap rows"));
    print_ratio(reporter, "samples / faster baseline (target 2)", run_name("samples 168 h"),
                faster("fread samples", "mmap samples"));
    print_ratio(reporter, "registers / cat", run_name("registers 168 h"),
                run_name("cat to /dev/null"));
    // Both reports run after the benchmarks and before the runtime stops: the latency test needs a
    // live runtime and fills the same rows as the benchmarks.
    report_start_searches();
    report_write_latency();
    benchmark::Shutdown();
    bench_product::stop();
    return 0;
}
