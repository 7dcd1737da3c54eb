// Tests of the SQL client library's wrappers: the failure results when the library or one
// entry point is missing, what the wrappers pass, the closing of connections, and the
// opening of named connections (the path, the names refused, the delimiters). The library
// is a small one of the test's own, registered as "HVDB.dll"; each test starts with a
// fresh binding (a renewed history room) and a configuration folder of its own.
#include "history/sql_client.h"

#include "exports/ap.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "platform/module_table.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::to_entry_point;

// What the test's library saw and will answer.
struct FakeLibrary {
    // A load is recorded even when it is then answered with a failure, so an empty list proves
    // that a wrapper stopped before it reached the library.
    std::vector<std::u16string> loaded_paths;
    std::vector<std::string> calls; // "create", "close 1", "delete 1", ...
    std::map<std::u16string, std::u16string> properties;
    int32_t delete_result = 1;
    // Handles count up from 1, because 0 stands for no connection. A second successful create
    // therefore shows up as "create 2".
    HvDBHandle next_handle = 1;
    std::u16string table, condition, order;
    // The fields that start at -1 hold a value the tests never expect, so an argument that did not
    // arrive cannot pass for a real 0.
    int32_t column_count = -1;
    bool columns_null = false;
    int32_t read_only = -1;
    int32_t max_rows = -1;
};
// The entry points are plain functions with no context argument, so they share this one object.
// SetUp replaces it, which keeps the records of one test out of the next.
FakeLibrary fake;

// Copies at most size - 1 units and then ends the text, so a long text is cut and never overruns
// the buffer. The size must be at least 1, as one unit goes to the terminator.
void copy_text(std::u16string_view text, char16_t* buffer, int32_t size) {
    const size_t length = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, length);
    buffer[length] = 0;
}

int32_t fake_config_load(ConnectionConfig* config, const char16_t* path, char16_t* error,
                         int32_t size) {
    fake.loaded_paths.emplace_back(path);
    // The word is looked for in the whole path, so a test asks for a failed load just by the
    // connection name it passes.
    if (std::u16string_view(path).find(u"Unreadable") != std::u16string_view::npos) {
        copy_text(u"cannot read the file", error, size);
        return 0;
    }
    config->engine.assign(u"sqlite");
    return 1;
}
int32_t fake_create(const ConnectionConfig*, HvDBHandle* handle) {
    *handle = fake.next_handle++;
    fake.calls.push_back("create " + std::to_string(*handle));
    return 1;
}
int32_t fake_open(HvDBHandle handle) {
    return handle != 0 ? 1 : 0;
}
int32_t fake_close(HvDBHandle handle) {
    fake.calls.push_back("close " + std::to_string(handle));
    return 1;
}
// The call is logged before the answer is given, so a delete that fails still appears in the list
// of calls.
int32_t fake_delete(HvDBHandle handle) {
    fake.calls.push_back("delete " + std::to_string(handle));
    return fake.delete_result;
}
int32_t fake_is_open(HvDBHandle handle) {
    return handle != 0 ? 1 : 0;
}
// A property that is not in the map gives 0 and leaves the buffer untouched. The delimiter tests
// use this to leave out one half of a pair.
int32_t fake_get_property(HvDBHandle, const char16_t* name, char16_t* buffer, int32_t size) {
    const auto found = fake.properties.find(name);
    if (found == fake.properties.end())
        return 0;
    copy_text(found->second, buffer, size);
    return 1;
}
// The count 3 differs from the returned 1, so the expected result 3 shows that the wrapper hands
// back the count and not the success flag.
int32_t fake_execute(HvDBHandle, const char16_t*, int32_t, int32_t, int32_t* count) {
    *count = 3;
    return 1;
}
int32_t fake_get_last_error(HvDBHandle, char16_t* buffer, int32_t size) {
    copy_text(u"the library's error", buffer, size);
    return 1;
}
// The texts are copied so that they can be compared after the call has returned. Of the column
// array only whether it was null is kept. The cursor handle 7 differs from the 8 of fake_open_sql,
// which tells the two ways of opening apart.
int32_t fake_open_table(HvDBHandle, const char16_t* table, const char16_t* condition,
                        const char16_t* order, const char16_t* const* columns, int32_t count,
                        int32_t, int32_t, int32_t max_rows, int32_t, HvDBHandle* cursor) {
    fake.table = table;
    fake.condition = condition;
    fake.order = order;
    fake.columns_null = columns == nullptr;
    fake.column_count = count;
    fake.max_rows = max_rows;
    *cursor = 7;
    return 1;
}
int32_t fake_open_sql(HvDBHandle, const char16_t*, int32_t read_only, int32_t, int32_t max_rows,
                      int32_t, HvDBHandle* cursor) {
    fake.read_only = read_only;
    fake.max_rows = max_rows;
    *cursor = 8;
    return 1;
}
// Serves the close, open state, first and next row calls of cursors, which all take the same two
// handles. The answer depends on the cursor handle alone, so a connection handle of 0 does not
// matter here.
int32_t fake_pair(HvDBHandle, HvDBHandle cursor) {
    return cursor != 0 ? 1 : 0;
}
// Like the 4 of fake_column_count, the 5 cannot be confused with the success flag 1 or with the
// other count.
int32_t fake_row_count(HvDBHandle, HvDBHandle, int32_t* count) {
    *count = 5;
    return 1;
}
int32_t fake_column_count(HvDBHandle, HvDBHandle, int32_t* count) {
    *count = 4;
    return 1;
}
// Only row 2 succeeds, so a MoveTo(2) that returns 1 also proves that the row number was passed
// on.
int32_t fake_move_to(HvDBHandle, HvDBHandle, int32_t row) {
    return row == 2 ? 1 : 0;
}
// Each value is its index plus 10. The second value of a row is therefore 11, which
// every_operation checks.
int32_t fake_get_row(HvDBHandle, HvDBHandle, CHvValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        values[i].SetInt(i + 10);
    return 1;
}
// The name and type are unlike those of a fresh record, which has the type text, so a filled
// record can be told from one left alone.
int32_t fake_get_column(HvDBHandle, HvDBHandle, int32_t, HvDBColumnInfo* column) {
    column->name.assign(u"Level");
    column->type = hvdb_double;
    return 1;
}

