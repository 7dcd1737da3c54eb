// The event history table on the database library's real engines (SQLite in a
// temporary folder and the test program's PostgreSQL server): its columns, rows saved
// by the logger and by EVDBSaveEvent, queries by type and time, row reads, marks and
// expiry.
#include "tests/alarms/event_logger_fixture.h"

#include "alarms/event_seams.h"
#include "exports/al.h"
#include "exports/ap.h"
#include "exports/ev.h"
#include "platform/clock.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

using namespace test_support;

namespace {

// The test parameter: it selects the connection written to the settings file and whether a missing
// PostgreSQL server skips the test.
enum class Engine { sqlite, postgresql };

// A FILETIME counts steps of 100 nanoseconds, 10,000,000 a second, so an hour is 3600 times that.
constexpr uint64_t filetime_per_hour = 36000000000ULL;

// Joins the two 32-bit halves of a FILETIME into one number, so that times can be compared and
// subtracted.
uint64_t count_of(FILETIME time) {
    return platform::filetime_to_u64(time);
}

std::u16string text(const CPelString<64>& value) {
    return std::u16string(value.GetString());
}

// The runtime on an application file with [Alarm] Format 1 (or the format given) and
// the given [EventLogger] lines, and "EventHistory.xml" naming a fresh table of the
// engine; the UTC clock stands at `now` and the logger is on.
class EventHistoryDatabase {
public:
    // The settings files are written while the argument for runtime is evaluated, so they exist
    // before it starts. The clock is replaced in the body because now is initialised after
    // runtime. The lambda reads now at each call, so a changed value takes effect at once.
    EventHistoryDatabase(Engine engine, std::u16string logger_lines, int format = 1)
        : runtime(write(product, engine, std::move(logger_lines), format)) {
        platform::set_utc_clock_source_for_testing([this] { return now; });
        switch_logger_on();
    }
    // The clock source holds this, so it is removed here, before the members are destroyed.
    ~EventHistoryDatabase() { platform::set_utc_clock_source_for_testing({}); }

    // With now at 12:00 UTC, 2 hours before gives 10:00 UTC on the same day.
    FILETIME hours_before_now(uint64_t hours) const {
        return platform::u64_to_filetime(count_of(now) - hours * filetime_per_hour);
    }

    // The order of these members matters: product is built before runtime, which is started on it,
    // and is destroyed after it, so the folder outlives its user.
    ProductFolder product;
    QuietRuntime runtime;
    FILETIME now = utc_time(2025, 3, 10, 12, 0, 0);

private:
    static const ProductFolder& write(const ProductFolder& product, Engine engine,
                                      std::u16string logger_lines, int format) {
        // The PostgreSQL server is shared between tests, so a table name must not repeat: the
        // process id separates test processes and the counter separates fixtures within one.
        static std::atomic<int> made{0};
        const std::string table =
            "events_" + std::to_string(getpid()) + "_" + std::to_string(++made);
        std::string half;
        if (engine == Engine::sqlite) {
            write_bytes(product.application_subfolder("config") / "events.db", "");
            half = "engine=\"sqlite\" database=\"events.db\"";
        } else {
            // Without a server the connection text stays empty. EventHistoryRows skips such tests
            // in SetUp, before a fixture is built.
            PostgresqlServer* server = PostgresqlServer::Shared();
            const std::string connection = server != nullptr ? server->ConnectionText() : "";
            half = "engine=\"postgresql\" database=\"" + connection + "\"";
        }
        // Just a primary database is named; the synchronisation test relies on there being no
        // secondary.
        write_bytes(product.application_subfolder("config") / "EventHistory.xml",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DatabaseConfiguration>\n"
                    "  <Primary " +
                        half + " table=\"" + table +
                        "\" timeout=\"30\"/>\n</DatabaseConfiguration>\n");
        // The [EventLogger] heading comes last, so the caller's lines fall under that section.
        product.write_application_file(ProductFolder::default_application_file() +
                                       u"[Alarm]\r\nFormat=" + to_u16(std::to_string(format)) +
                                       u"\r\n[EventLogger]\r\n" + logger_lines);
        // Handing the folder back lets the call stand as the argument of the runtime's
        // constructor.
        return product;
    }
};

// The text fields all differ, so a value saved to or read from the wrong column shows up. Bias is
// set to a value other than 0 because it is expected to read back as 0.
CEventInformation history_event(int type, FILETIME time, std::u16string_view message) {
    CEventInformation event;
    event.Type = static_cast<int16_t>(type);
    event.Time = time;
    event.Bias = -60;
    event.Info = u"TANK1";
    event.User = u"op";
    event.User_Full = u"Op Erator";
    event.Message = message;
    event.Value = u"15";
    event.Prev_Value = u"10";
    event.Station = u"ST1";
    event.Comment = u"checked";
    event.Source = u"Driver";
    return event;
}

// The messages of the rows a query gives, in its order; `count` gets its result.
std::vector<std::u16string> query_messages(const char16_t* type, const FILETIME* from,
                                           const FILETIME* to, int strict, int limit = 0,
                                           int* count = nullptr) {
    // EVDBQuery selects the rows and gives their number; EVDBNext then walks that result,
    // returning 1 for each row until none is left. A limit of 0 sets no limit.
    const int rows = EVDBQuery(0, 0, type, from, to, strict, limit);
    if (count != nullptr)
        *count = rows;
    std::vector<std::u16string> messages;
    CEventInformation event;
    while (EVDBNext(&event) == 1)
        messages.push_back(text(event.Message));
    return messages;
}

class EventHistoryRows : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without PostgreSQL still
        // runs the SQLite half.
        if (GetParam() == Engine::postgresql && PostgresqlServer::Shared() == nullptr)
            GTEST_SKIP() << PostgresqlServer::Failure();
    }
};

} // namespace

