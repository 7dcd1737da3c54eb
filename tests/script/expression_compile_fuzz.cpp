// Fuzz target: any bytes, one character each, compiled as an expression against a small
// tag database, with and without FOR and CHANGED, into a block of 2048 bytes, one of
// 40000 and one of 24. Each result must be a compile error with an empty block, or a
// block inside the buffer whose every token decodes and which leaves one value on the
// stack; without the allow flag no FOR or CHANGED token may appear, and every tag token
// names a tag of the database.
#include "tests/script/compiled_block_walk.h"
#include "tests/script/fuzz_sample_database.h"
#include "tests/support/fuzz_input_file.h"

#include "exports/mt.h"
#include "foundation/trace.h"
#include "script/script_runtime.h"
#include "tags/tag_list_reader.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void check_compile(const std::u16string& text, int allow, int size) {
    std::vector<uint8_t> buffer(static_cast<size_t>(size), 0xCD);
    int force = 1;
    const int error = MTCompile(text.c_str(), buffer.data(), size, allow, &force);
    const int block_size = expression_block_size(buffer.data(), size);
    if (expression_block_stamp(buffer.data()) != 3)
        std::abort();
    if (error != 0) {
        const bool known = (error >= 1 && error <= 8) || error == 11;
        if (!known || block_size != expression_header_size)
            std::abort();
        return;
    }
    std::vector<test_support::CDecodedToken> tokens;
    if (block_size > size || !test_support::decode_block(buffer.data(), size, tokens) ||
        !test_support::leaves_one_value(tokens))
        std::abort();
    const int tag_count = TagsRuntime().m_database->total();
    for (const test_support::CDecodedToken& token : tokens) {
        if (allow == 0 && (token.code == TokFor || token.code == TokChanged))
            std::abort();
        if (token.code == TokTag && (token.var.tag < 1 || token.var.tag > tag_count))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = open_fuzz_sample_database();
    if (!ready)
        std::abort();
    std::u16string text(data, data + size);
    // The text ends at its first NUL, as a host's text would.
    text = text.substr(0, text.find(u'\0'));
    check_compile(text, 0, 2048);
    check_compile(text, 1, 40000);
    check_compile(text, 1, 24);
    return 0;
}
