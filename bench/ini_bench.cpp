// Speed of the cached INI engine on a file of 100 sections of 100 keys: the cold parse
// against inih, and 1,000,000 repeated key reads through VXGetPrivateProfileString
// against SimpleIni's GetValue. The ratios are printed after the runs.
//
//   ./dev bench            (or build-bench/ini_bench --benchmark_filter=Reads)
#include "bench/ratio_reporter.h"
#include "exports/vx.h"
#include "foundation/ini_cache.h"
#include "foundation/voxtane_app.h"

#define SI_NO_CONVERSION // the files are ASCII: no conversion library needed
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// With 100 keys in each of 100 sections, a full parse yields 10,000 entries.
constexpr int section_count = 100;
constexpr int keys_per_section = 100;
constexpr int reads_per_iteration = 1000000;
constexpr int distinct_reads = 1000;

// Builds lines such as "Key7=Value 3-7" under "[Section3]", with a blank line closing each
// section. The text must stay plain ASCII, because widen turns the same string into the UTF-16
// file.
std::string file_text() {
    std::string text;
    for (int section = 0; section < section_count; ++section) {
        text += "[Section" + std::to_string(section) + "]\r\n";
        for (int key = 0; key < keys_per_section; ++key)
            text += "Key" + std::to_string(key) + "=Value " + std::to_string(section) + "-" +
                    std::to_string(key) + "\r\n";
        text += "\r\n";
    }
    return text;
}

// Turns each byte into one UTF-16 unit without decoding, which is right only for ASCII. The file
// paths pass through here too, so the temporary folder's path must also be ASCII.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// The test files, in a fresh temporary folder removed at exit.
struct BenchFiles {
    BenchFiles() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a modifiable
        // string; it then holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "ini-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
        const std::string text = file_text();
        // The unnamed stream closes at the end of this statement, so the bytes are flushed before
        // anything reads the file. Binary mode writes the CRLF line ends as they stand.
        std::ofstream(folder / "ascii.ini", std::ios::binary) << text;
        const std::u16string wide = widen(text);
        std::ofstream utf16(folder / "utf16.ini", std::ios::binary);
        // The little-endian byte order mark. The units after it are written in the machine's own
        // byte order, so the two agree only on a little-endian machine.
        utf16 << "\xFF\xFE";
        utf16.write(reinterpret_cast<const char*>(wide.data()),
                    static_cast<std::streamsize>(wide.size() * 2));
        ascii = (folder / "ascii.ini").string();
        utf16_path = widen((folder / "utf16.ini").string());
        ascii_path = widen(ascii);
    }
    ~BenchFiles() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
    std::string ascii;
    std::u16string ascii_path;
    std::u16string utf16_path;
};

// The files are written on the first call and shared by every benchmark; the static's destructor
// removes the folder at exit.
const BenchFiles& files() {
    static const BenchFiles instance;
    return instance;
}

// The (section, key) pairs read, spread over the whole file.
struct ReadPair {
    std::string section;
    std::string key;
    std::u16string wide_section;
    std::u16string wide_key;
};

const std::vector<ReadPair>& read_pairs() {
    static const std::vector<ReadPair> pairs = [] {
        std::vector<ReadPair> result;
        for (int index = 0; index < distinct_reads; ++index) {
            // Multiplying by 37 and 61, which share no factor with 100, makes neighbouring reads
            // jump about the file: index 1 gives Section37 and Key61, index 3 gives Section11 (111
            // % 100) and Key83 (183 % 100).
            const int section = (index * 37) % section_count;
            const int key = (index * 61) % keys_per_section;
            ReadPair pair{"Section" + std::to_string(section), "Key" + std::to_string(key), {}, {}};
            // Widened here, ahead of the timing, so that the read loop converts no text.
            pair.wide_section = widen(pair.section);
            pair.wide_key = widen(pair.key);
            result.push_back(std::move(pair));
        }
        return result;
    }();
    return pairs;
}

void BM_ColdParse_Ours_UTF16(benchmark::State& state) {
    CProfileCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.LoadProfile(files().utf16_path));
        // Dropping inside the loop keeps a later LoadProfile from finding the file already held;
        // the cost of the drop is counted in the measured time.
        cache.DropAll();
    }
}
BENCHMARK(BM_ColdParse_Ours_UTF16)->Unit(benchmark::kMicrosecond);

void BM_ColdParse_Ours_ASCII(benchmark::State& state) {
    CProfileCache cache;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.LoadProfile(files().ascii_path));
        cache.DropAll();
    }
}
BENCHMARK(BM_ColdParse_Ours_ASCII)->Unit(benchmark::kMicrosecond);