TEST_P(EventHistoryRows, ColumnsAreNamedFromTheApplicationFileAtTheirFirstUse) {
    EventHistoryDatabase database(GetParam(), u"Ev_Message=Text\r\n");
    // Asked before any other column call, so this call has to load the names itself. It counts
    // columns 0 to 11; the custom columns 12 to 21 have names but are not in the count.
    EXPECT_EQ(EVDBGetNumberColumns(), 12) << "as the first call since the start";
    EXPECT_EQ(EVDBGetNumberKeys(), 4);
    const char16_t* const* names = EVDBGetColumns();
    EXPECT_EQ(std::u16string(names[0]), u"Ev_Type");
    EXPECT_EQ(std::u16string(names[5]), u"Text");
    EXPECT_EQ(std::u16string(names[21]), u"Ev_Custom10");
    // -1 and 22 lie just outside the valid indices 0 to 21 and probe both edges.
    const struct {
        int index;
        const char16_t* name;
    } columns[] = {{-1, u""},           {0, u"Ev_Type"},      {5, u"Text"},
                   {11, u"Ev_Deleted"}, {21, u"Ev_Custom10"}, {22, u""}};
    for (const auto& column : columns)
        EXPECT_EQ(std::u16string(EVDBGetColumn(column.index)), column.name) << column.index;
    const int32_t* types = EVDBGetColumnTypes();
    const int32_t expected_types[] = {1, 5, 3, 3, 3, 3, 3, 3, 3, 3, 3, 0};
    for (int index = 0; index < 12; ++index)
        EXPECT_EQ(types[index], expected_types[index]) << index;
    // Index 12 is the first custom column, past the counted 12, yet its type can still be read.
    EXPECT_EQ(types[12], 3);
    const int32_t* keys = EVDBGetKeysArray();
    // Keys are column indices, not names: 5 is the message column, and it stays a key although it
    // is renamed to Text here.
    EXPECT_EQ(std::vector<int32_t>(keys, keys + 4), (std::vector<int32_t>{0, 1, 2, 5}));
    const int32_t* ordinals = EVDBGetColumnsArray();
    EXPECT_EQ(ordinals[0], 0);
    EXPECT_EQ(ordinals[21], 21);

    // The renamed column is the table's.
    const CEventInformation event = history_event(5, database.hours_before_now(1), u"Renamed");
    // The message comes back only if saving and querying agree on the configured column name.
    ASSERT_EQ(EVDBSaveEvent(&event), 1);
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0), std::vector<std::u16string>{u"Renamed"});
}

