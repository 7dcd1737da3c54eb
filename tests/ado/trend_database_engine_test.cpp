// The trend database exports on our own database library, on every engine: rows added
// and read back forward and backward with the window's ends and the boundary rows,
// samples of one tag, batches started, ended, found, read, deleted, the expiry of old
// rows, the historian's rows, the rows of each minute across the end of summer time, and
// a group's history moved from SQLite to PostgreSQL through a synchronisation.
#include "tests/ado/trend_product_fixture.h"

#include "foundation/voxtane_app.h"
#include "history/trend_groups.h"
#include "platform/module_table.h"
#include "platform/text.h"
#include "tests/support/runtime_helpers.h"

#include <cmath>
#include <limits>

namespace ado_test {
namespace {

class TrendDatabaseEngineTest : public ::testing::TestWithParam<const CDatabaseEngine*> {
protected:
    TrendDatabaseEngineTest() : product(*GetParam()) {}

    // Minutes after 2026-07-01 10:00 UTC of each row read.
    static std::vector<int64_t> minutes_of(const std::vector<CTrendProduct::CReadRow>& rows) {
        std::vector<int64_t> minutes;
        for (const auto& row : rows)
            minutes.push_back((static_cast<int64_t>(row.time) - static_cast<int64_t>(base())) /
                              static_cast<int64_t>(units_per_minute));
        return minutes;
    }
    static uint64_t base() { return count_of(utc_time(2026, 7, 1, 10, 0)); }
    static FILETIME minute(int64_t offset) {
        return plus_minutes(utc_time(2026, 7, 1, 10, 0), offset);
    }

