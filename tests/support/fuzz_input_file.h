// The one file of a fuzz target's process into which each input is written before the
// code under test reads it by path.
//
//   if (!test_support::write_fuzz_input(data, size)) return 0;
//   CPELStdioFile file; file.Open(test_support::fuzz_input_path(), CFile::modeRead);
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace test_support {

inline void remove_fuzz_input_file();

// The file's native path, made once per process under /tmp and removed at its exit.
inline const std::string& fuzz_input_native_path() {
    static const std::string path = [] {
        char pattern[] = "/tmp/voxtane-fuzz-XXXXXX";
        const int descriptor = mkstemp(pattern);
        if (descriptor >= 0)
            close(descriptor);
        return std::string(pattern);
    }();
    // Registered once the path exists, so it runs while the path is still alive.
    static const bool removed_at_exit = std::atexit(remove_fuzz_input_file) == 0;
    (void)removed_at_exit;
    return path;
}

inline void remove_fuzz_input_file() {
    std::remove(fuzz_input_native_path().c_str());
}

// The same path as the runtime's text (the name is ASCII).
inline std::u16string fuzz_input_path() {
    const std::string& native = fuzz_input_native_path();
    return std::u16string(native.begin(), native.end());
}

// Replaces the file's bytes with the input; false when it cannot be written.
inline bool write_fuzz_input(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(fuzz_input_native_path().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

} // namespace test_support
