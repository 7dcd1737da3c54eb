// Speed of four file built-ins against plain POSIX and C++ code doing the same work on
// the same files, in the same run:
//   FileCopy of 1,000 small files into a folder       against a read/write copy loop;
//   DirLength of a tree of 10,000 files               against nftw summing st_size;
//   GetLine searching a 10 MB file (case-sensitive)    against std::getline and find;
//   FileReadFields over 10,000 lines, line by line     against open, seek, read a line,
//                                                      split at commas, close per call.
// The handlers are called through their handler-table entries as the executor calls them.
// Each benchmark runs in several repetitions, interleaved at random, and the ratios take
// the best repetition of each (target: within 2 times).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "exports/db.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Built-in numbers, not table positions: call() adds one, so 74 selects entry 75 of the handler
// table.
constexpr int function_file_copy = 74;
constexpr int function_get_line = 171;
constexpr int function_dir_length = 236;
constexpr int function_file_read_fields = 334;
// Goes into both the registration and run_name(), which has to reproduce the registered name.
constexpr int repetitions = minimum_repetitions;

// Empty until main() assigns it. The sample writer and all benchmark bodies build their paths from
// it, so the assignment must come first.
fs::path& work() {
    static fs::path folder;
    return folder;
}

// Widens the text to UTF-16 for the handler and gives the record the same quality as the integer
// and result records.
CMathValue text_record(const std::string& text) {
    CMathValue record{};
    SetMathText(record, bench_product::text(text));
    record.quality = 192;
    return record;
}

CMathValue integer_record(int32_t value) {
    CMathValue record{};
    SetMathInteger(record, value);
    record.quality = 192;
    return record;
}

// Calls a handler with the records; the result record.
CMathValue call(int function, std::vector<CMathValue>& records) {
    // Handlers take an array of record addresses. The vector of records must not grow while these
    // pointers are in use.
    std::vector<CMathValue*> pointers;
    for (CMathValue& record : records)
        pointers.push_back(&record);
    CMathValue result{};
    result.quality = 192;
    // The result record comes first, then the number of arguments and their addresses. No range
    // check is made on the number, so it has to be one of the constants above.
    BuiltinHandlerTable[function + 1](&result, static_cast<int>(pointers.size()), pointers.data());
    return result;
}

// Everything is written once, before any timing, and both sides read the same samples.
void write_samples() {
    fs::create_directories(work() / "src");
    fs::create_directories(work() / "dst");
    // Each copier has its own target folder, so neither overwrites what the other wrote.
    fs::create_directories(work() / "plain-dst");
    for (int i = 0; i < 1000; ++i)
        std::ofstream(work() / "src" / ("f" + std::to_string(i) + ".txt"))
            << "sample file " << i << " with a few bytes of content\n";
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path sub = work() / "tree" / ("d" + std::to_string(folder));
        fs::create_directories(sub);
        // The size is the sum of the two numbers: from 0 bytes for d0/f0 to 198 for d99/f99,
        // 990,000 bytes in the whole tree.
        for (int i = 0; i < 100; ++i)
            std::ofstream(sub / ("f" + std::to_string(i))) << std::string(folder + i, 'x');
    }
    {
        std::ofstream big(work() / "big.txt", std::ios::binary);
        // The size is checked before each line, so the file ends with the first whole line that
        // reaches 10,000,000 bytes.
        for (size_t written = 0, line = 0; written < 10u * 1000u * 1000u; ++line) {
            const std::string text = "line " + std::to_string(line) +
                                     (line % 1000 == 7 ? " NEEDLE here" : " plain text") +
                                     " padding of the line to some length\r\n";
            big << text;
            written += text.size();
        }
    }
    std::ofstream fields(work() / "fields.csv", std::ios::binary);
    for (int line = 0; line < 10000; ++line)
        fields << line << "," << line * 2 << ",name" << line << "\r\n";
}

// ---- Through the handlers ----