TEST_P(EventHistoryRows, ALoggedEventReadsBackFieldForField) {
    EventHistoryDatabase database(GetParam(), u"");
    const FILETIME time = database.hours_before_now(2);
    CEventInformation logged = history_event(7, time, u"Level high");
    // Set so that the check for an empty CustomText below means something: the value was there
    // when the event was logged.
    logged.CustomText = u"not\tstored";
    uint32_t tick = 777;
    // The lambda refers to the local tick, so the source is removed again before tick goes out of
    // scope.
    platform::set_tick_source_for_testing([&tick] { return tick; });
    EVGenerateEvent(&logged);
    platform::set_tick_source_for_testing({});
    EXPECT_EQ(ALEVDBGetTick(), 777u) << "the save stamps the database tick";
    EXPECT_TRUE(std::filesystem::is_empty(database.product.application_subfolder("alarm")))
        << "no day file with format 1";

    EXPECT_EQ(EVDBQuery(0, 0, u"", nullptr, nullptr, 0, 0), 1);
    CEventInformation back;
    // A leftover value shows that EVDBNext overwrites the record it is given: the comment has to
    // become the stored one.
    back.Comment = u"stale";
    ASSERT_EQ(EVDBNext(&back), 1);
    EXPECT_EQ(back.Type, 7);
    EXPECT_EQ(count_of(back.Time), count_of(time));
    // The event went in with a bias of -60, so the bias is lost on the way through the table,
    // while the time comes back exactly.
    EXPECT_EQ(back.Bias, 0);
    EXPECT_EQ(text(back.Info), u"TANK1");
    EXPECT_EQ(text(back.User), u"op");
    EXPECT_EQ(text(back.User_Full), u"Op Erator");
    EXPECT_EQ(text(back.Message), u"Level high");
    EXPECT_EQ(text(back.Value), u"15");
    EXPECT_EQ(text(back.Prev_Value), u"10");
    EXPECT_EQ(text(back.Station), u"ST1");
    EXPECT_EQ(text(back.Comment), u"checked");
    EXPECT_EQ(text(back.Source), u"Driver");
    EXPECT_EQ(text(back.CustomText), u"") << "custom fields are not stored";
    EXPECT_EQ(EVDBNext(&back), 0) << "past the last row";
    // Asking again after the end gives 0 once more; the reader does not start over.
    EXPECT_EQ(EVDBNext(&back), 0);
    EXPECT_EQ(EVDBNext(nullptr), 0);
}

TEST_P(EventHistoryRows, EmptyTextsAreStoredAsOneBlank) {
    EventHistoryDatabase database(GetParam(), u"");
    CEventInformation event = history_event(5, database.hours_before_now(1), u"Blank");
    event.Comment = u"";
    event.Source = u"";
    ASSERT_EQ(EVDBSaveEvent(&event), 1);
    ASSERT_EQ(EVDBQuery(0, 0, u"", nullptr, nullptr, 0, 0), 1);
    CEventInformation back;
    ASSERT_EQ(EVDBNext(&back), 1);
    // The blank is not turned back on reading, so a caller cannot tell an empty comment from a
    // single space.
    EXPECT_EQ(text(back.Comment), u" ");
    EXPECT_EQ(text(back.Source), u" ");
    EXPECT_EQ(EVDBNext(nullptr), 0) << "a null record reads nothing";
    EXPECT_EQ(EVDBNext(&back), 0);
}

TEST_P(EventHistoryRows, QueriesSelectByTypeNameAndStrictOrInclusiveTimes) {
    EventHistoryDatabase database(GetParam(), u"");
    // The three events stand at 09:00, 10:00 and 11:00 UTC, and the windows below use these exact
    // times as bounds, so inclusive and strict comparisons give different rows.
    const FILETIME first = database.hours_before_now(3);
    const FILETIME second = database.hours_before_now(2);
    const FILETIME third = database.hours_before_now(1);
    for (const CEventInformation& event :
         {history_event(7, first, u"first"), history_event(5, second, u"second"),
          history_event(7, third, u"third")})
        ASSERT_EQ(EVDBSaveEvent(&event), 1);

    using Messages = std::vector<std::u16string>;
    int count = 0;
    // The type is given by its name, which here selects the events of type 7. The next check shows
    // that upper and lower case are treated alike.
    EXPECT_EQ(query_messages(u"Tags Change", nullptr, nullptr, 0, 0, &count),
              (Messages{u"first", u"third"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(query_messages(u"tags change", nullptr, nullptr, 0), (Messages{u"first", u"third"}));
    // An unknown name gives no rows at all; it does not fall back to every type.
    EXPECT_EQ(query_messages(u"Tags Changes", nullptr, nullptr, 0, 0, &count), Messages{});
    EXPECT_EQ(count, 0) << "no such type: nothing is queried";

    // Strict does not act the same on both ends. With both bounds given, just the lower one
    // becomes exclusive: 09:00 to 10:00 drops "first" but keeps "second". An upper bound alone
    // does become exclusive, so up to 10:00 gives "first" and leaves "second" out.
    const struct {
        const char* name;
        const FILETIME* from;
        const FILETIME* to;
        int strict;
        Messages expected;
    } windows[] = {
        {"from and to", &first, &second, 0, {u"first", u"second"}},
        {"strict from and to", &first, &second, 1, {u"second"}},
        {"only to", nullptr, &second, 0, {u"first", u"second"}},
        {"strict, only to", nullptr, &second, 1, {u"first"}},
        {"only from", &second, nullptr, 0, {u"second", u"third"}},
        {"strict, only from", &second, nullptr, 1, {u"third"}},
    };
    for (const auto& window : windows)
        EXPECT_EQ(query_messages(u"", window.from, window.to, window.strict), window.expected)
            << window.name;
    // The limit changes the order as well: 2 of the three rows come newest first, while the
    // queries without a limit above give the oldest first.
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0, 2), (Messages{u"third", u"second"}))
        << "a limit takes the newest first";
}

TEST_P(EventHistoryRows, DeletedRowsAreLeftOutOfQueries) {
    EventHistoryDatabase database(GetParam(), u"");
    // Both rows share time and type and differ in the message alone, so deleting one shows that
    // the message takes part in the match.
    const FILETIME time = database.hours_before_now(1);
    const CEventInformation kept = history_event(5, time, u"kept");
    const CEventInformation gone = history_event(5, time, u"gone");
    ASSERT_EQ(EVDBSaveEvent(&kept), 1);
    ASSERT_EQ(EVDBSaveEvent(&gone), 1);
    uint32_t tick = 4242;
    // Set before the failed delete too: the tick still reading 0 after it proves that a delete
    // without a match stamps nothing.
    platform::set_tick_source_for_testing([&tick] { return tick; });
    EXPECT_EQ(EVDBDeleteMessage(&time, 6, u"gone"), 0) << "another type";
    EXPECT_EQ(ALEVGetDeleteTick(), 0u);
    EXPECT_EQ(EVDBDeleteMessage(&time, 5, u"gone"), 1);
    EXPECT_EQ(ALEVGetDeleteTick(), 4242u);
    platform::set_tick_source_for_testing({});
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0), std::vector<std::u16string>{u"kept"});
}

