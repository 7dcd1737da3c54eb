// Every entry of the handler table: a function whose handler is not written yet answers
// as its placeholder does, and every written handler, called with 0 to 4 arguments of
// every kind (types no expression writes, bad quality, the longest text), sets a type of
// the language and a terminated text without faulting.
#include "builtins/builtin_seams.h"
#include "platform/system_clock_setter.h"
#include "script/builtin_function_list.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/written_handlers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

class HandlerTableTest : public BuiltinFixture {};

TEST_F(HandlerTableTest, UnwrittenHandlersAnswerMinusOneWithBadQualityAndOneTraceLine) {
    const std::map<int, int> shared_with = {{158, 73}, {230, 79}, {107, 81}, {162, 109}};
    for (int number = 1; number < builtin_function_numbers; ++number) {
        if (is_written_handler(number))
            continue;
        const CBuiltinOutcome outcome = call(number, {integer(0)});
        EXPECT_EQ(outcome.type(), 1) << number;
        EXPECT_EQ(outcome.integer(), -1) << number;
        EXPECT_EQ(outcome.quality(), 0) << number;
        const auto shared = shared_with.find(number);
        const int named = shared == shared_with.end() ? number : shared->second;
        const char16_t* name = builtin_function_name(named);
        const std::string expected = name != nullptr
                                         ? to_utf8(name) + ": not available"
                                         : "Function " + std::to_string(number) + ": not available";
        ASSERT_EQ(outcome.trace.size(), 1u) << number;
        EXPECT_EQ(to_utf8(outcome.trace[0]), expected) << number;
    }
}

// The kinds of argument the sweep combines.
std::vector<CMathValue> argument_kinds() {
    return {
        BuiltinFixture::integer(7),
        BuiltinFixture::integer(std::numeric_limits<int32_t>::min()),
        BuiltinFixture::integer(-1, 0),
        BuiltinFixture::real(2.5),
        BuiltinFixture::real(std::nan("")),
        BuiltinFixture::real(-1e300),
        BuiltinFixture::text(u"I"),
        BuiltinFixture::text(u"Arr[3]"),
        BuiltinFixture::text(u""),
        BuiltinFixture::text(u"Nothing"),
        BuiltinFixture::text(std::u16string(1025, u'x')),
        BuiltinFixture::of_type(0, 5),
        BuiltinFixture::of_type(-1),
        BuiltinFixture::of_type(7, 12345),
    };
}

// A type of the language, or (for a handler that copies an argument) an argument's.
bool result_type_allowed(const CBuiltinOutcome& outcome, const CWrittenHandler& handler,
                         const std::vector<CMathValue>& arguments) {
    const int32_t type = outcome.type();
    if (type == 1 || type == 2 || type == 3 || type == -1)
        return true;
    if (!handler.copies_an_argument)
        return false;
    for (const CMathValue& argument : arguments)
        if (argument.type == type)
            return true;
    return false;
}

// Runs the sweep in the product's temporary folder: the file functions take relative
// names in the current folder, and the sweep hands them names such as "I".
class CScopedCurrentFolder {
public:
    explicit CScopedCurrentFolder(const std::filesystem::path& folder)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CScopedCurrentFolder() { std::filesystem::current_path(previous_); }
    CScopedCurrentFolder(const CScopedCurrentFolder&) = delete;
    CScopedCurrentFolder& operator=(const CScopedCurrentFolder&) = delete;

private:
    std::filesystem::path previous_;
};

bool text_terminated(const CBuiltinOutcome& outcome) {
    if (outcome.type() != 3)
        return true;
    for (int i = 0; i < 1026; ++i)
        if (outcome.value.payload.text[i] == 0)
            return true;
    return false;
}

TEST_F(HandlerTableTest, WrittenHandlersSetATypeWhateverTheArguments) {
    const CScopedCurrentFolder in_product(tags.product.root());
    // The clock setters are swept too: the machine's clock is never set.
    platform::set_system_clock_setter_for_testing([](FILETIME) { return false; });
    const std::vector<CMathValue> kinds = argument_kinds();
    const int kind_count = static_cast<int>(kinds.size());
    for (const CWrittenHandler& handler : written_handlers) {
        for (int count = 0; count <= 4; ++count) {
            // Every kind at every position, next to several different neighbours.
            for (int first = 0; first < kind_count; ++first) {
                for (int stride = 1; stride <= 3; ++stride) {
                    std::vector<CMathValue> arguments;
                    std::string names;
                    for (int position = 0; position < count; ++position) {
                        const int kind = (first + stride * position) % kind_count;
                        arguments.push_back(kinds[kind]);
                        names += " " + std::to_string(kind);
                    }
                    const CBuiltinOutcome outcome =
                        call(handler.number, arguments, handler.starts_runs);
                    const std::string where =
                        "function " + std::to_string(handler.number) + ", kinds" + names;
                    EXPECT_TRUE(result_type_allowed(outcome, handler, arguments))
                        << where << ": type " << outcome.type();
                    EXPECT_TRUE(text_terminated(outcome)) << where;
                    if (count == 0)
                        break;
                }
                if (count == 0)
                    break;
            }
        }
    }
    platform::set_system_clock_setter_for_testing({});
}

} // namespace