    CTrendProduct product;
};

// Rows at minutes 0, 30 to 34 and 60: the reads of minutes 30 to 34 find the rows at
// both ends of their window, and the rows at 0 and 60 as the boundary rows.
TEST_P(TrendDatabaseEngineTest, AddedRowsReadBackInBothDirectionsWithTheirBoundaryRows) {
    const double infinity = std::numeric_limits<double>::infinity();
    product.SetClock(minute(0));
    product.WriteTags(0, 0.5, u"");
    ASSERT_EQ(TRDBAdd(0), 1);
    for (int step = 30; step <= 33; ++step)
        ASSERT_EQ(product.AddAt(minute(step), step), 1);
    product.SetClock(minute(34));
    product.WriteTags(34, infinity, u"12.5");
    ASSERT_EQ(TRDBAdd(0), 1);
    ASSERT_EQ(product.AddAt(minute(60), 60), 1);

    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CTrendGroupSlot* slot = HistoryRuntime().m_trendGroups.TrendGroupAt(0);
        EXPECT_EQ(slot->TagAt(0)->last_value, 60.0);
        EXPECT_EQ(slot->TagAt(1)->last_value, 60.0);
    }
    const double hours = 4.0 / 60;
    struct Case {
        const char* name;
        int64_t start;
        int backward;
        int boundary;
        std::vector<int64_t> minutes;
    };
    const Case cases[] = {
        {"forward", 30, 0, 0, {30, 31, 32, 33, 34}},
        {"forward with boundary rows", 30, 0, 1, {0, 30, 31, 32, 33, 34, 60}},
        {"backward", 34, 1, 0, {34, 33, 32, 31, 30}},
        {"backward with boundary rows", 34, 1, 1, {60, 34, 33, 32, 31, 30, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int result = 0;
        const auto rows = product.Registers(minute(c.start), c.backward, hours, 20, u"",
                                            FILETIME{0, 0}, c.boundary, &result);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(minutes_of(rows), c.minutes);
        for (const auto& row : rows) {
            const int64_t at = minutes_of({row})[0];
            EXPECT_EQ(row.values[0], at == 34 ? -1.5e40 : at == 0 ? 0.5 : double(at)) << at;
            EXPECT_EQ(row.values[1], double(at)) << at;
            EXPECT_EQ(row.values[3], double(at % 2)) << at;
        }
    }
    // A window one minute short of the last row misses it; a maximum of 2 keeps the
    // boundary row and the first row of the window.
    EXPECT_EQ(minutes_of(product.Registers(minute(30), 0, 3.0 / 60, 20, u"", {}, 0)),
              (std::vector<int64_t>{30, 31, 32, 33}));
    EXPECT_EQ(minutes_of(product.Registers(minute(30), 0, hours, 2, u"", {}, 1)),
              (std::vector<int64_t>{0, 30}));
    // A back offset moves a backward window's end before the start.
    const FILETIME two_minutes = platform::u64_to_filetime(2 * units_per_minute);
    EXPECT_EQ(minutes_of(product.Registers(minute(34), 1, 2.0 / 60, 20, u"", two_minutes, 0)),
              (std::vector<int64_t>{32, 31, 30}));

    // Samples of one tag always bring the boundary rows.
    const CTrendTagInfo* info = TRGetTagInfo(u"INT");
    ASSERT_NE(info, nullptr);
    std::vector<TrendSample> samples(20);
    int count = 0;
    const FILETIME start = minute(30);
    const FILETIME no_offset{0, 0};
    ASSERT_EQ(TRDBGetSamples(samples.data(), &count, &start, 0, hours, 20, u"", &no_offset, info),
              1);
    ASSERT_EQ(count, 7);
    for (int i = 0; i < count; ++i) {
        const int64_t at =
            (static_cast<int64_t>(count_of(samples[i].time)) - static_cast<int64_t>(base())) /
            static_cast<int64_t>(units_per_minute);
        EXPECT_EQ(samples[i].value, double(at));
    }

    // The stored texts: an empty text is one blank.
    void* table = TRDBGetHandle(0, 0);
    ASSERT_NE(table, nullptr);
    std::vector<_CHvADOCriteria> first(1);
    HvADOSetTSCriteria(first[0], 0, hvado_equal, FILETIME{0, 0});
    const int32_t selected[] = {3};
    const int32_t order[] = {0, 1};
    ASSERT_GT(HvADOQuery(table, 1, selected, 0, nullptr, 1, order, 0), 0);
    std::vector<_CHvADOValue> values(2);
    std::vector<std::u16string> texts;
    while (HvADONext(table, values.data())) {
        CPelString<64> text;
        HvADOGetStringProperty(values[0], text);
        texts.emplace_back(text.GetString());
    }
    HvADOEndQuery(table);
    EXPECT_EQ(texts,
              (std::vector<std::u16string>{u" ", u"t30", u"t31", u"t32", u"t33", u"12.5", u"t60"}));
}

TEST_P(TrendDatabaseEngineTest, BatchesStartEndAndAreFoundReadAndDeleted) {
    ASSERT_EQ(product.AddAt(minute(-1), -1), 1);
    product.SetClock(minute(0));
    ASSERT_EQ(TRDBBatchStart(0, u"\\Lots\\lot7", u"first lot"), 1);
    for (int step = 1; step <= 5; ++step)
        ASSERT_EQ(product.AddAt(minute(step), step), 1);
    EXPECT_EQ(TRDBBatchEnd(0), 1);
    EXPECT_EQ(TRDBBatchEnd(0), 0) << "no batch runs";
    ASSERT_EQ(product.AddAt(minute(6), 6), 1);

    FILETIME start{}, end{};
    ASSERT_EQ(TRDBGetBatchInterval(0, u"lot7", &start, &end), 1);
    EXPECT_EQ(count_of(start), count_of(minute(0)));
    EXPECT_EQ(count_of(end), count_of(minute(5)));
    EXPECT_EQ(TRBatchExist(0, u"LOT7"), 1);
    EXPECT_EQ(TRBatchExist(0, u"LOT8"), 0);

    // A batch read goes backward from the batch's end, with no row looked for after it
    // (offset 0) nor before its start.
    EXPECT_EQ(minutes_of(product.Registers(minute(0), 0, 10, 20, u"\\Lots\\lot7", {}, 1)),
              (std::vector<int64_t>{5, 4, 3, 2, 1}));

    // An empty name ends the running batch and starts none.
    product.SetClock(minute(10));
    ASSERT_EQ(TRDBBatchStart(0, u"lot8", u""), 1);
    product.SetClock(minute(12));
    EXPECT_EQ(TRDBBatchStart(0, u"", u""), 0);
    ASSERT_EQ(TRDBGetBatchInterval(0, u"lot8", &start, &end), 1);
    EXPECT_EQ(count_of(end), count_of(minute(12)));
    // A running batch ends at the UTC now.
    ASSERT_EQ(TRDBBatchStart(0, u"lot9", u""), 1);
    product.SetClock(minute(20));
    ASSERT_EQ(TRDBGetBatchInterval(0, u"lot9", &start, &end), 1);
    EXPECT_EQ(count_of(end), count_of(minute(20)));

    // A batch whose rows are all deleted is not found.
    EXPECT_GT(TRBatchDelete(0, u"lot8"), 0);
    EXPECT_EQ(TRDBGetBatchInterval(0, u"lot8", &start, &end), 0);
    EXPECT_EQ(TRBatchExist(0, u"lot8"), 0);
    EXPECT_EQ(TRBatchExist(0, u"lot7"), 1);

    // The saved batch configuration names the batch table; its rows hold the group's
    // table name.
    HvADODBConfig saved;
    const std::u16string saved_path =
        test_support::path_text(product.ConfigurationFolder() / "BatchHistory.trd");
    HvADOLoadDBConfigEx(saved, saved_path.c_str());
    EXPECT_EQ(saved.primary.table_name.view(), test_support::to_u16(product.batch_table));
    void* batch =
        HvADOOpenFromConfig(saved_path.c_str(), nullptr, 8, TRDBGetBatchColumns(),
                            TRDBGetBatchColumnTypes(), 3, TRDBGetBatchKeysArray(), 0, nullptr, 6);
    ASSERT_NE(batch, nullptr);
    const int32_t order[] = {2, 1};
    ASSERT_EQ(HvADOQuery(batch, 0, nullptr, 0, nullptr, 1, order, 0), 3);
    std::vector<_CHvADOValue> row(9);
    std::vector<std::u16string> seen;
    while (HvADONext(batch, row.data())) {
        CPelString<64> name, table, description;
        HvADOGetStringProperty(row[1], name);
        HvADOGetStringProperty(row[4], table);
        HvADOGetStringProperty(row[6], description);
        seen.push_back(std::u16string(name.GetString()) + u"|" + table.GetString() + u"|" +
                       description.GetString() + u"|" +
                       (HvADOGetBool(row[7]) ? u"deleted" : u"kept"));
    }
    HvADOEndQuery(batch);
    HvADOClose(batch);
    const std::u16string group_table = test_support::to_u16(product.group_table);
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"LOT7|" + group_table + u"|first lot|kept",
                                                 u"LOT8|" + group_table + u"| |deleted",
                                                 u"LOT9|" + group_table + u"| |kept"}));
}