// Entries are found by their text names, and nothing ties a name to the signature of its function
// at compile time. A changed parameter list has to be changed here by hand as well.
void register_fake_library() {
    platform::register_module(
        u"HVDB.dll", {{"HvDBConnection_ConfigLoad", 0, to_entry_point(&fake_config_load)},
                      {"HvDBConnection_Create", 0, to_entry_point(&fake_create)},
                      {"HvDBConnection_Open", 0, to_entry_point(&fake_open)},
                      {"HvDBConnection_Close", 0, to_entry_point(&fake_close)},
                      {"HvDBConnection_Delete", 0, to_entry_point(&fake_delete)},
                      {"HvDBConnection_IsOpen", 0, to_entry_point(&fake_is_open)},
                      {"HvDBConnection_GetPropertyString", 0, to_entry_point(&fake_get_property)},
                      {"HvDBConnection_Execute", 0, to_entry_point(&fake_execute)},
                      {"HvDBConnection_GetLastError", 0, to_entry_point(&fake_get_last_error)},
                      {"HvDBCursor_OpenTable", 0, to_entry_point(&fake_open_table)},
                      {"HvDBCursor_OpenSQL", 0, to_entry_point(&fake_open_sql)},
                      {"HvDBCursor_Close", 0, to_entry_point(&fake_pair)},
                      {"HvDBCursor_IsOpen", 0, to_entry_point(&fake_pair)},
                      {"HvDBCursor_GetRowCount", 0, to_entry_point(&fake_row_count)},
                      {"HvDBCursor_GetColumnCount", 0, to_entry_point(&fake_column_count)},
                      {"HvDBCursor_MoveFirst", 0, to_entry_point(&fake_pair)},
                      {"HvDBCursor_MoveNext", 0, to_entry_point(&fake_pair)},
                      {"HvDBCursor_MoveTo", 0, to_entry_point(&fake_move_to)},
                      {"HvDBCursor_GetRow", 0, to_entry_point(&fake_get_row)},
                      {"HvDBCursor_GetColumn", 0, to_entry_point(&fake_get_column)}});
}

