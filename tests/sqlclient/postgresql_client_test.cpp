// Tests of our SQL client library on the tests' own PostgreSQL server: statements,
// cursors of every column type, and read-only cursors the server enforces.
#include "exports/ap.h"
#include "history/sql_client.h"
#include "platform/time_zone_database.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using test_support::to_utf8;

// Joins the two halves into one count of 100-nanosecond steps since 1601, so times can be compared
// and computed as plain integers.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Each test gets a fresh table t on a server shared by the tests, and a connection opened by name
// through a connection file written for it.
class PostgresqlClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = test_support::PostgresqlServer::Shared();
        // A skip here still lets TearDown run, which therefore must not rely on anything set up
        // below.
        if (server_ == nullptr)
            GTEST_SKIP() << test_support::PostgresqlServer::Failure();
        bool ok = false;
        // The server outlives a single test, so a table left by an earlier one is dropped first.
        // The new SERIAL column counts from 1 again, and the tests rely on those ids.
        server_->RunSql("DROP TABLE IF EXISTS t; CREATE TABLE t (id SERIAL PRIMARY KEY, flag "
                        "BOOLEAN, small SMALLINT, whole INTEGER, big BIGINT, level REAL, precise "
                        "DOUBLE PRECISION, amount NUMERIC(10,2), stamp TIMESTAMP, zoned "
                        "TIMESTAMPTZ, name TEXT);",
                        &ok);
        ASSERT_TRUE(ok);
        std::filesystem::create_directories(folder_ / "config");
        // Must precede OpenNamedConnection, which looks up the name Plant through this path.
        APSetAppConfigPath(test_support::path_text(folder_ / "config").c_str());
        test_support::write_bytes(folder_ / "config" / "Plant.xdc",
                                  "<SqlConnection engine=\"postgresql\" database=\"postgres\" "
                                  "host=\"127.0.0.1\" port=\"" +
                                      std::to_string(server_->Port()) +
                                      "\" user=\"vxtest\" connectTimeout=\"10\"/>");
        CPelString<64> error;
        ASSERT_EQ(OpenNamedConnection(connection_, nullptr, u"Plant", &error), 1)
            << to_utf8(error.GetString());
    }
    // The path is global to the process and names a folder that goes away with the fixture, so it
    // must not stay set for later tests.
    void TearDown() override { APSetAppConfigPath(nullptr); }

    std::u16string last_error() {
        char16_t buffer[1025] = {};
        connection_.GetLastError(buffer);
        return buffer;
    }
    // The count is cast to int because PostgreSQL counts in BIGINT, which this library delivers as
    // a double, while GetInt is read here.
    int rows_of_t() {
        CHvDBCursor cursor;
        EXPECT_EQ(cursor.OpenSQL(&connection_, u"SELECT count(*)::int FROM t", 10, true), 1);
        CHvValue count;
        EXPECT_EQ(cursor.GetRow(&count, 1), 1);
        cursor.Close();
        return count.GetInt();
    }

    // Borrowed from the shared server; the fixture does not delete it.
    test_support::PostgresqlServer* server_ = nullptr;
    test_support::TemporaryFolder folder_;
    // Declared after folder_, so it is destroyed first, while the folder with its connection file
    // still exists.
    CHvDBConnection connection_;
};

