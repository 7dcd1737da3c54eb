// Rows of the alarm history table on the database library's real engines: SQLite in a
// temporary folder and the test program's PostgreSQL server.
#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace test_support;

namespace {

// The test parameter: AlarmHistoryDatabase turns it into the engine attributes of the
// configuration file, and the suite at the end runs each test once per value.
enum class Engine { sqlite, postgresql };

// A FILETIME counts units of 100 nanoseconds, so an hour is 3600 seconds times 10,000,000 units.
constexpr uint64_t filetime_per_hour = 36000000000ULL;

// The clock is read anew on every call, so two calls with the same hours may give different times.
// A test that compares a time later has to keep the first result, mostly inside the saved item.
FILETIME hours_before_now(uint64_t hours) {
    const uint64_t now = platform::filetime_to_u64(platform::system_time_as_filetime());
    // Whole milliseconds, which every engine keeps exactly.
    const uint64_t time = now - hours * filetime_per_hour;
    // 10000 units make one millisecond. A count ending in 123456 loses its last 3456 and ends in
    // 120000, so that equality still holds after the time has been through a database column.
    return platform::u64_to_filetime(time - time % 10000);
}

// The runtime on an application file with [Alarm] Format 1 and the given further lines,
// and "AlarmHistory.xml" naming a fresh table of the engine (with a busy time-out, so
// that a save waits for the lock a connection opening on another thread holds).
class AlarmHistoryDatabase {
public:
    // The files are written while the argument of the runtime's constructor is evaluated, which
    // puts them on disk before the runtime starts and can read them.
    AlarmHistoryDatabase(Engine engine, std::u16string alarm_lines)
        : runtime(write(product, engine, std::move(alarm_lines))) {}