class SqlClientTest : public ::testing::Test {
protected:
    // The room is renewed after the library is registered, so the first wrapper call of the test
    // looks its entry points up in this library. The folder is made before its path is set as the
    // configuration path.
    void SetUp() override {
        fake = FakeLibrary();
        register_fake_library();
        GetVoxtaneApp().m_history.Renew();
        std::filesystem::create_directories(config_folder());
        APSetAppConfigPath(test_support::path_text(config_folder()).c_str());
    }
    // Hidden entries are shown again here as well as in the tests, because a failed ASSERT leaves
    // a test before its own clean-up. The last renewal keeps a binding made with something hidden
    // from reaching the next test.
    void TearDown() override {
        platform::set_module_hidden(u"HVDB.dll", false);
        for (int entry = 0; entry < static_cast<int>(SqlClientEntry::count); ++entry)
            platform::set_entry_point_hidden(
                u"HVDB.dll", SqlClientEntryName(static_cast<SqlClientEntry>(entry)), false);
        APSetAppConfigPath(nullptr);
        GetVoxtaneApp().m_history.Renew();
    }
    std::filesystem::path config_folder() const { return folder_ / "config"; }
    // The closing slash makes this the exact prefix of a loaded path, which the length test counts
    // on.
    std::u16string config_text() const { return test_support::path_text(config_folder()) + u"/"; }

    test_support::TemporaryFolder folder_;
};

// One operation of the wrappers on an open connection and cursor, with the entry point
// it needs, its result when that entry point is there and when it is missing.
struct Operation {
    const char* entry;
    // Returns one number that covers both the wrapper's result and its side effects. A wrong side
    // effect gives a number that is neither the success nor the failure value.
    std::function<int(CHvDBConnection&, CHvDBCursor&)> run;
    int success;
    int failure;
};