void handler_file_copy(benchmark::State& state) {
    // The source is a mask, not a folder. The records are built once and passed again in every
    // iteration, so later iterations copy onto files that already exist.
    std::vector<CMathValue> records = {text_record((work() / "src").string() + "/*.txt"),
                                       text_record((work() / "dst").string())};
    for (auto _ : state)
        if (call(function_file_copy, records).payload.integer != 1)
            state.SkipWithError("FileCopy failed");
}

void handler_dir_length(benchmark::State& state) {
    std::vector<CMathValue> records = {text_record((work() / "tree").string())};
    // The length is read from the real member of the result, not the integer one. DoNotOptimize
    // keeps the compiler from dropping a result that nothing else uses.
    for (auto _ : state)
        benchmark::DoNotOptimize(call(function_dir_length, records).payload.real);
}

void handler_get_line(benchmark::State& state) {
    // "Store" is the name of a tag in the list that main() starts the product with, so renaming it
    // there means changing it here.
    std::vector<CMathValue> records = {text_record((work() / "big.txt").string()),
                                       text_record("NEEDLE"), text_record("Store"),
                                       integer_record(1)};
    for (auto _ : state)
        if (call(function_get_line, records).payload.integer <= 0)
            state.SkipWithError("GetLine found nothing");
}

// Each call's result is the offset given to the next call, starting at 0. A result of 0 or less
// ends the loop.
void handler_file_read_fields(benchmark::State& state) {
    const std::string file = (work() / "fields.csv").string();
    for (auto _ : state) {
        int32_t offset = 0;
        int lines = 0;
        do {
            // The records are built anew for each call, so their construction is part of the
            // handler's measured time. F1, F2 and F3 are declared in main(), one tag for each of
            // the three fields.
            std::vector<CMathValue> records = {text_record(file), integer_record(offset),
                                               text_record("F1"), integer_record(3)};
            offset = call(function_file_read_fields, records).payload.integer;
            // The call after the last line finds the end of the file and gives 0.
            if (offset > 0)
                ++lines;
        } while (offset > 0);
        // Also catches a call that failed midway, since that ends the loop with too few lines
        // counted.
        if (lines != 10000)
            state.SkipWithError("FileReadFields did not read every line");
    }
}

// ---- Plain code ----

bool plain_copy(const std::string& from, const std::string& to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    // Truncating matters from the second iteration on, when the target exists: without it, a
    // longer old file would keep its tail.
    const int target = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    char buffer[65536];
    // A target that did not open skips the loop, yet the source is still closed below.
    bool done = target >= 0;
    // A write that takes fewer bytes than were read counts as a failure and stops the copy. An
    // empty source gives an empty target and true.
    for (ssize_t got; done && (got = read(source, buffer, sizeof buffer)) > 0;)
        done = write(target, buffer, static_cast<size_t>(got)) == got;
    close(source);
    if (target >= 0)
        close(target);
    return done;
}

void plain_file_copy(benchmark::State& state) {
    const std::string source = (work() / "src").string();
    const std::string target = (work() / "plain-dst").string();
    for (auto _ : state) {
        DIR* listing = opendir(source.c_str());
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            // Does the work of the handler's *.txt mask and also drops the "." and ".." entries
            // that readdir returns.
            if (name.size() > 4 && name.ends_with(".txt"))
                if (!plain_copy(source + "/" + name, target + "/" + name))
                    state.SkipWithError("copy failed");
        }
        closedir(listing);
    }
}

// Global because nftw hands its callback no pointer of the caller's; it has to be reset before
// each walk.
uint64_t nftw_total = 0;

// Adds only entries reported as files, so the sizes of the directories themselves stay out.
// Returning 0 tells nftw to go on; any other value would end the walk.
int add_size(const char*, const struct stat* status, int kind, struct FTW*) {
    if (kind == FTW_F)
        nftw_total += static_cast<uint64_t>(status->st_size);
    return 0;
}

void plain_dir_length(benchmark::State& state) {
    const std::string tree = (work() / "tree").string();
    for (auto _ : state) {
        nftw_total = 0;
        // At most 32 directories are held open at a time, and FTW_PHYS keeps the walk from
        // following symbolic links.
        nftw(tree.c_str(), add_size, 32, FTW_PHYS);
        benchmark::DoNotOptimize(nftw_total);
    }
}

