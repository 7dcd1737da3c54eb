// QXRECIPELOAD of a template of 1,000 items into 1,000 tags, against a baseline that
// reads the same file, splits its lines and fields and writes each value to its tag with
// VXWriteString (resolving each tag name as the handler does). The handler is called
// through its handler-table entry as the executor calls it. Each benchmark runs in
// several repetitions, interleaved at random; the ratio takes the best repetition of each
// (target: within 2 times).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"
#include "builtins/builtin_seams.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "platform/text.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int function_recipe_load = 324;
constexpr int item_count = 1000;

fs::path template_path() {
    return bench_product::root() / "Apps" / "Demo" / "Recipes" / "Big.rcp";
}

std::u16string tag_list() {
    std::string list = "Application tags\r\n";
    for (int n = 0; n < item_count; ++n) {
        if (n > 0)
            list += '#';
        list.append(std::to_string(n)).append("|T").append(std::to_string(n));
        list += "|0|1|-|Value\r\n";
    }
    return bench_product::text(list);
}

// An ANSI template: unit U1 names T0..T999, recipes R1 (n) and R2 (2n).
void write_template() {
    fs::create_directories(template_path().parent_path());
    std::ofstream out(template_path(), std::ios::binary);
    out << ":IngredientName;IngredientType;Unit;Recipe;Recipe\r\n:Names;;\"U1\";\"R1\";\"R2\"\r\n";
    for (int n = 0; n < item_count; ++n)
        out << "\"I" << n << "\";Analog;\"T" << n << "\";" << n << ';' << 2 * n << "\r\n";
}

CMathValue text_record(const std::string& text) {
    CMathValue record{};
    SetMathText(record, bench_product::text(text));
    record.quality = 192;
    return record;
}

void handler_recipe_load(benchmark::State& state) {
    CMathValue file = text_record("Big.rcp");
    CMathValue unit = text_record("U1");
    CMathValue recipe = text_record("R2");
    CMathValue* arguments[] = {&file, &unit, &recipe};
    for (auto _ : state) {
        CMathValue result{};
        result.quality = 192;
        BuiltinHandlerTable[function_recipe_load + 1](&result, 3, arguments);
        if (result.payload.integer != 0)
            state.SkipWithError("QXRECIPELOAD failed");
    }
}

// The field without a pair of outer quotes.
std::string unquoted(const std::string& field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        return field.substr(1, field.size() - 2);
    return field;
}

std::vector<std::string> split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(unquoted(line.substr(start, end - start)));
        if (end == std::string::npos)
            return fields;
        start = end + 1;
    }
}

void plain_recipe_load(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(template_path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        size_t start = 0;
        int line_number = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find("\r\n", start);
            if (end == std::string::npos)
                end = bytes.size();
            const std::string line = bytes.substr(start, end - start);
            start = end + 2;
            if (line_number++ < 2)
                continue;
            const std::vector<std::string> fields = split(line, ';');
            CVar tag{};
            const std::u16string name = platform::utf8_to_utf16(fields[2]);
            if (DBGetVarExt(&tag, name.c_str(), nullptr) == 0)
                continue;
            VXWriteString(&tag, platform::utf8_to_utf16(fields[4]).c_str(), -1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!bench_product::start(tag_list()) || DBOpen() != 1) {
        std::fprintf(stderr, "cannot write the sample product or start the runtime\n");
        return 1;
    }
    write_template();
    benchmark::RegisterBenchmark("handler: QXRECIPELOAD of 1,000 items", handler_recipe_load)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("plain: read, split and VXWriteString", plain_recipe_load)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n");
    print_ratio(reporter, "QXRECIPELOAD / read, split and VXWriteString",
                "handler: QXRECIPELOAD of 1,000 items/repeats:5",
                "plain: read, split and VXWriteString/repeats:5");
    bench_product::stop();
    return 0;
}
