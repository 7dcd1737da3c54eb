// Day files of the trend program laid out byte by byte, little-endian.
#include "tests/support/trend_history_writer.h"

#include "tests/support/product_folder.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <tuple>

namespace test_support {

namespace {

// A FILETIME counts steps of 100 nanoseconds from 1601, Unix time counts seconds from 1970; these
// two constants convert both ways.
constexpr int64_t units_per_second = 10'000'000;
constexpr int64_t seconds_from_1601_to_1970 = 11'644'473'600;

void put16(std::string& bytes, uint16_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>(value >> 8);
}

void put32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put64(std::string& bytes, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A given name_text is taken as it is, even when it disagrees with the names. Otherwise each name
// gives a pair such as "TANK TAB Description of TANK TAB".
std::string name_text_of(const TrendFileSpec& file_contents) {
    if (file_contents.name_text)
        return *file_contents.name_text;
    std::string text;
    for (const std::string& name : file_contents.names)
        text += name + "\tDescription of " + name + "\t";
    return text;
}

// Version 2 holds a 4-byte time and 4-byte floats, the others an 8-byte time and 8-byte doubles:
// two columns take 12 or 24 bytes.
uint16_t natural_record_size(const TrendFileSpec& file_contents) {
    const size_t columns = file_contents.names.size();
    return static_cast<uint16_t>(file_contents.version == 2 ? 4 + 4 * columns : 8 + 8 * columns);
}

// The fixed part takes 60 bytes in version 2 and 70 in the others, which add the name length and 8
// more bytes. The names follow it. The offset comes from the caller because it depends on the
// length of this very result.
std::string head_bytes(const TrendFileSpec& file_contents, uint16_t first_record_offset) {
    std::string bytes;
    const std::string text = name_text_of(file_contents);
    put16(bytes, static_cast<uint16_t>(file_contents.version_word.value_or(
                     static_cast<int16_t>(file_contents.version))));
    put16(bytes, first_record_offset);
    put16(bytes, file_contents.record_size.value_or(natural_record_size(file_contents)));
    if (file_contents.version != 2) {
        put16(bytes, file_contents.name_length.value_or(static_cast<uint16_t>(text.size())));
        bytes.append(8, '\x5a');
    }
    bytes.append(52, '\x11');
    put16(bytes, static_cast<uint16_t>(file_contents.tag_count.value_or(
                     static_cast<int16_t>(file_contents.names.size()))));
    if (file_contents.version == 2) {
        for (const std::string& name : file_contents.names) {
            // Cutting at 255 leaves at least one zero at the end of the 256-byte field, however
            // long the name is.
            std::string field = name.substr(0, 255);
            field.resize(256, '\0');
            bytes += field;
        }
    } else {
        bytes += text;
    }
    return bytes;
}

} // namespace

int64_t trend_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm takes the fields as UTC whatever TZ says, so the result does not move with the zone
    // of the test. 1970-01-01 00:00:00 gives 116444736000000000.
    const int64_t seconds = static_cast<int64_t>(timegm(&fields));
    return (seconds + seconds_from_1601_to_1970) * units_per_second;
}

std::string trend_file_name(int group_number, int year, int month, int day) {
    char name[32] = {};
    // Groups below 256 get two hex digits, larger ones three: on 2026-12-20 group 1 gives
    // "01261220.hst" and group 256 "100261220.hst".
    std::snprintf(name, sizeof name,
                  group_number < 256 ? "%02x%02d%02d%02d.hst" : "%03x%02d%02d%02d.hst",
                  static_cast<unsigned>(group_number), year % 100, month, day);
    return name;
}

std::string trend_record_bytes(const TrendFileSpec& file_contents, const TrendRecordSpec& record) {
    std::string bytes;
    if (file_contents.version == 2) {
        // Reverses trend_time down to whole Unix seconds; version 2 has no room for a fraction of
        // a second, so the division drops it.
        put32(bytes, static_cast<uint32_t>(static_cast<int32_t>(record.time / units_per_second -
                                                                seconds_from_1601_to_1970)));
        for (double value : record.values) {
            const float single = static_cast<float>(value);
            uint32_t bits = 0;
            std::memcpy(&bits, &single, sizeof bits);
            put32(bytes, bits);
        }
    } else {
        put64(bytes, static_cast<uint64_t>(record.time));
        for (double value : record.values) {
            uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            put64(bytes, bits);
        }
    }
    // A record_size set by the test wins over the natural one: with two version 3 columns, 16
    // instead of 24 keeps the time and the first value only.
    bytes.resize(file_contents.record_size.value_or(natural_record_size(file_contents)), '\0');
    return bytes;
}

std::string trend_file_bytes(const TrendFileSpec& file_contents) {
    // This first pass only measures the head. The offset field is two bytes wide whatever it
    // holds, so the second pass has the same length. TANK and FLOW in version 3 give 70 + 2 * 25 =
    // 120.
    std::string head = head_bytes(file_contents, 0);
    const uint16_t offset =
        file_contents.first_record_offset.value_or(static_cast<uint16_t>(head.size()));
    std::string bytes = head_bytes(file_contents, offset);
    // Fills the gap up to the offset with zeros, or cuts the head when the offset lies inside it.
    // With records_after_names the head stays whole, so the header may point somewhere other than
    // the records.
    if (!file_contents.records_after_names)
        bytes.resize(offset, '\0');
    for (const TrendRecordSpec& record : file_contents.records)
        bytes += trend_record_bytes(file_contents, record);
    return bytes;
}

void write_trend_file(const std::filesystem::path& path, const TrendFileSpec& file_contents) {
    write_bytes(path, trend_file_bytes(file_contents));
}

void write_trend_day_files(const std::filesystem::path& folder, int group_number,
                           const TrendFileSpec& file_contents) {
    std::map<std::tuple<int, int, int>, TrendFileSpec> days;
    for (const TrendRecordSpec& record : file_contents.records) {
        // Record times are UTC but the files go by local date: under Europe/Berlin a record of
        // 23:30 on 20 December belongs to the file of the 21st.
        const std::time_t seconds =
            static_cast<std::time_t>(record.time / units_per_second - seconds_from_1601_to_1970);
        std::tm local{};
        localtime_r(&seconds, &local);
        const auto date = std::make_tuple(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        // The specification is copied only for a date not met before. That copy brings the records
        // of all dates along, so they are cleared before the first one is added.
        auto [day, added] = days.try_emplace(date, file_contents);
        if (added)
            day->second.records.clear();
        day->second.records.push_back(record);
    }
    for (const auto& [date, day_spec] : days)
        write_trend_file(folder / trend_file_name(group_number, std::get<0>(date),
                                                  std::get<1>(date), std::get<2>(date)),
                         day_spec);
}

} // namespace test_support
