// Fuzz target: any bytes as the class list and as each of the four tag lists, loaded
// into a fresh tag database, then every loaded name searched again. Nothing may crash
// or read or write out of bounds, and every tag keeps a name of its own.
#include "foundation/trace.h"
#include "tags/tag_list_reader.h"
#include "tags/vox_database.h"

#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (SetTraceSink([](std::u16string_view) {}), true);
    (void)quiet;
    if (!test_support::write_fuzz_input(data, size))
        return 0;
    const std::u16string path = test_support::fuzz_input_path();
    CTagDatabaseCounts counts;
    CVoxDatabase database(counts);
    CTagDatabaseFiles files;
    files.class_lists.push_back({path, CClassListFile::Origin::application});
    if (!database.Initialize(files))
        return 0;
    LoadInternalTagList(database, path);
    LoadSoftPlcTagList(database, path);
    LoadBaseTagList(database, path);
    LoadApplicationTagList(database, path);
    database.ApplyStartupValues();
    for (int tag = 1; tag <= database.total(); ++tag) {
        if (database.FindTag(database.GetTagName(tag)) != tag)
            std::abort();
    }
    return 0;
}
