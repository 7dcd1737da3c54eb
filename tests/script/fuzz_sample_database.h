// The small tag database the script fuzz targets compile against: an array Tank[0..5],
// an index Idx, a real Level, integers A and B and a text Label, loaded straight into
// the tags room (no product folder), with the function catalogue built and the trace
// silenced.
//
//   static const bool ready = open_fuzz_sample_database();
#pragma once

#include "tests/support/fuzz_input_file.h"

#include "foundation/trace.h"
#include "script/script_runtime.h"
#include "tags/tag_list_reader.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <cstdint>
#include <memory>

inline bool open_fuzz_sample_database() {
    SetTraceSink([](std::u16string_view) {});
    const char list[] = "Application tags\r\n0|Tank|5|1|-|Tank\r\n#1|Idx|0|1|-|Index\r\n"
                        "#2|Level|0|2|-|Level\r\n#3|A|0|1|-|A\r\n#4|B|0|1|-|B\r\n"
                        "#5|Label|0|3|-|Text\r\n";
    if (!test_support::write_fuzz_input(reinterpret_cast<const uint8_t*>(list), sizeof list - 1))
        return false;
    CTagsRuntime& tags = TagsRuntime();
    tags.m_database = std::make_unique<CVoxDatabase>(tags.m_counts);
    CTagDatabaseFiles files;
    if (!tags.m_database->Initialize(files) ||
        !LoadApplicationTagList(*tags.m_database, test_support::fuzz_input_path()))
        return false;
    tags.m_database->IndexNames();
    tags.m_database->Version() = 3;
    ScriptRuntime().m_catalogue.build();
    return true;
}