int count_entry(void* user, const char*, const char*, const char*) {
    ++*static_cast<int*>(user);
    // inih takes a nonzero return as success; 0 would be reported as an error.
    return 1;
}

// inih only scanning: the handler counts the entries.
void BM_ColdParse_Inih_Scan(benchmark::State& state) {
    for (auto _ : state) {
        int entries = 0;
        ini_parse(files().ascii.c_str(), count_entry, &entries);
        benchmark::DoNotOptimize(entries);
    }
}
BENCHMARK(BM_ColdParse_Inih_Scan)->Unit(benchmark::kMicrosecond);

std::string lower_copy(const char* text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// inih filling a case-blind table that can serve reads, as our parse does.
int store_entry(void* user, const char* section, const char* name, const char* value) {
    auto& table = *static_cast<std::unordered_map<std::string, std::string>*>(user);
    table.emplace(lower_copy(section) + "=" + lower_copy(name), value);
    return 1;
}

void BM_ColdParse_Inih_Store(benchmark::State& state) {
    for (auto _ : state) {
        // A new table for each iteration, so growing it from empty and destroying it are both part
        // of the measured time.
        std::unordered_map<std::string, std::string> table;
        ini_parse(files().ascii.c_str(), store_entry, &table);
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_ColdParse_Inih_Store)->Unit(benchmark::kMicrosecond);

// The read ahead of the loop keeps the first load of the file out of the timing. Summing the
// results into a value the compiler must keep stops the calls from being optimized away.
void BM_Reads_Ours(benchmark::State& state) {
    const std::u16string& path = files().utf16_path;
    const std::vector<ReadPair>& pairs = read_pairs();
    char16_t buffer[256];
    VXGetPrivateProfileString(u"Section0", u"Key0", u"", buffer, 256, path.c_str()); // cached
    for (auto _ : state) {
        long total = 0;
        for (int read = 0; read < reads_per_iteration; ++read) {
            const ReadPair& pair = pairs[read % distinct_reads];
            total += VXGetPrivateProfileString(pair.wide_section.c_str(), pair.wide_key.c_str(),
                                               u"", buffer, 256, path.c_str());
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Reads_Ours)->Unit(benchmark::kMillisecond);

void BM_Reads_SimpleIni(benchmark::State& state) {
    CSimpleIniA ini;
    ini.SetUnicode();
    // SimpleIni reports errors as negative codes. The load happens once, before the loop, so only
    // lookups are timed, as on our side.
    if (ini.LoadFile(files().ascii.c_str()) < 0)
        std::abort();
    const std::vector<ReadPair>& pairs = read_pairs();
    for (auto _ : state) {
        long total = 0;
        for (int read = 0; read < reads_per_iteration; ++read) {
            const ReadPair& pair = pairs[read % distinct_reads];
            // GetValue hands back a pointer to text and fills no buffer, unlike our call; the
            // length taken next at least makes this side walk the value.
            const char* value = ini.GetValue(pair.section.c_str(), pair.key.c_str(), "");
            total += static_cast<long>(std::char_traits<char>::length(value));
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_Reads_SimpleIni)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // The list ends with a null pointer, as argv does, which must not be counted as an argument.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // Initialize has already taken out the options it knows, so whatever is left is a mistake and
    // ends the program before any run.
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios (below 1: ours is faster)\n");
    // The names must match the registered functions exactly. A side left out by a filter has no
    // times, and print_ratio then prints nothing for that pair. The ratio is our best time over
    // the peer's: 2 ms against 4 ms prints 0.500.
    print_ratio(reporter, "parse ours UTF-16 / inih storing", "BM_ColdParse_Ours_UTF16",
                "BM_ColdParse_Inih_Store");
    print_ratio(reporter, "parse ours ASCII / inih storing", "BM_ColdParse_Ours_ASCII",
                "BM_ColdParse_Inih_Store");
    print_ratio(reporter, "parse ours UTF-16 / inih scanning only", "BM_ColdParse_Ours_UTF16",
                "BM_ColdParse_Inih_Scan");
    print_ratio(reporter, "parse ours ASCII / inih scanning only", "BM_ColdParse_Ours_ASCII",
                "BM_ColdParse_Inih_Scan");
    print_ratio(reporter, "1,000,000 reads ours / SimpleIni GetValue", "BM_Reads_Ours",
                "BM_Reads_SimpleIni");
    benchmark::Shutdown();
    return 0;
}
