// Tests of our SQL client library through the runtime's wrappers: connection files,
// statements and cursors on a real SQLite file, the read-only cursors, and handles.
#include "exports/ap.h"
#include "history/sql_client.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::to_utf8;

// Joins the two 32-bit halves of a FILETIME into one count of 100-nanosecond ticks, so times can
// be compared as plain numbers. The high half is widened before the shift, because shifting a
// 32-bit value by 32 is undefined.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Gives each test its own folder with a config folder inside, holding a SQLite file Demo.db and
// the connection file Demo.xdc that leads to it. Tests open it by the name "Demo" and add further
// connection files when they need them.
class SqlClientLibraryTest : public ::testing::Test {
protected:
    // The folder has to exist before SQLite can create a file in it. A failed ASSERT here ends the
    // setup and the test body is not run.
    void SetUp() override {
        std::filesystem::create_directories(config_folder());
        APSetAppConfigPath(test_support::path_text(config_folder()).c_str());
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((config_folder() / "Demo.db").string().c_str(), &database),
                  SQLITE_OK);
        // One call runs all the statements. Table t starts empty, so tests can count on ids from
        // 1. The second table's name contains a quote character, written doubled inside the quoted
        // identifier.
        ASSERT_EQ(sqlite3_exec(database,
                               "CREATE TABLE t (id INTEGER PRIMARY KEY, flag BOOLEAN, small "
                               "SMALLINT, big BIGINT, level REAL, amount NUMERIC(10,2), stamp "
                               "DATETIME, name TEXT, note VARCHAR(20));"
                               "CREATE TABLE \"odd\"\"name\" (v INTEGER);"
                               "INSERT INTO \"odd\"\"name\" VALUES (1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(database);
        // The database is named without a folder, so it has to be found in the config folder,
        // where the file was just created.
        write_connection_file("Demo", "<SqlConnection engine=\"sqlite\" database=\"Demo.db\"/>");
    }
    // The path is kept outside the fixture, so it is cleared before folder_ is destroyed.
    void TearDown() override { APSetAppConfigPath(nullptr); }

    std::filesystem::path config_folder() const { return folder_ / "config"; }
    void write_connection_file(const std::string& name, const std::string& text) {
        test_support::write_bytes(config_folder() / (name + ".xdc"), text);
    }
    // The buffer has room for 1024 characters and the terminating zero. It starts zeroed, so it
    // reads as an empty string if nothing is written to it.
    std::u16string last_error(const CHvDBConnection& connection) {
        char16_t buffer[1025] = {};
        connection.GetLastError(buffer);
        return buffer;
    }
    // The rows of t, counted through a cursor of its own.
    int rows_of_t(CHvDBConnection& connection) {
        CHvDBCursor cursor;
        // An ungrouped count(*) gives exactly one row even for an empty table, so both calls must
        // return 1. These are EXPECT checks because ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_EQ(cursor.OpenSQL(&connection, u"SELECT count(*) FROM t", 10, true), 1);
        CHvValue count;
        EXPECT_EQ(cursor.GetRow(&count, 1), 1);
        cursor.Close();
        return count.GetInt();
    }

    test_support::TemporaryFolder folder_;
};

TEST_F(SqlClientLibraryTest, StatementsAndCursorsReadEveryTypeOfColumn) {
    CHvDBConnection connection;
    CPelString<64> error;
    std::vector<std::u16string> delimiters;
    ASSERT_EQ(OpenNamedConnection(connection, &delimiters, u"Demo", &error), 1)
        << to_utf8(error.GetString());
    // Demo.xdc names no delimiters, so all four come back as the double quote.
    EXPECT_EQ(delimiters, (std::vector<std::u16string>{u"\"", u"\"", u"\"", u"\""}));
    // Execute returns the number of rows changed, here one for each of the three value lists. No
    // id is given, so SQLite numbers the rows 1, 2 and 3.
    EXPECT_EQ(connection.Execute(u"INSERT INTO t (flag, small, big, level, amount, stamp, name, "
                                 u"note) VALUES "
                                 u"(1, 7, 5000000000, 2.5, 12.25, '2024-03-01 12:30:45.5', "
                                 u"'Tank', 'first'),"
                                 u"(0, -3, 1, 0.5, 1, '2024-03-02', 'Pump', NULL),"
                                 u"(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
              3);

    CHvDBCursor cursor;
    // The order here fixes the indexes used below. The id is left out, so row[0] is flag and
    // row[7] is note.
    const char16_t* columns[] = {u"flag",   u"small", u"big",  u"level",
                                 u"amount", u"stamp", u"name", u"note"};
    // The condition leaves out the row of NULLs. With descending ids, id 2 is at position 0 and id
    // 1 at position 1, which is why MoveTo(1) reaches id 1.
    ASSERT_EQ(cursor.OpenTable(&connection, u"t", u"id <= 2", u"id DESC", columns, 8, 100), 1);
    EXPECT_EQ(cursor.GetRowCount(), 2);
    EXPECT_EQ(cursor.GetColumnCount(), 8);
    ASSERT_EQ(cursor.MoveTo(1), 1); // id 1
    CHvValue row[8];
    ASSERT_EQ(cursor.GetRow(row, 8), 1);
    struct Expected {
        const char* column;
        uint8_t type;
    };
    // The types expected both of the values in the row and of the column descriptions. A BIGINT
    // arrives as a double: 5000000000 is above 2147483647, the largest 32-bit integer.
    const Expected types[] = {{"flag", hvdb_boolean},  {"small", hvdb_integer},
                              {"big", hvdb_double},    {"level", hvdb_double},
                              {"amount", hvdb_double}, {"stamp", hvdb_time_stamp},
                              {"name", hvdb_text},     {"note", hvdb_text}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(row[i].Type(), types[i].type) << types[i].column;
        HvDBColumnInfo info;
        ASSERT_EQ(cursor.GetColumn(i, info), 1);
        EXPECT_EQ(to_utf8(info.name.view()), types[i].column);
        EXPECT_EQ(info.type, types[i].type) << types[i].column;
    }
    EXPECT_EQ(row[0].GetInt(), 1);
    EXPECT_EQ(row[1].GetInt(), 7);
    // Exact comparison is sound for these doubles: whole numbers up to 2^53 and fractions such as
    // 2.5 and 12.25 have exact binary forms.
    EXPECT_EQ(row[2].GetDouble(), 5000000000.0);
    EXPECT_EQ(row[3].GetDouble(), 2.5);
    EXPECT_EQ(row[4].GetDouble(), 12.25);
    // 2024-03-01 12:30:45.5 as stored: 154,557 days from 1601 to 2024-03-01.
    const uint64_t day = 864000000000ull;
    // One day is 86,400 seconds of 10,000,000 ticks. To the whole days are added 12:30:45, which
    // is 45,045 seconds, and the half second, which is 5,000,000 ticks.
    const uint64_t expected_stamp =
        154557 * day + (12 * 3600 + 30 * 60 + 45) * 10000000ull + 5000000ull;
    EXPECT_EQ(count_of(row[5].GetFileTime()), expected_stamp);
    EXPECT_EQ(std::u16string(row[6].GetText()), u"Tank");
    EXPECT_EQ(std::u16string(row[7].GetText()), u"first");

    ASSERT_EQ(cursor.MoveFirst(), 1); // id 2
    ASSERT_EQ(cursor.GetRow(row, 8), 1);
    EXPECT_EQ(row[0].GetInt(), 0);
    EXPECT_EQ(row[1].GetInt(), -3);
    // A date stored without a time reads as midnight, so 2024-03-02 is a whole number of days, one
    // more than the date above.
    EXPECT_EQ(count_of(row[5].GetFileTime()), 154558 * day);
    // The same array held "first" here after the previous GetRow, so a NULL must replace the old
    // value and not merely leave it alone.
    EXPECT_EQ(row[7].Type(), hvdb_empty); // NULL
    // From position 0 of two rows the first step reaches position 1 and the second has nowhere to
    // go. Positions count from 0, so MoveTo(2) is past the end as well.
    EXPECT_EQ(cursor.MoveNext(), 1);
    EXPECT_EQ(cursor.MoveNext(), 0);
    EXPECT_EQ(cursor.MoveTo(2), 0);
    EXPECT_EQ(cursor.Close(), 1);

    // The row of NULLs is empty values in every column.
    ASSERT_EQ(cursor.OpenTable(&connection, u"t", u"id = 3", u"", nullptr, 0, 100), 1);
    // With no column list the cursor delivers all nine columns in table order, so the id comes
    // first and the loop over the NULLs starts at 1.
    CHvValue all[9];
    ASSERT_EQ(cursor.GetRow(all, 9), 1);
    EXPECT_EQ(all[0].GetInt(), 3);
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(all[i].Type(), hvdb_empty) << i;
    cursor.Close();

    // The maximum rows is what the cursor holds.
    ASSERT_EQ(cursor.OpenTable(&connection, u"t", u"", u"id", nullptr, 0, 2), 1);
    // Three rows match, but the limit of 2 passed to OpenTable keeps only two.
    EXPECT_EQ(cursor.GetRowCount(), 2);
    cursor.Close();

    // A dotted or quoted name is an identifier, not SQL.
    ASSERT_EQ(cursor.OpenTable(&connection, u"main.odd\"name", u"", u"", nullptr, 0, 5), 1)
        << to_utf8(last_error(connection));
    // The name is split at the dot into SQLite's main schema and the table odd"name, whose quote
    // has to be doubled in the SQL. The one row is the one inserted by SetUp.
    EXPECT_EQ(cursor.GetRowCount(), 1);
    cursor.Close();

    // An empty result opens with no rows and says so.
    ASSERT_EQ(cursor.OpenSQL(&connection, u"SELECT * FROM t WHERE id > 99", 10, true), 1);
    // An empty result is a success: the open returns 1 although a text is set. A caller must
    // therefore go by the return value and not by the presence of an error text.
    EXPECT_EQ(cursor.GetRowCount(), 0);
    EXPECT_EQ(last_error(connection), u"The query returned no rows");
    EXPECT_EQ(cursor.MoveFirst(), 0);
    EXPECT_EQ(cursor.GetRow(row, 1), 0);
}

TEST_F(SqlClientLibraryTest, ReadOnlyCursorsChangeNoData) {
    CHvDBConnection connection;
    ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", nullptr), 1);
    ASSERT_EQ(connection.Execute(u"INSERT INTO t (name) VALUES ('a'), ('b')"), 2);
    std::filesystem::path other = folder_ / "other.db";
    // A condition that is not null selects OpenTable, and sql is then unused. Where engine_text is
    // null, any error text that is not empty will do.
    struct Case {
        const char* name;
        std::u16string sql;        // for OpenSQL
        const char16_t* condition; // else an OpenTable condition
        const char* engine_text;   // part of the error text, or null
    };
    const std::u16string attach =
        u"ATTACH DATABASE '" + test_support::path_text(other) + u"' AS other";
    const Case cases[] = {
        {"tab after INSERT", u"INSERT\tINTO t (name) VALUES ('x')", nullptr, "readonly"},
        {"second statement", u"SELECT 1; DELETE FROM t", nullptr, nullptr},
        {"changing WITH", u"WITH n AS (SELECT 'y' AS v) INSERT INTO t (name) SELECT v FROM n",
         nullptr, "readonly"},
        {"ATTACH", attach, nullptr, "authorized"},
        {"PRAGMA", u"PRAGMA query_only = 0", nullptr, "authorized"},
        {"table condition", u"", u"1=1; DROP TABLE t", nullptr},
    };
    for (const Case& c : cases) {
        CHvDBCursor cursor;
        const int opened =
            c.condition != nullptr
                ? cursor.OpenTable(&connection, u"t", c.condition, u"", nullptr, 0, 10)
                : cursor.OpenSQL(&connection, c.sql.c_str(), 10, true);
        EXPECT_EQ(opened, 0) << c.name;
        // A refused open leaves the handle at 0, so there is no cursor to close in this loop.
        EXPECT_EQ(cursor.CursorHandle(), 0u) << c.name;
        // The error is read before rows_of_t runs, because that helper uses the same connection
        // and could replace the text.
        const std::string error = to_utf8(last_error(connection));
        EXPECT_FALSE(error.empty()) << c.name;
        if (c.engine_text != nullptr) {
            EXPECT_NE(error.find(c.engine_text), std::string::npos) << c.name << ": " << error;
        }
        // Besides the count, this shows that t still exists, since the query would fail if the
        // DROP had run.
        EXPECT_EQ(rows_of_t(connection), 2) << c.name;
    }
    // Attaching a file that does not exist can create it, so its absence shows that the ATTACH had
    // no effect.
    EXPECT_FALSE(std::filesystem::exists(other));

    // Without the request a statement may change data and deliver its rows.
    CHvDBCursor cursor;
    ASSERT_EQ(
        cursor.OpenSQL(&connection, u"INSERT INTO t (name) VALUES ('c') RETURNING id", 10, false),
        1)
        << to_utf8(last_error(connection));
    CHvValue id;
    ASSERT_EQ(cursor.GetRow(&id, 1), 1);
    // The next id after 1 and 2 is 3, which also fits with none of the refused inserts having left
    // a row.
    EXPECT_EQ(id.GetInt(), 3);
    cursor.Close();
    EXPECT_EQ(rows_of_t(connection), 3);
    // The connection is not left read-only.
    EXPECT_EQ(connection.Execute(u"DELETE FROM t WHERE id = 3"), 1);
}

TEST_F(SqlClientLibraryTest, ConnectionFilesAreReadOrRefusedNamingFileAndLine) {
    struct Case {
        const char* name;
        std::string text;
        const char* error_part; // null: loads
    };
    const Case cases[] = {
        {"defaults", "<SqlConnection database=\"Demo.db\"/>", nullptr},
        {"all fields",
         "<SqlConnection engine=\"postgresql\" database=\"plant\" host=\"10.0.0.5\"\n"
         " port=\"6000\" user=\"operator\" connectTimeout=\"9\"/>",
         nullptr},
        {"brackets on SQLite", "<SqlConnection database=\"Demo.db\" delimiters=\"[]\"/>", nullptr},
        {"brackets on PostgreSQL",
         "<SqlConnection engine=\"postgresql\" database=\"p\" delimiters=\"[]\"/>", "SQLite"},
        {"DOCTYPE",
         "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]>\n<SqlConnection database=\"&e;\"/>",
         "line 1"},
        {"password", "<SqlConnection database=\"Demo.db\" password=\"Secret42\"/>", "password"},
        {"unknown attribute", "<SqlConnection database=\"Demo.db\" colour=\"red\"/>", "colour"},
        {"unknown engine", "<SqlConnection engine=\"flat\" database=\"Demo.db\"/>", "flat"},
        {"bad port", "<SqlConnection engine=\"postgresql\" database=\"p\" port=\"70000\"/>",
         "port"},
        {"no database", "<SqlConnection engine=\"sqlite\"/>", "database"},
        {"nested element", "<SqlConnection database=\"d\">\n\n<x/></SqlConnection>", "line 3"},
        {"broken", "<SqlConnection database=\"d\"", "line 1"},
    };
    for (const Case& c : cases) {
        write_connection_file("Case", c.text);
        // A new config and a zeroed error buffer for each case keep the results of one file out of
        // the next, although all cases are written to the same Case.xdc.
        ConnectionConfig config;
        char16_t error[1025] = {};
        const std::u16string path = test_support::path_text(config_folder() / "Case.xdc");
        // ConfigLoad is static and only loads the file into config, so the PostgreSQL cases need
        // no running server.
        const int loaded = CHvDBConnection::ConfigLoad(config, path.c_str(), error);
        const std::string error_text = to_utf8(error);
        if (c.error_part == nullptr) {
            EXPECT_EQ(loaded, 1) << c.name << ": " << error_text;
            continue;
        }
        EXPECT_EQ(loaded, 0) << c.name;
        EXPECT_NE(error_text.find("Case.xdc"), std::string::npos) << c.name << ": " << error_text;
        EXPECT_NE(error_text.find(c.error_part), std::string::npos) << c.name << ": " << error_text;
        // The error for the password case must name the attribute but not repeat its value. The
        // check below looks for the usual start of the file that the DOCTYPE case refers to, whose
        // content must not appear in the text either.
        EXPECT_EQ(error_text.find("Secret42"), std::string::npos) << c.name;
        EXPECT_EQ(error_text.find("root:"), std::string::npos) << c.name;
    }

    // Only the engine and the database are given, so the host, port and timeout checked below are
    // the defaults for PostgreSQL.
    write_connection_file("Case", "<SqlConnection engine=\"postgresql\" database=\"plant\"/>");
    ConnectionConfig config;
    char16_t error[1025] = {};
    const std::u16string path = test_support::path_text(config_folder() / "Case.xdc");
    ASSERT_EQ(CHvDBConnection::ConfigLoad(config, path.c_str(), error), 1);
    EXPECT_EQ(config.engine.view(), u"postgresql");
    EXPECT_EQ(config.database.view(), u"plant");
    EXPECT_EQ(config.host.view(), u"127.0.0.1");
    EXPECT_EQ(config.port, 5432);
    EXPECT_EQ(config.connect_timeout_seconds, 120);
}

TEST_F(SqlClientLibraryTest, UnknownAndClosedHandlesFailWithAText) {
    CHvDBConnection connection;
    ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", nullptr), 1);
    const HvDBHandle first = connection.Handle();
    EXPECT_NE(first >> 16, 0u); // a generation in the high bits

    CHvDBCursor cursor;
    ASSERT_EQ(cursor.OpenSQL(&connection, u"SELECT 1", 10, true), 1);
    // Kept from before the Close, to compare with the handle of the next cursor.
    const HvDBHandle cursor_handle = cursor.CursorHandle();
    EXPECT_EQ(cursor.Close(), 1);
    EXPECT_EQ(cursor.IsOpen(), 0);
    // Asking a closed cursor for its rows gives 0, the same as an empty result. The connection's
    // last error tells the two apart.
    EXPECT_EQ(cursor.GetRowCount(), 0);
    EXPECT_EQ(last_error(connection), u"The cursor handle is not known");
    ASSERT_EQ(cursor.OpenSQL(&connection, u"SELECT 2", 10, true), 1);
    EXPECT_NE(cursor.CursorHandle(), cursor_handle); // the slot's next generation
    cursor.Close();
    cursor.SetHandles(0, 0);

    EXPECT_EQ(connection.Close(), 1);
    CHvDBConnection stale;
    // A second wrapper is given the number of the closed connection, as a caller with an old copy
    // of the handle would have it.
    stale.SetHandle(first);
    // Failure is -1, because 0 is a possible count of changed rows.
    EXPECT_EQ(stale.Execute(u"SELECT 1"), -1);
    EXPECT_EQ(stale.IsOpen(), 0);
    char16_t buffer[1025] = {};
    // The call returns 0 for an unknown handle but still fills the buffer, so the text is usable
    // even though the call failed.
    EXPECT_EQ(stale.GetLastError(buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"The connection handle is not known");
    stale.SetHandle(0);

    ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", nullptr), 1);
    // Opening the same file again gives another number, so an old copy of the handle does not
    // reach the new connection.
    EXPECT_NE(connection.Handle(), first);
}

TEST_F(SqlClientLibraryTest, FailuresOfTheEngineAreTheConnectionsLastError) {
    write_connection_file("Missing", "<SqlConnection database=\"Nowhere.db\"/>");
    CHvDBConnection connection;
    CPelString<64> error;
    // No connection was opened that could be asked for its last error, so the text comes through
    // the error argument. A plain sqlite3_open would create a missing file, while here the open
    // must fail.
    EXPECT_EQ(OpenNamedConnection(connection, nullptr, u"Missing", &error), 0);
    EXPECT_NE(to_utf8(error.GetString()).find("unable to open"), std::string::npos)
        << to_utf8(error.GetString());
    EXPECT_FALSE(std::filesystem::exists(config_folder() / "Nowhere.db")); // never created

    // The wrapper whose open just failed is used again and must open normally.
    ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", &error), 1);
    EXPECT_EQ(connection.Execute(u"INSERT INTO missing_table VALUES (1)"), -1);
    EXPECT_NE(to_utf8(last_error(connection)).find("no such table"), std::string::npos)
        << to_utf8(last_error(connection));
}

TEST(SqlClientSampleTest, TheSampleApplicationsConnectionOpensAndReadsItsTable) {
    test_support::TemporaryFolder folder;
    // The sample's files are copied so that the test works on its own database and not on the one
    // in the source folder. Without options, copy takes the files directly in the folder but not
    // its subfolders.
    std::filesystem::copy(std::filesystem::path(VOXTANE_SOURCE_DIR) /
                              "samples/product/Apps/Demo/config",
                          folder / "config");
    APSetAppConfigPath(test_support::path_text(folder / "config").c_str());
    CHvDBConnection connection;
    CPelString<64> error;
    ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Demo", &error), 1)
        << to_utf8(error.GetString());
    CHvDBCursor cursor;
    const char16_t* columns[] = {u"name", u"level"};
    // The condition is on level, the order on name, so the first of the two matching rows is Tank
    // 1 with its level of 42.5.
    ASSERT_EQ(cursor.OpenTable(&connection, u"Tanks", u"level > 20", u"name", columns, 2, 100), 1);
    EXPECT_EQ(cursor.GetRowCount(), 2);
    CHvValue row[2];
    ASSERT_EQ(cursor.GetRow(row, 2), 1);
    EXPECT_EQ(std::u16string(row[0].GetText()), u"Tank 1");
    EXPECT_EQ(row[1].GetDouble(), 42.5);
    cursor.Close();
    APSetAppConfigPath(nullptr);
}

} // namespace
