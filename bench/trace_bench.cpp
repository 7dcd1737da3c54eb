// Throughput of VXTrace: the cost of one trace line with the local log "CELog.TXT" off
// (a copy under RuntimeLock, with and without the window lists collecting) and on
// (plus one open, append and close of the file per line), and with the date-time
// suffix. The two log objects are made as start-up makes them; the local log lives
// in a fresh temporary folder and restarts at its size limit as it does in service.
#include "bench/ratio_reporter.h"

#include "exports/vx.h"
#include "foundation/log_debug.h"
#include "foundation/voxtane_app.h"
#include "platform/text.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char16_t sample_line[] = u"Error reading file retentiv.bin: (file not found)";

// The temporary folder of the local log, removed at the end of the run.
struct BenchFolder {
    fs::path path;
    BenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "voxtane-trace-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

BenchFolder& bench_folder() {
    static BenchFolder folder;
    return folder;
}

// Puts the application object in the state the case measures.
void set_up(bool collecting, bool local_log, bool date_time) {
    CVoxtaneApp& app = GetVoxtaneApp();
    if (!app.m_runtimeLog) {
        app.m_runtimeLog = std::make_unique<CLogDebug>();
        app.m_developmentLog = std::make_unique<CLogDebug>();
    }
    app.m_dateOrder = u"DMY";
    app.m_dateSeparator = u"/";
    app.m_localLogPath = platform::utf8_to_utf16((bench_folder().path / "CELog.TXT").string());
    VXEnableLog(collecting ? 1 : 0);
    app.m_startupOptions.local_log = local_log ? 1 : 0;
    app.m_dateTimeLog = date_time ? 1 : 0;
}

void run_traces(benchmark::State& state) {
    for (auto _ : state)
        VXTrace(sample_line);
    state.SetItemsProcessed(state.iterations());
}

void BM_TraceLocalLogOff(benchmark::State& state) {
    set_up(false, false, false);
    run_traces(state);
}

void BM_TraceLocalLogOffCollecting(benchmark::State& state) {
    set_up(true, false, false);
    run_traces(state);
}

void BM_TraceLocalLogOn(benchmark::State& state) {
    set_up(true, true, false);
    run_traces(state);
}

void BM_TraceLocalLogOnWithDateTime(benchmark::State& state) {
    set_up(true, true, true);
    run_traces(state);
}

} // namespace

BENCHMARK(BM_TraceLocalLogOff);
BENCHMARK(BM_TraceLocalLogOffCollecting);
BENCHMARK(BM_TraceLocalLogOn);
BENCHMARK(BM_TraceLocalLogOnWithDateTime);

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* name : {"BM_TraceLocalLogOff", "BM_TraceLocalLogOffCollecting",
                             "BM_TraceLocalLogOn", "BM_TraceLocalLogOnWithDateTime"})
        print_best(reporter, name, name);
    return 0;
}