// Row 1 has a value in each column, row 2 differs from it in each, and row 3 is all NULL apart
// from its id, so a mix-up of rows shows in the values read.
TEST_F(PostgresqlClientTest, StatementsAndCursorsReadEveryTypeOfColumn) {
    EXPECT_EQ(connection_.Execute(
                  u"INSERT INTO t (flag, small, whole, big, level, precise, amount, stamp, "
                  u"zoned, name) VALUES "
                  u"(true, 7, 70000, 5000000000, 2.5, 0.125, 12.25, '2024-03-01 12:30:45.5', "
                  u"'2024-03-01 12:00:00+00', 'Tank'),"
                  u"(false, -3, 1, 1, 0.5, 1, 1, '2024-03-02', '2024-03-02 00:00:00+00', "
                  u"'Pump'),"
                  u"(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"),
              3)
        << to_utf8(last_error());

    CHvDBCursor cursor;
    const char16_t* columns[] = {u"flag",    u"small",  u"whole", u"big",   u"level",
                                 u"precise", u"amount", u"stamp", u"zoned", u"name"};
    // "public.t" must be taken as a schema and a table, not as one name with a dot in it. The
    // descending order puts id 2 at position 0 and id 1 at position 1.
    ASSERT_EQ(cursor.OpenTable(&connection_, u"public.t", u"id <= 2", u"id DESC", columns, 10, 100),
              1)
        << to_utf8(last_error());
    EXPECT_EQ(cursor.GetRowCount(), 2);
    EXPECT_EQ(cursor.GetColumnCount(), 10);
    ASSERT_EQ(cursor.MoveTo(1), 1);
    CHvValue row[10];
    ASSERT_EQ(cursor.GetRow(row, 10), 1);
    // The expected type of each column, in the order of the names above. BIGINT and NUMERIC arrive
    // as doubles, since a value such as 5000000000 does not fit a 32-bit integer.
    const uint8_t types[] = {hvdb_boolean,    hvdb_integer, hvdb_integer, hvdb_double,
                             hvdb_double,     hvdb_double,  hvdb_double,  hvdb_time_stamp,
                             hvdb_time_stamp, hvdb_text};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(row[i].Type(), types[i]) << to_utf8(columns[i]);
        // The cursor's description of a column must agree with the type of the value actually read
        // from it.
        HvDBColumnInfo info;
        ASSERT_EQ(cursor.GetColumn(i, info), 1);
        EXPECT_EQ(info.name.view(), columns[i]);
        EXPECT_EQ(info.type, types[i]) << to_utf8(columns[i]);
    }
    EXPECT_EQ(row[0].GetInt(), 1);
    EXPECT_EQ(row[1].GetInt(), 7);
    EXPECT_EQ(row[2].GetInt(), 70000);
    EXPECT_EQ(row[3].GetDouble(), 5000000000.0);
    EXPECT_EQ(row[4].GetDouble(), 2.5);
    EXPECT_EQ(row[5].GetDouble(), 0.125);
    EXPECT_EQ(row[6].GetDouble(), 12.25);
    // One day in 100-nanosecond steps: 86400 * 10000000. From 1601-01-01 to 2024-03-01 there are
    // 154557 days, and the half second adds 5000000 steps.
    const uint64_t day = 864000000000ull;
    EXPECT_EQ(count_of(row[7].GetFileTime()),
              154557 * day + (12 * 3600 + 30 * 60 + 45) * 10000000ull + 5000000ull);
    // timestamptz comes in the machine's zone.
    const uint64_t utc = 154557 * day + 12 * 3600 * 10000000ull;
    // The expected value is converted with the platform's own zone rules, so the test holds
    // whatever zone the machine is set to.
    FILETIME local{0, 0};
    ASSERT_TRUE(platform::local_zone_utc_to_local(
        FILETIME{static_cast<uint32_t>(utc), static_cast<uint32_t>(utc >> 32)}, local));
    EXPECT_EQ(count_of(row[8].GetFileTime()), count_of(local));
    EXPECT_EQ(std::u16string(row[9].GetText()), u"Tank");
    // Back to id 2, whose stamp has no time of day and so is exactly one day count, 154558.
    ASSERT_EQ(cursor.MoveFirst(), 1);
    ASSERT_EQ(cursor.GetRow(row, 10), 1);
    EXPECT_EQ(row[0].GetInt(), 0);
    EXPECT_EQ(count_of(row[7].GetFileTime()), 154558 * day);
    EXPECT_EQ(cursor.MoveNext(), 1);
    // The second row was the last, so the move reports 0.
    EXPECT_EQ(cursor.MoveNext(), 0);
    cursor.Close();

    ASSERT_EQ(cursor.OpenTable(&connection_, u"t", u"id = 3", u"", columns, 10, 100), 1);
    ASSERT_EQ(cursor.GetRow(row, 10), 1);
    // NULL comes as the empty type whatever the type of its column.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(row[i].Type(), hvdb_empty) << i;
    cursor.Close();

    // A query without rows still opens with 1, but it leaves a text as the last error, so that
    // text alone does not mean the open failed.
    ASSERT_EQ(cursor.OpenSQL(&connection_, u"SELECT * FROM t WHERE id > 99", 10, true), 1);
    EXPECT_EQ(cursor.GetRowCount(), 0);
    EXPECT_EQ(last_error(), u"The query returned no rows");
}

