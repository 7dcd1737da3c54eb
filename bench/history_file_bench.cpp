// Reading a 100 MB UTF-16 event day file to its end with EVGetNextHistory in 64 KiB
// chunks of whole lines, against a plain read() loop over the same file that finds each
// block's last line feed and reads on from behind it, in the same run (target: within 2
// times); `wc -l` of the file for reference. Each benchmark runs in repetitions
// interleaved at random with the others'; the ratios compare the best of each side.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "exports/ev.h"
#include "platform/system_time.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr size_t file_bytes = 100u << 20;
// Counted in UTF-16 units of two bytes: 32,768 * 2 = 65,536 bytes.
constexpr int chunk_characters = 32768; // 64 KiB

const char* const ours_name = "EVGetNextHistory";
const char* const plain_name = "plain read() loop";
const char* const wc_name = "wc -l";

std::string& file_path() {
    static std::string path;
    return path;
}

// Set while the day file is written; both readers compare their own count with it, so a reader
// that skips lines is reported and not just timed.
size_t& line_count() {
    static size_t lines = 0;
    return lines;
}

bool write_day_file() {
    // The name carries the date 2024-01-01, the same day that read_with_exports() asks for.
    file_path() = (bench_product::root() / "Apps" / "Demo" / "alarm" / "ev240101.evt").string();
    std::FILE* file = std::fopen(file_path().c_str(), "wb");
    if (file == nullptr)
        return false;
    // The little-endian UTF-16 byte order mark. It takes two bytes, which is why the plain loop
    // starts at offset 2.
    std::fwrite("\xFF\xFE", 1, 2, file);
    size_t written = 2;
    std::vector<char16_t> line;
    for (size_t n = 0; written < file_bytes; ++n) {
        // Seconds run from 10 to 59, so they always have two digits. The text is plain ASCII, so
        // widening each character gives valid UTF-16.
        const std::string text = "3\t5\t01/01/2024 10:20:" + std::to_string(10 + n % 50) +
                                 ".000\t\t\t\toperator\tOperator One\tPump " + std::to_string(n) +
                                 " started\tSTATION1\t\t\t-60\t\r\n";
        line.assign(text.begin(), text.end());
        std::fwrite(line.data(), 2, line.size(), file);
        written += line.size() * 2;
        ++line_count();
    }
    // Buffered data may reach the disk only at the close, so its result decides whether the file
    // was written.
    return std::fclose(file) == 0;
}

template <class Unit> size_t count_line_feeds(const Unit* units, size_t count) {
    size_t lines = 0;
    for (size_t at = 0; at < count; ++at)
        lines += units[at] == Unit('\n') ? 1 : 0;
    return lines;
}

void read_with_exports(benchmark::State& state) {
    FILETIME day{};
    platform::calendar_to_filetime(2024, 1, 1, 0, 0, 0, 0, day);
    // One unit longer than the length passed to the export.
    std::u16string buffer(chunk_characters + 1, u'\0');
    for (auto _ : state) {
        void* file = EVOpenHistory(&day, 0);
        if (file == nullptr) {
            state.SkipWithError("the day file did not open");
            break;
        }
        size_t lines = 0;
        // The length goes in as the room available and comes back as the units read. It is reset
        // before each call, or one short chunk would shrink all that follow.
        for (int length = chunk_characters; EVGetNextHistory(file, buffer.data(), &length, 0) == 1;
             length = chunk_characters)
            lines += count_line_feeds(buffer.data(), static_cast<size_t>(length));
        EVCloseHistory(file);
        if (lines != line_count())
            state.SkipWithError("not every line was read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

// The baseline: 64 KiB blocks by pread, each cut behind its last line feed, the next read
// starting there.
void read_with_plain_loop(benchmark::State& state) {
    std::vector<char16_t> block(chunk_characters);
    for (auto _ : state) {
        const int descriptor = ::open(file_path().c_str(), O_RDONLY);
        off_t offset = 2;
        size_t lines = 0;
        for (;;) {
            const ssize_t got = ::pread(descriptor, block.data(), block.size() * 2, offset);
            if (got <= 0)
                break;
            size_t units = static_cast<size_t>(got) / 2;
            // A full block probably ends inside a line, so it is cut behind its last line feed. If
            // that is unit 32,700 counting from 0, 32,701 units are counted and the offset moves
            // on by 65,402 bytes. A shorter block is the end of the file and is taken whole.
            if (units == block.size()) {
                while (units > 0 && block[units - 1] != u'\n')
                    --units;
            }
            lines += count_line_feeds(block.data(), units);
            offset += static_cast<off_t>(units * 2);
            // A full block without a line feed leaves the offset where it was; stopping here
            // prevents an endless loop, and the line check below reports it.
            if (units == 0)
                break;
        }
        ::close(descriptor);
        if (lines != line_count())
            state.SkipWithError("not every line was read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

void count_with_wc(benchmark::State& state) {
    // The quotes keep a path with spaces in one piece. The measured time includes starting a shell
    // and wc.
    const std::string command = "wc -l '" + file_path() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("wc failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file_bytes));
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // The day file lies under the product's root, so the start has to succeed before it is
    // written.
    if (!bench_product::start(u"Application tags\r\n0|Level|0|1|-|Level\r\n") ||
        !write_day_file()) {
        std::fprintf(stderr, "cannot start the runtime or write the day file\n");
        return 1;
    }
    // Repetitions come from the command-line arguments and not from the registration, so the
    // results are looked up below under these plain names.
    benchmark::RegisterBenchmark(ours_name, read_with_exports)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(plain_name, read_with_plain_loop)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(wc_name, count_with_wc)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio(reporter, "EVGetNextHistory / plain read loop (target 2)", ours_name, plain_name);
    print_ratio(reporter, "wc -l / plain read loop (reference)", wc_name, plain_name);
    bench_product::stop();
    return 0;
}
