// The application of the compiler tests: the runtime started on a product folder whose
// tag database holds an integer array Tank of five elements (tag 2), an index tag Idx
// (3), a real Level (4), the integers A (5), B, C, X, Y, a tag named ORDER, a text Label,
// a class tag M1 of class Motor and a tag Abs named as a function; database version 7.
// compile() runs MTCompile into a 2048-byte block.
//
//   CompileSample sample;
//   CompileSample::Result result = sample.compile(u"A + 1");
#pragma once

#include "tests/script/compiled_block_walk.h"
#include "tests/support/product_folder.h"
#include "tests/tags/tag_database_fixture.h"

#include "exports/db.h"
#include "exports/mt.h"
#include "script/expression_tokens.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

class CompileSample {
public:
    static constexpr int block_size = 2048;
    static constexpr int version = 7;

    CompileSample() {
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        fixture.write_database_file(
            "tagl.txt",
            {u"Application tags", u"0|Tank|5|1|-|Tank levels", u"#1|Idx|0|1|-|Index",
             u"#2|Level|0|2|-|Level", u"#3|A|0|1|-|A", u"#4|B|0|1|-|B", u"#5|C|0|1|-|C",
             u"#6|X|0|1|-|X", u"#7|Y|0|1|-|Y", u"#8|ORDER|0|1|-|Order", u"#9|Label|0|3|-|Text",
             u"#10|M1|0|4|Motor|Motor", u"#11|Abs|0|1|-|Named as a function"});
        fixture.write_database_file("dbversio.bin", {u"7"});
        opened = DBOpen();
    }

    struct Result {
        int error = -1;
        std::vector<uint8_t> block;
        // The size field of the header.
        int size() const {
            return expression_block_size(block.data(), static_cast<int>(block.size()));
        }
        int stamp() const { return expression_block_stamp(block.data()); }
        // The token bytes behind the header.
        std::vector<uint8_t> tokens() const {
            const int end = size() < expression_header_size ? expression_header_size : size();
            return {block.begin() + expression_header_size, block.begin() + end};
        }
    };

    static Result compile(const char16_t* text, int allow = 0, int size = block_size) {
        Result result;
        result.block.assign(static_cast<size_t>(size < 4 ? 4 : size), 0xCD);
        int force = 1;
        result.error = MTCompile(text, result.block.data(), size, allow, &force);
        return result;
    }
    static int tag(std::u16string_view name) { return TagDatabaseFixture::tag(name); }

    TagDatabaseFixture fixture;
    int opened = 0;
};

// Little-endian bytes of a 16-bit code or count.
inline std::vector<uint8_t> le16(int value) {
    return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
}

inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const std::vector<uint8_t>& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

} // namespace test_support