// The error texts looked for are PostgreSQL's own, which shows that the server refused the change.
// The tab case would slip past a search for "INSERT" followed by a space, and the WITH case starts
// with a harmless word.
TEST_F(PostgresqlClientTest, ReadOnlyCursorsChangeNoData) {
    ASSERT_EQ(connection_.Execute(u"INSERT INTO t (name) VALUES ('a'), ('b')"), 2);
    struct Case {
        const char* name;
        const char16_t* sql;       // for OpenSQL
        const char16_t* condition; // else an OpenTable condition
        const char* engine_text;
    };
    const Case cases[] = {
        {"tab after INSERT", u"INSERT\tINTO t (name) VALUES ('x')", nullptr, "read-only"},
        {"second statement", u"SELECT 1; DELETE FROM t", nullptr, "multiple commands"},
        {"changing WITH", u"WITH gone AS (DELETE FROM t RETURNING id) SELECT id FROM gone", nullptr,
         "read-only"},
        {"table condition", nullptr, u"1=1; DROP TABLE t", "multiple commands"},
    };
    for (const Case& c : cases) {
        CHvDBCursor cursor;
        // A case with a condition goes through OpenTable and the others through OpenSQL, so both
        // ways of opening are covered.
        const int opened =
            c.condition != nullptr
                ? cursor.OpenTable(&connection_, u"t", c.condition, u"", nullptr, 0, 10)
                : cursor.OpenSQL(&connection_, c.sql, 10, true);
        EXPECT_EQ(opened, 0) << c.name;
        const std::string error = to_utf8(last_error());
        EXPECT_NE(error.find(c.engine_text), std::string::npos) << c.name << ": " << error;
        // Counting over the same connection also shows that it still works after the refusal and
        // is not stuck in a failed transaction.
        EXPECT_EQ(rows_of_t(), 2) << c.name;
    }

    CHvDBCursor cursor;
    // The last argument turns read-only off, so the same kind of statement now succeeds. The new
    // id is 3: the two first rows took 1 and 2, and the refused INSERT used none.
    ASSERT_EQ(
        cursor.OpenSQL(&connection_, u"INSERT INTO t (name) VALUES ('c') RETURNING id", 10, false),
        1)
        << to_utf8(last_error());
    CHvValue id;
    ASSERT_EQ(cursor.GetRow(&id, 1), 1);
    EXPECT_EQ(id.GetInt(), 3);
    cursor.Close();
    // The row is still there after its cursor is closed, so closing does not undo the insert.
    EXPECT_EQ(rows_of_t(), 3);
}

// A closed connection serves the next open of the same settings, reset: its session
// settings and temporary tables are gone; one left in a transaction is not kept, and one
// the server dropped is replaced by a new one.
TEST_F(PostgresqlClientTest, ClosedConnectionsServeTheNextOpenReset) {
    // The process id of the server's backend identifies the session: the same number means the
    // same connection was used again.
    const auto backend_of = [](CHvDBConnection& connection) {
        CHvDBCursor cursor;
        EXPECT_EQ(cursor.OpenSQL(&connection, u"SELECT pg_backend_pid()", 10, true), 1);
        CHvValue pid;
        EXPECT_EQ(cursor.GetRow(&pid, 1), 1);
        cursor.Close();
        return pid.GetInt();
    };
    const auto setting_of = [](CHvDBConnection& connection) {
        CHvDBCursor cursor;
        EXPECT_EQ(cursor.OpenSQL(&connection, u"SELECT current_setting('TimeZone')", 10, true), 1);
        CHvValue zone;
        EXPECT_EQ(cursor.GetRow(&zone, 1), 1);
        cursor.Close();
        return to_utf8(zone.GetText());
    };
    const int first = backend_of(connection_);
    // Statements that change no rows give 0, where a refused one gives -1.
    EXPECT_EQ(connection_.Execute(u"SET TimeZone = 'Asia/Tokyo'"), 0);
    EXPECT_EQ(connection_.Execute(u"CREATE TEMP TABLE scratch (x INTEGER)"), 0);
    connection_.Close();

    CPelString<64> error;
    CHvDBConnection again;
    ASSERT_EQ(OpenNamedConnection(again, nullptr, u"Plant", &error), 1);
    EXPECT_EQ(backend_of(again), first) << "the closed connection was used again";
    // The zone must be back at the server's default. The backend is the same, so only a reset can
    // have removed the Tokyo setting.
    EXPECT_EQ(setting_of(again), "UTC");
    EXPECT_EQ(again.Execute(u"INSERT INTO scratch VALUES (1)"), -1) << "its temporary table went";
    // Leaves a transaction open on purpose, so that the close below must drop the connection
    // instead of keeping it.
    EXPECT_EQ(again.Execute(u"BEGIN"), 0);
    again.Close();

    CHvDBConnection third;
    ASSERT_EQ(OpenNamedConnection(third, nullptr, u"Plant", &error), 1);
    EXPECT_NE(backend_of(third), first) << "a connection left in a transaction is not kept";
    third.Close();

    // The restart ends the server's side of the connection that was just closed, so one kept for
    // reuse is dead by now and the next open has to notice. The new process id can be any number,
    // so only its sign is checked.
    ASSERT_TRUE(server_->Stop());
    ASSERT_TRUE(server_->Start());
    CHvDBConnection after_restart;
    ASSERT_EQ(OpenNamedConnection(after_restart, nullptr, u"Plant", &error), 1)
        << to_utf8(error.GetString());
    EXPECT_GT(backend_of(after_restart), 0);
}

