// The fixture of the built-in function tests: a product folder whose tag database holds a
// tag of each type, an integer array, a class array and an indirect tag, and two ways
// into the handlers.
//
//   evaluate(u"MOD(7, -3)")   compiles with MTCompile and runs MTExecute as an expression
//                             does: the engine's rules (argument counts, IF branches, the
//                             argument quality) apply; a text that does not compile gives
//                             the compile error and runs nothing;
//   call(4, {integer(7), real(2.5)})   calls the handler of catalogue function 4 (-1 the
//                             FOR step) directly, with a result record full of garbage
//                             (quality 192), for arguments no expression writes.
//
// Tags: I integer, R real, T text, D boolean, Bad integer (bad quality), Arr integer
// array of size 10 (elements 0..10), Idx its index tag, M class array of size 3 of
// class Motor (members Speed real, Running boolean), Ptr an indirect tag.
#pragma once

#include "builtins/builtin_seams.h"
#include "builtins/builtins_runtime.h"
#include "exports/db.h"
#include "exports/mt.h"
#include "exports/vx.h"
#include "script/math_conversions.h"
#include "script/async_procedures.h"
#include "script/math_value.h"

#include "tests/support/runtime_helpers.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// What one call gave: the result record and the lines the call traced.
struct CBuiltinOutcome {
    CMathValue value;
    std::vector<std::u16string> trace;
    // The MTCompile result of evaluate (0 compiled; the call was not run otherwise).
    int compile_error = 0;

    int32_t type() const { return value.type; }
    int32_t integer() const { return value.payload.integer; }
    double real() const { return value.payload.real; }
    uint16_t quality() const { return value.quality; }
    // The text of a text result (empty for any other type).
    std::u16string text() const {
        if (value.type != 3)
            return {};
        return std::u16string(value.payload.text, static_cast<size_t>(MathTextLength(value)));
    }
};

class BuiltinFixture : public ::testing::Test {
public:
    BuiltinFixture() : BuiltinFixture(std::u16string_view()) {}
    // With further tag lines after the fixture's own ("#9|Names|4|3|-|Texts", ...), for
    // the tests of functions that need tags of their own.
    explicit BuiltinFixture(std::u16string_view extra_tag_lines) {
        tags.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        std::u16string list = TagDatabaseFixture::lines(
            {u"Application tags", u"0|I|0|1|-|Integer", u"#1|R|0|2|-|Real", u"#2|T|0|3|-|Text",
             u"#3|D|0|0|-|Boolean", u"#4|Bad|0|1|-|Bad quality", u"#5|Arr|10|1|-|Array",
             u"#6|Idx|0|1|-|Index", u"#7|M|3|4|Motor|Motors", u"#8|@Ptr|0|1|-|Indirect"});
        list += extra_tag_lines;
        tags.write_database_file("tagl.txt", list);
        opened = DBOpen();
    }

    void SetUp() override {
        ASSERT_EQ(opened, 1);
        set_integer(u"Bad", 0, 0);
    }

    // Compiles the expression and executes it as an expression is.
    static CBuiltinOutcome evaluate(std::u16string_view expression) {
        CBuiltinOutcome outcome;
        std::vector<unsigned char> block(8192, 0);
        int force = 1;
        const std::u16string text(expression);
        outcome.compile_error =
            MTCompile(text.c_str(), block.data(), static_cast<int>(block.size()), 1, &force);
        if (outcome.compile_error != 0) {
            std::memset(&outcome.value, 0, sizeof outcome.value);
            return outcome;
        }
        return execute(block.data());
    }

    // Executes a compiled block (one assembled by hand, too: the executor's own checks
    // see calls that the compiler refuses).
    static CBuiltinOutcome execute(const unsigned char* block) {
        CBuiltinOutcome outcome;
        std::memset(&outcome.value, 0, sizeof outcome.value);
        TraceCapture trace;
        MTExecute(block, &outcome.value, 0, 0, -1, nullptr);
        outcome.trace = trace.lines;
        return outcome;
    }

    // Calls the handler of catalogue function `number` (-1 the FOR step) with the
    // arguments, first argument first; the engine's rules do not apply. With
    // `wait_for_runs`, returns once no asynchronous run is running and the FTP client's
    // transfer has ended (stopped).
    static CBuiltinOutcome call(int number, std::vector<CMathValue> arguments,
                                bool wait_for_runs = false) {
        CBuiltinOutcome outcome;
        std::memset(&outcome.value, 0x5A, sizeof outcome.value);
        outcome.value.quality = 192;
        std::vector<CMathValue*> pointers;
        for (CMathValue& argument : arguments)
            pointers.push_back(&argument);
        TraceCapture trace;
        BuiltinHandlerTable[number + 1](&outcome.value, static_cast<int>(pointers.size()),
                                        pointers.empty() ? nullptr : pointers.data());
        // The asynchronous runs a call started trace on their own threads until they end.
        // The bound only keeps a fault from hanging the test.
        for (int i = 0; wait_for_runs && i < 60000 && CountRunningAsyncProcedures() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (wait_for_runs)
            BuiltinsRuntime().m_ftp.Stop();
        outcome.trace = trace.lines;
        return outcome;
    }

    // Argument records (quality 192 unless given).
    static CMathValue integer(int32_t value, uint16_t quality = 192) {
        CMathValue argument = blank(quality);
        SetMathInteger(argument, value);
        return argument;
    }
    static CMathValue real(double value, uint16_t quality = 192) {
        CMathValue argument = blank(quality);
        SetMathReal(argument, value);
        return argument;
    }
    static CMathValue text(std::u16string_view value, uint16_t quality = 192) {
        CMathValue argument = blank(quality);
        SetMathText(argument, value);
        return argument;
    }
    // A record of any type with an integer payload, for the types no expression writes.
    static CMathValue of_type(int32_t type, int32_t payload = 0, uint16_t quality = 192) {
        CMathValue argument = blank(quality);
        argument.type = type;
        argument.payload.integer = payload;
        return argument;
    }

    // Tag values.
    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVarExt(&reference, name, nullptr);
        return reference;
    }
    static void set_integer(const char16_t* name, int32_t value, uint16_t quality = 192) {
        const CVar reference = var(name);
        VXWriteIntEx(&reference, value, quality, nullptr, -1);
    }
    static void set_real(const char16_t* name, double value) {
        const CVar reference = var(name);
        VXWriteDouble(&reference, value, -1);
    }
    static void set_text(const char16_t* name, const char16_t* value) {
        const CVar reference = var(name);
        VXWriteString(&reference, value, -1);
    }
    static int32_t read_integer(const char16_t* name) {
        const CVar reference = var(name);
        return VXReadIntExt(&reference, nullptr, nullptr);
    }
    static double read_real(const char16_t* name) {
        const CVar reference = var(name);
        double value = 0.0;
        VXReadDoubleExt(&reference, &value, nullptr, nullptr);
        return value;
    }

    TagDatabaseFixture tags;
    int opened = 0;

private:
    static CMathValue blank(uint16_t quality) {
        CMathValue argument;
        std::memset(&argument, 0, sizeof argument);
        argument.quality = quality;
        return argument;
    }
};

} // namespace test_support
