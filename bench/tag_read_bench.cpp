// Speed of tag reads and of the reference parser.
//
// A product folder is written once in a fresh temporary folder, with an application list
// of 65,535 generated tags (integers and reals; every hundredth an array of 10; a quarter
// with dotted names "Area<n>.T<number>"). Reads: 10 million random VXReadIntExt and
// VXReadDoubleExt calls through references resolved beforehand over the first 10,000
// tags, against a vector of cells indexed by tag number read under a critical section of
// the same kind. Parsing: 1 million DBGetVarExt calls over a mix of reference texts
// (plain and dotted names, literal and index-tag indexes, fields) against a hand-written
// parser that looks names up in a hash map of case-folded names, under the same lock.
// The run ends with the ratios (targets: reads within 3 times, parsing within 2 times).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using bench_product::text;

namespace fs = std::filesystem;

constexpr int tag_count = 65535;
constexpr int read_tags = 10000;
// Each read case runs 10 iterations, so this gives the 10 million reads; 10 times the 100,000
// parses gives the million.
constexpr int reads_per_iteration = 1000000;
constexpr int parses_per_iteration = 100000;
const char* const read_int_name = "VXReadIntExt, 1M random reads";
const char* const read_double_name = "VXReadDoubleExt, 1M random reads";
const char* const cell_int_name = "cell vector, 1M integer reads";
const char* const cell_double_name = "cell vector, 1M real reads";
const char* const parse_name = "DBGetVarExt, 100k mixed texts";
const char* const baseline_parse_name = "hand parser + folded map, 100k texts";

// Takes a position counted from 0, not a tag number. Position 6 gives "T00006" and position 7
// gives "Area07.T00007". The zero-padded number at the end keeps every name unique although the
// areas repeat after 50.
std::string tag_name(int tag) {
    char name[64];
    if (tag % 4 == 3)
        std::snprintf(name, sizeof name, "Area%02d.T%05d", tag % 50, tag);
    else
        std::snprintf(name, sizeof name, "T%05d", tag);
    return name;
}

// Picks positions 7, 107, 207 and so on. As 100 is a multiple of 4, each of them also leaves 3
// when divided by 4, so every array has a dotted name.
bool is_array(int tag) {
    return tag % 100 == 7;
}

std::u16string application_list() {
    std::string list = "Application tags\r\n";
    char line[256];
    for (int tag = 0; tag < tag_count; ++tag) {
        // The type alternates: even positions get 1 (integer) and odd ones 2 (real), so all arrays
        // are real. The cell types set in main() follow the same rule and must change with it.
        std::snprintf(line, sizeof line, "%s|%s|%d|%d|-|Tag %d\r\n", tag == 0 ? "0" : "#1",
                      tag_name(tag).c_str(), is_array(tag) ? 10 : 0, 1 + tag % 2, tag);
        list += line;
    }
    return text(list);
}

bool make_product() {
    // The order matters: the product must be written and started before DBOpen() runs, and a
    // failed start skips the opening.
    return bench_product::start(application_list()) && DBOpen() == 1;
}

// References to random tags among the first 10,000, resolved once.
const std::vector<CVar>& random_references() {
    static const std::vector<CVar> references = [] {
        // A fixed seed gives the same sequence of tags in each run. The product and cell cases
        // walk this one vector, so they also visit tags in the same order.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(1, read_tags);
        std::vector<CVar> out(reads_per_iteration);
        for (CVar& var : out) {
            // The pick of 1 to 10,000 is a tag number, while tag_name() wants a position, hence
            // the minus 1: number 8 is "Area07.T00007".
            const std::u16string name = text(tag_name(pick(random) - 1));
            DBGetVarExt(&var, name.c_str(), nullptr);
        }
        return out;
    }();
    return references;
}

void read_ints(benchmark::State& state) {
    // Fetched before the timed loop, so that building the million references on the first call is
    // not measured.
    const std::vector<CVar>& references = random_references();
    for (auto _ : state) {
        int64_t sum = 0;
        unsigned short quality = 0;
        FILETIME stamp;
        for (const CVar& var : references)
            sum += VXReadIntExt(&var, &quality, &stamp);
        // Makes the sum count as used; otherwise the optimiser could drop work whose result nobody
        // reads.
        benchmark::DoNotOptimize(sum);
    }
}

