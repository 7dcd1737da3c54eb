// The main program of a fuzz target built without libFuzzer: it runs the target's
// LLVMFuzzerTestOneInput once on every file of the corpus folders given, in name order,
// so that the checked-in seeds and findings are replayed as an ordinary test. A target
// that crashes or aborts on an input fails the test; the input's name is printed first.
//
//   ini_parse_fuzz_replay tests/corpus/ini_parse_fuzz
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files directly inside the folder, sorted by name; false when the folder
// cannot be listed.
bool corpus_files(const fs::path& folder, std::vector<fs::path>& files) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : entries) {
        if (entry.is_regular_file(error))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return true;
}

bool read_file(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Runs the target on one file; false when the file cannot be read.
bool replay(const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (!read_file(path, bytes)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stdout);
    // libFuzzer never passes a null pointer, not even for the empty input.
    static const uint8_t no_bytes[1] = {0};
    LLVMFuzzerTestOneInput(bytes.empty() ? no_bytes : bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER...\n", argv[0]);
        return 2;
    }
    size_t replayed = 0;
    for (int argument = 1; argument < argc; ++argument) {
        std::vector<fs::path> files;
        if (!corpus_files(argv[argument], files)) {
            std::fprintf(stderr, "cannot list the corpus folder %s\n", argv[argument]);
            return 2;
        }
        for (const fs::path& file : files) {
            if (!replay(file))
                return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "no input in the corpus\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", replayed);
    return 0;
}
