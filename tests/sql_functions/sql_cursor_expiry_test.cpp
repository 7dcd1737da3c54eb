// The idle expiry of forgotten cursors on the test clocks (tick and UTC moved by hand),
// with the time-outs of [HvDB], and the limit of 32767 open cursors, shown with a library
// of the test's own whose connections cost nothing.
#include "tests/sql_functions/sql_functions_fixture.h"

#include "platform/module_table.h"
#include "siblings/sqlclient/sql_client_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <set>
#include <string>

namespace {

using namespace test_support;

// Two clocks moved by hand drive these tests: the tick decides whether an expiry run is due, and
// UTC decides how long a cursor has been idle. A run happens inside an ordinary cursor call, so a
// test moves the clocks first and then makes a call to see the effect.
class SqlCursorExpiryTest : public SqlFunctionFixture {
protected:
    void SetUp() override {
        SqlFunctionFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // set-up would go on for a test that is not going to run.
        if (IsSkipped())
            return;
        // Both sources capture this, so they must be dropped before the fixture is destroyed; the
        // base TearDown does that.
        platform::set_tick_source_for_testing([this] { return tick_.load(); });
        platform::set_utc_clock_source_for_testing(
            [this] { return platform::u64_to_filetime(utc_.load()); });
        // The time-outs are in minutes: with a cursor time-out of 1, a cursor idle 60 seconds
        // stays and one idle 61 seconds goes.
        set_timeouts(u"180", u"1");
    }
    static void set_timeouts(const char16_t* connection, const char16_t* cursor) {
        APSetStr(u"HvDB", u"ConnectionTimeout", connection);
        APSetStr(u"HvDB", u"CursorTimeout", cursor);
    }
    // The clocks move independently, so a cursor can be old while no run is due. UTC counts in
    // steps of 100 ns: 61 seconds add 610'000'000.
    void advance(uint64_t seconds, uint32_t milliseconds) {
        utc_ += seconds * 10'000'000ULL;
        tick_ += milliseconds;
    }
    // The cursor opens standing on its first row, which is why current_row gives 1 for a cursor
    // that is still open.
    static int open_t() {
        return evaluate(uR"(DBCURSOROPEN("Plant", "t", "", "", "N"))").integer();
    }
    // This is not a passive look: the call stamps the named cursor as used and may run the expiry.
    // A cursor that has been closed gives -10.
    static int current_row(int cursor) {
        return call(db_cursor_current_row, {integer(cursor)}).integer();
    }

