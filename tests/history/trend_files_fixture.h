// The product folder of the trend file tests: tags TANK and FLOW trended in group 1
// (history files), DEEP in group 2 (database), CE in group 3 (kind 2) and QX in group 4
// (QX historian), PLAIN not trended; day files written into the application's history
// folder with the tests' writer, under UTC unless a test sets a zone. A stand-in of the
// database library notes each table open, so a test sees a read reach the database
// readers.
//
//   TrendFilesFixture fixture;
//   fixture.write_day(1, 2026, 12, 20, file_contents);
#pragma once

#include "exports/tr.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/clock.h"
#include "platform/module_table.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/trend_history_writer.h"
#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace trend_files_test {

using test_support::trend_file_name;
using test_support::trend_time;
using test_support::TrendFileSpec;
using test_support::TrendRecordSpec;

// Shared by every test of the program that includes this header, since an inline variable is one
// object across all of them. SetUp sets it to zero once per test, so a test that loops over cases
// has to reset it before each case.
inline std::atomic<int> database_table_opens{0};

// Returns null, so a database read gets no table to read from: the tests expect result 0 for it
// and one more open counted.
inline void* note_table_open(const char16_t*, const char16_t*, int32_t, const char16_t* const*,
                             const int32_t*, int32_t, const int32_t*, int32_t, const int32_t*,
                             int32_t) {
    ++database_table_opens;
    return nullptr;
}

// The index is the zero-based one that TRSetGroup takes, while the readers are called with a
// number one higher: index 0 here is group 1 in a read. Columns are numbered from 1 in the order
// of the names, and each tag's name serves as its column name too.
inline CTrendGroup group_of(std::initializer_list<std::u16string_view> names, int kind, int index) {
    CTrendGroup group;
    group.storage_kind = kind;
    int column = 1;
    for (std::u16string_view name : names) {
        CTrendTagInfo tag;
        tag.group_index = index;
        tag.tag_name = name;
        tag.column_name = name;
        tag.column_number = column++;
        group.tags.push_back(tag);
    }
    return group;
}

// What a sample or row read gave.
struct SampleRead {
    // Starts at -1 so that a field the reader left alone differs from an honest 0.
    int result = -1;
    int count = -1;
    std::vector<TrendSample> samples;
};

struct RowRead {
    int result = -1;
    int count = -1;
    std::vector<int64_t> times;
    // All eight slots of each row, including those the reader did not fill, which still hold -7.0.
    std::vector<std::vector<double>> values;
};

class TrendFilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::register_module(u"HalvetADO.dll", {{"HvADOOpenFromConfig", 0,
                                                      platform::to_entry_point(&note_table_open)}});
        // The history belongs to the application object, not to the test, so it is renewed before
        // the groups are set and again in TearDown.
        GetVoxtaneApp().m_history.Renew();
        database_table_opens = 0;
        // The fourth field of each line after a tag is its one-based group and has to agree with
        // the groups set below. PLAIN has no such line, which leaves it untrended.
        tags.write_database_file(
            "tagl.txt", {u"Application tags", u"0|TANK|0|2|-|Tank", u"<[0]>|1|1|1|0|", u"#I",
                         u"#1|FLOW|0|2|-|Flow", u"<[0]>|1|1|1|0|", u"#I", u"#2|DEEP|0|2|-|Deep",
                         u"<[0]>|1|1|2|0|", u"#I", u"#3|CE|0|2|-|Kind 2", u"<[0]>|1|1|3|0|", u"#I",
                         u"#4|QX|0|2|-|Kind 3", u"<[0]>|1|1|4|0|", u"#I", u"#5|PLAIN|0|2|-|Plain"});
        // A fatal failure in SetUp keeps the test body from running, so no test reads with half
        // the groups in place.
        ASSERT_EQ(DBOpen(), 1);
        const CTrendGroup files = group_of({u"TANK", u"FLOW"}, 0, 0);
        const CTrendGroup database = group_of({u"DEEP"}, 1, 1);
        const CTrendGroup kind_2 = group_of({u"CE"}, 2, 2);
        const CTrendGroup kind_3 = group_of({u"QX"}, 3, 3);
        ASSERT_EQ(TRSetGroup(0, &files), 1);
        ASSERT_EQ(TRSetGroup(1, &database), 1);
        ASSERT_EQ(TRSetGroup(2, &kind_2), 1);
        ASSERT_EQ(TRSetGroup(3, &kind_3), 1);
    }
    void TearDown() override { GetVoxtaneApp().m_history.Renew(); }

    std::filesystem::path hst() const { return tags.product.application_subfolder("hst"); }
    void write_day(int group, int year, int month, int day,
                   const TrendFileSpec& file_contents) const {
        test_support::write_trend_file(hst() / trend_file_name(group, year, month, day),
                                       file_contents);
    }
    // A version-3 file of TANK and FLOW (or `version`) with records at the times, TANK
    // holding the index and FLOW ten times it.
    static TrendFileSpec tank_file(const std::vector<int64_t>& times, int version = 3) {
        TrendFileSpec file_contents;
        file_contents.version = version;
        file_contents.names = {"TANK", "FLOW"};
        // Records are written in the order given, without sorting, which lets a test put a time
        // out of order on purpose.
        for (size_t i = 0; i < times.size(); ++i)
            file_contents.records.push_back(
                TrendRecordSpec{times[i], {static_cast<double>(i), 10.0 * static_cast<double>(i)}});
        return file_contents;
    }

    static SampleRead samples(const char16_t* tag, int64_t start, int backward, double hours,
                              int maximum, const char16_t* file = nullptr, int64_t offset = 0) {
        SampleRead read;
        // Four spare places catch a reader that goes a little past the maximum, so its count fails
        // a check instead of memory being overwritten. They also give a maximum of 0 or -1 a real
        // buffer.
        read.samples.resize(static_cast<size_t>(std::max(maximum, 0)) + 4);
        const FILETIME start_time = platform::u64_to_filetime(static_cast<uint64_t>(start));
        const FILETIME back = platform::u64_to_filetime(static_cast<uint64_t>(offset));
        read.result = TRGetSamples2(read.samples.data(), &read.count, tag, &start_time, backward,
                                    hours, maximum, file, &back);
        // A count still at -1 gives an empty list here, while read.count keeps what the reader
        // left.
        read.samples.resize(static_cast<size_t>(std::max(read.count, 0)));
        return read;
    }

    enum class RowExport { by_kind, files, batch };
    // The initial count is what the reader finds in the count variable, so a test can pass 77 and
    // see whether a refused call left it alone. The values per row reach the by_kind export only.
    static RowRead rows(RowExport which, int group, int64_t start, int backward, double hours,
                        int maximum, const char16_t* file = nullptr, int64_t offset = 0,
                        int values_per_row = 2, int initial_count = -1) {
        RowRead read;
        read.count = initial_count;
        const size_t room = static_cast<size_t>(std::max(maximum, 0)) + 4;
        // The rows hold bare pointers into this storage, so it must not be resized once the table
        // is filled. The -7.0 marks slots that no reader wrote.
        std::vector<std::vector<double>> storage(room, std::vector<double>(8, -7.0));
        std::vector<TrendRow> table(room);
        for (size_t i = 0; i < room; ++i)
            table[i] = TrendRow{{0, 0}, storage[i].data()};
        const FILETIME start_time = platform::u64_to_filetime(static_cast<uint64_t>(start));
        const FILETIME back = platform::u64_to_filetime(static_cast<uint64_t>(offset));
        switch (which) {
        case RowExport::by_kind:
            read.result = TRGetRegisters2(table.data(), &read.count, group, &start_time, backward,
                                          hours, maximum, file, &back, values_per_row, 0);
            break;
        case RowExport::files:
            read.result = TRGetRegisters(table.data(), &read.count, group, &start_time, backward,
                                         hours, maximum, file, &back);
            break;
        case RowExport::batch:
            // The group argument is not used here: a batch read gets -1 and finds its records by
            // the file name.
            read.result = TRGetBatchRegisters(table.data(), &read.count, -1, &start_time, backward,
                                              hours, maximum, file, &back);
            break;
        }
        // Limits the copy to the rows that exist, so a wrong count cannot lead the loop past the
        // table; the count itself is returned unchanged.
        const int delivered = std::min(read.count, static_cast<int>(room));
        for (int i = 0; i < delivered; ++i) {
            read.times.push_back(static_cast<int64_t>(
                platform::filetime_to_u64(table[static_cast<size_t>(i)].time)));
            read.values.push_back(storage[static_cast<size_t>(i)]);
        }
        return read;
    }

    // Declared before the tag database, so the zone is set before that is built and restored after
    // it is gone.
    test_support::ScopedTimeZone utc{"UTC"};
    test_support::TagDatabaseFixture tags;
};

inline int64_t time_of(const TrendSample& sample) {
    return static_cast<int64_t>(platform::filetime_to_u64(sample.time));
}

} // namespace trend_files_test