    // Has to stay declared ahead of the runtime. Members are built in declaration order and
    // destroyed in reverse, so the folder is there before write() fills it and is still there
    // while the runtime shuts down.
    ProductFolder product;
    QuietRuntime runtime;

private:
    // Hands back the folder it was given, which lets the constructor use the call as the runtime's
    // argument and so fixes the order of writing and starting.
    static const ProductFolder& write(const ProductFolder& product, Engine engine,
                                      std::u16string alarm_lines) {
        // Process id and counter together keep table names apart: process 812 makes alarms_812_1,
        // then alarms_812_2. On the shared PostgreSQL server a reused name would let rows of an
        // earlier test into the counts of a later one. The counter is atomic, so two threads can't
        // draw the same number.
        static std::atomic<int> made{0};
        const std::string table =
            "alarms_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        // Holds the attributes that differ between the engines; the table name and the time-out
        // are appended for both alike.
        std::string half;
        if (engine == Engine::sqlite) {
            // SQLite takes a file of zero length as an empty database, so the tables can be made
            // in it at first use.
            write_bytes(product.application_subfolder("config") / "alarms.db", "");
            half = "engine=\"sqlite\" database=\"alarms.db\"";
        } else {
            // The pointer is null when no server could be had. SetUp has skipped the PostgreSQL
            // cases by then, and the check below merely keeps this code from following a null
            // pointer.
            PostgresqlServer* server = PostgresqlServer::Shared();
            const std::string connection = server != nullptr ? server->ConnectionText() : "";
            half = "engine=\"postgresql\" database=\"" + connection + "\"";
        }
        write_bytes(product.application_subfolder("config") / "AlarmHistory.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatabaseConfiguration>\n"
                    "  <Primary " +
                        half + " table=\"" + table +
                        "\" timeout=\"30\"/>\n</DatabaseConfiguration>\n");
        // The caller's lines land directly behind Format=1 and so belong to the [Alarm] section.
        // Each of them has to bring its own line end, as in "CustomFields=3\r\n".
        product.write_application_file(ProductFolder::default_application_file() +
                                       u"[Alarm]\r\nFormat=1\r\n" + alarm_lines);
        return product;
    }
};

// Makes an active alarm that still waits for its acknowledgement, with AckTime and NormTime left
// as a new item has them. Type 2 is what the queries below find under the name "Hi", and type 4
// under "Lo".
CAlarmItem history_alarm(std::u16string_view key, uint16_t group, uint32_t type, FILETIME start) {
    CAlarmItem item;
    item.Key = key;
    item.Message = u"Level high";
    item.Group = group;
    item.Flags.Type = type;
    item.Flags.Priority = 100;
    item.Flags.AckRequired = 1;
    item.Flags.Active = 1;
    // Both values are exact in binary, so they can be compared with == after the round trip
    // through the database.
    item.Value = 12.5;
    item.PrevValue = -3.25;
    item.StartTime = start;
    // Copies three characters and no terminator, so the end of the text rests on what a new item
    // holds behind them.
    std::copy_n(u"SEL", 3, item.Selection);
    return item;
}

// Queries with the full priority range and no time bounds, then walks the result to its end. The
// group array isn't const because the query may write to it: one test sees element 0 change from 5
// to 1. The count reported by ALDBQuery and the rows really read are handed back separately, so a
// test can check one against the other.
std::vector<CAlarmItem> query_all(int32_t* groups, const char16_t* type = u"",
                                  int* count = nullptr) {
    // The final 0 sets no limit on the number of rows; the event time test passes 2 there and gets
    // two of its three rows.
    const int rows = ALDBQuery(groups, 0, 255, type, nullptr, nullptr, 0, 0);
    if (count != nullptr)
        *count = rows;
    std::vector<CAlarmItem> items;
    CAlarmItem item;
    // Any result but 1 ends the walk, so a failed read would show as too few rows in the callers'
    // size checks. The one item is refilled for every row, hence the copy into the vector.
    while (ALDBNext(&item) == 1)
        items.push_back(item);
    return items;
}

std::u16string text(const CPelString<64>& value) {
    return std::u16string(value.GetString());
}

// As a single number a time can be compared with EXPECT_EQ and moved by an offset.
uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

// Holds nothing but the check for a server. The tests make their own AlarmHistoryDatabase, because
// each chooses its own [Alarm] lines.
class AlarmHistoryRows : public ::testing::TestWithParam<Engine> {
protected:
    // A skip in SetUp keeps the test body from running. Without a server the PostgreSQL cases are
    // thus reported as skipped, with the reason, while the SQLite cases still run.
    void SetUp() override {
        if (GetParam() == Engine::postgresql && PostgresqlServer::Shared() == nullptr)
            GTEST_SKIP() << PostgresqlServer::Failure();
    }
};

} // namespace