void plain_get_line(benchmark::State& state) {
    const std::string file = (work() / "big.txt").string();
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::string first;
        int count = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find("NEEDLE") != std::string::npos && count++ == 0)
                first = line;
        benchmark::DoNotOptimize(first.data());
        if (count == 0)
            state.SkipWithError("nothing found");
    }
}

void plain_file_read_fields(benchmark::State& state) {
    const std::string file = (work() / "fields.csv").string();
    for (auto _ : state) {
        long offset = 0;
        int lines = 0;
        std::vector<std::string> fields;
        while (true) {
            FILE* stream = std::fopen(file.c_str(), "rb");
            std::fseek(stream, offset, SEEK_SET);
            // The longest line, "9999,19998,name9999" with its line end, has 21 bytes, so fgets
            // always gets a whole line.
            char line[1100];
            const bool read = std::fgets(line, sizeof line, stream) != nullptr;
            offset = std::ftell(stream);
            std::fclose(stream);
            // Tested only after the close, so the last pass, which finds the end of the file,
            // leaves no stream open.
            if (!read)
                break;
            fields.clear();
            std::string field;
            for (const char* c = line; *c != '\0' && *c != '\r' && *c != '\n'; ++c) {
                if (*c == ',') {
                    fields.push_back(field);
                    field.clear();
                } else {
                    field += *c;
                }
            }
            // The last field has no comma behind it: the loop stores "0" and "0" of the first
            // line, and "name0" is added here.
            fields.push_back(field);
            benchmark::DoNotOptimize(fields.data());
            ++lines;
        }
        if (lines != 10000)
            state.SkipWithError("the plain reader did not read every line");
    }
}

// Ties the two sides of one comparison to a label, which goes into both benchmark names and the
// printed table.
struct CComparison {
    const char* label;
    void (*handler)(benchmark::State&);
    void (*plain)(benchmark::State&);
};

// Google Benchmark adds this suffix when a repetition count is set at registration; results are
// found only under the full name.
std::string run_name(const std::string& name) {
    return name + "/repeats:" + std::to_string(repetitions);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    // Goes right behind the program name, ahead of the caller's own flags; the test covers an
    // empty argument list.
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), interleave);
    // Counted before the closing null is added, so the null is not taken for an argument.
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(
            bench_product::text("Application tags\r\n0|Store|0|3|-|Line\r\n#1|F1|0|3|-|Field\r\n"
                                "#2|F2|0|3|-|Field\r\n#3|F3|0|3|-|Field\r\n")) ||
        DBOpen() != 1) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    // The root is asked for only after the product has started, and the folder is set before the
    // samples are written into it.
    work() = bench_product::root() / "work";
    write_samples();
    const CComparison comparisons[] = {
        {"FileCopy of 1,000 small files", handler_file_copy, plain_file_copy},
        {"DirLength of 10,000 files", handler_dir_length, plain_dir_length},
        {"GetLine search in 10 MB", handler_get_line, plain_get_line},
        {"FileReadFields of 10,000 lines", handler_file_read_fields, plain_file_read_fields},
    };
    for (const CComparison& c : comparisons) {
        benchmark::RegisterBenchmark((std::string("handler: ") + c.label).c_str(), c.handler)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("plain: ") + c.label).c_str(), c.plain)
            ->Repetitions(repetitions)
            ->Unit(benchmark::kMillisecond);
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-34s %12s %12s %8s %-17s\n", "per run", "handler ms", "plain ms", "ratio",
                "spread");
    // Looks results up under names built from the same labels as at registration, and turns
    // seconds into milliseconds for the table.
    for (const CComparison& c : comparisons) {
        const std::string ours = run_name(std::string("handler: ") + c.label);
        const std::string plain = run_name(std::string("plain: ") + c.label);
        const RatioSpread spread = ratio_spread(reporter, ours, plain);
        std::printf("%-34s %12.2f %12.2f %8.2f %-17s\n", c.label, reporter.seconds_of(ours) * 1e3,
                    reporter.seconds_of(plain) * 1e3, spread.best, spread_text(spread).c_str());
    }
    bench_product::stop();
    return 0;
}
