// Line reading speed of CPELStdioFile against a plain read() loop over the same file.
//
// A 100 MB UTF-16 file of tag-list-like lines (FF FE mark, CR LF line ends) is written
// once in a fresh temporary folder. One benchmark reads it line by line with
// CPELStdioFile::ReadString, the other reads the same bytes with read() into a 64 KiB
// buffer and only counts the CR LF pairs. Both report bytes per second; the run ends
// with the ratio of their times (the line reader should stay within 2 times the plain
// loop). A third run reads the file in 2048-byte positioned reads and does nothing
// else: the cost of one system call per 2048 bytes, which the stream block under the
// read-ahead buffer saves the line reader.
//
// Each benchmark runs in several repetitions, interleaved at random with those of the
// others, and the ratio takes the best repetition of each: on a busy machine the two
// sides of the ratio then meet the same load. Options on the command line (a number of
// repetitions, interleaving off) override these defaults.
#include "bench/ratio_reporter.h"
#include "foundation/pel_stdio_file.h"

#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr size_t file_size_target = 100u * 1000u * 1000u;
constexpr size_t plain_buffer_size = 64u * 1024u;
const char* const line_reader_name = "CPELStdioFile::ReadString";
const char* const plain_reader_name = "plain read() 64 KiB";
const char* const small_reads_name = "pread() 2 KiB, nothing else";

struct BenchFile {
    fs::path folder;
    fs::path path;
    uint64_t bytes = 0;
    uint64_t lines = 0;
};

BenchFile& bench_file() {
    static BenchFile file;
    return file;
}

// One line of the sample: a tag list entry of 30 to 90 characters.
std::u16string sample_line(uint64_t number) {
    char text[160];
    const int description_length = static_cast<int>(number * 7919 % 48);
    std::snprintf(text, sizeof text, "Tag%07llu\tTank level %.*s\t%llu.%02llu\tm3\t0\t100",
                  static_cast<unsigned long long>(number), description_length,
                  "of the north basin, pump station 4, second floor",
                  static_cast<unsigned long long>(number % 1000),
                  static_cast<unsigned long long>(number % 100));
    return platform::utf8_to_utf16(text);
}

bool write_all(int descriptor, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (put <= 0)
            return false;
        written += static_cast<size_t>(put);
    }
    return true;
}

// Writes the sample file of about 100 MB; false when it cannot.
bool make_bench_file() {
    BenchFile& file = bench_file();
    std::string pattern = (fs::temp_directory_path() / "voxtane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    file.folder = pattern;
    file.path = file.folder / "lines.txt";
    const int descriptor = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0)
        return false;
    std::string chunk = "\xFF\xFE";
    uint64_t total = 0;
    bool ok = true;
    while (ok && total + chunk.size() < file_size_target) {
        const std::u16string line = sample_line(file.lines++) + u"\r\n";
        chunk.append(reinterpret_cast<const char*>(line.data()), line.size() * 2);
        if (chunk.size() < (1u << 20))
            continue;
        ok = write_all(descriptor, chunk);
        total += chunk.size();
        chunk.clear();
    }
    ok = ok && write_all(descriptor, chunk);
    total += chunk.size();
    // Written back before any run, so no run shares the machine with the write-back.
    ok = ok && ::fsync(descriptor) == 0;
    ::close(descriptor);
    file.bytes = total;
    return ok;
}

void read_with_line_reader(benchmark::State& state) {
    const BenchFile& sample = bench_file();
    const std::u16string path = platform::utf8_to_utf16(sample.path.string());
    for (auto _ : state) {
        CPELStdioFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) {
            state.SkipWithError("cannot open the sample file");
            return;
        }
        uint64_t lines = 0;
        uint64_t characters = 0;
        std::u16string line;
        while (file.ReadString(line)) {
            ++lines;
            characters += line.size();
        }
        benchmark::DoNotOptimize(characters);
        if (lines != sample.lines) {
            state.SkipWithError("wrong number of lines");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes));
}

// Counts CR LF pairs of UTF-16 units (0D 00 0A 00 at even offsets) in 64 KiB reads.
void read_with_plain_loop(benchmark::State& state) {
    const BenchFile& sample = bench_file();
    std::vector<char16_t> buffer(plain_buffer_size / 2);
    for (auto _ : state) {
        const int descriptor = ::open(sample.path.c_str(), O_RDONLY);
        if (descriptor < 0) {
            state.SkipWithError("cannot open the sample file");
            return;
        }
        uint64_t pairs = 0;
        char16_t previous = 0;
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer.data(), plain_buffer_size);
            if (got <= 0)
                break;
            const size_t units = static_cast<size_t>(got) / 2;
            const char16_t* data = buffer.data();
            pairs += previous == u'\r' && units > 0 && data[0] == u'\n' ? 1 : 0;
            for (size_t index = 1; index < units; ++index)
                pairs += (data[index - 1] == u'\r') & (data[index] == u'\n');
            previous = units > 0 ? data[units - 1] : previous;
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(pairs);
        if (pairs != sample.lines) {
            state.SkipWithError("wrong number of line ends");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes));
}

// Reads the file 2048 bytes at a time with pread, as the read-ahead buffer does.
void read_in_read_ahead_blocks(benchmark::State& state) {
    const BenchFile& sample = bench_file();
    unsigned char buffer[CPELStdioFile::read_ahead_size];
    for (auto _ : state) {
        const int descriptor = ::open(sample.path.c_str(), O_RDONLY);
        if (descriptor < 0) {
            state.SkipWithError("cannot open the sample file");
            return;
        }
        uint64_t total = 0;
        for (;;) {
            const ssize_t got =
                ::pread(descriptor, buffer, sizeof buffer, static_cast<off_t>(total));
            if (got <= 0)
                break;
            total += static_cast<uint64_t>(got);
        }
        ::close(descriptor);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sample.bytes));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!make_bench_file()) {
        std::fprintf(stderr, "cannot write the sample file\n");
        return 1;
    }
    std::printf("sample: %llu bytes, %llu lines\n",
                static_cast<unsigned long long>(bench_file().bytes),
                static_cast<unsigned long long>(bench_file().lines));
    benchmark::RegisterBenchmark(line_reader_name, read_with_line_reader)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(plain_reader_name, read_with_plain_loop)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(small_reads_name, read_in_read_ahead_blocks)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio(reporter, "CPELStdioFile / plain read ratio", line_reader_name, plain_reader_name);
    print_ratio(reporter, "2048-byte reads alone / plain read ratio", small_reads_name,
                plain_reader_name);
    std::error_code ignored;
    fs::remove_all(bench_file().folder, ignored);
    return 0;
}
