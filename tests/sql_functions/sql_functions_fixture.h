// The fixture of the SQL function tests: the built-ins' product folder with tags for
// rows (plain and array tags of each kind, an error tag, a one-letter tag), a connection
// file "Plant" in the application's configuration folder, and on it a table t of three
// rows (integer, text, time stamp), on SQLite or on the tests' PostgreSQL server by the
// test's parameter.
//
//   TEST_P(SqlCursorTest, Opens) {
//       EXPECT_GT(evaluate(uR"(DBCURSOROPEN("Plant", "t"))").integer(), 0);
//   }
#pragma once

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "history/history_runtime.h"
#include "history/sql_cursor_steps.h"
#include "platform/clock.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/postgresql_server.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// The test parameter. It decides which connection file SetUp writes, and whether run_sql and
// query_integer go to the PostgreSQL server or open the SQLite file themselves.
enum class SqlEngine { sqlite, postgresql };

// The text becomes part of the test's name, where letters and digits are accepted, and it has to
// differ between the parameters.
inline std::string engine_name(const ::testing::TestParamInfo<SqlEngine>& info) {
    return info.param == SqlEngine::sqlite ? "SQLite" : "PostgreSQL";
}

// Catalogue numbers of the SQL functions.
enum SqlFunction : int {
    db_cursor_open = 274,
    db_cursor_open_sql = 275,
    db_cursor_close = 276,
    db_cursor_next = 277,
    db_cursor_previous = 278,
    db_cursor_move_to = 279,
    db_cursor_current_row = 280,
    db_cursor_row_count = 281,
    db_cursor_get_value = 282,
    db_execute = 283,
    db_select = 284,
    db_insert = 285,
    db_update = 286,
    db_delete = 287,
    // The numbers 288 and 289 have no name here, so the values are written out rather than counted
    // on.
    db_cursor_column_count = 290,
    db_cursor_column_info = 291,
};

// SetUp prepares the connection file and the tables before the runtime is asked for a cursor. The
// helpers then work on two sides: SQL goes directly to the database, while tags are read through
// the runtime's exports.
class SqlFunctionFixture : public BuiltinFixture, public ::testing::WithParamInterface<SqlEngine> {
public:
    // These tags come on top of those of the base, which the tests use too, such as Arr and Idx.
    // For the arrays the 9 is the highest index, not the number of elements: a test writes
    // Stamps[9].
    SqlFunctionFixture()
        : BuiltinFixture(TagDatabaseFixture::lines(
              {u"#9|N|0|1|-|Number", u"#10|S|0|3|-|Name", u"#11|W|0|3|-|Stamp",
               u"#12|Err|0|3|-|Error text", u"#13|X|0|1|-|One letter", u"#14|Nums|9|1|-|Numbers",
               u"#15|Texts|9|3|-|Texts", u"#16|Stamps|9|3|-|Stamps", u"#17|F|0|2|-|Level"})) {}

    void SetUp() override {
        BuiltinFixture::SetUp();
        // Checked before use, since a path cannot be built from a null pointer.
        ASSERT_NE(APGetAppConfigPath(), nullptr);
        config_ = std::filesystem::path(to_utf8(APGetAppConfigPath()));
        std::filesystem::create_directories(config_);
        if (GetParam() == SqlEngine::postgresql) {
            server_ = PostgresqlServer::Shared();
            // The skip leaves only this SetUp, so a derived SetUp has to ask IsSkipped before
            // going on.
            if (server_ == nullptr)
                GTEST_SKIP() << PostgresqlServer::Failure();
            write_bytes(config_ / "Plant.xdc",
                        "<SqlConnection engine=\"postgresql\" database=\"postgres\" "
                        "host=\"127.0.0.1\" port=\"" +
                            std::to_string(server_->Port()) +
                            "\" user=\"vxtest\" connectTimeout=\"10\"/>");
            // The server is shared between tests and keeps its tables, so they are dropped before
            // being created. The table log is dropped without being created here, which clears one
            // left by another test.
            run_sql("DROP TABLE IF EXISTS t; DROP TABLE IF EXISTS empty; DROP TABLE IF EXISTS "
                    "many; DROP TABLE IF EXISTS log;"
                    "CREATE TABLE t (id INTEGER, name TEXT, stamp TIMESTAMP);"
                    "CREATE TABLE empty (id INTEGER);"
                    "CREATE TABLE many (a INTEGER, b INTEGER, c INTEGER);");
        } else {
            // The database name is relative and must lead to the file that run_sql opens, Plant.db
            // in the configuration folder.
            write_bytes(config_ / "Plant.xdc",
                        "<SqlConnection engine=\"sqlite\" database=\"Plant.db\"/>");
            // Nothing is dropped here, so the set-up relies on a folder without an earlier
            // Plant.db; an existing table t would make it fail.
            run_sql("CREATE TABLE t (id INTEGER, name TEXT, stamp DATETIME);"
                    "CREATE TABLE empty (id INTEGER);"
                    "CREATE TABLE many (a INTEGER, b INTEGER, c INTEGER);");
        }
        // The ids run from 1 to 3 in step with the rows, and the cursor tests rely on this to tell
        // the current row from the id.
        run_sql("INSERT INTO t VALUES (1, 'one', '2024-03-01 12:30:45'),"
                "(2, 'two', '2024-03-02 08:00:00'), (3, 'three', '2024-03-03 23:59:59');");
    }