    // The tick starts high enough that the first expiry run is due at once.
    std::atomic<uint32_t> tick_{10'000'000};
    // A fixed start, 1'700'000'000 seconds after the Unix epoch in steps of 100 ns, so the idle
    // times do not depend on the real clock.
    std::atomic<uint64_t> utc_{platform::filetime_unix_epoch + 1'700'000'000ULL * 10'000'000ULL};
};

TEST_P(SqlCursorExpiryTest, AnIdleCursorIsClosedByTheNextRunAMinuteAfterThePrevious) {
    const int idle = open_t(); // this open runs the expiry: the table's minute starts here
    const int busy = open_t();
    ASSERT_GT(idle, 0);
    ASSERT_GT(busy, 0);
    // Idle just over a minute, but the previous run is less than a minute ago.
    advance(61, 59'999);
    // Besides showing that no run took place, this call renews the last use of busy, so the run
    // one millisecond later finds it idle for 0 seconds.
    EXPECT_EQ(current_row(busy), 1);
    EXPECT_EQ(open_cursors(), 2);
    // A minute after the previous run: a call on another cursor closes the idle one.
    advance(0, 1);
    EXPECT_EQ(current_row(busy), 1);
    EXPECT_EQ(open_cursors(), 1);
    EXPECT_EQ(current_row(idle), -10);
    EXPECT_EQ(current_row(busy), 1);
}

// The limit is exclusive, and the cursor named in a call is stamped before the run that the same
// call starts. After both steps named has been idle 1 second and the other cursor 61.
TEST_P(SqlCursorExpiryTest, ACallNamingTheIdleCursorKeepsItAndSixtySecondsIsNotTooLong) {
    const int named = open_t();
    const int exactly_a_minute = open_t();
    ASSERT_GT(named, 0);
    advance(60, 60'000);
    // The named cursor is stamped before the run; the other is idle exactly 60 seconds.
    EXPECT_EQ(current_row(named), 1);
    EXPECT_EQ(open_cursors(), 2);
    // One second more of UTC takes the unnamed cursor over the limit, while a whole further minute
    // of ticks is needed to make the next run due.
    advance(1, 60'000);
    // An open runs the expiry too: the cursor now idle 61 seconds goes.
    const int fresh = open_t();
    ASSERT_GT(fresh, 0);
    EXPECT_EQ(current_row(exactly_a_minute), -10);
    EXPECT_EQ(current_row(named), 1);
    EXPECT_EQ(open_cursors(), 2);
}

// From 0xFFFFF000 to 5 the counter advances by only 4101 ms when the difference is taken modulo
// 2^32, well under a minute. The run takes place because the tick is lower than at the previous
// run.
TEST_P(SqlCursorExpiryTest, AWrappedTickCounterRunsTheExpiry) {
    tick_ = 0xFFFF'F000u;
    const int idle = open_t();
    const int busy = open_t();
    ASSERT_GT(idle, 0);
    // UTC alone moves here, making both cursors two minutes old; busy survives because the next
    // call names it.
    advance(120, 0);
    tick_ = 5; // the counter wrapped: below the previous run
    EXPECT_EQ(current_row(busy), 1);
    EXPECT_EQ(current_row(idle), -10);
}

// A cursor time-out of 0 takes the connection time-out, and a connection time-out of 0 counts as
// 180 minutes. So "3"/"0" closes after 180 seconds, and "0"/"0" after 10'800.
TEST_P(SqlCursorExpiryTest, TheTimeOutsOfHvDBCountZeroAsTheirDefaults) {
    const struct {
        const char16_t* connection;
        const char16_t* cursor;
        uint64_t idle_seconds;
        bool closed;
    } cases[] = {
        {u"0", u"0", 180 * 60, false}, {u"0", u"0", 180 * 60 + 1, true}, {u"0", u"2", 120, false},
        {u"0", u"2", 121, true},       {u"3", u"0", 180, false},         {u"3", u"0", 181, true},
        {u"180", u"1", 60, false},     {u"180", u"1", 61, true},
    };
    for (const auto& c : cases) {
        const std::string label = to_utf8(c.connection) + "/" + to_utf8(c.cursor) + " idle " +
                                  std::to_string(c.idle_seconds);
        set_timeouts(c.connection, c.cursor);
        // With a minute of ticks passed, the open below runs the expiry and starts a new minute,
        // so the 60'000 ms added later is exactly one period.
        advance(0, 60'000);
        const int cursor = open_t();
        ASSERT_GT(cursor, 0) << label;
        advance(c.idle_seconds, 60'000);
        // The run is started by opening another cursor, because a call naming the old one would
        // stamp it and keep it open.
        const int trigger = open_t();
        ASSERT_GT(trigger, 0) << label;
        EXPECT_EQ(current_row(cursor), c.closed ? -10 : 1) << label;
        // In the cases that expire, this number is already unknown and the close has nothing to
        // do, so its result is not checked.
        call(db_cursor_close, {integer(cursor)});
        call(db_cursor_close, {integer(trigger)});
        EXPECT_EQ(open_cursors(), 0) << label;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlCursorExpiryTest,
                         ::testing::Values(SqlEngine::sqlite, SqlEngine::postgresql), engine_name);

// A library of one-row cursors whose connections and cursors cost nothing.
namespace free_library {

// Connections and cursors draw from one counter. It starts at 1 because close_cursor takes 0 for
// no cursor.
std::atomic<uint32_t> next_handle{1};
// Raised by open and lowered by close, so it shows whether a connection is left behind after the
// room has shut down.
std::atomic<int> open_connections{0};
std::atomic<int> row_count{1};
std::atomic<int> cursor_closes{0};
// Runs inside HvDBCursor_MoveTo when set (a test holds a move there).
std::function<void()> during_move;

// Loading succeeds for whatever name is given, so the connection "Free" needs no configuration
// file.
int32_t config_load(ConnectionConfig*, const char16_t*, char16_t*, int32_t) {
    return 1;
}
int32_t create(const ConnectionConfig*, HvDBHandle* handle) {
    *handle = next_handle++;
    return 1;
}
int32_t open(HvDBHandle) {
    ++open_connections;
    return 1;
}
int32_t close(HvDBHandle) {
    --open_connections;
    return 1;
}
// Serves both the delete and the is-open entry, which take a single handle. A connection therefore
// counts as open whatever its handle.
int32_t one(HvDBHandle) {
    return 1;
}
int32_t get_property(HvDBHandle, const char16_t*, char16_t*, int32_t) {
    return 0;
}
// An empty text is written so that the caller does not read an uninitialised buffer; there must be
// room for one character.
int32_t last_error(HvDBHandle, char16_t* buffer, int32_t) {
    buffer[0] = 0;
    return 1;
}
int32_t open_table(HvDBHandle, const char16_t*, const char16_t*, const char16_t*,
                   const char16_t* const*, int32_t, int32_t, int32_t, int32_t, int32_t,
                   HvDBHandle* cursor) {
    *cursor = next_handle++;
    return 1;
}
// Serves the cursor's is-open, move-first and move-next entries. No position is kept here, so
// keeping within the rows is left to the caller.
int32_t pair(HvDBHandle, HvDBHandle) {
    return 1;
}
// A handle of 0 is answered with 0 and left out of the count, so cursor_closes tells of real
// closes alone.
int32_t close_cursor(HvDBHandle, HvDBHandle cursor) {
    if (cursor != 0)
        ++cursor_closes;
    return cursor != 0 ? 1 : 0;
}
int32_t count_one(HvDBHandle, HvDBHandle, int32_t* count) {
    *count = 1;
    return 1;
}
int32_t count_rows(HvDBHandle, HvDBHandle, int32_t* count) {
    *count = row_count.load();
    return 1;
}
// The hook runs on the calling thread and may block, which holds that thread inside the library
// for as long as a test wants.
int32_t move_to(HvDBHandle, HvDBHandle, int32_t) {
    if (during_move)
        during_move();
    return 1;
}
// The value is 7 in whichever row is asked for, so rows cannot be told apart by their values, only
// by the cursor's row number.
int32_t get_row(HvDBHandle, HvDBHandle, CHvValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        values[i].SetInt(7);
    return 1;
}
int32_t get_column(HvDBHandle, HvDBHandle, int32_t, HvDBColumnInfo* column) {
    column->name.assign(u"v");
    column->type = hvdb_integer;
    return 1;
}

void register_library() {
    using platform::to_entry_point;
    platform::register_module(
        u"HVDB.dll", {{"HvDBConnection_ConfigLoad", 0, to_entry_point(&config_load)},
                      {"HvDBConnection_Create", 0, to_entry_point(&create)},
                      {"HvDBConnection_Open", 0, to_entry_point(&open)},
                      {"HvDBConnection_Close", 0, to_entry_point(&close)},
                      {"HvDBConnection_Delete", 0, to_entry_point(&one)},
                      {"HvDBConnection_IsOpen", 0, to_entry_point(&one)},
                      {"HvDBConnection_GetPropertyString", 0, to_entry_point(&get_property)},
                      {"HvDBConnection_GetLastError", 0, to_entry_point(&last_error)},
                      {"HvDBCursor_OpenTable", 0, to_entry_point(&open_table)},
                      {"HvDBCursor_Close", 0, to_entry_point(&close_cursor)},
                      {"HvDBCursor_IsOpen", 0, to_entry_point(&pair)},
                      {"HvDBCursor_GetRowCount", 0, to_entry_point(&count_rows)},
                      {"HvDBCursor_GetColumnCount", 0, to_entry_point(&count_one)},
                      {"HvDBCursor_MoveFirst", 0, to_entry_point(&pair)},
                      {"HvDBCursor_MoveNext", 0, to_entry_point(&pair)},
                      {"HvDBCursor_MoveTo", 0, to_entry_point(&move_to)},
                      {"HvDBCursor_GetRow", 0, to_entry_point(&get_row)},
                      {"HvDBCursor_GetColumn", 0, to_entry_point(&get_column)}});
}

} // namespace free_library

class SqlCursorLimitTest : public BuiltinFixture {
protected:
    // The counters belong to the namespace and outlive a test, so they are set back here. The
    // library is registered before Renew, so that the new room works with it.
    void SetUp() override {
        BuiltinFixture::SetUp();
        free_library::row_count = 1;
        free_library::cursor_closes = 0;
        free_library::register_library();
        GetVoxtaneApp().m_history.Renew();
    }
    // The clock sources go first, since those of the expiry test refer to its locals, which no
    // longer exist. The first Renew closes leftover cursors while this library is still
    // registered; after the real library is back, the second gives later tests a new room.
    void TearDown() override {
        free_library::during_move = nullptr;
        platform::set_tick_source_for_testing({});
        platform::set_utc_clock_source_for_testing({});
        GetVoxtaneApp().m_history.Renew();
        RegisterSqlClientLibrary();
        GetVoxtaneApp().m_history.Renew();
    }
};

TEST_F(SqlCursorLimitTest, The32768thOpenCursorGetsMinus201) {
    const CMathValue connection = text(u"Free");
    const CMathValue table = text(u"t");
    std::set<int> numbers;
    // Numbers must lie between 1 and max_cursors and be distinct, so after max_cursors opens the
    // whole range is in use and no further number can be drawn.
    for (int i = 0; i < CCursorTable::max_cursors; ++i) {
        const CBuiltinOutcome opened = call(db_cursor_open, {connection, table});
        ASSERT_GT(opened.integer(), 0) << i;
        ASSERT_LE(opened.integer(), CCursorTable::max_cursors) << i;
        ASSERT_TRUE(numbers.insert(opened.integer()).second) << "number given twice: " << i;
    }
    EXPECT_EQ(SqlCursorTable().Count(), CCursorTable::max_cursors);
    // Each open cursor holds a connection of its own, so the two counts agree.
    EXPECT_EQ(free_library::open_connections.load(), CCursorTable::max_cursors);
    const CBuiltinOutcome refused = call(db_cursor_open, {connection, table});
    EXPECT_EQ(refused.integer(), -201);
    EXPECT_EQ(refused.quality(), 0);
    // Statements that read rows borrow a cursor and are refused the same way.
    EXPECT_EQ(call(db_select, {connection, table}).integer(), -201);
    // A closed number makes room for one more, under whatever number is drawn.
    const int closed = *numbers.begin();
    EXPECT_EQ(call(db_cursor_close, {integer(closed)}).integer(), 0);
    const int reopened = call(db_cursor_open, {connection, table}).integer();
    EXPECT_GT(reopened, 0);
    // The reopened cursor filled the one free place, so the table is at its limit again.
    EXPECT_EQ(call(db_cursor_open, {connection, table}).integer(), -201);
    // The room's shut-down closes every connection still open.
    GetVoxtaneApp().m_history.Renew();
    EXPECT_EQ(free_library::open_connections.load(), 0);
}

// One thread is held inside a move while the main thread starts an expiry run. The cursor in use
// must outlast the run, and the move must still finish properly.
TEST_F(SqlCursorLimitTest, TheExpiryPassesOverACursorInUse) {
    std::atomic<uint32_t> tick{10'000'000};
    std::atomic<uint64_t> utc{platform::filetime_unix_epoch + 1'700'000'000ULL * 10'000'000ULL};
    platform::set_tick_source_for_testing([&tick] { return tick.load(); });
    platform::set_utc_clock_source_for_testing(
        [&utc] { return platform::u64_to_filetime(utc.load()); });
    APSetStr(u"HvDB", u"CursorTimeout", u"1");
    // Three rows are reported so that the move to row 2 lies within the cursor.
    free_library::row_count = 3;
    const int cursor = call(db_cursor_open, {text(u"Free"), text(u"t")}).integer();
    ASSERT_GT(cursor, 0);

    // A move held inside the library while the cursor's last use grows old.
    std::mutex lock;
    std::condition_variable changed;
    bool moving = false;
    bool go = false;
    // The wait releases the lock, which lets the main thread take it to see moving and later to
    // set go.
    free_library::during_move = [&] {
        std::unique_lock<std::mutex> hold(lock);
        moving = true;
        changed.notify_all();
        changed.wait(hold, [&] { return go; });
    };
    // It starts at a value other than the success code 0, so the check at the end proves that the
    // move wrote its result.
    int moved = 1;
    std::thread mover([&] {
        CMathValue row = integer(2);
        CMathValue number = integer(cursor);
        CMathValue* arguments[] = {&number, &row};
        CMathValue result{};
        // A function's handler stands one place after its catalogue number, so number 279 is found
        // at index 280.
        BuiltinHandlerTable[db_cursor_move_to + 1](&result, 2, arguments);
        moved = result.payload.integer;
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        // The predicate covers a signal sent before this wait begins. From here on the move is
        // known to be inside the library.
        changed.wait(hold, [&] { return moving; });
    }
    // Ten minutes of UTC far exceed the time-out of one minute, and the minute of ticks makes a
    // run due.
    utc += 600ULL * 10'000'000ULL;
    tick += 60'000;
    // This open runs the expiry: the cursor in use is idle ten minutes, yet stays.
    CMathValue connection = text(u"Free");
    CMathValue table = text(u"t");
    CMathValue* open_arguments[] = {&connection, &table};
    CMathValue opened{};
    // This open has to return while the move is still held, because go is set only afterwards; an
    // open that waited for the cursor in use would hang the test.
    BuiltinHandlerTable[db_cursor_open + 1](&opened, 2, open_arguments);
    EXPECT_GT(opened.payload.integer, 0);
    EXPECT_EQ(SqlCursorTable().Count(), 2);
    EXPECT_EQ(free_library::cursor_closes.load(), 0);
    {
        // Set under the lock, so the change cannot fall between the hook's test of go and its
        // going to sleep.
        std::lock_guard<std::mutex> hold(lock);
        go = true;
    }
    changed.notify_all();
    // The join makes the thread's write to moved visible here, and ensures that the hook is no
    // longer running when it is cleared.
    mover.join();
    free_library::during_move = nullptr;
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(call(db_cursor_current_row, {integer(cursor)}).integer(), 2);
}

} // namespace