// The list is in running order: the cursor's Close comes last, because the operations before it
// need the shared cursor open. The connection's own create, open, close and delete are not in the
// list, as they would change the handle the other operations share.
std::vector<Operation> every_operation() {
    return {
        {"HvDBConnection_IsOpen", [](CHvDBConnection& c, CHvDBCursor&) { return c.IsOpen(); }, 1,
         0},
        {"HvDBConnection_GetPropertyString",
         [](CHvDBConnection& c, CHvDBCursor&) {
             char16_t buffer[10];
             return c.GetPropertyString(u"TableDelimiterPrefix", buffer);
         },
         1, 0},
        {"HvDBConnection_Execute",
         [](CHvDBConnection& c, CHvDBCursor&) { return c.Execute(u"DELETE FROM t"); }, 3, -1},
        {"HvDBConnection_GetLastError",
         [](CHvDBConnection& c, CHvDBCursor&) {
             // The stale text shows whether a failure clears the buffer. Success leaves a text, so
             // 1 + 100 gives 101; a cleared failure gives 0; a failure that left "stale" in place
             // would give 100.
             char16_t buffer[1025] = u"stale";
             const int result = c.GetLastError(buffer);
             return buffer[0] == 0 ? result : result + 100;
         },
         101, 0},
        {"HvDBCursor_OpenTable",
         [](CHvDBConnection& c, CHvDBCursor&) {
             // A cursor of its own keeps the shared one on its handles 1 and 7. Its handles are
             // set back to 0 before it goes out of scope, since no real cursor stands behind them.
             CHvDBCursor cursor;
             const int result = cursor.OpenTable(&c, u"t", u"", u"", nullptr, 0, 10);
             const bool cleared = cursor.ConnectionHandle() == 0 && cursor.CursorHandle() == 0;
             cursor.SetHandles(0, 0);
             // A failed open must also leave both handles at 0. If it does not, -5 is returned,
             // which matches neither expected result.
             return result == 0 && !cleared ? -5 : result;
         },
         1, 0},
        {"HvDBCursor_OpenSQL",
         [](CHvDBConnection& c, CHvDBCursor&) {
             CHvDBCursor cursor;
             const int result = cursor.OpenSQL(&c, u"SELECT 1", 10, true);
             const bool cleared = cursor.ConnectionHandle() == 0 && cursor.CursorHandle() == 0;
             cursor.SetHandles(0, 0);
             return result == 0 && !cleared ? -5 : result;
         },
         1, 0},
        {"HvDBCursor_IsOpen", [](CHvDBConnection&, CHvDBCursor& k) { return k.IsOpen(); }, 1, 0},
        {"HvDBCursor_GetRowCount", [](CHvDBConnection&, CHvDBCursor& k) { return k.GetRowCount(); },
         5, 0},
        {"HvDBCursor_GetColumnCount",
         [](CHvDBConnection&, CHvDBCursor& k) { return k.GetColumnCount(); }, 4, 0},
        {"HvDBCursor_MoveFirst", [](CHvDBConnection&, CHvDBCursor& k) { return k.MoveFirst(); }, 1,
         0},
        {"HvDBCursor_MoveNext", [](CHvDBConnection&, CHvDBCursor& k) { return k.MoveNext(); }, 1,
         0},
        {"HvDBCursor_MoveTo", [](CHvDBConnection&, CHvDBCursor& k) { return k.MoveTo(2); }, 1, 0},
        {"HvDBCursor_GetRow",
         [](CHvDBConnection&, CHvDBCursor& k) {
             CHvValue row[2];
             const int result = k.GetRow(row, 2);
             // The added 50 marks every outcome but full success: a failed call gives 0 + 50 = 50,
             // and a call that succeeds with a wrong value gives 51.
             return result == 1 && row[1].GetInt() == 11 ? 1 : result + 50;
         },
         1, 50},
        {"HvDBCursor_GetColumn",
         [](CHvDBConnection&, CHvDBCursor& k) {
             HvDBColumnInfo column;
             const int result = k.GetColumn(0, column);
             // A failure leaves the record as it was made.
             if (result == 0)
                 return column.type == hvdb_text && column.size == 256 ? 0 : -5;
             // The codes -5 and -6 match neither expected result, so a changed record after a
             // failure, or a wrong name after a success, fails the comparison.
             return column.name.view() == u"Level" ? 1 : -6;
         },
         1, 0},
        {"HvDBCursor_Close", [](CHvDBConnection&, CHvDBCursor& k) { return k.Close(); }, 1, 0},
    };
}

TEST_F(SqlClientTest, AHiddenLibraryGivesEveryOperationItsFailure) {
    // The library is hidden before the first wrapper call, while the binding renewed by SetUp has
    // not yet looked anything up.
    platform::set_module_hidden(u"HVDB.dll", true);
    CHvDBConnection connection;
    // The old text must be gone afterwards: the library is not there to give an error, so the
    // caller gets an empty one.
    CPelString<64> error(u"stale");
    std::vector<std::u16string> delimiters;
    EXPECT_EQ(OpenNamedConnection(connection, &delimiters, u"Demo", &error), 0);
    EXPECT_EQ(std::u16string_view(error.GetString()), u"");
    EXPECT_TRUE(delimiters.empty());
    EXPECT_EQ(connection.Open(ConnectionConfig()), 0);
    // Closing a connection that was never opened counts as success, even without the library.
    EXPECT_EQ(connection.Close(), 1);

    CHvDBCursor cursor;
    // With handles other than 0 the fakes would answer with success, so a failure here can only
    // come from the missing library.
    cursor.SetHandles(1, 7);
    for (const Operation& operation : every_operation())
        EXPECT_EQ(operation.run(connection, cursor), operation.failure) << operation.entry;
    cursor.SetHandles(0, 0);
    EXPECT_TRUE(fake.calls.empty());
}