    // The clock sources are dropped before the shut-down because they may refer to members of the
    // fixture.
    void TearDown() override {
        platform::set_tick_source_for_testing({});
        platform::set_utc_clock_source_for_testing({});
        // The room's shut-down closes what a test left open.
        GetVoxtaneApp().m_history.Renew();
    }

    // Runs SQL on the test's database directly (not through the runtime).
    void run_sql(const std::string& sql) {
        if (GetParam() == SqlEngine::postgresql) {
            bool ok = false;
            server_->RunSql(sql, &ok);
            // A failed assertion leaves run_sql only; the calling test is marked as failed but
            // carries on.
            ASSERT_TRUE(ok) << sql;
            return;
        }
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open((config_ / "Plant.db").string().c_str(), &database), SQLITE_OK);
        char* message = nullptr;
        const int code = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message);
        // The message is null when there was no error, and it has to be copied before it is freed.
        const std::string text = message != nullptr ? message : "";
        sqlite3_free(message);
        // Closed before the result is checked, because a failing assertion returns at once and
        // would leave the database open.
        sqlite3_close(database);
        ASSERT_EQ(code, SQLITE_OK) << sql << ": " << text;
    }

    // One integer the database gives for a query (-1 when it gives none).
    int query_integer(const std::string& sql) {
        if (GetParam() == SqlEngine::postgresql) {
            bool ok = false;
            const std::string out = server_->RunSql(sql, &ok);
            // stoi reads the leading number and ignores what follows, such as a line end. Output
            // that does not start with a number would throw.
            return ok && !out.empty() ? std::stoi(out) : -1;
        }
        sqlite3* database = nullptr;
        sqlite3_open((config_ / "Plant.db").string().c_str(), &database);
        sqlite3_stmt* statement = nullptr;
        int value = -1;
        if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int(statement, 0);
        // The statement is finalized first, because sqlite3_close refuses a connection that still
        // has one. A null statement, left by a failed prepare, is accepted.
        sqlite3_finalize(statement);
        sqlite3_close(database);
        return value;
    }
    // A failing query gives -1, so a missing table is not mistaken for an empty one, which gives
    // 0.
    int rows_of(const std::string& table) { return query_integer("SELECT count(*) FROM " + table); }

    static std::u16string read_text(const char16_t* name) {
        const CVar reference = var(name);
        char16_t text[1100] = {};
        VXReadStringExt(&reference, text, 1100, nullptr, nullptr);
        return text;
    }
    // It starts at 0, so a read that delivers no quality counts as bad rather than as 192.
    static uint16_t quality_of(const char16_t* name) {
        const CVar reference = var(name);
        uint16_t quality = 0;
        char16_t text[1100] = {};
        VXReadStringExt(&reference, text, 1100, &quality, nullptr);
        return quality;
    }
    static int open_cursors() { return SqlCursorTable().Count(); }

    std::filesystem::path config_;
    // Stays null on SQLite, so it may be used only under the PostgreSQL parameter. The server is
    // shared and is not deleted by the fixture.
    PostgresqlServer* server_ = nullptr;
};

} // namespace test_support
