// Speed of two families of built-in functions against the calls they stand on.
//
// WINEXEC with waiting ("/bin/true", which exits at once) through its handler-table
// entry, against posix_spawn and waitpid called directly: the difference is the command
// line's splitting and the spawn settings (signal mask and defaults, descriptors closed).
// SetTagValue and GetTagValue by name through a compiled expression run with MTExecute,
// against DBGetVarExt with VXWriteString and VXReadStringExt called directly: the
// difference is the expression engine's call and the argument conversions. The run ends
// with the ratios (target: within 1.5 times).
//
// Measured on a shared 15-core machine under load: WINEXEC 0.9 to 1.1 times the direct
// spawn (both about 0.65 ms, the child's start); SetTagValue about 2.8 to 4.9 times
// (360 ns against 130 ns) and GetTagValue about 3.2 to 3.6 times (290 ns against 95 ns).
// The handlers hold RuntimeLock once over their exports and take texts in place; what is
// left is the engine's own call (the walk, the constant records, its lock) and the
// argument records, which a direct call does not pay.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int function_winexec = 37;
const char* const winexec_name = "WINEXEC(\"/bin/true\",1,1)";
const char* const spawn_name = "posix_spawn + waitpid of /bin/true";
const char* const set_name = "SETTAGVALUE(\"Level\",\"5\") by MTExecute";
const char* const write_name = "DBGetVarExt + VXWriteString";
const char* const get_name = "GETTAGVALUE(\"Name\") by MTExecute";
const char* const read_name = "DBGetVarExt + VXReadStringExt";

CMathValue text_record(std::u16string_view text) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathText(value, text);
    return value;
}

CMathValue integer_record(int32_t number) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathInteger(value, number);
    return value;
}

void winexec_waiting(benchmark::State& state) {
    std::vector<CMathValue> arguments = {text_record(u"/bin/true"), integer_record(1),
                                         integer_record(1)};
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    CMathValue result{};
    for (auto _ : state) {
        BuiltinHandlerTable[function_winexec + 1](&result, 3, pointers.data());
        if (result.payload.integer != 1)
            state.SkipWithError("WINEXEC did not start the program");
        benchmark::DoNotOptimize(result);
    }
}

void spawn_and_wait(benchmark::State& state) {
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        benchmark::DoNotOptimize(status);
    }
}

std::vector<unsigned char> compiled(const std::u16string& expression) {
    std::vector<unsigned char> block(8192);
    int force = 1;
    if (MTCompile(expression.c_str(), block.data(), static_cast<int>(block.size()), 0, &force) != 0)
        block.clear();
    return block;
}

void run_expression(benchmark::State& state, const std::u16string& expression) {
    const std::vector<unsigned char> block = compiled(expression);
    if (block.empty()) {
        state.SkipWithError("the expression does not compile");
        return;
    }
    CMathValue value{};
    for (auto _ : state) {
        MTExecute(block.data(), &value, 0, 0, -1, nullptr);
        benchmark::DoNotOptimize(value);
    }
}

void set_by_expression(benchmark::State& state) {
    run_expression(state, u"SETTAGVALUE(\"Level\", \"5\")");
}

void get_by_expression(benchmark::State& state) {
    run_expression(state, u"GETTAGVALUE(\"Name\")");
}

void write_directly(benchmark::State& state) {
    for (auto _ : state) {
        CVar reference{};
        DBGetVarExt(&reference, u"Level", nullptr);
        VXWriteString(&reference, u"5", -1);
        benchmark::DoNotOptimize(reference);
    }
}

void read_directly(benchmark::State& state) {
    char16_t text[1026] = {};
    for (auto _ : state) {
        CVar reference{};
        DBGetVarExt(&reference, u"Name", nullptr);
        VXReadStringExt(&reference, text, 1026, nullptr, nullptr);
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(bench_product::text(
            "Application tags\r\n0|Level|0|1|-|Level\r\n#1|Name|0|3|-|Name\r\n"))) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    DBOpen();
    benchmark::RegisterBenchmark(winexec_name, winexec_waiting);
    benchmark::RegisterBenchmark(spawn_name, spawn_and_wait);
    benchmark::RegisterBenchmark(set_name, set_by_expression);
    benchmark::RegisterBenchmark(write_name, write_directly);
    benchmark::RegisterBenchmark(get_name, get_by_expression);
    benchmark::RegisterBenchmark(read_name, read_directly);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto repeated = [](const char* name) { return std::string(name) + "/repeats:3"; };
    std::printf("\nratios (target: within 1.5)\n");
    print_ratio(reporter, "WINEXEC waiting / posix_spawn + waitpid", repeated(winexec_name),
                repeated(spawn_name));
    print_ratio(reporter, "SetTagValue / DBGetVarExt + VXWriteString", repeated(set_name),
                repeated(write_name));
    print_ratio(reporter, "GetTagValue / DBGetVarExt + VXReadStringExt", repeated(get_name),
                repeated(read_name));
    benchmark::Shutdown();
    bench_product::stop();
    return 0;
}
