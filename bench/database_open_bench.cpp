// Opening speed and memory of the tag database.
//
// A product folder is written once in a fresh temporary folder, with an application list
// of 65,535 generated tags (integers, reals, texts and booleans; a tenth with a settings
// record, a hundredth arrays of 100). One benchmark opens and closes the database with
// DBOpen / DBClose; the baseline reads the same file line by line with CPELStdioFile,
// keeps each tag's name in a vector and sorts it without regard to case. The run ends
// with the ratio of their times (the target is within 3 times the baseline) and the
// resident memory that an open database takes per tag, for the mixed list and for a
// list of scalars only (the target is at most 600 bytes per scalar tag).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/pel_binary_file.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench_product::text;

namespace fs = std::filesystem;

constexpr int tag_count = 65535;
const char* const open_name = "DBOpen + DBClose, 65535 tags";
const char* const baseline_name = "read names + sort, same file";

// The application list; with `mixed` clear every tag is a scalar without records.
std::u16string application_list(bool mixed) {
    std::string list = "Application tags\r\n";
    char line[256];
    for (int tag = 0; tag < tag_count; ++tag) {
        const int type = mixed ? tag % 4 : 1;
        const int size = mixed && tag % 100 == 7 ? 100 : 0;
        std::snprintf(line, sizeof line, "%s|Area%02d.Tank%05d|%d|%d|-|Level of tank %d\r\n",
                      tag == 0 ? "0" : "#1", tag % 50, tag, size, type, tag);
        list += line;
        if (mixed && tag % 10 == 3)
            list += "<[0]>|1|0|0|0|0|0.5|0|100|m3|1||\r\n#A\r\n";
    }
    return text(list);
}

// The product, with a runtime procedures file of no procedures: every open reloads the
// global procedures, and a reader that finds no file waits five times 100 ms for it (a
// file being replaced is briefly absent), which is not the tag database's cost.
bool make_product(bool mixed) {
    if (!bench_product::start(application_list(mixed)))
        return false;
    const fs::path procedures =
        bench_product::root() / "Apps" / "Demo" / "config" / "scriptrt.rtgis";
    CPELBinaryFile file(true);
    if (!file.Open(text(procedures.string()), CFile::modeCreate | CFile::modeWrite))
        return false;
    file.WriteString(u"Global procedures\r\n0\r\n");
    file.Close();
    return true;
}

void open_and_close(benchmark::State& state) {
    for (auto _ : state) {
        if (DBOpen() != 1 || VXGetAppCount() != tag_count) {
            state.SkipWithError("the database did not open with every tag");
            return;
        }
        DBClose(1);
    }
}

void read_and_sort_names(benchmark::State& state) {
    const std::u16string path = text((bench_product::database_folder() / "tagl.txt").string());
    for (auto _ : state) {
        CPELStdioFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
            state.SkipWithError("cannot open the list");
            return;
        }
        std::vector<std::u16string> names;
        for (std::u16string line; file.ReadString(line);) {
            const size_t start = line.find(u'|');
            if (start == std::u16string::npos || line[0] == u'<')
                continue;
            const size_t end = line.find(u'|', start + 1);
            names.emplace_back(line, start + 1, end - start - 1);
        }
        std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
            return platform::compare_ignoring_case(a, b) < 0;
        });
        benchmark::DoNotOptimize(names.data());
    }
}

long resident_bytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return resident * ::sysconf(_SC_PAGESIZE);
}

// Resident bytes per tag of an open database (measured on a first open, before the
// allocator holds freed memory of earlier runs).
double bytes_per_tag() {
    const long before = resident_bytes();
    if (DBOpen() != 1)
        return 0.0;
    const long after = resident_bytes();
    DBClose(1);
    return static_cast<double>(after - before) / tag_count;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!make_product(false)) {
        std::fprintf(stderr, "cannot write the sample product\n");
        return 1;
    }
    const double scalar_bytes = bytes_per_tag();
    bench_product::stop();
    if (!make_product(true)) {
        std::fprintf(stderr, "cannot write the sample product\n");
        return 1;
    }
    const double mixed_bytes = bytes_per_tag();
    benchmark::RegisterBenchmark(open_name, open_and_close)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(baseline_name, read_and_sort_names)->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratio(reporter, "DBOpen / read-and-sort ratio", open_name, baseline_name);
    std::printf("resident bytes per tag: %.0f scalar list, %.0f mixed list\n", scalar_bytes,
                mixed_bytes);
    bench_product::stop();
    return 0;
}
