// Fuzz target: any UTF-16 text as a format string of the formatter, with a fixed set
// of arguments of every kind, and as input of the number parsers. Nothing may crash,
// hang or read out of bounds.
#include "platform/format.h"
#include "platform/text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    platform::Format(text, 42, -7, 3.25, u"wide", "narrow", u'c', uint64_t{1} << 40,
                     static_cast<const void*>(data));
    platform::Format(text);
    size_t consumed = 0;
    platform::text_to_double(text, &consumed);
    platform::text_to_long(text, &consumed, 0);
    platform::text_to_ulong(text, &consumed, 16);
    platform::text_to_int64(text, &consumed);
    platform::utf16_to_utf8(text);
    platform::utf8_to_utf16(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
