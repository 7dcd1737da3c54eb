// Tests of the handler table: the FOR step and IF in their places, one handler for each
// catalogue number with the shared pairs, and the answer of a function whose handler is
// not there yet.
#include "builtins/builtin_control.h"
#include "builtins/builtin_seams.h"
#include "script/builtin_function_list.h"
#include "script/math_value.h"

#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

using test_support::to_utf8;

TEST(BuiltinHandlerTableTest, ControlHandlersAndSharedEntries) {
    EXPECT_EQ(BuiltinHandlerTable[0], &BuiltinForStep);
    EXPECT_EQ(BuiltinHandlerTable[1], &BuiltinIf);
    // Entry n + 1 is function n; these pairs share one handler.
    const std::pair<int, int> shared[] = {{73, 158}, {79, 230}, {81, 107}, {109, 162}};
    for (const auto& [first, second] : shared)
        EXPECT_EQ(BuiltinHandlerTable[first + 1], BuiltinHandlerTable[second + 1]) << second;
    // Every other function has a handler of its own.
    std::map<BuiltinHandler, int> owners;
    for (int entry = 0; entry < builtin_handler_count; ++entry) {
        ASSERT_NE(BuiltinHandlerTable[entry], nullptr) << entry;
        owners[BuiltinHandlerTable[entry]] += 1;
    }
    EXPECT_EQ(owners.size(), static_cast<size_t>(builtin_handler_count - 4));
}

TEST(BuiltinHandlerTableTest, MissingHandlersAnswerMinusOneWithBadQualityAndOneTraceLine) {
    const std::map<int, int> shared_with = {{158, 73}, {230, 79}, {107, 81}, {162, 109}};
    // Functions whose handlers are written.
    const std::set<int> written = {304};
    for (int number = 1; number < builtin_function_numbers; ++number) {
        if (written.count(number) != 0)
            continue;
        CMathValue result;
        std::memset(&result, 0x5A, sizeof result);
        result.quality = 192;
        CMathValue argument;
        std::memset(&argument, 0, sizeof argument);
        argument.type = 1;
        argument.quality = 192;
        CMathValue* arguments[] = {&argument};
        test_support::TraceCapture trace;
        BuiltinHandlerTable[number + 1](&result, 1, arguments);
        EXPECT_EQ(result.type, 1) << number;
        EXPECT_EQ(result.payload.integer, -1) << number;
        EXPECT_EQ(result.quality, 0) << number;
        const auto shared = shared_with.find(number);
        const int named = shared == shared_with.end() ? number : shared->second;
        const char16_t* name = builtin_function_name(named);
        const std::string expected = name != nullptr
                                         ? to_utf8(name) + ": not available"
                                         : "Function " + std::to_string(number) + ": not available";
        ASSERT_EQ(trace.lines.size(), 1u) << number;
        EXPECT_EQ(to_utf8(trace.lines[0]), expected) << number;
    }
}

} // namespace