TEST_P(TrendDatabaseEngineTest, DeleteOldKeepsTheRowsYoungerThanItsDays) {
    const FILETIME now = minute(0);
    for (const int64_t days_ago : {5, 3, 1, 0})
        ASSERT_EQ(product.AddAt(plus_minutes(now, -days_ago * 1440), int(days_ago)), 1);
    product.SetClock(now);
    EXPECT_EQ(TRDBDeleteOld(0, 2), 2);
    const auto rows = product.Registers(plus_minutes(now, -7 * 1440), 0, 8 * 24, 20, u"", {}, 0);
    std::vector<double> kept;
    for (const auto& row : rows)
        kept.push_back(row.values[1]);
    EXPECT_EQ(kept, (std::vector<double>{1, 0}));
}

TEST_P(TrendDatabaseEngineTest, HistorianRowsReadBackWithTheTagsTimeWhenNoneIsGiven) {
    const std::string table = product.database.Table("QX");
    product.WriteGroupConfiguration(u"TREND002.trd", product.Half("qx.db", table));
    CTrendGroup historian;
    historian.storage_kind = 3;
    historian.tags = {CTrendProduct::Tag(u"REAL", 1), CTrendProduct::Tag(u"TEXT", 2)};
    for (CTrendTagInfo& tag : historian.tags)
        tag.group_index = 1;
    ASSERT_EQ(TRSetGroup(1, &historian), 1);
    product.WriteTags(3, 2.5, u"open");
    FILETIME tag_time{};
    const CVar real = tag_var(u"REAL");
    VXGetTimeStamp(&real, &tag_time);
    const FILETIME given = minute(7);
    EXPECT_EQ(TRQXAdd(1, 0, FILETIME{0, 0}), 1);
    EXPECT_EQ(TRQXAdd(1, 1, given), 1);
    EXPECT_EQ(TRQXAdd(1, 2, given), 0) << "no such column";

    const std::u16string folder = test_support::path_text(product.ConfigurationFolder());
    const std::u16string path = folder + u"/TREND002.trd";
    const char16_t* columns[] = {u"Column_Name", u"Time_Stamp", u"Value", u"Quality"};
    const int32_t types[] = {hvado_text, hvado_time_stamp, hvado_text, hvado_integer};
    void* reader = HvADOOpenFromConfig(path.c_str(), folder.c_str(), 4, columns, types, 0, nullptr,
                                       0, nullptr, 2);
    ASSERT_NE(reader, nullptr);
    const int32_t order[] = {0, 1};
    ASSERT_EQ(HvADOQuery(reader, 0, nullptr, 0, nullptr, 1, order, 0), 2);
    std::vector<_CHvADOValue> row(5);
    std::vector<std::u16string> texts;
    std::vector<uint64_t> times;
    while (HvADONext(reader, row.data())) {
        CPelString<64> name, value;
        HvADOGetStringProperty(row[0], name);
        HvADOGetStringProperty(row[2], value);
        texts.push_back(std::u16string(name.GetString()) + u"=" + value.GetString());
        FILETIME stamp{};
        HvADOGetTS(row[1], stamp);
        times.push_back(count_of(stamp));
        EXPECT_EQ(HvADOGetInt(row[3]), 192);
    }
    HvADOEndQuery(reader);
    HvADOClose(reader);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"C_REAL=2.5", u"C_TEXT=open"}));
    EXPECT_EQ(times, (std::vector<uint64_t>{count_of(tag_time), count_of(given)}));
}