void read_doubles(benchmark::State& state) {
    const std::vector<CVar>& references = random_references();
    for (auto _ : state) {
        double sum = 0, value = 0;
        unsigned short quality = 0;
        FILETIME stamp;
        for (const CVar& var : references) {
            VXReadDoubleExt(&var, &value, &quality, &stamp);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The baseline's cell: a value of either kind, its quality and time stamp.
struct PlainCell {
    int type = 1;
    int32_t integer = 0;
    double real = 0.0;
    uint16_t quality = 192;
    FILETIME stamp = {};
};

std::vector<PlainCell>& plain_cells() {
    // One cell more than there are tags, because cells are indexed by tag numbers from 1 to
    // 65,535; cell 0 belongs to no tag.
    static std::vector<PlainCell> cells(tag_count + 1);
    return cells;
}

CCriticalSection& plain_lock() {
    static CCriticalSection lock;
    return lock;
}

template <class Value> Value read_plain(const CVar& var, unsigned short* quality, FILETIME* stamp) {
    // Taken for each single read rather than once around the loop, so the baseline pays for
    // locking on every value.
    CSingleLock hold(plain_lock());
    const PlainCell& cell = plain_cells()[var.tag];
    *quality = cell.quality;
    *stamp = cell.stamp;
    // The cell's type chooses the member and the result is then converted to the type asked for,
    // so integer reads also meet real cells and the reverse.
    return cell.type == 2 ? static_cast<Value>(cell.real) : static_cast<Value>(cell.integer);
}

template <class Value> void read_plain_values(benchmark::State& state) {
    const std::vector<CVar>& references = random_references();
    for (auto _ : state) {
        Value sum = 0;
        unsigned short quality = 0;
        FILETIME stamp;
        for (const CVar& var : references)
            sum += read_plain<Value>(var, &quality, &stamp);
        benchmark::DoNotOptimize(sum);
    }
}

// Mixed reference texts: plain and dotted names, literal and index-tag indexes, fields.
const std::vector<std::u16string>& reference_texts() {
    static const std::vector<std::u16string> texts = [] {
        std::mt19937 random(11);
        std::uniform_int_distribution<int> pick(0, tag_count - 1);
        std::vector<std::u16string> out;
        for (int i = 0; i < parses_per_iteration; ++i) {
            int tag = pick(random);
            std::string reference;
            switch (i % 4) {
            case 0:
                reference = tag_name(tag);
                break;
            case 1:
                // Moves the random position to the array of its own hundred, so that an index
                // makes sense: 1234 becomes 1207, giving "Area07.T01207". Position 7 serves if
                // that array would lie past the end of the list.
                tag = tag / 100 * 100 + 7 < tag_count ? tag / 100 * 100 + 7 : 7;
                // Only values of i that leave 1 when divided by 4 come here, so the index is
                // always odd: 1, 3, 5, 7 or 9, all within the 10 elements.
                reference = tag_name(tag) + "[" + std::to_string(i % 10) + "]";
                break;
            case 2:
                tag = tag / 100 * 100 + 7 < tag_count ? tag / 100 * 100 + 7 : 7;
                // The index tag is a second random pick from the whole list, so it may have a
                // dotted name too. The blanks around the plus sign matter to the hand parser,
                // which ends the index name at the first blank.
                reference = tag_name(tag) + "[" + tag_name(pick(random)) + " + 2]";
                break;
            default:
                reference = tag_name(tag) + "->HiLimit";
                break;
            }
            out.push_back(text(reference));
        }
        return out;
    }();
    return texts;
}

void parse_texts(benchmark::State& state) {
    const std::vector<std::u16string>& texts = reference_texts();
    for (auto _ : state) {
        int found = 0;
        for (const std::u16string& reference : texts) {
            CVar var;
            found += DBGetVarExt(&var, reference.c_str(), nullptr);
        }
        // The results are added up, so this passes when each text contributes 1. A mismatch ends
        // the case with an error instead of timing failed lookups as if they were parses.
        if (found != parses_per_iteration) {
            state.SkipWithError("a reference did not resolve");
            return;
        }
    }
}

// The baseline parser: name, optional "[index]" (a number or a name with "+ offset"),
// optional "->field"; names and fields looked up case-folded in hash maps.
struct HandParser {
    std::unordered_map<std::u16string, int> tags;
    // Keys must be upper case, since find() folds the wanted name before looking it up: "HiLimit"
    // is found as "HILIMIT" and gives 4.
    std::unordered_map<std::u16string, int> fields{{u"HILIMIT", 4}, {u"LOLIMIT", 5}};

    // Folds a copy, leaving the caller's text alone, and returns 0 for an unknown name. That is
    // why no tag or field may be numbered 0.
    int find(std::unordered_map<std::u16string, int>& map, std::u16string_view name) const {
        std::u16string folded(name);
        platform::make_upper(folded);
        const auto at = map.find(folded);
        return at != map.end() ? at->second : 0;
    }

    bool parse(std::u16string_view text, CVar& var) {
        CSingleLock hold(plain_lock());
        // Clears what an earlier parse left, so parts absent from this text stay at their
        // defaults.
        var = CVar{};
        const size_t open = text.find(u'[');
        const size_t arrow = text.find(u"->");
        // The name ends at whichever comes first, the bracket or the arrow. A missing one is npos,
        // the largest size_t, so it never wins the minimum, and with both missing the whole text
        // is the name.
        var.tag = static_cast<uint16_t>(find(tags, text.substr(0, std::min(open, arrow))));
        if (open != std::u16string_view::npos) {
            const size_t close = text.find(u']', open);
            std::u16string_view index = text.substr(open + 1, close - open - 1);
            const size_t plus = index.find(u'+');
            if (!index.empty() && platform::is_wide_digit(index[0])) {
                // A literal index is stored negated: "[3]" gives -3.
                var.index = static_cast<int16_t>(-platform::text_to_int(index));
            } else {
                // For "[T00040 + 2]" the name stops at the blank, and the digits after the plus
                // sign go to the offset.
                var.index = static_cast<int16_t>(find(tags, index.substr(0, index.find(u' '))));
                if (plus != std::u16string_view::npos)
                    var.offset =
                        static_cast<uint16_t>(platform::text_to_int(index.substr(plus + 1)));
            }
        }
        if (arrow != std::u16string_view::npos)
            var.field = static_cast<uint8_t>(find(fields, text.substr(arrow + 2)));
        // Success depends on the tag name alone; an unknown field just leaves 0 in its place.
        return var.tag != 0;
    }
};

HandParser& hand_parser() {
    static HandParser parser = [] {
        HandParser made;
        for (int tag = 0; tag < tag_count; ++tag) {
            std::u16string name = text(tag_name(tag));
            platform::make_upper(name);
            // Position plus 1 is the tag number, so "T00000" is stored as 1.
            made.tags.emplace(std::move(name), tag + 1);
        }
        return made;
    }();
    return parser;
}

void parse_by_hand(benchmark::State& state) {
    const std::vector<std::u16string>& texts = reference_texts();
    // Built before the timed loop, so filling the map is not part of the measured parsing.
    HandParser& parser = hand_parser();
    for (auto _ : state) {
        int found = 0;
        for (const std::u16string& reference : texts) {
            CVar var;
            found += parser.parse(reference, var) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // The last element of the vector is not counted as an argument.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!make_product()) {
        std::fprintf(stderr, "cannot write the sample product or open its database\n");
        return 1;
    }
    // Number 1 is position 0, an integer; number 2 is position 1, a real. This must be done before
    // the cell benchmarks run, as every cell starts out as an integer.
    for (int tag = 1; tag <= tag_count; ++tag)
        plain_cells()[static_cast<size_t>(tag)].type = 1 + (tag - 1) % 2;
    auto ms = benchmark::kMillisecond;
    benchmark::RegisterBenchmark(read_int_name, read_ints)->Unit(ms)->Iterations(10);
    benchmark::RegisterBenchmark(cell_int_name, read_plain_values<int64_t>)
        ->Unit(ms)
        ->Iterations(10);
    benchmark::RegisterBenchmark(read_double_name, read_doubles)->Unit(ms)->Iterations(10);
    benchmark::RegisterBenchmark(cell_double_name, read_plain_values<double>)
        ->Unit(ms)
        ->Iterations(10);
    benchmark::RegisterBenchmark(parse_name, parse_texts)->Unit(ms)->Iterations(10);
    benchmark::RegisterBenchmark(baseline_parse_name, parse_by_hand)->Unit(ms)->Iterations(10);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Benchmarks of a fixed count of iterations carry it in their name.
    const auto run_name = [](const char* name) { return std::string(name) + "/iterations:10"; };
    // The names must match the reported ones exactly, so the 10 in the suffix has to follow the
    // Iterations(10) calls above.
    print_ratio(reporter, "VXReadIntExt / cell vector", run_name(read_int_name),
                run_name(cell_int_name));
    print_ratio(reporter, "VXReadDoubleExt / cell vector", run_name(read_double_name),
                run_name(cell_double_name));
    print_ratio(reporter, "DBGetVarExt / hand parser", run_name(parse_name),
                run_name(baseline_parse_name));
    bench_product::stop();
    return 0;
}
