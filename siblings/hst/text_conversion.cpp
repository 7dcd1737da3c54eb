// Day files to text: the days of the window, the lines of their samples, the temporary
// file renamed over the target.
#include "siblings/hst/text_conversion.h"

#include "history/trend_history_file.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/system_time.h"
#include "platform/text.h"
#include "platform/time_zone_database.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <vector>

namespace {

constexpr int64_t units_per_day = 24 * 60 * 60 * platform::filetime_units_per_second;
constexpr int64_t units_per_millisecond = 10'000;
constexpr size_t write_chunk_bytes = 64 * 1024;

// The calendar fields of the local time of a UTC count; false when it has none.
bool local_fields(int64_t utc, platform::SystemTime& fields) {
    FILETIME local{};
    return platform::local_zone_utc_to_local(platform::u64_to_filetime(static_cast<uint64_t>(utc)),
                                             local) &&
           platform::filetime_to_system_time(local, fields);
}

// The local day (days since 1601) of a UTC count; false when it has none.
bool local_day(int64_t utc, int64_t& day) {
    FILETIME local{};
    if (!platform::local_zone_utc_to_local(platform::u64_to_filetime(static_cast<uint64_t>(utc)),
                                           local))
        return false;
    day = static_cast<int64_t>(platform::filetime_to_u64(local)) / units_per_day;
    return true;
}

void append_digits(std::string& text, unsigned value, int width) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%0*u", width, value);
    text += digits;
}

// "<group in hex, two digits below 256, else three><yy><mm><dd>.hst".
std::u16string day_file_name(int group, const platform::SystemTime& date) {
    char name[32];
    std::snprintf(name, sizeof name, group < 256 ? "%02x%02u%02u%02u.hst" : "%03x%02u%02u%02u.hst",
                  static_cast<unsigned>(group), static_cast<unsigned>(date.year % 100),
                  static_cast<unsigned>(date.month), static_cast<unsigned>(date.day));
    return platform::utf8_to_utf16(name);
}

// The shortest text that reads back as the value; version-2 files hold floats.
void append_value(std::string& text, double value, bool single_precision) {
    char digits[64];
    const auto written =
        single_precision ? std::to_chars(digits, digits + sizeof digits, static_cast<float>(value))
                         : std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

// The lines of the text, written through a buffer into the temporary file.
class CTextLines {
public:
    CTextLines(CFile& file, const CConversionRequest& request)
        : file_(file), request_(request),
          separator_(platform::utf16_to_utf8(std::u16string_view(&request.separator, 1))) {
        buffer_ = "\xEF\xBB\xBF";
    }

    // The header line, once: the columns of the first day file found, or none.
    void Header(const std::vector<std::u16string>& names) {
        if (header_written_)
            return;
        header_written_ = true;
        buffer_ += "Date" + separator_ + "Time";
        for (const std::u16string& name : names)
            buffer_ += separator_ + platform::utf16_to_utf8(name);
        buffer_ += "\r\n";
    }

    void Sample(int64_t time, const std::vector<double>& values, bool single_precision) {
        platform::SystemTime fields;
        if (!local_fields(time, fields))
            return;
        append_digits(buffer_, fields.year, 4);
        buffer_ += '-';
        append_digits(buffer_, fields.month, 2);
        buffer_ += '-';
        append_digits(buffer_, fields.day, 2);
        buffer_ += separator_;
        append_digits(buffer_, fields.hour, 2);
        buffer_ += ':';
        append_digits(buffer_, fields.minute, 2);
        buffer_ += ':';
        append_digits(buffer_, fields.second, 2);
        if (request_.milliseconds) {
            buffer_ += '.';
            append_digits(buffer_, static_cast<unsigned>(time / units_per_millisecond % 1000), 3);
        }
        for (const double value : values) {
            buffer_ += separator_;
            append_value(buffer_, value, single_precision);
        }
        buffer_ += "\r\n";
        if (buffer_.size() >= write_chunk_bytes)
            Flush();
    }

    // Writes what the buffer holds; throws CFileException when the file refuses it.
    void Flush() {
        file_.Write(buffer_.data(), static_cast<uint32_t>(buffer_.size()));
        buffer_.clear();
    }

private:
    CFile& file_;
    const CConversionRequest& request_;
    const std::string separator_;
    std::string buffer_;
    bool header_written_ = false;
};

// A day file opened and its head and names read: false when it does not open or its
// head or names cannot be read (the file is passed over).
bool open_day_file(CTrendHistoryFile& file, const std::u16string& path,
                   std::vector<std::u16string>& names) {
    file.Close();
    names.clear();
    return file.Open(path) && file.ReadHead() &&
           file.ReadNames(names) == CTrendHistoryFile::NamesResult::names;
}

// The lines of every day file of the window.
void write_samples(const CConversionRequest& request, CTextLines& lines) {
    int64_t first_day = 0;
    int64_t last_day = 0;
    if (!local_day(request.start, first_day) || !local_day(request.end - 1, last_day))
        return;
    std::vector<std::u16string> columns;
    bool columns_known = false;
    bool any_written = false;
    int64_t last_written = 0;
    const int64_t interval =
        static_cast<int64_t>(request.interval) * platform::filetime_units_per_second;
    CTrendHistoryFile day_file;
    std::vector<std::u16string> names;
    CHstRecord record;
    std::vector<double> values;
    for (int64_t day = first_day; day <= last_day; ++day) {
        platform::SystemTime date;
        if (!platform::filetime_to_system_time(
                platform::u64_to_filetime(static_cast<uint64_t>(day * units_per_day)), date))
            continue;
        if (!open_day_file(day_file, request.folder + day_file_name(request.group, date), names))
            continue;
        if (!columns_known) {
            columns = names;
            columns_known = true;
            lines.Header(columns);
        }
        if (names.size() < columns.size() || !day_file.CountRecords())
            continue;
        values.resize(columns.size());
        const bool single_precision = day_file.Header().version == 2;
        for (int64_t index = 0;
             day_file.ReadRecord(index, false, record) == CTrendHistoryFile::ReadResult::record;
             ++index) {
            if (record.time < request.start || record.time >= request.end)
                continue;
            if (request.interval > 0 && any_written && record.time - last_written < interval)
                continue;
            record.CopyValues(values.data(), static_cast<int>(values.size()));
            lines.Sample(record.time, values, single_precision);
            any_written = true;
            last_written = record.time;
        }
    }
}

} // namespace

bool ConvertHistoryToText(const CConversionRequest& request) {
    const std::u16string temporary =
        request.target + u"." + platform::utf8_to_utf16(std::to_string(getpid())) + u".tmp";
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive |
                                  CFile::typeBinary))
        return false;
    try {
        CTextLines lines(file, request);
        write_samples(request, lines);
        lines.Header({});
        lines.Flush();
        file.Flush();
        file.Close();
        if (platform::rename_file(temporary, request.target, true))
            return true;
    } catch (...) {
        // A refused write or close, or no memory for the lines: nothing of it is kept.
        file.Abort();
    }
    platform::delete_file(temporary);
    return false;
}