// Hides each entry point in turn and runs the whole list against it. With 15 operations that makes
// 225 checks, of which 15 expect a failure.
TEST_F(SqlClientTest, OneHiddenEntryPointFailsOnlyItsOperation) {
    // Without this property the fake would answer 0, and the property operation would look failed
    // in every round.
    fake.properties = {{u"TableDelimiterPrefix", u"["}};
    for (const Operation& hidden : every_operation()) {
        // A binding keeps what it looked up, so each round needs a new one, made after its own
        // entry is hidden.
        GetVoxtaneApp().m_history.Renew();
        ASSERT_TRUE(platform::set_entry_point_hidden(u"HVDB.dll", hidden.entry, true));
        CHvDBConnection connection;
        connection.SetHandle(1);
        CHvDBCursor cursor;
        cursor.SetHandles(1, 7);
        for (const Operation& operation : every_operation()) {
            const int expected = std::string_view(operation.entry) == hidden.entry
                                     ? operation.failure
                                     : operation.success;
            EXPECT_EQ(operation.run(connection, cursor), expected)
                << operation.entry << " with " << hidden.entry << " hidden";
        }
        platform::set_entry_point_hidden(u"HVDB.dll", hidden.entry, false);
        cursor.SetHandles(0, 0);
        connection.SetHandle(0);
    }
}

TEST_F(SqlClientTest, OpeningWithoutCreateOrOpenFailsAndCloseSkipsWhatIsMissing) {
    for (const char* missing : {"HvDBConnection_Create", "HvDBConnection_Open"}) {
        GetVoxtaneApp().m_history.Renew();
        platform::set_entry_point_hidden(u"HVDB.dll", missing, true);
        CHvDBConnection connection;
        EXPECT_EQ(connection.Open(ConnectionConfig()), 0) << missing;
        platform::set_entry_point_hidden(u"HVDB.dll", missing, false);
    }
    GetVoxtaneApp().m_history.Renew();
    platform::set_entry_point_hidden(u"HVDB.dll", "HvDBConnection_Close", true);
    // This clears the log but not the handle counter. The "create 1" expected below therefore also
    // proves that neither failed open had got as far as creating a connection, not even the one
    // with only the open entry missing.
    fake.calls.clear();
    {
        CHvDBConnection connection;
        ASSERT_EQ(connection.Open(ConnectionConfig()), 1);
        // With the close entry missing, Close goes straight on to the delete, reports success and
        // gives up the handle.
        EXPECT_EQ(connection.Close(), 1);
        EXPECT_EQ(connection.Handle(), 0u);
    }
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"create 1", "delete 1"}));
}

// After a failed delete the connection still holds its handle, so the library's object is not lost
// and the closing can be tried again.
TEST_F(SqlClientTest, ACloseWhoseDeleteFailsKeepsTheHandleAndTheNextOpenClosesIt) {
    CHvDBConnection connection;
    ASSERT_EQ(connection.Open(ConnectionConfig()), 1);
    fake.delete_result = 0;
    EXPECT_EQ(connection.Close(), 0);
    EXPECT_EQ(connection.Handle(), 1u);
    fake.delete_result = 1;
    ASSERT_EQ(connection.Open(ConnectionConfig()), 1);
    EXPECT_EQ(connection.Handle(), 2u);
    // The first close and delete of handle 1 come from the failed Close. The second pair comes
    // from the next Open, which gets rid of the old handle before it creates handle 2.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"create 1", "close 1", "delete 1", "close 1",
                                                    "delete 1", "create 2"}));
}