// A row each minute from 23:00 to 03:00 UTC over the night summer time ends in Berlin
// (local 02:00 to 03:00 runs twice): every row reads back, in both directions.
TEST_P(TrendDatabaseEngineTest, RowsOfEachMinuteAcrossTheAutumnChangeAllReadBack) {
    const FILETIME first = utc_time(2026, 10, 24, 23, 0);
    constexpr int minutes = 241;
    for (int step = 0; step < minutes; ++step)
        ASSERT_EQ(product.AddAt(plus_minutes(first, step), step), 1) << step;
    product.SetClock(plus_minutes(first, minutes + 5));
    struct Case {
        const char* name;
        FILETIME start;
        int backward;
        double hours;
        int count; // rows from the first (forward) or the last (backward)
    };
    const Case cases[] = {
        {"forward", plus_minutes(first, -1), 0, 4.5, minutes},
        {"backward", plus_minutes(first, minutes), 1, 4.5, minutes},
        // From 01:00 local, 1.5 hours end at local 02:30, which runs twice: the window
        // keeps its second pass (01:30 UTC).
        {"forward to the repeated hour", first, 0, 1.5, 151},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = product.Registers(c.start, c.backward, c.hours, 500, u"", {}, 0);
        ASSERT_EQ(rows.size(), size_t(c.count));
        for (int i = 0; i < c.count; ++i) {
            const int step = c.backward ? minutes - 1 - i : i;
            EXPECT_EQ(rows[i].time, count_of(plus_minutes(first, step))) << i;
            EXPECT_EQ(rows[i].values[1], double(step)) << i;
        }
    }
}

// A synchronised batch table makes the group's state 1 while its data table is not.
TEST_P(TrendDatabaseEngineTest, SyncStatusIsOneWhenOnlyTheBatchTableIsSynchronised) {
    product.WriteGroupConfiguration(u"TREND001.trd", product.Half("trend.db", product.group_table),
                                    product.Half("second.db", product.group_table + "_second"));
    TRDBReset(0);
    ASSERT_EQ(product.AddAt(minute(0), 0), 1);
    ASSERT_EQ(TRDBBatchStart(0, u"lot1", u""), 1);
    EXPECT_EQ(TRSyncGroupStatus(0), 0);
    ASSERT_EQ(TRSyncGroup(0, FILETIME{0, 0}, FILETIME{0xffffffffu, 0x7fffffffu}), 1);
    EXPECT_EQ(TRSyncGroupStatus(0), 1);
    ASSERT_EQ(product.AddAt(minute(1), 1), 1);
    EXPECT_EQ(TRSyncGroupStatus(0), 1) << "only the batch table is synchronised";
    product.SetClock(minute(2));
    ASSERT_EQ(TRDBBatchStart(0, u"lot2", u""), 1);
    EXPECT_EQ(TRSyncGroupStatus(0), 0);
}

