// Fuzz target: any bytes as two day files of group 1, converted to text by the history
// library over a window taken from the input. The conversion must not fault, must write
// a whole text that starts with the byte-order mark and the header, and must leave no
// temporary file beside it.
//
// Input: 8 bytes of arguments (start minutes after 2026-12-20 00:00 UTC, 2 bytes; the
// duration in minutes, 2 bytes; the separator character; milliseconds on when odd; the
// interval in seconds; 1 byte not read), 2 bytes of the first file's length, then the
// first file's bytes and the second file's.
#include "siblings/hst/text_conversion.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr int64_t minute = 600'000'000;
// 2026-12-20 00:00 UTC as a FILETIME count.
constexpr int64_t first_day = (1'797'724'800LL + 11'644'473'600LL) * 10'000'000;

std::string history_folder;

std::string path_of(const char* name) {
    return history_folder + "/" + name;
}

void remove_history_folder() {
    for (const char* name : {"01261220.hst", "01261221.hst", "out.txt"})
        std::remove(path_of(name).c_str());
    std::remove(history_folder.c_str());
}

bool make_history_folder() {
    setenv("TZ", "UTC", 1);
    tzset();
    char pattern[] = "/tmp/voxtane-hst-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    history_folder = pattern;
    std::atexit(remove_history_folder);
    return true;
}

void write_file(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path_of(name).c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

std::u16string wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

uint16_t u16_of(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = make_history_folder();
    if (!ready || size < 10)
        return 0;
    const size_t first_length = std::min<size_t>(u16_of(data + 8), size - 10);
    write_file("01261220.hst", data + 10, first_length);
    write_file("01261221.hst", data + 10 + first_length, size - 10 - first_length);

    CConversionRequest request;
    request.group = 1;
    request.start = first_day + static_cast<int64_t>(u16_of(data)) * minute;
    request.end = request.start + (1 + static_cast<int64_t>(u16_of(data + 2))) * minute;
    request.target = wide(path_of("out.txt"));
    // The library refuses NUL, CR and LF as separators before it converts.
    const char separator = static_cast<char>(data[4]);
    request.separator = separator == '\0' || separator == '\r' || separator == '\n'
                            ? u'\t'
                            : static_cast<char16_t>(static_cast<unsigned char>(separator));
    request.folder = wide(history_folder + "/");
    request.milliseconds = (data[5] & 1) != 0;
    request.interval = data[6];
    if (!ConvertHistoryToText(request))
        std::abort();

    std::ifstream written(path_of("out.txt"), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)),
                           std::istreambuf_iterator<char>());
    if (text.rfind("\xEF\xBB\xBF"
                   "Date",
                   0) != 0 ||
        text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0)
        std::abort();
    if (access((path_of("out.txt") + "." + std::to_string(getpid()) + ".tmp").c_str(), F_OK) == 0)
        std::abort();
    return 0;
}