// The rows hold UTC times: the lifetime is counted back from the UTC clock, whatever the
// zone (a cut-off from the local clock would be nine hours off here).
TEST_P(EventHistoryRows, DeleteOldCountsTheLifetimeBackFromTheUtcClock) {
    // Tokyo is nine hours ahead of UTC, so the clock's 12:00 UTC on 10 March is 21:00 there. The
    // zone is set before the runtime starts.
    ScopedTimeZone tokyo("Asia/Tokyo");
    EventHistoryDatabase database(GetParam(), u"");
    // The rows stand at 06:00 and 16:00 UTC on 9 March. One day back from the UTC clock is 12:00
    // on 9 March, between the two. Counted from Tokyo's local clock it would be 21:00, and
    // "recent" would go as well.
    const CEventInformation old = history_event(5, database.hours_before_now(30), u"old");
    const CEventInformation recent = history_event(5, database.hours_before_now(20), u"recent");
    ASSERT_EQ(EVDBSaveEvent(&old), 1);
    ASSERT_EQ(EVDBSaveEvent(&recent), 1);
    ALEVSetLifeTime(0);
    EXPECT_EQ(EVDBDeleteOld(), 0) << "lifetime 0 keeps everything";
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0).size(), 2u);
    ALEVSetLifeTime(1);
    // The result is the number of rows removed, here just "old".
    EXPECT_EQ(EVDBDeleteOld(), 1);
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0), std::vector<std::u16string>{u"recent"});
}

TEST_P(EventHistoryRows, ConnectionsAreResetAndSynchronised) {
    EventHistoryDatabase database(GetParam(), u"");
    const CEventInformation event = history_event(5, database.hours_before_now(1), u"synced");
    ASSERT_EQ(EVDBSaveEvent(&event), 1);
    // Both connections are reset after the save, so the query that follows has to work on a new
    // one and still find the row.
    EXPECT_EQ(EVDBResetSave(), 1);
    EXPECT_EQ(EVDBResetQuery(), 1);
    EXPECT_EQ(query_messages(u"", nullptr, nullptr, 0), std::vector<std::u16string>{u"synced"});
    // -1 is the status when no connection is open, as the test with another format shows.
    EXPECT_NE(EVDBSyncStatus(), -1);
    CVar tags[4] = {};
    EXPECT_EQ(EVDBGetUpdateTags(tags, 4), 0) << "no secondary database, nothing to refresh";
    EXPECT_EQ(EVDBSync(nullptr, nullptr), 0);
}

TEST_P(EventHistoryRows, AnotherFormatOpensNoConnection) {
    // Format 0 with the same EventHistory.xml in place: the format alone decides that the database
    // is left unused, and the calls report that with 0, or -1 for the status, without failing.
    EventHistoryDatabase database(GetParam(), u"", 0);
    const CEventInformation event = history_event(5, database.hours_before_now(1), u"file");
    EXPECT_EQ(EVDBSaveEvent(&event), 0);
    EXPECT_EQ(EVDBSyncStatus(), -1);
    EXPECT_EQ(EVDBQuery(0, 0, u"", nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(EVDBDeleteOld(), 0);
    EXPECT_EQ(EVDBResetSave(), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, EventHistoryRows,
                         ::testing::Values(Engine::sqlite, Engine::postgresql),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             // The name becomes part of the test's full name, where GoogleTest
                             // accepts just letters, digits and underscores.
                             return info.param == Engine::sqlite ? "SQLite" : "PostgreSQL";
                         });
