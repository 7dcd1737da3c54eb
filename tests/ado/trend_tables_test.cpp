// Tests of what the database library gives the trend groups: ".trd" files saved and
// loaded (a save replaces the file whole and keeps its access rights), the local criteria
// times of a group's table around the changes of daylight time, the table names of an
// open table, and the QX historian's narrow table, on every engine.
#include "tests/ado/database_fixture.h"

#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/text.h"
#include "siblings/ado/local_time_criteria.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ado_test {
namespace {

// The FILETIME of a calendar time (UTC or local, as the caller reads it).
FILETIME time_of(int year, unsigned month, unsigned day, int hour, int minute) {
    using namespace std::chrono;
    // The date becomes a day count since 1970-01-01, and hours and minutes are added as plain
    // seconds. No time zone takes part, so the same helper can write a local reading or a UTC
    // time, and a local hour that a zone skips still gets a value.
    const sys_days date =
        year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    const int64_t seconds = date.time_since_epoch().count() * 86400 + hour * 3600 + minute * 60;
    return platform::unix_time_to_filetime(seconds, 0);
}

// The 64-bit count of 100 ns units lets tests compare two FILETIMEs with EXPECT_EQ and step
// through time by adding.
uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

// Binary mode keeps the bytes as they are on disk, for a before-and-after comparison. A file that
// cannot be opened gives an empty string, not an error.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The two halves differ in the fields set here, so a load that mixed them up would show. The
// primary table name holds a quote, an ampersand and angle brackets, which an XML attribute can
// carry only when escaped. The primary half leaves create_missing_table and use_defaults alone;
// the secondary sets both to the opposite of those defaults.
HvADODBConfig two_half_config() {
    HvADODBConfig config;
    config.primary.connection1.assign(u"sqlite");
    config.primary.connection2.assign(u"trend.db");
    config.primary.table_name.assign(u"Line \"A\" & <B>");
    config.primary.connect_timeout = 30;
    config.secondary.connection1.assign(u"postgresql");
    config.secondary.connection2.assign(u"service=plant");
    config.secondary.table_name.assign(u"TREND001_HOST2");
    config.secondary.create_missing_table = 0;
    config.secondary.use_defaults = 1;
    return config;
}

TEST(TrendConfigurationTest, ASavedConfigurationLoadsBackAndReplacesTheFileWhole) {
    CDatabaseFixture fixture(sqlite_engine());
    const std::filesystem::path file = fixture.folder() / "TREND001.trd";
    const std::u16string path = test_support::path_text(file);
    // The old content is no configuration at all, so the load below can succeed only if the save
    // replaced it. The mode is set after the write because the file must exist first.
    test_support::write_bytes(file, "old");
    chmod(file.c_str(), 0640);
    HvADOSaveDBConfigEx(two_half_config(), path.c_str());

    HvADODBConfig loaded;
    HvADOLoadDBConfigEx(loaded, path.c_str());
    EXPECT_EQ(loaded.primary.connection1.view(), u"sqlite");
    EXPECT_EQ(loaded.primary.connection2.view(), u"trend.db");
    EXPECT_EQ(loaded.primary.table_name.view(), u"Line \"A\" & <B>");
    EXPECT_EQ(loaded.primary.connect_timeout, 30);
    // two_half_config never sets this field or the next one for the primary half, so 1 and 0 are
    // the record's own defaults.
    EXPECT_EQ(loaded.primary.create_missing_table, 1);
    EXPECT_EQ(loaded.primary.use_defaults, 0);
    EXPECT_EQ(loaded.secondary.connection1.view(), u"postgresql");
    EXPECT_EQ(loaded.secondary.connection2.view(), u"service=plant");
    EXPECT_EQ(loaded.secondary.table_name.view(), u"TREND001_HOST2");
    EXPECT_EQ(loaded.secondary.create_missing_table, 0);
    EXPECT_EQ(loaded.secondary.use_defaults, 1);
    struct stat status {};
    // The mode is read only after stat succeeds. The mask 0777 drops the file type bits and leaves
    // the permissions to compare.
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the old file's access rights are kept";
    EXPECT_FALSE(std::filesystem::exists(fixture.folder() / "TREND001.trd_NEW_"));

    // A save that cannot rename leaves the file as it was, and no new file behind.
    const std::string before = read_file(file);
    // This record differs from the saved one, so a save that got through in spite of the fault
    // would change the bytes compared below.
    HvADODBConfig other;
    other.primary.connection1.assign(u"sqlite");
    other.primary.table_name.assign(u"Other");
    {
        // The inner block ends the fault before the file is read back and its folder checked.
        platform::scoped_file_fault fault(platform::file_operation::rename, 1, "TREND001.trd");
        test_support::TraceCapture trace;
        HvADOSaveDBConfigEx(other, path.c_str());
    }
    EXPECT_EQ(read_file(file), before);
    EXPECT_FALSE(std::filesystem::exists(fixture.folder() / "TREND001.trd_NEW_"));
}

TEST(TrendConfigurationTest, AFileThatCannotBeReadLeavesTheRecordAsItWas) {
    CDatabaseFixture fixture(sqlite_engine());
    // The XML is well formed, so the load has to refuse it for its content: a Primary half with
    // nothing but a password attribute.
    test_support::write_bytes(fixture.folder() / "bad.trd",
                              "<DatabaseConfiguration><Primary password=\"x\"/>"
                              "</DatabaseConfiguration>");
    for (const char* name : {"missing.trd", "bad.trd"}) {
        SCOPED_TRACE(name);
        // Each round starts from a filled record. A load that cleared the record, or filled part
        // of it before failing, would change one of the values checked below, one from each half.
        HvADODBConfig config = two_half_config();
        const std::u16string path = test_support::path_text(fixture.folder() / name);
        test_support::TraceCapture trace;
        HvADOLoadDBConfigEx(config, path.c_str());
        EXPECT_EQ(config.primary.table_name.view(), u"Line \"A\" & <B>");
        EXPECT_EQ(config.secondary.connection2.view(), u"service=plant");
    }
}

// Europe/Berlin: summer time ends on 2026-10-25 at 03:00 local (01:00 UTC), so local
// 02:00-03:00 happens twice; it begins on 2026-03-29 at 02:00 local, skipping 02:00-03:00.
TEST(LocalCriteriaTimesTest, BoundsInTheRepeatedHourKeepBothPasses) {
    // The zone must be in force before local_criterion_time_to_utc runs. time_of does not depend
    // on it, so both columns of the table keep their plain calendar values.
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    struct Case {
        const char* name;
        FILETIME local;
        int32_t code;
        FILETIME utc;
    };
    // Berlin is two hours ahead of UTC in summer (12:00 gives 10:00) and one in winter (12:00
    // gives 11:00). Local 02:30 on 25 October is both 00:30 and 01:30 UTC: lower bounds and
    // equality take the earlier, upper bounds the later, so a window spans both passes. At 03:00
    // there is only one reading, 02:00 UTC. The skipped 02:30 in March is read with the winter
    // offset, giving 01:30 UTC.
    const Case cases[] = {
        {"summer", time_of(2026, 7, 1, 12, 0), hvado_less, time_of(2026, 7, 1, 10, 0)},
        {"winter", time_of(2026, 12, 1, 12, 0), hvado_greater, time_of(2026, 12, 1, 11, 0)},
        {"repeated hour, lower bound", time_of(2026, 10, 25, 2, 30), hvado_greater_or_equal,
         time_of(2026, 10, 25, 0, 30)},
        {"repeated hour, strict lower bound", time_of(2026, 10, 25, 2, 30), hvado_greater,
         time_of(2026, 10, 25, 0, 30)},
        {"repeated hour, upper bound", time_of(2026, 10, 25, 2, 30), hvado_less_or_equal,
         time_of(2026, 10, 25, 1, 30)},
        {"repeated hour, strict upper bound", time_of(2026, 10, 25, 2, 30), hvado_less,
         time_of(2026, 10, 25, 1, 30)},
        {"repeated hour, equality", time_of(2026, 10, 25, 2, 30), hvado_equal,
         time_of(2026, 10, 25, 0, 30)},
        {"just after the repeated hour", time_of(2026, 10, 25, 3, 0), hvado_less_or_equal,
         time_of(2026, 10, 25, 2, 0)},
        {"skipped hour", time_of(2026, 3, 29, 2, 30), hvado_less, time_of(2026, 3, 29, 1, 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(count_of(local_criterion_time_to_utc(c.local, c.code)), count_of(c.utc))
            << c.name;
}

// Runs each test against the engine given as parameter. The database fixture is built from that
// engine in the constructor, before the test body starts.
class TrendTablesTest : public ::testing::TestWithParam<const CDatabaseEngine*> {
protected:
    TrendTablesTest() : fixture(*GetParam()) {}

    // Opens the two-column table named by TREND001.trd with the time stamp as its single key.
    // WriteConfiguration must have written that file first. The mode goes straight to
    // HvADOOpenFromConfig, and the caller closes the handle with HvADOClose.
    void* OpenTrendTable(int mode) {
        const std::u16string folder = test_support::path_text(fixture.folder());
        const std::u16string path = folder + u"/TREND001.trd";
        const char16_t* names[] = {u"Time_Stamp", u"Level"};
        const int32_t types[] = {hvado_time_stamp, hvado_double};
        const int32_t keys[] = {0};
        return HvADOOpenFromConfig(path.c_str(), folder.c_str(), 2, names, types, 1, keys, 0,
                                   nullptr, mode);
    }

    CDatabaseFixture fixture;
};

// Rows every ten minutes from 23:30 to 02:30 UTC across the end of summer time; a window
// of local times over the repeated hour finds the rows of both of its passes.
TEST_P(TrendTablesTest, ALocalWindowOverTheRepeatedHourFindsBothPasses) {
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    const std::string table = fixture.Table("trend");
    fixture.WriteConfiguration(u"TREND001.trd", fixture.Half("trend.db", table));
    // The writer opens first: fixture.Table gives only a name, so this open is what brings the
    // table into being for the reader.
    void* writer = OpenTrendTable(12);
    ASSERT_NE(writer, nullptr);
    const uint64_t first = count_of(time_of(2026, 10, 24, 23, 30));
    // Ten minutes are 600 seconds of 10,000,000 units of 100 ns each.
    const uint64_t ten_minutes = 6000000000ull;
    // Both ends count, so 19 rows go in: step 0 at 23:30, step 3 at 00:00 and step 18 at 02:30
    // UTC. Storing the step as the level lets the result list tell which rows were found.
    for (int step = 0; step <= 18; ++step) {
        std::vector<_CHvADOValue> row(2);
        HvADOSetTS(row[0], platform::u64_to_filetime(first + step * ten_minutes));
        HvADOSetDouble(row[1], step);
        ASSERT_EQ(HvADOAdd(writer, row.data()), 1);
    }
    void* reader = OpenTrendTable(4);
    ASSERT_NE(reader, nullptr);
    // The connecting "and" takes an entry of its own between the two bounds, so the query is told
    // of three criteria.
    std::vector<_CHvADOCriteria> window(3);
    // Local 02:00 as a lower bound becomes 00:00 UTC, and 02:59 as an upper bound becomes 01:59
    // UTC. Were both read in the first pass, the window would end at 00:59 and find only steps 3
    // to 8.
    HvADOSetTSCriteria(window[0], 0, hvado_greater_or_equal, time_of(2026, 10, 25, 2, 0));
    HvADOSetCriteria(window[1], hvado_and);
    HvADOSetTSCriteria(window[2], 0, hvado_less_or_equal, time_of(2026, 10, 25, 2, 59));
    // One sort entry takes two numbers, which is why the query gets a count of 1 with this array.
    // The rows come back by rising time.
    const int32_t order[] = {0, 1};
    // UTC 00:00 to 01:50: the steps 3 to 14.
    EXPECT_EQ(HvADOQuery(reader, 0, nullptr, 3, window.data(), 1, order, 0), 12);
    // HvADONext fills one value more than the table has columns. The extra one, after the level,
    // is the number checked in the loop.
    std::vector<_CHvADOValue> values(3);
    std::vector<double> steps;
    while (HvADONext(reader, values.data())) {
        steps.push_back(HvADOGetDouble(values[1]));
        EXPECT_EQ(HvADOGetInt(values[2]), 0) << "rows come back in UTC";
    }
    HvADOEndQuery(reader);
    EXPECT_EQ(steps, (std::vector<double>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

    // A delete of rows older than a local time takes its later reading.
    std::vector<_CHvADOCriteria> older(1);
    // Local 02:30 is read as 01:30 UTC. Step 12 lies exactly there and stays, as the comparison is
    // strict. The earlier reading, 00:30, would delete only steps 0 to 5.
    HvADOSetTSCriteria(older[0], 0, hvado_less, time_of(2026, 10, 25, 2, 30));
    EXPECT_EQ(HvADODelete(writer, 1, older.data()), 12) << "before 01:30 UTC: steps 0 to 11";
    HvADOClose(reader);
    HvADOClose(writer);
}

// The Berlin zone is set so that a wrong conversion would show. The criterion holds the very time
// that was stored, 12:00; taken as local time it would turn into 10:00 UTC and match no row.
TEST_P(TrendTablesTest, TheBatchTableComparesUtcAndTablesTellTheirNames) {
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    const std::string primary = fixture.Table("batch");
    const std::string secondary = fixture.Table("batch_second");
    fixture.WriteConfiguration(u"TREND001.trd", fixture.Half("trend.db", primary),
                               fixture.Half("second.db", secondary));
    const std::u16string folder = test_support::path_text(fixture.folder());
    const std::u16string path = folder + u"/TREND001.trd";
    const char16_t* names[] = {u"Group_Number", u"Start_Time"};
    const int32_t types[] = {hvado_integer, hvado_time_stamp};
    // Both columns form the key here, unlike the trend table, where the time stamp alone does.
    const int32_t keys[] = {0, 1};
    void* batch =
        HvADOOpenFromConfig(path.c_str(), folder.c_str(), 2, names, types, 2, keys, 0, nullptr, 6);
    ASSERT_NE(batch, nullptr);
    // The fixture's names are UTF-8 and the library returns UTF-16, so they are converted before
    // comparing. Copying into a string compares the text rather than the pointers.
    EXPECT_EQ(std::u16string(HvADOGetPrimaryTable(batch)), platform::utf8_to_utf16(primary));
    EXPECT_EQ(std::u16string(HvADOGetSecondaryTable(batch)), platform::utf8_to_utf16(secondary));
    const FILETIME start = time_of(2026, 7, 1, 12, 0);
    std::vector<_CHvADOValue> row(2);
    HvADOSetInt(row[0], 1);
    HvADOSetTS(row[1], start);
    ASSERT_EQ(HvADOAdd(batch, row.data()), 1);
    std::vector<_CHvADOCriteria> exact(1);
    HvADOSetTSCriteria(exact[0], 1, hvado_equal, start);
    EXPECT_EQ(HvADOQuery(batch, 0, nullptr, 1, exact.data(), 0, nullptr, 0), 1);
    HvADOEndQuery(batch);
    HvADOClose(batch);

    // The second file names the same primary table and no secondary half. The missing half must
    // show as a null name, not as an empty one, and a null handle must give null as well.
    fixture.WriteConfiguration(u"TREND002.trd", fixture.Half("trend.db", primary));
    const std::u16string single = folder + u"/TREND002.trd";
    void* one = HvADOOpenFromConfig(single.c_str(), folder.c_str(), 2, names, types, 2, keys, 0,
                                    nullptr, 6);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(HvADOGetSecondaryTable(one), nullptr) << "no secondary database";
    HvADOClose(one);
    EXPECT_EQ(HvADOGetPrimaryTable(nullptr), nullptr);
}

TEST_P(TrendTablesTest, TheHistorianKeepsOneRowPerValueWithItsTimeAndQuality) {
    const std::string table = fixture.Table("qx");
    fixture.WriteConfiguration(u"TREND003.trd", fixture.Half("qx.db", table));
    const std::u16string folder = test_support::path_text(fixture.folder());
    QXConnectionConfig config;
    HvADOLoadQXConfig(config, (folder + u"/TREND003.trd").c_str());
    const char16_t* names[] = {u"Level", u"Note"};
    const int32_t types[] = {hvado_double, hvado_text};
    void* historian = HvADOQXOpen(2, config, folder.c_str(), 2, names, types);
    ASSERT_NE(historian, nullptr);
    struct Case {
        int column;
        _CHvADOValue value;
        int quality;
        int result;
    };
    // One time value serves every add, so the reader below can check each row's stamp against it.
    _CHvADOValue real, text, time;
    HvADOSetDouble(real, 0.1);
    HvADOSetString(text, u"batch 7");
    HvADOSetTS(time, time_of(2026, 7, 1, 12, 0));
    // The historian was opened with two columns, so 0 and 1 are accepted, while 2 and -1 lie
    // outside and must return 0 without leaving a row. The two good rows have different qualities,
    // so a mix-up between them would show.
    const Case cases[] = {{0, real, 192, 1}, {1, text, 64, 1}, {2, real, 192, 0}, {-1, real, 0, 0}};
    for (const Case& c : cases) {
        _CHvADOValue quality;
        HvADOSetInt(quality, c.quality);
        EXPECT_EQ(HvADOQXAdd(historian, c.column, c.value, time, quality), c.result) << c.column;
    }
    HvADOClose(historian);

    // The rows as a reader of the narrow table sees them.
    const char16_t* columns[] = {u"Column_Name", u"Time_Stamp", u"Value", u"Quality"};
    // Value is read as text because numbers and strings share this one column. The double 0.1 must
    // come back as "0.1", without trailing digits.
    const int32_t column_types[] = {hvado_text, hvado_time_stamp, hvado_text, hvado_integer};
    const std::u16string path = folder + u"/TREND003.trd";
    void* reader = HvADOOpenFromConfig(path.c_str(), folder.c_str(), 4, columns, column_types, 0,
                                       nullptr, 0, nullptr, 2);
    ASSERT_NE(reader, nullptr);
    // Sorting by the column name puts Level before Note, so the list compared at the end has a
    // fixed order.
    const int32_t order[] = {0, 1};
    // With no criteria the whole table is counted: 2 shows that the refused adds stored nothing.
    EXPECT_EQ(HvADOQuery(reader, 0, nullptr, 0, nullptr, 1, order, 0), 2);
    std::vector<_CHvADOValue> values(5);
    std::vector<std::u16string> rows;
    while (HvADONext(reader, values.data())) {
        CPelString<64> name, value;
        HvADOGetStringProperty(values[0], name);
        HvADOGetStringProperty(values[2], value);
        FILETIME stamp{};
        HvADOGetTS(values[1], stamp);
        EXPECT_EQ(count_of(stamp), count_of(time.time));
        // Each row is folded into one string, such as "Level=0.1/192", so a single comparison
        // checks name, value, quality and order.
        rows.push_back(std::u16string(name.GetString()) + u"=" + value.GetString() + u"/" +
                       platform::utf8_to_utf16(std::to_string(HvADOGetInt(values[3]))));
    }
    HvADOEndQuery(reader);
    HvADOClose(reader);
    EXPECT_EQ(rows, (std::vector<std::u16string>{u"Level=0.1/192", u"Note=batch 7/64"}));
}

// Every TEST_P above runs once on SQLite and once on PostgreSQL, with engine_name supplying the
// suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, TrendTablesTest,
                         ::testing::Values(&sqlite_engine(), &postgresql_engine()), engine_name);

} // namespace
} // namespace ado_test
