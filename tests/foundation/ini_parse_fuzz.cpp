// Fuzz target: any bytes as an INI file. The file is parsed into a fresh cache, every
// section is listed into a small buffer, one key is written (a full rewrite through
// the backup) and the rewritten file is parsed again. Nothing may crash, read or write
// out of bounds, or lose the key that was written.
#include "foundation/ini_cache.h"

#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!test_support::write_fuzz_input(data, size))
        return 0;
    std::remove((test_support::fuzz_input_native_path() + "_BACK_").c_str());

    const std::u16string path = test_support::fuzz_input_path();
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
