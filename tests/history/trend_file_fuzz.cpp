// Fuzz target: any bytes as a group's day file and its next day's file, read by each
// trend file reader with window arguments taken from the input. The readers must not
// fault and must never give more items than the maximum asked.
//
// Input: 16 bytes of arguments (start minutes after 2026-12-19 00:00 UTC, 2 bytes; hours
// in tenths, signed, 2 bytes; direction; maximum; back offset minutes, 2 bytes; the
// length of the first file, 2 bytes; 6 bytes not read), then the first file's bytes
// and the second file's.
#include "exports/ap.h"
#include "exports/tr.h"
#include "foundation/trace.h"
#include "platform/clock.h"
#include "tags/tag_list_reader.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include "tests/support/fuzz_input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int64_t minute = 600'000'000;
// 2026-12-19 00:00 UTC as a FILETIME count.
constexpr int64_t first_day = (1'797'638'400LL + 11'644'473'600LL) * 10'000'000;

std::string history_folder;

void remove_history_folder() {
    std::remove((history_folder + "/01261220.hst").c_str());
    std::remove((history_folder + "/01261221.hst").c_str());
    std::remove(history_folder.c_str());
}

bool open_trended_database() {
    SetTraceSink([](std::u16string_view) {});
    setenv("TZ", "UTC", 1);
    tzset();
    const char list[] = "Application tags\r\n0|TANK|0|2|-|Tank\r\n<[0]>|1|1|1|0|\r\n#I\r\n"
                        "#1|FLOW|0|2|-|Flow\r\n<[0]>|1|1|1|0|\r\n#I\r\n";
    if (!test_support::write_fuzz_input(reinterpret_cast<const uint8_t*>(list), sizeof list - 1))
        return false;
    CTagsRuntime& tags = TagsRuntime();
    tags.m_database = std::make_unique<CVoxDatabase>(tags.m_counts);
    CTagDatabaseFiles files;
    if (!tags.m_database->Initialize(files) ||
        !LoadApplicationTagList(*tags.m_database, test_support::fuzz_input_path()))
        return false;
    tags.m_database->IndexNames();
    CTrendGroup group;
    for (const char16_t* name : {u"TANK", u"FLOW"}) {
        CTrendTagInfo tag;
        tag.group_index = 0;
        tag.tag_name = name;
        group.tags.push_back(tag);
    }
    if (TRSetGroup(0, &group) != 1)
        return false;
    char pattern[] = "/tmp/voxtane-trend-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return false;
    history_folder = pattern;
    std::atexit(remove_history_folder);
    const std::u16string folder(history_folder.begin(), history_folder.end());
    APSetAppHstPath(folder.c_str());
    return true;
}

uint16_t u16_of(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen((history_folder + "/" + name).c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size)
        std::abort();
    std::fclose(file);
}

void check_count(int result, int count, int maximum) {
    if (count < 0 || count > maximum || (result != 0 && count == 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = open_trended_database();
    if (!ready || size < 16)
        return 0;
    const int64_t start_count = first_day + static_cast<int64_t>(u16_of(data)) * minute;
    const double hours = static_cast<int16_t>(u16_of(data + 2)) / 10.0;
    const int backward = data[4] & 1;
    const int maximum = data[5] % 40;
    const int64_t offset_count = static_cast<int64_t>(u16_of(data + 6)) * minute;
    const size_t first_length = std::min<size_t>(u16_of(data + 8), size - 16);
    write_file("01261220.hst", data + 16, first_length);
    write_file("01261221.hst", data + 16 + first_length, size - 16 - first_length);
    const std::string named_native = history_folder + "/01261220.hst";
    const std::u16string named(named_native.begin(), named_native.end());
    const FILETIME start = platform::u64_to_filetime(static_cast<uint64_t>(start_count));
    const FILETIME offset = platform::u64_to_filetime(static_cast<uint64_t>(offset_count));

    std::vector<TrendSample> samples(static_cast<size_t>(maximum) + 1);
    std::vector<double> values(static_cast<size_t>(maximum + 1) * 2);
    std::vector<TrendRow> rows(static_cast<size_t>(maximum) + 1);
    for (const char16_t* file : {static_cast<const char16_t*>(nullptr), named.c_str()}) {
        int count = 0;
        int result = TRGetSamples2(samples.data(), &count, u"FLOW", &start, backward, hours,
                                   maximum, file, &offset);
        check_count(result, count, maximum);
        // The row arrays hold two values: rows of files with more columns are refused by
        // TRGetRegisters2 and read by TRGetRegisters only into a wider array.
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].values = &values[2 * i];
        count = 0;
        result = TRGetRegisters2(rows.data(), &count, 1, &start, backward, hours, maximum, file,
                                 &offset, 2, 0);
        check_count(result, count, maximum);
        std::map<std::u16string, int> names;
        TRGetTrendFileInfo(1, &start, backward, hours, &offset, file, &names);
        if (names.size() > 32767)
            std::abort();
    }
    int count = 0;
    const int result = TRGetBatchRegisters(rows.data(), &count, -1, &start, backward, hours,
                                           maximum, named.c_str(), &offset);
    check_count(result, count, maximum);
    return 0;
}
