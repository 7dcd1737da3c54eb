// Tests of the handler table: the FOR step and IF in their places and one handler for
// each catalogue number with the shared pairs (the answer of a function whose handler is
// not there yet is tested with the built-ins).
#include "builtins/builtin_control.h"
#include "builtins/builtin_seams.h"

#include <gtest/gtest.h>

#include <map>

namespace {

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

} // namespace
