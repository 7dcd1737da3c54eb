// Cost of the text built-ins against plain code doing the same work: FORMAT (a C-style
// conversion and a mask) against snprintf and widening to UTF-16, and STRGETELEMENT,
// STRSETELEMENT, STRTRIM and STRSTRPOS on texts of 100 and 1000 characters against the
// same rule written on std::u16string. The handlers are called as the engine calls them,
// so their figures include reading the arguments and writing the result record.
#include "bench/ratio_reporter.h"
#include "builtins/builtin_format.h"
#include "builtins/builtin_text.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Zeroes the whole record before the setter runs, so a field the setter leaves alone reads as 0
// and not as stack content. The quality is set after the memset, which would otherwise wipe it.
// integer_value and real_value follow the same order.
CMathValue text_value(std::u16string_view text) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathText(value, text);
    return value;
}

CMathValue integer_value(int32_t number) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathInteger(value, number);
    return value;
}

CMathValue real_value(double number) {
    CMathValue value;
    std::memset(&value, 0, sizeof value);
    value.quality = 192;
    SetMathReal(value, number);
    return value;
}

// Calls a handler with the arguments over and over.
void run_handler(benchmark::State& state, void (*handler)(CMathValue*, int, CMathValue**),
                 std::vector<CMathValue> arguments) {
    // The pointers are taken once the argument vector is complete. It is not resized afterwards,
    // so the addresses hold for the whole run. The vector is passed by value, so the records
    // belong to this call.
    std::vector<CMathValue*> pointers;
    for (CMathValue& argument : arguments)
        pointers.push_back(&argument);
    CMathValue result;
    for (auto _ : state) {
        // Set again on each pass, so that each call starts from the same quality whatever the last
        // one left in the record.
        result.quality = 192;
        handler(&result, static_cast<int>(pointers.size()), pointers.data());
        benchmark::DoNotOptimize(result);
    }
}

// Widens byte by byte without decoding UTF-8, up to the closing zero. The step through unsigned
// char matters where char is signed: byte E9 becomes 00E9, while a direct cast would extend the
// sign and give FFE9.
std::u16string widened(const char* text) {
    std::u16string wide;
    for (; *text != 0; ++text)
        wide += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return wide;
}

// "field000,field001,..." of about `length` characters, with the elements numbered.
std::u16string delimited_text(size_t length) {
    // One element with its comma takes 9 characters. For length 100 the loop stops after 12
    // elements (108 characters), and the cut leaves 11 whole elements and the single "f" of the
    // twelfth.
    std::u16string text;
    for (int i = 0; text.size() < length; ++i) {
        char element[16];
        std::snprintf(element, sizeof element, "field%03d,", i);
        text += widened(element);
    }
    text.resize(length);
    return text;
}

// Counts whole elements, not the cut one at the end: 100 / 9 gives 11 and 1000 / 9 gives 111.
int element_count(size_t length) {
    return static_cast<int>(length / 9);
}

// Words between runs of blanks and tabs, with white space at both ends.
std::u16string spaced_text(size_t length) {
    // The length must be at least 3, because length - 3 is unsigned and would wrap. The other 3
    // characters are the white space added at the end.
    std::u16string text = u"   ";
    while (text.size() < length - 3)
        text += u"word \t  ";
    // The cut can fall inside a group of 8 characters. For length 100 the text has grown to 99 and
    // loses two blanks; for 1000 it has grown to 1003 and its last word is left as "wo".
    text.resize(length - 3);
    text += u" \t ";
    return text;
}

// A text that holds its sequence only at the end.
std::u16string searched_text(size_t length) {
    // The filler has no "n", so no partial match begins before the end. The sequence starts at
    // index 94 for length 100 and 994 for length 1000. The length must be at least 6.
    return std::u16string(length - 6, u'a') + u"needle";
}

// ---- FORMAT ----

void BM_FormatCStyle_Ours(benchmark::State& state) {
    run_handler(state, BuiltinFormat, {text_value(u"Total: %10.2f kg"), real_value(1234.5678)});
}
BENCHMARK(BM_FormatCStyle_Ours);

