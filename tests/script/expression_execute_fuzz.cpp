// Fuzz target: any bytes as a compiled expression, run by the executor and walked by the
// listings, once with the size field they carry (bounded by the bytes there are) and once
// with the size field set to their length. Nothing may crash, hang, leak a pooled value
// or read outside the bytes.
#include "foundation/trace.h"
#include "script/expression_executor.h"
#include "script/expression_listings.h"
#include "script/expression_tokens.h"
#include "script/script_seams.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

void run(const uint8_t* data, int size) {
    CMathValue result{};
    ExecuteExpression(data, size, result, CExecutionPlace{0, 0, -1, u"Screen"});
    CVar vars[4];
    int count = 0;
    ListExpressionVars(data, size, count, vars, 4, u"Screen");
    char16_t first[1026];
    char16_t second[1026];
    char16_t* texts[] = {first, second};
    ListExpressionMnemonics(data, size, count, texts, 2, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        SetTraceSink([](std::u16string_view) {});
        BuildFunctionCatalogue();
        return true;
    }();
    (void)ready;
    const int length = static_cast<int>(std::min<size_t>(size, expression_max_size));
    // An exact copy, so that a read past the end is seen by the sanitizer.
    std::vector<uint8_t> bytes(data, data + length);
    run(bytes.data(), length);
    if (length >= expression_header_size) {
        bytes[0] = static_cast<uint8_t>(length & 0xFF);
        bytes[1] = static_cast<uint8_t>(length >> 8);
        run(bytes.data(), length);
    }
    return 0;
}
