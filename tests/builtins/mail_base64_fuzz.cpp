// Fuzz target: the mail client's Base64 coder. Any bytes decode without writing past the
// room the coder promises (the text's length plus one bytes), and any bytes encoded and
// decoded again come back unchanged, in a text of the standard length.
//
// Input: the bytes, used both as a Base64 text (up to their first zero byte) and as the
// bytes to encode.
#include "builtins/base64.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBase64 coder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string as_text = text.substr(0, text.find('\0'));
    std::vector<unsigned char> out(as_text.size() + 1);
    const int decoded = coder.Decode(as_text.c_str(), out.data());
    if (decoded < 0 || static_cast<size_t>(decoded) > as_text.size())
        std::abort();

    std::u16string coded;
    coder.Encode(coded, data, static_cast<int>(size));
    if (coded.size() != (size + 2) / 3 * 4)
        std::abort();
    std::string narrow(coded.begin(), coded.end());
    std::vector<unsigned char> back(narrow.size() + 1);
    const int count = coder.Decode(narrow.c_str(), back.data());
    if (size > 0 &&
        (static_cast<size_t>(count) != size || std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