// Saves three rows of which one passes both filters: K3 has a chosen group and type, K5 has the
// type but not the group, and K7 the group but not the type. The surviving row is then compared
// field by field.
TEST_P(AlarmHistoryRows, QuerySelectsGroupsAndTypeAndReadsEveryField) {
    AlarmHistoryDatabase database(GetParam(), u"CustomFields=3\r\n");
    const FILETIME start = hours_before_now(1);
    CAlarmItem first = history_alarm(u"K3", 3, 2, start);
    first.AckTime = hours_before_now(0);
    // 50000 units are 5 milliseconds, a whole number of them, so the value comes back unchanged
    // and still differs from StartTime.
    first.NormTime = platform::u64_to_filetime(count_of(start) + 50000);
    first.Flags.Acknowledged = 1;
    first.User = u"op";
    first.Comment = u"checked";
    first.UserFull = u"Operator One";
    std::copy_n(u"STATION7", 8, first.Station);
    // Three custom fields, separated by tabs, to match CustomFields=3: "a" and two empty ones.
    first.CustomText = u"a\t\t";
    uint32_t now = 4321;
    // The source reads a local variable by reference, so it is taken out again below, before that
    // variable goes out of scope.
    platform::set_tick_source_for_testing([&now] { return now; });
    EXPECT_EQ(ALDBSaveItem(&first), 1);
    EXPECT_EQ(ALEVDBGetTick(), 4321u);
    platform::set_tick_source_for_testing({});
    const CAlarmItem hi_five = history_alarm(u"K5", 5, 2, start);
    const CAlarmItem lo_seven = history_alarm(u"K7", 7, 4, start);
    EXPECT_EQ(ALDBSaveItem(&hi_five), 1);
    EXPECT_EQ(ALDBSaveItem(&lo_seven), 1);

    // The index is the group number, from 1 to 1000. Element 0 is no group but a switch for all
    // groups, as the checks further down show.
    std::array<int32_t, 1001> groups{};
    groups[3] = 1;
    groups[7] = 1;
    int count = 0;
    const std::vector<CAlarmItem> rows = query_all(groups.data(), u"Hi", &count);
    EXPECT_EQ(count, 1);
    ASSERT_EQ(rows.size(), 1u);
    const CAlarmItem& row = rows[0];
    EXPECT_EQ(row.Tag.tag, 0);
    EXPECT_EQ(count_of(row.StartTime), count_of(first.StartTime));
    EXPECT_EQ(count_of(row.AckTime), count_of(first.AckTime));
    EXPECT_EQ(count_of(row.NormTime), count_of(first.NormTime));
    EXPECT_EQ(text(row.Message), u"Level high");
    EXPECT_EQ(row.Flags.Acknowledged, 1u);
    EXPECT_EQ(row.Flags.Active, 1u);
    EXPECT_EQ(row.Flags.AckRequired, 1u);
    EXPECT_EQ(row.Flags.Type, 2u);
    EXPECT_EQ(row.Flags.Priority, 100u);
    EXPECT_EQ(row.Group, 3);
    EXPECT_EQ(row.Value, 12.5);
    EXPECT_EQ(row.PrevValue, -3.25);
    EXPECT_EQ(std::u16string(row.Selection), u"SEL");
    EXPECT_EQ(text(row.User), u"op");
    EXPECT_EQ(text(row.Comment), u"checked");
    EXPECT_EQ(text(row.UserFull), u"Operator One");
    EXPECT_EQ(std::u16string(row.Station), u"STATION7");
    // The empty custom fields were stored as one blank each.
    EXPECT_EQ(text(row.CustomText), u"a\t \t ");
    // The item was saved with the key K3, but the key isn't among the values a query brings back.
    EXPECT_EQ(text(row.Key), u"");

    EXPECT_EQ(query_all(nullptr).size(), 3u) << "a null group array means all groups";
    groups.fill(0);
    // Any non-zero value in element 0 selects every group, so the "Hi" rows of groups 3 and 5 both
    // come back although neither element is set. The query also rewrites the 5 as 1 in the
    // caller's array.
    groups[0] = 5;
    EXPECT_EQ(query_all(groups.data(), u"Hi").size(), 2u);
    EXPECT_EQ(groups[0], 1);
    // An array of zeros filters nothing, just like a null pointer: the row of group 7 is still
    // found.
    groups.fill(0);
    EXPECT_EQ(query_all(groups.data(), u"Lo").size(), 1u) << "no group selected";
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"Bogus", nullptr, nullptr, 0, 0), 0);
    CAlarmItem untouched;
    EXPECT_EQ(ALDBNext(&untouched), 0) << "an unknown type name queries nothing";
}

