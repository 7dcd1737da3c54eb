// The trend file readers against a brute-force oracle: random day files (both versions,
// missing days, empty files) and random reads (windows inside, across and outside the
// files, both directions, maxima, back offsets, day files and named files). The oracle
// holds every record of every day in memory, in order, and applies the window, start
// and loop rules by walking the records one by one, without any search. A disagreement
// is printed as the small case that shows it.
#include "tests/history/trend_files_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace trend_files_test {
namespace {

// Times count units of 100 nanoseconds, as a FILETIME does. A day of exactly 86400 seconds holds
// because the fixture runs these tests under UTC, which has no clock changes.
constexpr int64_t second = 10'000'000;
constexpr int64_t day = 86400 * second;

struct OracleRecord {
    int64_t time = 0;
    double tank = 0.0;
    double flow = 0.0;
};

// One day of the layout: no file, an empty file, or a file of records.
struct OracleDay {
    // Kept apart from an empty record list because the two act differently: a missing day is
    // stepped over by the search, while an existing file without records ends the read.
    bool exists = false;
    std::vector<OracleRecord> records;
};

// The order counts: the test casts a random number from 0 to 2 to this type, and describe uses the
// value as an index into its table of names.
enum class Reader { rows, samples, batch };

struct OracleRead {
    Reader reader = Reader::rows;
    int64_t start = 0;
    bool backward = false;
    double hours = 0.0;
    int maximum = 1;
    // Moves the end of the window back. Forward reads do not use it, except a samples read of a
    // named file, which is turned backward.
    int64_t back_offset = 0;
    int named_day = -1; // the day whose file is named, -1: day files
};

struct OracleResult {
    int result = 0;
    std::vector<OracleRecord> items;
};

// The layout: days from `first_midnight` on (UTC), the files of group 1.
class OracleLayout {
public:
    int64_t first_midnight = 0;
    int version = 3;
    std::vector<OracleDay> days;

    // The day of a time, or null when the layout has no file for it.
    const OracleDay* file_at(int64_t time) const {
        // Has to come before the division, which rounds toward zero: a time one hour before the
        // first midnight would otherwise give index 0 and find the first day.
        if (time < first_midnight)
            return nullptr;
        const int64_t index = (time - first_midnight) / day;
        if (index >= static_cast<int64_t>(days.size()) || !days[static_cast<size_t>(index)].exists)
            return nullptr;
        return &days[static_cast<size_t>(index)];
    }