TEST_F(SqlClientTest, CursorsPassTheirArgumentsAndTheReadOnlyRequest) {
    CHvDBConnection connection;
    connection.SetHandle(1);
    CHvDBCursor cursor;
    const char16_t* columns[] = {u"Name", u"Level"};
    ASSERT_EQ(cursor.OpenTable(&connection, u"Tanks", u"Level > 2", u"Name", columns, 2, 50), 1);
    EXPECT_EQ(cursor.ConnectionHandle(), 1u);
    EXPECT_EQ(cursor.CursorHandle(), 7u);
    EXPECT_EQ(fake.table, u"Tanks");
    EXPECT_EQ(fake.condition, u"Level > 2");
    EXPECT_EQ(fake.order, u"Name");
    EXPECT_EQ(fake.column_count, 2);
    EXPECT_FALSE(fake.columns_null);
    EXPECT_EQ(fake.max_rows, 50);

    // With a count of 0 the wrapper passes null for the columns, although the array given here is
    // not null.
    ASSERT_EQ(cursor.OpenTable(&connection, u"Tanks", u"", u"", columns, 0, 5), 1);
    EXPECT_TRUE(fake.columns_null);
    EXPECT_EQ(fake.column_count, 0);

    for (const bool read_only : {true, false}) {
        // The fake does not look at the connection handle, so the open succeeds with none and the
        // handle 0 can be seen in the cursor.
        ASSERT_EQ(cursor.OpenSQL(nullptr, u"SELECT 1", 9, read_only), 1);
        EXPECT_EQ(fake.read_only, read_only ? 1 : 0);
        EXPECT_EQ(cursor.ConnectionHandle(), 0u); // no connection: handle 0
        EXPECT_EQ(cursor.CursorHandle(), 8u);
    }
    cursor.SetHandles(0, 0);
    connection.SetHandle(0);
}

TEST_F(SqlClientTest, TheExtensionIsAddedOnlyWhileTheJoinedPathStaysShort) {
    const size_t folder_length = config_text().size();
    // The names below fill the path up to 254 and 255 units, so the folder must leave enough room
    // for them.
    ASSERT_LT(folder_length, 200u);
    struct Case {
        size_t joined_length;
        bool extended;
    };
    // The lengths are those of folder and name together, without the extension. At 254 the ".xdc"
    // is still added and gives 258 units; at 255 the name is passed as it stands.
    for (const Case c : {Case{254, true}, Case{255, false}}) {
        fake.loaded_paths.clear();
        const std::u16string name(c.joined_length - folder_length, u'n');
        CHvDBConnection connection;
        EXPECT_EQ(OpenNamedConnection(connection, nullptr, name.c_str(), nullptr), 1);
        ASSERT_EQ(fake.loaded_paths.size(), 1u);
        EXPECT_EQ(fake.loaded_paths[0], config_text() + name + (c.extended ? u".xdc" : u""))
            << c.joined_length;
    }
}

TEST_F(SqlClientTest, NamesOutsideTheConfigurationFolderAreRefused) {
    std::filesystem::create_directories(config_folder() / "Sub");
    std::filesystem::create_directories(folder_.path() / "elsewhere");
    // The target exists, so the refusal of the link to it cannot be put down to a missing file.
    test_support::write_bytes(folder_.path() / "elsewhere" / "Target.xdc", "<connection/>");
    // Both links lie inside the folder but lead out of it. They are refused only if the check
    // follows links and does not just compare the text of the path.
    std::filesystem::create_symlink(folder_.path() / "elsewhere", config_folder() / "Out");
    std::filesystem::create_symlink(folder_.path() / "elsewhere" / "Target.xdc",
                                    config_folder() / "Linked.xdc");
    struct Case {
        const char16_t* name;
        bool loads;
    };
    // Backslashes count as separators. "Sub\..\Demo" comes back to the folder itself and loads,
    // while "Sub\..\..\Demo" climbs one level above it and is refused. No Demo file is ever made,
    // so a name that loads need not exist for the check.
    const Case cases[] = {
        {u"Demo", true},          {u"Sub\\Demo", true},
        {u"Sub\\..\\Demo", true}, {u"..\\Demo", false},
        {u"\\etc\\Demo", false},  {u"/etc/Demo", false},
        {u"C:\\Demo", false},     {u"Out\\Demo", false},
        {u"Linked", false},       {u"Sub\\..\\..\\Demo", false},
    };
    for (const Case& c : cases) {
        fake.loaded_paths.clear();
        test_support::TraceCapture trace;
        CHvDBConnection connection;
        CPelString<64> error;
        EXPECT_EQ(OpenNamedConnection(connection, nullptr, c.name, &error), c.loads ? 1 : 0)
            << test_support::to_utf8(c.name);
        // A refused name must not reach the library at all, so nothing may have been recorded.
        EXPECT_EQ(fake.loaded_paths.size(), c.loads ? 1u : 0u) << test_support::to_utf8(c.name);
        if (!c.loads) {
            // The error and the trace both carry the name as the caller wrote it, not the joined
            // path.
            EXPECT_NE(std::u16string_view(error.GetString()).find(c.name),
                      std::u16string_view::npos)
                << test_support::to_utf8(c.name);
            EXPECT_TRUE(trace.holds(c.name)) << test_support::to_utf8(c.name);
        }
    }
}