// Without the library every export that needs a table answers as if there were none,
// and traces nothing.
TEST_P(TrendDatabaseEngineTest, WithoutTheLibraryEachTableExportGivesZeroSilently) {
    struct CHiddenLibrary {
        CHiddenLibrary() { platform::set_module_hidden(u"HalvetADO.dll", true); }
        ~CHiddenLibrary() { platform::set_module_hidden(u"HalvetADO.dll", false); }
    } hidden;
    GetVoxtaneApp().m_history.Renew();
    ASSERT_EQ(TRSetGroup(0, &product.group), 1);
    CTrendGroup historian = product.group;
    historian.storage_kind = 3;
    ASSERT_EQ(TRSetGroup(1, &historian), 1);
    product.SetClock(minute(0));
    {
        test_support::TraceCapture trace;
        EXPECT_EQ(TRDBGetHandle(0, 1), nullptr);
        EXPECT_EQ(TRDBAdd(0), 0);
        EXPECT_EQ(TRDBDeleteOld(0, 1), 0);
        EXPECT_EQ(TRDBBatchStart(0, u"lot1", u""), 0);
        EXPECT_EQ(TRDBBatchEnd(0), 0);
        FILETIME start{}, end{};
        EXPECT_EQ(TRDBGetBatchInterval(0, u"lot1", &start, &end), 0);
        EXPECT_EQ(TRBatchExist(0, u"lot1"), 0);
        EXPECT_EQ(TRBatchDelete(0, u"lot1"), 0);
        EXPECT_TRUE(product.Registers(minute(0), 0, 1, 5, u"", {}, 1).empty());
        EXPECT_EQ(TRQXAdd(1, 0, FILETIME{0, 0}), 0);
        EXPECT_EQ(TRSyncGroup(0, FILETIME{0, 0}, minute(1)), 0);
        EXPECT_EQ(TRSyncGroupStatus(0), -1);
        TRDBReset(0);
        EXPECT_EQ(trace.lines, std::vector<std::u16string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, TrendDatabaseEngineTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

// A group outgrows its machine: its history goes to PostgreSQL as the secondary database,
// a synchronisation over the whole period copies it, and PostgreSQL then serves the group
// alone with every row and batch.
TEST(TrendHistoryMoveTest, AGroupsHistoryMovesToPostgresqlThroughASynchronisation) {
    CTrendProduct product(sqlite_engine(), true);
    const FILETIME base = utc_time(2026, 7, 1, 10, 0);
    product.SetClock(base);
    ASSERT_EQ(TRDBBatchStart(0, u"lot1", u""), 1);
    for (int step = 1; step <= 10; ++step)
        ASSERT_EQ(product.AddAt(plus_minutes(base, step), step), 1);
    ASSERT_EQ(TRDBBatchEnd(0), 1);

    const std::string server_table = product.database.Table("TREND001_HOST1");
    const std::string sqlite_half = product.Half("trend.db", product.group_table);
    const std::string server_half = product.HalfOf(postgresql_engine(), "unused", server_table);
    product.WriteGroupConfiguration(u"TREND001.trd", sqlite_half, server_half);
    TRDBReset(0);
    ASSERT_NE(TRDBGetHandle(0, 1), nullptr);
    ASSERT_EQ(TRSyncGroup(0, FILETIME{0, 0}, FILETIME{0xffffffffu, 0x7fffffffu}), 1);
    EXPECT_EQ(TRSyncGroupStatus(0), 1);

    product.WriteGroupConfiguration(u"TREND001.trd", server_half);
    TRDBReset(0);
    std::filesystem::remove(product.ConfigurationFolder() / "trend.db");
    const auto rows = product.Registers(base, 0, 1, 50, u"", {}, 0);
    std::vector<double> steps;
    for (const auto& row : rows)
        steps.push_back(row.values[1]);
    EXPECT_EQ(steps, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    FILETIME start{}, end{};
    EXPECT_EQ(TRDBGetBatchInterval(0, u"lot1", &start, &end), 1);
    EXPECT_EQ(count_of(start), count_of(base));
}

} // namespace
} // namespace ado_test