// The password of a user the server asks for one comes from the password file libpq reads,
// which it takes only when nobody but its owner may read it; the password appears in no
// file of the application, no trace and no error text.
TEST(PostgresqlPasswordTest, APasswordFileConnectsOnlyWhenOnlyItsOwnerMayReadIt) {
    // Stands outside the fixture, because it needs its own user, connection file and environment.
    test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
    if (server == nullptr)
        GTEST_SKIP() << test_support::PostgresqlServer::Failure();
    const std::string password = "Pw-7f3c9a1e";
    ASSERT_TRUE(server->RequirePassword("vxpassword", password));
    test_support::TemporaryFolder folder;
    std::filesystem::create_directories(folder / "config");
    APSetAppConfigPath(test_support::path_text(folder / "config").c_str());
    test_support::write_bytes(folder / "config" / "Secure.xdc",
                              "<SqlConnection engine=\"postgresql\" database=\"postgres\" "
                              "host=\"127.0.0.1\" port=\"" +
                                  std::to_string(server->Port()) +
                                  "\" user=\"vxpassword\" connectTimeout=\"10\"/>");
    test_support::TemporaryFolder home;
    const std::filesystem::path password_file = home / "pgpass";
    test_support::write_bytes(password_file, "127.0.0.1:" + std::to_string(server->Port()) +
                                                 ":postgres:vxpassword:" + password + "\n");
    const char* previous = std::getenv("PGPASSFILE");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv.
    const std::string kept = previous != nullptr ? previous : "";
    setenv("PGPASSFILE", password_file.c_str(), 1);
    // Capturing starts before the first attempt, so the traces of both the refused and the
    // accepted connection are searched at the end.
    test_support::TraceCapture traces;
    std::string texts;

    // Readable by others first: a refused connection is never pooled for the next open.
    ASSERT_EQ(chmod(password_file.c_str(), 0644), 0);
    {
        CHvDBConnection connection;
        CPelString<64> error;
        EXPECT_EQ(OpenNamedConnection(connection, nullptr, u"Secure", &error), 0);
        texts += to_utf8(error.GetString());
        char16_t buffer[1025] = {};
        connection.GetLastError(buffer);
        texts += to_utf8(buffer);
        // Some error text must have been collected, or the search for the password below would
        // prove little.
        EXPECT_FALSE(texts.empty());
    }
    // Only the mode changes and the content stays the same, so the mode alone explains the
    // different outcome.
    ASSERT_EQ(chmod(password_file.c_str(), 0600), 0);
    {
        CHvDBConnection connection;
        CPelString<64> error;
        ASSERT_EQ(OpenNamedConnection(connection, nullptr, u"Secure", &error), 1)
            << to_utf8(error.GetString());
        CHvDBCursor cursor;
        EXPECT_EQ(cursor.OpenSQL(&connection, u"SELECT current_user::text", 10, true), 1);
        CHvValue user;
        ASSERT_EQ(cursor.GetRow(&user, 1), 1);
        EXPECT_EQ(to_utf8(user.GetText()), "vxpassword");
        cursor.Close();
    }
    // The environment belongs to the whole process, so a variable that was unset before is removed
    // and not left empty.
    if (previous != nullptr)
        setenv("PGPASSFILE", kept.c_str(), 1);
    else
        unsetenv("PGPASSFILE");
    APSetAppConfigPath(nullptr);

    for (const std::u16string& line : traces.lines)
        texts += to_utf8(line);
    EXPECT_EQ(texts.find(password), std::string::npos) << texts;
    // Searches only the application's folder. The password file lies in a separate one, where the
    // password is expected.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(test_support::read_bytes(entry.path()).find(password), std::string::npos)
            << entry.path();
    }
}

} // namespace