// The two rows differ in age (30 and 2 hours) and in priority (10 and 100), so every bound below
// can be seen to keep one and drop the other.
TEST_P(AlarmHistoryRows, PriorityAndTimeWindowNarrowTheQuery) {
    AlarmHistoryDatabase database(GetParam(), u"");
    CAlarmItem old_low = history_alarm(u"A", 1, 2, hours_before_now(30));
    old_low.Flags.Priority = 10;
    const CAlarmItem recent = history_alarm(u"B", 1, 2, hours_before_now(2));
    ASSERT_EQ(ALDBSaveItem(&old_low), 1);
    ASSERT_EQ(ALDBSaveItem(&recent), 1);
    const FILETIME from = hours_before_now(5);
    // All times of the older row lie before the bound: its start is 30 hours back and the other
    // two are 0. That leaves the row of 2 hours ago.
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", &from, nullptr, 0, 0), 1);
    CAlarmItem item;
    ASSERT_EQ(ALDBNext(&item), 1);
    EXPECT_EQ(text(item.Message), u"Level high");
    EXPECT_EQ(count_of(item.StartTime), count_of(recent.StartTime));
    EXPECT_EQ(ALDBNext(&item), 0);
    const FILETIME to = hours_before_now(1);
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", &from, &to, 0, 0), 1);
    // Starting a query drops the unread result of the one before, and none of its bounds carry
    // over: both rows are back.
    EXPECT_EQ(query_all(nullptr).size(), 2u);
    // Both rows are normalised and acknowledged at time 0, which is before any bound.
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", nullptr, &from, 0, 0), 2);
    EXPECT_EQ(query_all(nullptr).size(), 2u);
    // The priority bounds are checked from both sides: 50 to 255 leaves the row with 100, and 0 to
    // 50 the row with 10.
    EXPECT_EQ(ALDBQuery(nullptr, 50, 255, u"", nullptr, nullptr, 0, 0), 1);
    EXPECT_EQ(ALDBQuery(nullptr, 0, 50, u"", nullptr, nullptr, 0, 0), 1);
}

