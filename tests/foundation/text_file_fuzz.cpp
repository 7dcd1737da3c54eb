// Fuzz target: any bytes as a text file, read line by line with both ReadString
// forms, through the scrambled reader, and split into quoted fields. Nothing may crash
// or read or write out of bounds, and the buffer form never passes its size.
#include "foundation/pel_binary_file.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"
#include "foundation/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& input_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/voxtane-text-fuzz-XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor >= 0)
            close(descriptor);
        SetTraceSink([](std::u16string_view) {});
        return std::string(pattern);
    }();
    return path;
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(input_path().c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::u16string path = wide(input_path());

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