void BM_FormatCStyle_Snprintf(benchmark::State& state) {
    char buffer[64];
    std::u16string result;
    double value = 1234.5678;
    for (auto _ : state) {
        // Hides the value from the compiler, which could otherwise treat it as a constant and move
        // work out of the loop.
        benchmark::DoNotOptimize(value);
        std::snprintf(buffer, sizeof buffer, "Total: %10.2f kg", value);
        result = widened(buffer);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FormatCStyle_Snprintf);

void BM_FormatMask_Ours(benchmark::State& state) {
    run_handler(state, BuiltinFormat, {text_value(u"#,##0.00 kg"), real_value(1234.5678)});
}
BENCHMARK(BM_FormatMask_Ours);

// The nearest the C library comes to the mask: "%'.2f" is not portable, so the grouping
// is done by hand on the widened text.
void BM_FormatMask_Snprintf(benchmark::State& state) {
    char buffer[64];
    std::u16string result;
    double value = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        std::snprintf(buffer, sizeof buffer, "%.2f", value);
        std::u16string number = widened(buffer);
        const size_t point = number.find(u'.');
        // Works from the point to the left, so an insertion does not shift the places still to
        // come. For "1234.57" the point is at 4, a comma goes in at 1, and place 1 ends the loop:
        // "1,234.57". The strict comparison keeps three digits from getting a leading comma.
        for (size_t place = point; place > 3; place -= 3)
            number.insert(place - 3, 1, u',');
        result = number + u" kg";
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_FormatMask_Snprintf);

// ---- STRGETELEMENT ----

void BM_GetElement_Ours(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    // Asks for the last but one whole element, 10 of 11 or 110 of 111, so nearly the whole text
    // has to be searched.
    run_handler(state, BuiltinStrGetElement,
                {text_value(delimited_text(length)), text_value(u","),
                 integer_value(element_count(length) - 1)});
}
// The argument becomes part of the benchmark's name, as in "BM_GetElement_Ours/100". main looks
// the results up by these names.
BENCHMARK(BM_GetElement_Ours)->Arg(100)->Arg(1000);

// The same rule: a run of delimiters separates two elements as one does.
void BM_GetElement_Plain(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const std::u16string text = delimited_text(length);
    const int wanted = element_count(length) - 1;
    std::u16string result;
    for (auto _ : state) {
        size_t start = 0;
        // Elements count from 1, so element 10 takes nine steps and is "field009". When no
        // delimiter is left, find gives npos, which ends both this loop and the inner one.
        for (int i = 1; i < wanted && start < text.size(); ++i) {
            start = text.find(u',', start);
            while (start < text.size() && text[start] == u',')
                ++start;
        }
        const size_t end = std::min(text.find(u',', start), text.size());
        // Both clamps serve a start past the end: assign would throw for such a position. With
        // start at npos, the position becomes the text size and the count 0, which gives an empty
        // result.
        result.assign(text, std::min(start, text.size()), end - std::min(start, end));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GetElement_Plain)->Arg(100)->Arg(1000);

// ---- STRSETELEMENT ----

void BM_SetElement_Ours(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    // Replaces element 5 of 11 or 55 of 111. "replaced" has 8 characters like "field004", so the
    // text keeps its length.
    run_handler(state, BuiltinStrSetElement,
                {text_value(delimited_text(length)), text_value(u","),
                 integer_value(element_count(length) / 2), text_value(u"replaced")});
}
BENCHMARK(BM_SetElement_Ours)->Arg(100)->Arg(1000);

// The same rule: leading delimiters kept, runs of inner ones written as one, trailing ones
// dropped.
void BM_SetElement_Plain(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const std::u16string text = delimited_text(length);
    const int wanted = element_count(length) / 2;
    std::u16string result;
    for (auto _ : state) {
        result.clear();
        size_t i = 0;
        int number = 1;
        // Each leading delimiter also raises the number, so in ",,a" the "a" is element 3.
        for (; i < text.size() && text[i] == u','; ++i, ++number)
            result += u',';
        while (i < text.size()) {
            size_t end = std::min(text.find(u',', i), text.size());
            if (number == wanted)
                result += u"replaced";
            else
                result.append(text, i, end - i);
            while (end < text.size() && text[end] == u',')
                ++end;
            // The run is already skipped here, so a delimiter is written just when another element
            // follows. With element 2 wanted, "a,b,,c," becomes "a,replaced,c".
            if (end < text.size())
                result += u',';
            ++number;
            i = end;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SetElement_Plain)->Arg(100)->Arg(1000);

// ---- STRTRIM with inner runs cut ----

void BM_Trim_Ours(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    run_handler(state, BuiltinStrTrim, {text_value(spaced_text(length)), integer_value(3)});
}
BENCHMARK(BM_Trim_Ours)->Arg(100)->Arg(1000);

void BM_Trim_Plain(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const std::u16string text = spaced_text(length);
    std::u16string result;
    for (auto _ : state) {
        size_t first = 0;
        // first and end bound a half-open range. A text of nothing but white space brings them
        // together, and the result stays empty.
        size_t end = text.size();
        while (first < end && std::iswspace(text[first]))
            ++first;
        while (end > first && std::iswspace(text[end - 1]))
            --end;
        result.clear();
        bool in_run = false;
        for (size_t i = first; i < end; ++i) {
            const bool space = std::iswspace(text[i]) != 0;
            // Keeps the first character of a run as it is and drops the rest: "word \t  word"
            // becomes "word word".
            if (!space || !in_run)
                result += text[i];
            in_run = space;
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Trim_Plain)->Arg(100)->Arg(1000);

// ---- STRSTRPOS ----

void BM_StrPos_Ours(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    run_handler(state, BuiltinStrStrPos,
                {text_value(searched_text(length)), text_value(u"needle")});
}
BENCHMARK(BM_StrPos_Ours)->Arg(100)->Arg(1000);

void BM_StrPos_Plain(benchmark::State& state) {
    const size_t length = static_cast<size_t>(state.range(0));
    const std::u16string text = searched_text(length);
    const std::u16string sequence = u"needle";
    for (auto _ : state) {
        size_t found = text.find(sequence);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_StrPos_Plain)->Arg(100)->Arg(1000);

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    // Initialize takes out the options it knows and lowers the count, so whatever remains is
    // unknown and ends the program before a run starts.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    print_ratio(reporter, "FORMAT C-style, ours / snprintf + widening", "BM_FormatCStyle_Ours",
                "BM_FormatCStyle_Snprintf");
    print_ratio(reporter, "FORMAT mask, ours / snprintf + widening", "BM_FormatMask_Ours",
                "BM_FormatMask_Snprintf");
    // These lengths must match the Arg values of the registrations, and the names below the
    // function names, since the results are found by text.
    for (const char* length : {"100", "1000"}) {
        for (const char* name : {"GetElement", "SetElement", "Trim", "StrPos"}) {
            const std::string label = std::string(name) + " of " + length + ", ours / plain";
            print_ratio(reporter, label.c_str(), std::string("BM_") + name + "_Ours/" + length,
                        std::string("BM_") + name + "_Plain/" + length);
        }
    }
    // The target is just printed; the exit code does not depend on the ratios.
    std::printf("target: at most 2\n");
    benchmark::Shutdown();
    return 0;
}