    // Steps a day at a time from `cursor` toward `limit` to the next day with a file.
    const OracleDay* next_file(int64_t& cursor, bool backward, int64_t limit) const {
        for (;;) {
            // The step comes before the look, so the cursor's own day is not looked at again. The
            // cursor is the caller's variable and stays where the search ended.
            cursor += backward ? -day : day;
            // The search goes up to a day past the limit, since a file there may hold the item
            // that closes the window. Going backward from 09:00 on the 19th with the limit at
            // 05:00 on the 15th, it looks at the 18th down to the 14th and stops at the 13th,
            // whose 09:00 lies before 05:00 on the 14th.
            if (backward ? cursor <= limit - day : cursor > limit + day)
                return nullptr;
            if (const OracleDay* found = file_at(cursor))
                return found;
        }
    }
};

int64_t units_of(double hours, double epsilon) {
    return static_cast<int64_t>((hours + epsilon) * 36'000'000'000.0);
}

// The rules, one record at a time.
OracleResult oracle(const OracleLayout& layout, const OracleRead& read) {
    OracleResult out;
    const bool named = read.named_day >= 0;
    const bool batch = read.reader == Reader::batch;
    // A copy, because a named file can turn a forward request into a backward read further down.
    bool backward = read.backward;
    int64_t begin = read.start;
    int64_t end = read.start + units_of(read.hours, 0.000001);
    if (backward) {
        // The offset moves the end first and the length is counted from there. A start of 13:00
        // with an offset of 30 minutes and 2 hours gives 10:30 to 12:30.
        end = read.start - read.back_offset;
        begin = end - units_of(read.hours, 0.0000001);
    }
    const OracleDay* file = nullptr;
    // The search starts at the edge the read sets out from: the end of the window when going
    // backward, the begin when going forward.
    int64_t cursor = backward ? end : begin;
    if (named) {
        file = &layout.days[static_cast<size_t>(read.named_day)];
    } else {
        file = layout.file_at(cursor);
        if (file == nullptr)
            file = layout.next_file(cursor, backward, backward ? begin : end);
    }
    // An empty file is not passed over in favour of a neighbouring day; the result is 0 with no
    // items.
    if (file == nullptr || file->records.empty())
        return out;
    // For these reads the requested start no longer counts: the window is laid back from the
    // file's last record. With that record at 12:00, an offset of 30 minutes and 0.25 hours, it
    // runs from 11:15 to 11:30. Batch reads keep the caller's window and direction.
    if (named && !batch && (read.reader == Reader::samples || backward)) {
        end = file->records.back().time - read.back_offset;
        begin = end - units_of(read.hours, 0.0000001);
        backward = true;
    }
    // Taken only now, because the step above may have replaced both the window and the direction.
    const int64_t limit = backward ? begin : end;
    const auto* records = &file->records;
    const auto count = static_cast<int64_t>(records->size());
    // The start record, by looking at every record.
    int64_t start_index = -1;
    int64_t found_time = end;
    // A forward read starts with the last record at or before the begin, so the value in force at
    // the begin is included. With records at 0, 10 and 20 seconds and a begin at 5, that is the
    // record at 0. If every record lies before the begin, the file has no start and the index
    // stays -1.
    if (!backward) {
        if (records->back().time < begin)
            start_index = -1;
        else if (records->front().time >= begin)
            start_index = 0;
        else
            for (int64_t i = 0; i < count; ++i)
                if ((*records)[static_cast<size_t>(i)].time <= begin)
                    start_index = i;
    } else {
        // The window ends at or after the last record. The found time may then be earlier than the
        // end, and that gap is what later lets in the first record of the next day.
        if (records->back().time <= end) {
            start_index = count - 1;
            found_time = records->back().time;
        } else if (records->front().time >= end) {
            start_index = 0;
            found_time = records->front().time;
        } else {
            // Walking down and overwriting leaves the earliest record at or after the end. With
            // records at 10:00, 11:00 and 12:00 and an end of 11:30, that is the one at 12:00.
            for (int64_t i = count - 1; i >= 0; --i)
                if ((*records)[static_cast<size_t>(i)].time >= end)
                    start_index = i;
            if ((*records)[static_cast<size_t>(start_index)].time != end)
                found_time = end;
        }
    }
    if (start_index < 0) {
        // Reached by forward reads only, as a backward read finds a start in any file with
        // records. Day reads go on to the next file; named and batch reads stay in theirs.
        if (named || batch)
            return out;
        file = layout.next_file(cursor, backward, limit);
        if (file == nullptr || file->records.empty())
            return out;
        records = &file->records;
        start_index = backward ? static_cast<int64_t>(records->size()) - 1 : 0;
    } else if (backward && !named && !batch && found_time < end && read.maximum > 1) {
        // Looks just one day after the found record, without searching further. It applies when
        // the window ends after the file's last record, and a maximum of 1 leaves no room for the
        // extra item.
        if (const OracleDay* next = layout.file_at(found_time + day);
            next && !next->records.empty())
            out.items.push_back(next->records.front());
    }
    int64_t index = start_index;
    // Replaces the file and the records that the loop below walks, but not the index, which the
    // caller must set to the proper end of the new file.
    auto next_day_file = [&]() {
        if (named || batch)
            return false;
        // The search goes on from the time of the last item given, not from where the previous
        // search stopped.
        if (!out.items.empty())
            cursor = out.items.back().time;
        file = layout.next_file(cursor, backward, limit);
        if (file == nullptr || file->records.empty())
            return false;
        records = &file->records;
        return true;
    };
    for (;;) {
        if (index >= 0 && index < static_cast<int64_t>(records->size())) {
            // Added before the limit is checked, so the item that crosses the limit is still part
            // of the result: the first record after the end going forward, the first at or before
            // the begin going backward.
            out.items.push_back((*records)[static_cast<size_t>(index)]);
            index += backward ? -1 : 1;
            // A backward read changes files as soon as the first record is used, before the checks
            // below; a forward read does so on its next turn, after them.
            if (backward && index < 0 && !next_day_file())
                break;
            if (backward && index < 0)
                index = static_cast<int64_t>(records->size()) - 1;
        } else {
            if (!next_day_file())
                break;
            index = backward ? static_cast<int64_t>(records->size()) - 1 : 0;
        }
        // The list cannot be empty here, because the start index lies inside its file and the
        // first turn therefore adds an item.
        const int64_t last = out.items.back().time;
        if (static_cast<int>(out.items.size()) >= read.maximum ||
            (backward ? last <= begin : last > end))
            break;
    }
    // A single item past the end means that nothing in or before the window was found, so it is
    // dropped. A window from 09:00 to 09:30 with the first record at 10:00 gives result 0.
    if (!backward && out.items.size() == 1 && out.items.front().time > end)
        out.items.clear();
    out.result = out.items.empty() ? 0 : 1;
    return out;
}

std::string describe(const OracleLayout& layout, const OracleRead& read) {
    std::ostringstream text;
    text << "version " << layout.version << ", days from " << layout.first_midnight << ":\n";
    // Each record is shown in seconds from its own day's midnight. A day with nothing after its
    // colon has a file without records.
    for (size_t i = 0; i < layout.days.size(); ++i) {
        text << "  day " << i << ": ";
        if (!layout.days[i].exists)
            text << "no file";
        for (const OracleRecord& record : layout.days[i].records)
            text << "+"
                 << (record.time - layout.first_midnight - static_cast<int64_t>(i) * day) / second
                 << "s ";
        text << "\n";
    }
    const char* readers[] = {"rows", "samples", "batch"};
    text << readers[static_cast<int>(read.reader)] << (read.backward ? " backward" : " forward")
         << " from +" << (read.start - layout.first_midnight) / second << "s for " << read.hours
         << " h, maximum " << read.maximum << ", back offset " << read.back_offset / second
         << "s, named day " << read.named_day;
    return text.str();
}

class TrendFilesOracleTest : public TrendFilesFixture {
protected:
    void write_layout(const OracleLayout& layout) {
        // All layouts start on the same date, so a file left from an earlier one would be read for
        // a day that this layout calls missing.
        for (const auto& entry : std::filesystem::directory_iterator(hst()))
            std::filesystem::remove(entry.path());
        for (size_t i = 0; i < layout.days.size(); ++i) {
            if (!layout.days[i].exists)
                continue;
            TrendFileSpec file_contents;
            file_contents.version = layout.version;
            file_contents.names = {"TANK", "FLOW"};
            for (const OracleRecord& record : layout.days[i].records)
                file_contents.records.push_back({record.time, {record.tank, record.flow}});
            // A day without records is written too, so that the readers meet an empty file.
            test_support::write_trend_file(hst() / day_name(layout, i), file_contents);
        }
    }
    static std::string day_name(const OracleLayout& layout, size_t index) {
        // Goes from the count since 1601 to seconds since 1970. The UTC calendar date is the right
        // one for the name because the fixture sets that zone.
        const auto seconds = static_cast<time_t>(
            (layout.first_midnight + static_cast<int64_t>(index) * day) / second - 11644473600);
        std::tm date{};
        gmtime_r(&seconds, &date);
        return trend_file_name(1, date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
    }

    // The reader's items as records (samples carry only FLOW).
    OracleResult run(const OracleLayout& layout, const OracleRead& read) {
        OracleResult out;
        const std::u16string path =
            read.named_day >= 0 ? test_support::path_text(
                                      hst() / day_name(layout, static_cast<size_t>(read.named_day)))
                                : std::u16string();
        // Points into the path above, which therefore has to live until the read is done. Null
        // asks for the day files.
        const char16_t* file = path.empty() ? nullptr : path.c_str();
        // A samples read returns one column, so the tank value is filled with 0.0, and same leaves
        // it out of the comparison for this reader.
        if (read.reader == Reader::samples) {
            const SampleRead got = samples(u"FLOW", read.start, read.backward ? 1 : 0, read.hours,
                                           read.maximum, file, read.back_offset);
            out.result = got.result;
            for (const TrendSample& sample : got.samples)
                out.items.push_back({time_of(sample), 0.0, sample.value});
            return out;
        }
        const RowRead got =
            rows(read.reader == Reader::batch ? RowExport::batch : RowExport::files, 1, read.start,
                 read.backward ? 1 : 0, read.hours, read.maximum, file, read.back_offset);
        out.result = got.result;
        for (size_t i = 0; i < got.times.size(); ++i)
            out.items.push_back({got.times[i], got.values[i][0], got.values[i][1]});
        return out;
    }
};

bool same(const OracleResult& expected, const OracleResult& got, Reader reader) {
    if (expected.result != got.result || expected.items.size() != got.items.size())
        return false;
    for (size_t i = 0; i < got.items.size(); ++i) {
        const OracleRecord& a = expected.items[i];
        const OracleRecord& b = got.items[i];
        // Exact comparison works in both file versions: the values are whole numbers or quarters
        // below 1000, which a 32-bit float holds without rounding.
        if (a.time != b.time || a.flow != b.flow || (reader != Reader::samples && a.tank != b.tank))
            return false;
    }
    return true;
}

TEST_F(TrendFilesOracleTest, ReadersAgreeWithTheRulesAppliedRecordByRecord) {
    // The fixed seed and the engine's standard sequence give the same cases on each run. Adding,
    // removing or moving a draw changes every case after it.
    std::mt19937_64 random(20261220);
    const int64_t base = trend_time(2026, 12, 10, 0, 0, 0);
    int cases = 0;
    for (int layout_number = 0; layout_number < 150; ++layout_number) {
        OracleLayout layout;
        layout.first_midnight = base;
        layout.version = random() % 2 == 0 ? 2 : 3;
        const int day_count = 1 + static_cast<int>(random() % 6);
        for (int d = 0; d < day_count; ++d) {
            OracleDay oracle_day;
            // Of ten values, 0 to 2 leave the day without a file, 3 gives an empty file and 4 to 9
            // give one with records.
            const int kind = static_cast<int>(random() % 10);
            oracle_day.exists = kind >= 3;
            if (kind >= 4) {
                const int records = 1 + static_cast<int>(random() % 12);
                std::vector<int64_t> seconds;
                // Draws until the times differ, so that each start rule points to one record.
                // Whole seconds also survive version 2, which stores no finer time.
                while (static_cast<int>(seconds.size()) < records) {
                    const int64_t at = static_cast<int64_t>(random() % 86400);
                    if (std::find(seconds.begin(), seconds.end(), at) == seconds.end())
                        seconds.push_back(at);
                }
                // The oracle takes the first and last records as the earliest and latest, so the
                // order is required.
                std::sort(seconds.begin(), seconds.end());
                for (int64_t at : seconds)
                    oracle_day.records.push_back({base + d * day + at * second,
                                                  static_cast<double>(random() % 1000),
                                                  static_cast<double>(random() % 1000) / 4.0});
            }
            layout.days.push_back(oracle_day);
        }
        write_layout(layout);
        for (int window = 0; window < 20; ++window) {
            OracleRead read;
            read.reader = static_cast<Reader>(random() % 3);
            read.backward = random() % 2 == 0;
            const int64_t span = (day_count + 4) * 86400;
            // The start falls between two days before the first day and two days after the last.
            // For three days the span is seven days, from base - 2 to base + 5, and the layout
            // ends at base + 3.
            read.start = base - 2 * day + static_cast<int64_t>(random() % span) * second;
            const double hours_choices[] = {0.0, 0.001, 0.01, 0.5, 2.0, 7.5, 30.0, 100.0};
            read.hours = hours_choices[random() % 8];
            const int maxima[] = {1, 2, 3, 5, 1000};
            read.maximum = maxima[random() % 5];
            read.back_offset =
                random() % 3 == 0 ? static_cast<int64_t>(random() % 7200) * second : 0;
            // A batch read needs a file name, so it gets one each time; the other readers get one
            // in about a quarter of the cases.
            const bool name_a_day = read.reader == Reader::batch || random() % 4 == 0;
            if (name_a_day) {
                std::vector<int> with_files;
                for (int d = 0; d < day_count; ++d)
                    if (layout.days[static_cast<size_t>(d)].exists)
                        with_files.push_back(d);
                // Without a file there is no day to name, so this window is dropped and not
                // counted.
                if (with_files.empty())
                    continue;
                read.named_day = with_files[random() % with_files.size()];
            }
            const OracleResult expected = oracle(layout, read);
            const OracleResult got = run(layout, read);
            ++cases;
            // The first disagreement ends the test, so the output holds one case instead of a long
            // run of them.
            if (!same(expected, got, read.reader)) {
                ADD_FAILURE() << "the reader gave " << got.result << " with " << got.items.size()
                              << " items, the rules " << expected.result << " with "
                              << expected.items.size() << "\n"
                              << describe(layout, read);
                return;
            }
        }
    }
    // Puts the number of compared reads into the test report; it is below 3000 when windows were
    // dropped.
    RecordProperty("cases", cases);
}

} // namespace
} // namespace trend_files_test
