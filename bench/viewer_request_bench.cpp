// Speed of a request to the screen viewer, the call of a built-in function through its
// handler-table entry to a viewer window of the same thread and back: a named request
// (KEYPAD, its text built from three arguments), a request without data (PRINTSETUP), an
// object access (XGET: a named memory block made, filled, sent, read and dropped) and the
// open text of OPEN with properties. The viewer answers at once, so the figures are the
// runtime's own cost per request.
//
// Where the time goes: a request without data is some 100 ns (the window table's send,
// the viewer's look-up in it, the settings read under RuntimeLock); a named request adds
// building and wiping its text. XGET, some 5 us, is mostly the 128 KiB block: made
// zeroed, and wiped before it is dropped, since the viewer may have written anywhere in it.
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "builtins/screen_functions.h"
#include "platform/window_table.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int function_keypad = 178;
constexpr int function_print_setup = 203;
constexpr int function_xget = 155;
constexpr int function_open = 33;

CMathValue text_record(std::u16string_view text) {
    CMathValue record{};
    SetMathText(record, text);
    record.quality = 192;
    return record;
}

CMathValue integer_record(int32_t value) {
    CMathValue record{};
    SetMathInteger(record, value);
    record.quality = 192;
    return record;
}

CMathValue real_record(double value) {
    CMathValue record{};
    SetMathReal(record, value);
    record.quality = 192;
    return record;
}

void through_handler(benchmark::State& state, int function, std::vector<CMathValue> arguments) {
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    const platform::WindowHandle viewer = platform::create_window(
        u"_Viewer_OCX_Class_", u"", [](uint32_t, uintptr_t, intptr_t) { return intptr_t{1}; });
    CMathValue result{};
    for (auto _ : state) {
        BuiltinHandlerTable[function + 1](&result, static_cast<int>(pointers.size()),
                                          pointers.empty() ? nullptr : pointers.data());
        benchmark::DoNotOptimize(result);
    }
    platform::destroy_window(viewer);
}

void open_text(benchmark::State& state) {
    std::vector<CMathValue> arguments = {
        text_record(u"Main;Style:Popup;Border:Thin;TitleBar:Hello"), integer_record(0),
        integer_record(0), integer_record(400), integer_record(300)};
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    for (auto _ : state) {
        std::u16string text = screen_open_text(static_cast<int>(pointers.size()), pointers.data());
        benchmark::DoNotOptimize(text);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    // The request functions read the application's settings: the runtime is started.
    if (!bench_product::start(bench_product::text("Application tags\r\n0|I|0|1|-|Integer\r\n"))) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    const char* const names[] = {"KEYPAD(\"Level\",0,2.5)", "PRINTSETUP()",
                                 "XGET(\"Obj\",\"Prop\",5)", "OPEN(\"Main\",0,0,400,300)",
                                 "open text with properties"};
    benchmark::RegisterBenchmark(
        names[0], through_handler, function_keypad,
        std::vector<CMathValue>{text_record(u"Level"), integer_record(0), real_record(2.5)});
    benchmark::RegisterBenchmark(names[1], through_handler, function_print_setup,
                                 std::vector<CMathValue>{});
    benchmark::RegisterBenchmark(
        names[2], through_handler, function_xget,
        std::vector<CMathValue>{text_record(u"Obj"), text_record(u"Prop"), integer_record(5)});
    benchmark::RegisterBenchmark(names[3], through_handler, function_open,
                                 std::vector<CMathValue>{text_record(u"Main"), integer_record(0),
                                                         integer_record(0), integer_record(400),
                                                         integer_record(300)});
    benchmark::RegisterBenchmark(names[4], open_text);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* name : names)
        print_best(reporter, name, name);
    benchmark::Shutdown();
    bench_product::stop();
    return 0;
}
