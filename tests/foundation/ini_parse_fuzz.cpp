// Fuzz target: any bytes as an INI file. The file is parsed into a fresh cache, every
// section is listed into a small buffer, one key is written (a full rewrite through
// the backup) and the rewritten file is parsed again. Nothing may crash, read or write
// out of bounds, or lose the key that was written.
#include "foundation/ini_cache.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// One file of this process, written anew for each input.
const std::string& input_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/voxtane-ini-fuzz-XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor >= 0)
            close(descriptor);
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
    std::remove((input_path() + "_BACK_").c_str());

    const std::u16string path = wide(input_path());
    CProfileCache cache;
    const CProfileItem* profile = cache.LoadProfile(path);
    if (profile == nullptr)
        return 0;
    const int list_size = size > 0 ? 2 + data[0] % 64 : 2;
    for (const auto& section : profile->GetSections()) {
        char16_t list[66];
        cache.GetProfileSection(section->GetName().c_str(), list, list_size, path.c_str());
    }
    if (cache.WriteProfileString(u"FuzzSection", u"FuzzKey", u"value", path.c_str()) != 1)
        return 0;
    CProfileCache fresh;
    char16_t value[16];
    fresh.GetProfileString(u"FuzzSection", u"FuzzKey", u"", value, 16, path.c_str());
    if (std::u16string(value) != u"value")
        std::abort();
    return 0;
}
