// A writer of trend day files as the trend program writes them, for tests, benchmarks
// and the sample (the library only reads them). Every header field can be set apart
// from what the records would give, so that tests can build damaged files too.
//
//   TrendFileSpec file_contents{3, {"TANK", "FLOW"}};
//   file_contents.records.push_back({trend_time(2026, 12, 20, 10, 0, 0), {1.0, 2.0}});
//   write_trend_file(folder / trend_file_name(1, 2026, 12, 20), file_contents);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// One record: the UTC time as a FILETIME count and one value per column.
struct TrendRecordSpec {
    int64_t time = 0;
    std::vector<double> values;
};

struct TrendFileSpec {
    int version = 3;
    std::vector<std::string> names; // ANSI (Windows-1252) bytes
    std::vector<TrendRecordSpec> records;
    // Fields that default to what the names and records give.
    std::optional<int16_t> tag_count;
    std::optional<uint16_t> first_record_offset;
    std::optional<uint16_t> record_size;
    std::optional<std::string> name_text; // version 3: replaces "name TAB text TAB" ...
    std::optional<uint16_t> name_length;  // version 3: the header's L
    std::optional<int16_t> version_word;  // the first word, when not `version`
    // Where the records go when not at the header's first-record offset: right after
    // the names.
    bool records_after_names = false;
};

// The FILETIME count of a UTC date and time.
int64_t trend_time(int year, int month, int day, int hour, int minute, int second);
// "<group hex><yy><mm><dd>.hst" as the trend program names a day file.
std::string trend_file_name(int group_number, int year, int month, int day);

// The file's bytes: header, block, names, then each record at the first-record offset
// with the record size (padded with zeros, or cut when the size is shorter).
std::string trend_file_bytes(const TrendFileSpec& file_contents);
void write_trend_file(const std::filesystem::path& path, const TrendFileSpec& file_contents);
// The bytes of one record as `file_contents` lays records out.
std::string trend_record_bytes(const TrendFileSpec& file_contents, const TrendRecordSpec& record);

// A group's day files: the records of `file_contents` split by their local date (the process's
// zone), each date's in its own file of the header of `file_contents`; a date without records
// gets no file.
void write_trend_day_files(const std::filesystem::path& folder, int group_number,
                           const TrendFileSpec& file_contents);

} // namespace test_support