TEST_F(SqlClientTest, FailuresGiveTheLibrarysTexts) {
    CHvDBConnection connection;
    CPelString<64> error;
    EXPECT_EQ(OpenNamedConnection(connection, nullptr, u"Unreadable", &error), 0);
    EXPECT_EQ(std::u16string_view(error.GetString()), u"cannot read the file");

    platform::set_entry_point_hidden(u"HVDB.dll", "HvDBConnection_Open", true);
    // The renewal comes after the hiding, because the open above has already bound the entry that
    // is now hidden.
    GetVoxtaneApp().m_history.Renew();
    EXPECT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", &error), 0);
    EXPECT_EQ(std::u16string_view(error.GetString()), u"the library's error");
}

// A pair counts only when both of its halves are there. A table prefix without its suffix gives
// two empty texts, and the column pair is still read on its own.
TEST_F(SqlClientTest, DelimitersAreReadInPairs) {
    struct Case {
        const char* name;
        std::map<std::u16string, std::u16string> properties;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {"all four",
         {{u"TableDelimiterPrefix", u"["},
          {u"TableDelimiterSuffix", u"]"},
          {u"ColumnDelimiterPrefix", u"\""},
          {u"ColumnDelimiterSuffix", u"\""}},
         {u"[", u"]", u"\"", u"\""}},
        {"table prefix without suffix",
         {{u"TableDelimiterPrefix", u"["},
          {u"ColumnDelimiterPrefix", u"`"},
          {u"ColumnDelimiterSuffix", u"'"}},
         {u"", u"", u"`", u"'"}},
        {"none", {}, {u"", u"", u"", u""}},
    };
    for (const Case& c : cases) {
        fake.properties = c.properties;
        CHvDBConnection connection;
        // The old element must be replaced, not added to: the result has four texts in the order
        // table prefix, table suffix, column prefix, column suffix.
        std::vector<std::u16string> delimiters{u"stale"};
        ASSERT_EQ(OpenNamedConnection(connection, &delimiters, u"Demo", nullptr), 1) << c.name;
        EXPECT_EQ(delimiters, c.expected) << c.name;
        EXPECT_EQ(connection.IsOpen(), 1) << c.name;
    }
}

// This test runs without the fixture, so it registers the library and renews the room itself.
TEST(SqlClientThreads, FirstCallsFromEightThreadsAllSeeTheOneLookup) {
    register_fake_library();
    GetVoxtaneApp().m_history.Renew();
    constexpr int thread_count = 8;
    constexpr int entry_count = static_cast<int>(SqlClientEntry::count);
    // The outer vector has its full size before any thread starts, and each thread adds only to
    // its own element, so no lock is needed.
    std::vector<std::vector<platform::EntryPoint>> seen(thread_count);
    // The latch holds every thread until all eight have arrived, so that their first calls fall
    // together on an empty binding.
    std::latch start(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int entry = 0; entry < entry_count; ++entry)
                seen[t].push_back(
                    CurrentSqlClientBinding().BindHVDBEntry(static_cast<SqlClientEntry>(entry)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every entry must have been found, and all threads must have got the same address as the
    // first.
    for (int entry = 0; entry < entry_count; ++entry) {
        EXPECT_NE(seen[0][entry], nullptr) << entry;
        for (int t = 1; t < thread_count; ++t)
            EXPECT_EQ(seen[t][entry], seen[0][entry]) << entry;
    }
    GetVoxtaneApp().m_history.Renew();
}

} // namespace