TEST_P(AlarmHistoryRows, MarkedRowsLeaveTheQueries) {
    AlarmHistoryDatabase database(GetParam(), u"");
    CAlarmItem item = history_alarm(u"K1", 2, 2, hours_before_now(1));
    item.AckTime = hours_before_now(0);
    ASSERT_EQ(ALDBSaveItem(&item), 1);
    const CAlarmItem other = history_alarm(u"K2", 2, 2, hours_before_now(3));
    ASSERT_EQ(ALDBSaveItem(&other), 1);
    // A row is picked out by its three times, its type number and its message together. Here
    // everything fits but the type, 4 instead of 2, so no row is marked and the delete tick stays
    // 0.
    EXPECT_EQ(ALDBDeleteMessage(&item.StartTime, &item.AckTime, &item.NormTime, 4, u"Level high"),
              0)
        << "another type matches no row";
    EXPECT_EQ(ALEVGetDeleteTick(), 0u);
    uint32_t now = 99;
    platform::set_tick_source_for_testing([&now] { return now; });
    EXPECT_EQ(ALDBDeleteMessage(&item.StartTime, &item.AckTime, &item.NormTime, 2, u"Level high"),
              1);
    platform::set_tick_source_for_testing({});
    // The hand-driven source is gone by now, so 99 must be the tick that was kept when the row was
    // marked, not a fresh reading.
    EXPECT_EQ(ALEVGetDeleteTick(), 99u);
    const std::vector<CAlarmItem> rows = query_all(nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(count_of(rows[0].StartTime), count_of(other.StartTime));
}

TEST_P(AlarmHistoryRows, ExpiryKeepsRowsWithinTheLifetimeInAnyZone) {
    // A zone far east of UTC: a cut-off taken from the local wall clock would fall 14
    // hours late and take the row of 20 hours ago.
    ScopedTimeZone zone("Pacific/Kiritimati");
    // Built after the zone is set and destroyed before it is restored, so the runtime spends its
    // whole life in that zone.
    AlarmHistoryDatabase database(GetParam(), u"");
    const CAlarmItem old_row = history_alarm(u"Old", 1, 2, hours_before_now(48));
    const CAlarmItem recent_row = history_alarm(u"Recent", 1, 2, hours_before_now(20));
    ASSERT_EQ(ALDBSaveItem(&old_row), 1);
    ASSERT_EQ(ALDBSaveItem(&recent_row), 1);
    // A lifetime of 0 switches expiry off: even the row of 48 hours ago stays.
    ALEVSetLifeTime(0);
    EXPECT_EQ(ALDBDeleteOld(), 0);
    EXPECT_EQ(query_all(nullptr).size(), 2u);
    // One day puts the cut-off 24 hours back, between the rows of 48 and 20 hours ago. Moved by
    // the zone's 14 hours it would lie 10 hours back and take both.
    ALEVSetLifeTime(1);
    EXPECT_EQ(ALDBDeleteOld(), 1);
    const std::vector<CAlarmItem> rows = query_all(nullptr);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(count_of(rows[0].StartTime), count_of(recent_row.StartTime));
}

// With a format other than 1 every database call answers with its "nothing done" value: 0, or -1
// for the synchronisation status. Switching back then shows that the table wasn't touched.
TEST_P(AlarmHistoryRows, OtherFormatsLeaveTheDatabaseAlone) {
    AlarmHistoryDatabase database(GetParam(), u"");
    const CAlarmItem item = history_alarm(u"K1", 2, 2, hours_before_now(1));
    ASSERT_EQ(ALDBSaveItem(&item), 1);
    ALEVSetFormat(0);
    EXPECT_EQ(ALDBSaveItem(&item), 0);
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", nullptr, nullptr, 0, 0), 0);
    CAlarmItem read;
    EXPECT_EQ(ALDBNext(&read), 0);
    EXPECT_EQ(ALDBSyncStatus(), -1);
    EXPECT_EQ(ALDBDeleteMessage(&item.StartTime, &item.AckTime, &item.NormTime, 2, u"Level high"),
              0);
    ALEVSetLifeTime(1);
    EXPECT_EQ(ALDBDeleteOld(), 0);
    EXPECT_EQ(ALDBResetSave(), 0);
    // The format can change while the runtime is running. Had the refused save been stored, two
    // rows would be found here.
    ALEVSetFormat(1);
    EXPECT_EQ(query_all(nullptr).size(), 1u) << "the row saved before stays, alone";
}

TEST_P(AlarmHistoryRows, EventTimeColumnOrdersLimitedQueriesNewestFirst) {
    AlarmHistoryDatabase database(GetParam(), u"AddEventTimeColumn=1\r\nCustomFields=1\r\n");
    // This count goes with the two settings above, the event time column and one custom field.
    ASSERT_EQ(ALDBGetNumberColumns(), 21);
    // Keeps the exact times that were saved, since a later call of hours_before_now would read a
    // later clock and never match.
    std::map<uint64_t, uint64_t> acknowledgement_of_hours;
    // Saved in the order 5, 1, 3, which is neither rising nor falling, so the order of insertion
    // can't pass for newest first. The starts lie 10 hours further back, at 15, 11 and 13 hours.
    for (uint64_t hours : {5u, 1u, 3u}) {
        CAlarmItem item = history_alarm(u"E", 1, 2, hours_before_now(hours + 10));
        // The latest event of the record is its acknowledgement.
        item.AckTime = hours_before_now(hours);
        acknowledgement_of_hours[hours] = count_of(item.AckTime);
        item.CustomText = u"c";
        ASSERT_EQ(ALDBSaveItem(&item), 1);
    }
    // With a limit the count is cut as well: 2 of the 3 rows, those acknowledged 1 and 3 hours
    // ago.
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", nullptr, nullptr, 0, 2), 2);
    std::vector<uint64_t> acknowledged;
    CAlarmItem item;
    while (ALDBNext(&item) == 1) {
        acknowledged.push_back(count_of(item.AckTime));
        EXPECT_EQ(text(item.CustomText), u"c");
    }
    EXPECT_EQ(acknowledged,
              (std::vector<uint64_t>{acknowledgement_of_hours[1], acknowledgement_of_hours[3]}));
    // A window over the event time alone: the acknowledgement of 3 hours ago.
    const FILETIME from = hours_before_now(4);
    const FILETIME to = hours_before_now(2);
    // No start falls between 4 and 2 hours ago, and the acknowledgements of 5 and 1 hours ago lie
    // on either side, so exactly one row can match.
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", &from, &to, 0, 0), 1);
    EXPECT_EQ(query_all(nullptr).size(), 3u);
    // Both resets succeed under Format 1, and the query after them finds the rows again without
    // any further set-up.
    EXPECT_EQ(ALDBResetQuery(), 1);
    EXPECT_EQ(ALDBResetSave(), 1);
    EXPECT_EQ(query_all(nullptr).size(), 3u);
}

// Runs four saving and four querying threads at once, paired by group: writer 0 and its reader use
// group 1, writer 3 and its reader group 4. A row of a foreign group in a reader's walk would mean
// that the threads' queries got mixed up.
TEST_P(AlarmHistoryRows, ThreadsQueryTheirOwnConnectionsWhileOthersSave) {
    AlarmHistoryDatabase database(GetParam(), u"CustomFields=1\r\n");
    constexpr int writers = 4;
    constexpr int rows_per_writer = 20;
    // The table is made before the threads start: the library's first opening creates it.
    const CAlarmItem first = history_alarm(u"First", 100, 2, hours_before_now(0));
    ASSERT_EQ(ALDBSaveItem(&first), 1);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        // The writer number is captured by value because the loop goes on changing it. The failure
        // counter is shared by reference and outlives the threads, which are joined further down.
        threads.emplace_back([writer, &failures] {
            for (int row = 0; row < rows_per_writer; ++row) {
                // Groups start at 1, since element 0 of the group array would select all of them.
                CAlarmItem item = history_alarm(u"W", static_cast<uint16_t>(writer + 1), 2,
                                                hours_before_now(static_cast<uint64_t>(row)));
                item.CustomText = std::u16string(1, static_cast<char16_t>(u'a' + writer));
                if (ALDBSaveItem(&item) != 1) {
                    ++failures;
                    ADD_FAILURE() << "save failed";
                }
            }
        });
        threads.emplace_back([writer, &failures] {
            std::array<int32_t, 1001> groups{};
            groups[writer + 1] = 1;
            for (int pass = 0; pass < 5; ++pass) {
                // Count and walk have to come from the same thread, because ALDBNext goes on with
                // the query this thread started.
                const int count = ALDBQuery(groups.data(), 0, 255, u"", nullptr, nullptr, 0, 0);
                int read = 0;
                CAlarmItem item;
                while (ALDBNext(&item) == 1) {
                    ++read;
                    if (item.Group != writer + 1)
                        ++failures;
                }
                // The count is taken before the walk; rows saved in between are
                // walked too.
                if (count < 0 || read < count) {
                    ++failures;
                    ADD_FAILURE() << "query " << count << " read " << read;
                }
            }
            // Comes last in the thread, once its final walk is over, because the query belongs to
            // the data of this thread.
            VXFreeThreadData();
        });
    }
    // Joining comes before the counter and the rows are read, so the totals are final: 20 rows for
    // every group.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    std::array<int32_t, 1001> groups{};
    for (int writer = 0; writer < writers; ++writer) {
        groups.fill(0);
        groups[writer + 1] = 1;
        const std::vector<CAlarmItem> rows = query_all(groups.data());
        EXPECT_EQ(rows.size(), static_cast<size_t>(rows_per_writer));
        for (const CAlarmItem& row : rows)
            EXPECT_EQ(text(row.CustomText),
                      std::u16string(1, static_cast<char16_t>(u'a' + writer)));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AlarmHistoryRows,
                         ::testing::Values(Engine::sqlite, Engine::postgresql),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // letters, digits and underscores.
                             return info.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });
