// Fuzz target: any bytes as a text file, read line by line with both ReadString
// forms, through the scrambled reader, and split into quoted fields. Nothing may crash
// or read or write out of bounds, and the buffer form never passes its size.
#include "foundation/pel_binary_file.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"
#include "foundation/trace.h"

#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Failed opens are traced; keep the fuzzer's output readable.
    static const bool quiet = (SetTraceSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (!test_support::write_fuzz_input(data, size))
        return 0;
    const std::u16string path = test_support::fuzz_input_path();

    CPELStdioFile lines;
    if (lines.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        std::vector<std::u16string> fields;
        for (std::u16string line; lines.ReadString(line);)
            SplitQuotedFields(line, fields, u",\t");
    }
    const uint32_t limit = size > 0 ? 1 + data[0] % 200 : 1;
    CPELStdioFile pieces;
    if (pieces.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        std::vector<char16_t> buffer(limit + 1, u'\x7777');
        while (pieces.ReadString(buffer.data(), limit) != nullptr) {
            if (buffer[limit] != u'\x7777')
                std::abort();
        }
    }
    CPELBinaryFile scrambled(true);
    if (scrambled.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        for (std::u16string line; scrambled.ReadString(line);) {
        }
    }
    return 0;
}
