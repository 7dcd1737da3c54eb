// The statement functions: the statements built for DBINSERT, DBUPDATE and DBDELETE
// (seen exactly by a library of the test's own that records them, and run on SQLite and
// PostgreSQL), the splitting of value lists, and the rows DBEXECUTE and DBSELECT read
// into tag arrays.
#include "tests/sql_functions/sql_functions_fixture.h"

#include "history/sql_arguments.h"
#include "history/sql_statements.h"
#include "platform/module_table.h"
#include "siblings/sqlclient/sql_client_library.h"

#include "tests/builtins/expected_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace test_support;

// The rules the cases fix: a comma splits only at parenthesis depth zero and outside both kinds of
// quotes, and each piece is trimmed but keeps its quotes and doubled quotes as written. Empty
// pieces count, so "1,,2," gives four values, the second and fourth empty. A blank list, an
// unclosed quote and an unbalanced parenthesis on either side are refused.
TEST(SqlValueListTest, CommasSplitOnlyOutsideQuotesAndParentheses) {
    const struct {
        std::u16string list;
        bool accepted;
        std::vector<std::u16string> values;
    } cases[] = {
        {u"1,'a,b',(3,4)", true, {u"1", u"'a,b'", u"(3,4)"}},
        {u"'it''s'", true, {u"'it''s'"}},
        {u"  7 ,  'x y'  ", true, {u"7", u"'x y'"}},
        {u"\"a,b\",\"say \"\"hi, there\"\"\"", true, {u"\"a,b\"", u"\"say \"\"hi, there\"\"\""}},
        {u"'a\"b',\"c'd\"", true, {u"'a\"b'", u"\"c'd\""}},
        {u"f(1,(2,3)),4", true, {u"f(1,(2,3))", u"4"}},
        {u"1,,2,", true, {u"1", u"", u"2", u""}},
        {u"'('", true, {u"'('"}},
        {u"1,'a", false, {}},
        {u"(1", false, {}},
        {u"1)", false, {}},
        {u"\"a", false, {}},
        {u"", false, {}},
        {u" \t ", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> values;
        EXPECT_EQ(SplitValueList(c.list, values), c.accepted) << to_utf8(c.list);
        // What a refused list leaves in the output is not compared here; the result alone decides
        // those cases.
        if (c.accepted)
            EXPECT_EQ(values, c.values) << to_utf8(c.list);
    }
}

// A library that records the statements it is given and reports [ and ] as delimiters.
namespace recording_library {

// Plain globals, because the entry points are free functions whose parameters carry no pointer to
// a test. SetUp clears them, and a test with several cases clears them again before each one.
std::vector<std::u16string> statements;
// Holds only the create, open, close and delete calls, in order. The functions that query
// properties or run statements add nothing, so a whole list can be compared exactly.
std::vector<std::string> calls;
int32_t rows_affected = 1;

// Reports success without reading a file or filling the settings, so a made-up connection name
// such as "c" opens.
int32_t config_load(ConnectionConfig*, const char16_t*, char16_t*, int32_t) {
    return 1;
}
// One fixed handle serves each connection, since the other entry points ignore the handle they are
// given.
int32_t create(const ConnectionConfig*, HvDBHandle* handle) {
    *handle = 5;
    calls.push_back("create");
    return 1;
}
int32_t open(HvDBHandle) {
    calls.push_back("open");
    return 1;
}
int32_t close(HvDBHandle) {
    calls.push_back("close");
    return 1;
}
int32_t remove(HvDBHandle) {
    calls.push_back("delete");
    return 1;
}
int32_t is_open(HvDBHandle) {
    return 1;
}
// Only the end of the property name is looked at: a name ending in "Prefix" gives "[" and any
// other gives "]". The second unit ends the string.
int32_t get_property(HvDBHandle, const char16_t* name, char16_t* buffer, int32_t) {
    const std::u16string_view property(name);
    buffer[0] = property.ends_with(u"Prefix") ? u'[' : u']';
    buffer[1] = 0;
    return 1;
}
// Stores its own copy of the text, so the record outlives the caller's buffer, and reports
// rows_affected, which becomes the result the built-in returns.
int32_t execute(HvDBHandle, const char16_t* text, int32_t, int32_t, int32_t* count) {
    statements.emplace_back(text);
    *count = rows_affected;
    return 1;
}
int32_t last_error(HvDBHandle, char16_t* buffer, int32_t) {
    buffer[0] = 0;
    return 1;
}

// The strings are the names the entry points are looked up by, so they must match exactly. The
// registration stays in the module table after the test, which is why TearDown registers the real
// client library again.
void register_library() {
    using platform::to_entry_point;
    platform::register_module(
        u"HVDB.dll", {{"HvDBConnection_ConfigLoad", 0, to_entry_point(&config_load)},
                      {"HvDBConnection_Create", 0, to_entry_point(&create)},
                      {"HvDBConnection_Open", 0, to_entry_point(&open)},
                      {"HvDBConnection_Close", 0, to_entry_point(&close)},
                      {"HvDBConnection_Delete", 0, to_entry_point(&remove)},
                      {"HvDBConnection_IsOpen", 0, to_entry_point(&is_open)},
                      {"HvDBConnection_GetPropertyString", 0, to_entry_point(&get_property)},
                      {"HvDBConnection_Execute", 0, to_entry_point(&execute)},
                      {"HvDBConnection_GetLastError", 0, to_entry_point(&last_error)}});
}

} // namespace recording_library

// Runs the statement functions against the recording library, so the exact SQL text can be
// compared without a database.
class SqlStatementTextTest : public BuiltinFixture {
protected:
    void SetUp() override {
        BuiltinFixture::SetUp();
        recording_library::statements.clear();
        recording_library::calls.clear();
        recording_library::register_library();
        // Comes after the registration, here as in TearDown, so that what the history object sets
        // up from then on finds the module just registered.
        GetVoxtaneApp().m_history.Renew();
    }
    void TearDown() override {
        RegisterSqlClientLibrary();
        GetVoxtaneApp().m_history.Renew();
    }
};

// The comparison is exact, down to the space that ends an INSERT but not an UPDATE or DELETE.
// Names are trimmed and their closing bracket doubled: " a]b " becomes [a]]b]. A column list of
// only commas and blanks counts as none, so INSERT drops the column part. UPDATE pairs columns
// with values until the shorter list ends: "1,2" with "a,b,c" sets a and b, and "1,2,3" with "a"
// sets a alone. A blank condition leaves out WHERE.
TEST_F(SqlStatementTextTest, StatementsAreBuiltWithTheConnectionsDelimiters) {
    const struct {
        const char16_t* expression;
        const char16_t* statement;
    } cases[] = {
        {uR"(DBINSERT("c", "t", "1,2", "a,b"))", u"INSERT INTO [t]([a],[b]) VALUES(1,2) "},
        {uR"(DBINSERT("c", "t", " 1 , 'x' "))", u"INSERT INTO [t] VALUES(1,'x') "},
        {uR"(DBINSERT("c", "t", "1", " , "))", u"INSERT INTO [t] VALUES(1) "},
        {uR"(DBINSERT("c", " a]b ", "1", "c]]d"))", u"INSERT INTO [a]]b]([c]]]]d]) VALUES(1) "},
        {uR"(DBUPDATE("c", "t", "1,2", "a,b,c"))", u"UPDATE [t] SET [a]=1,[b]=2"},
        {uR"(DBUPDATE("c", "t", "1,2,3", "a", "   "))", u"UPDATE [t] SET [a]=1"},
        {uR"(DBUPDATE("c", "t", "5", "a", " id = 3 "))", u"UPDATE [t] SET [a]=5 WHERE id = 3"},
        {uR"(DBDELETE("c", "t", "  "))", u"DELETE FROM [t]"},
        {uR"(DBDELETE("c", "t", "id > 2"))", u"DELETE FROM [t] WHERE id > 2"},
        {uR"(DBEXECUTE("c", " VACUUM "))", u"VACUUM"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so that element 0 below is this case's statement and the count
        // shows that exactly one was sent.
        recording_library::statements.clear();
        const CBuiltinOutcome outcome = evaluate(c.expression);
        EXPECT_EQ(outcome.integer(), 1) << to_utf8(c.expression);
        EXPECT_EQ(outcome.quality(), 192) << to_utf8(c.expression);
        ASSERT_EQ(recording_library::statements.size(), 1u) << to_utf8(c.expression);
        EXPECT_EQ(to_utf8(recording_library::statements[0]), to_utf8(c.statement))
            << to_utf8(c.expression);
    }
}

// Only the closing delimiter is doubled inside a name. A name that is a single double quote
// becomes four: the opening one, the doubled one and the closing one. With empty delimiters the
// name passes through unchanged.
TEST_F(SqlStatementTextTest, NamesInDoubleQuotesDoubleTheirQuotes) {
    EXPECT_EQ(to_utf8(DelimitedName(u"a\"b", u"\"", u"\"")), "\"a\"\"b\"");
    EXPECT_EQ(to_utf8(DelimitedName(u"\"", u"\"", u"\"")), "\"\"\"\"");
    EXPECT_EQ(to_utf8(DelimitedName(u"a]b", u"[", u"]")), "[a]]b]");
    EXPECT_EQ(to_utf8(DelimitedName(u"a]b", u"", u"")), "a]b");
}

// The kind is judged only after the connection is open, so the failure path must still close and
// delete it. Kinds 2 and 6 sit right beside the 3, 4 and 5 that the builder's fuzz target uses,
// which checks both edges of that range.
TEST_F(SqlStatementTextTest, AnUnknownKindOpensAndClosesTheConnectionAndGivesMinusNine) {
    for (const int kind : {0, 2, 6, 9}) {
        recording_library::calls.clear();
        SqlRequest request;
        request.kind = kind;
        request.connection = u"c";
        request.table = u"t";
        std::u16string error;
        EXPECT_EQ(ExecuteStatement(request, error), -9) << kind;
        EXPECT_EQ(recording_library::calls,
                  (std::vector<std::string>{"create", "open", "close", "delete"}))
            << kind;
        EXPECT_TRUE(recording_library::statements.empty()) << kind;
    }
}

// The number of arguments is checked first: -100 for too few, -199 for too many. The error tag
// follows: the insert with both a number as its connection and an unknown error tag gives -110,
// not -101. Each failure returns an integer with quality 0.
TEST_F(SqlStatementTextTest, ArgumentsAreCheckedInOrder) {
    set_text(u"T", u"kept");
    const CMathValue c = text(u"c");
    // One code can cover several faults. -108 stands for values that are not text and for text
    // that does not split, and -111 for a maximum of zero, below zero, 0.5, or a text such as "5".
    const struct {
        const char* label;
        int number;
        std::vector<CMathValue> arguments;
        int expected;
    } cases[] = {
        {"insert with two", db_insert, {c, text(u"t")}, -100},
        {"insert with six", db_insert, {c, text(u"t"), text(u"1"), text(u""), text(u""), c}, -199},
        {"insert bad error tag first",
         db_insert,
         {integer(1), text(u"t"), text(u"1"), text(u""), text(u"Nothing")},
         -110},
        {"insert bad connection", db_insert, {text(u" "), text(u"t"), text(u"1")}, -101},
        {"insert bad table", db_insert, {c, integer(3), text(u"1")}, -102},
        {"insert values of a number", db_insert, {c, text(u"t"), integer(1)}, -108},
        {"insert unclosed quote", db_insert, {c, text(u"t"), text(u"1,'a")}, -108},
        {"insert open parenthesis", db_insert, {c, text(u"t"), text(u"(1")}, -108},
        {"insert empty values", db_insert, {c, text(u"t"), text(u"  ")}, -108},
        {"insert columns of a number", db_insert, {c, text(u"t"), text(u"1"), integer(1)}, -103},
        {"update with three", db_update, {c, text(u"t"), text(u"1")}, -100},
        {"update columns", db_update, {c, text(u"t"), text(u"1"), real(1.0)}, -103},
        {"update condition", db_update, {c, text(u"t"), text(u"1"), text(u"a"), integer(1)}, -104},
        {"delete with two", db_delete, {c, text(u"t")}, -100},
        {"delete with five", db_delete, {c, text(u"t"), text(u""), text(u""), text(u"")}, -199},
        {"delete condition", db_delete, {c, text(u"t"), integer(0)}, -104},
        {"execute with one", db_execute, {c}, -100},
        {"execute with six",
         db_execute,
         {c, text(u"x"), text(u""), integer(1), text(u""), text(u"")},
         -199},
        {"execute blank text", db_execute, {c, text(u"  ")}, -106},
        {"execute tags", db_execute, {c, text(u"x"), text(u"I,,R")}, -109},
        {"execute maximum 0", db_execute, {c, text(u"x"), text(u"I"), integer(0)}, -111},
        {"execute maximum of a text", db_execute, {c, text(u"x"), text(u"I"), text(u"5")}, -111},
        {"execute maximum 0.5", db_execute, {c, text(u"x"), text(u"I"), real(0.5)}, -111},
        {"select with nine",
         db_select,
         {c, text(u"t"), text(u""), text(u""), text(u""), text(u""), integer(1), text(u""),
          text(u"")},
         -199},
        {"select bad table", db_select, {c, text(u"")}, -102},
        {"select tags", db_select, {c, text(u"t"), text(u"Nothing")}, -109},
        {"select columns", db_select, {c, text(u"t"), text(u""), integer(1)}, -103},
        {"select condition", db_select, {c, text(u"t"), text(u""), text(u""), integer(1)}, -104},
        {"select order",
         db_select,
         {c, text(u"t"), text(u""), text(u""), text(u""), integer(1)},
         -105},
        {"select maximum",
         db_select,
         {c, text(u"t"), text(u""), text(u""), text(u""), text(u""), integer(-3)},
         -111},
    };
    for (const auto& c : cases) {
        // Calls the function by number with ready-made values, so each argument's type is exactly
        // the one listed in the case.
        const CBuiltinOutcome outcome = call(c.number, c.arguments);
        EXPECT_EQ(outcome.type(), 1) << c.label;
        EXPECT_EQ(outcome.integer(), c.expected) << c.label;
        EXPECT_EQ(outcome.quality(), 0) << c.label;
    }
    // SetUp emptied the list and only execute adds to it, so this one check shows that none of the
    // refused calls reached the database library.
    EXPECT_TRUE(recording_library::statements.empty());
    EXPECT_EQ(to_utf8(SqlFunctionFixture::read_text(u"T")), "kept");
}

// Adds rows 1 to 12 to the table many, with a = i, b = 10 * i and c = 100 * i, so an expected
// value tells which row it came from: b = 30 is row 3.
class SqlStatementTest : public SqlFunctionFixture {
protected:
    void SetUp() override {
        SqlFunctionFixture::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the
        // INSERT below would run with no database to receive it.
        if (IsSkipped())
            return;
        std::string rows;
        for (int i = 1; i <= 12; ++i)
            rows += std::string(i == 1 ? "" : ",") + "(" + std::to_string(i) + ", " +
                    std::to_string(i * 10) + ", " + std::to_string(i * 100) + ")";
        run_sql("INSERT INTO many VALUES " + rows);
    }
};

// The row counts build on each other, so the order matters. Table t starts with three rows; two
// inserts make five, the update without a condition reaches all five, and "id > 3" then deletes
// the rows 40 and 5. The same delete again finds nothing and gives 0, which is a result and not an
// error. The last delete takes the three rows left.
TEST_P(SqlStatementTest, InsertUpdateAndDeleteRunOnTheDatabase) {
    set_text(u"Err", u"kept");
    EXPECT_EQ(
        evaluate(uR"(DBINSERT("Plant", "t", "4, 'it''s, four', NULL", "id,name,stamp", "Err"))")
            .integer(),
        1);
    EXPECT_EQ(query_integer("SELECT count(*) FROM t WHERE name = 'it''s, four'"), 1);
    EXPECT_EQ(evaluate(uR"(DBINSERT("Plant", "t", "5, 'five', NULL"))").integer(), 1);
    // Three columns but two values: id and name are set and stamp is left alone. Row 4 becomes row
    // 40, which still matches "id > 3" below.
    EXPECT_EQ(
        evaluate(uR"(DBUPDATE("Plant", "t", "40, 'x'", "id,name,stamp", "id = 4"))").integer(), 1);
    EXPECT_EQ(query_integer("SELECT count(*) FROM t WHERE id = 40 AND name = 'x'"), 1);
    EXPECT_EQ(evaluate(uR"(DBUPDATE("Plant", "t", "'all'", "name", "  "))").integer(), 5);
    EXPECT_EQ(query_integer("SELECT count(*) FROM t WHERE name = 'all'"), 5);
    EXPECT_EQ(evaluate(uR"(DBDELETE("Plant", "t", "id > 3"))").integer(), 2);
    EXPECT_EQ(evaluate(uR"(DBDELETE("Plant", "t", "id > 3"))").integer(), 0);
    // Only the first insert named this tag, and its success left the text as it was.
    EXPECT_EQ(to_utf8(read_text(u"Err")), "kept");
    // A refused statement: -1 with the library's text; a blank condition reaches every row.
    const CBuiltinOutcome refused = evaluate(uR"(DBINSERT("Plant", "missing", "1", "", "Err"))");
    EXPECT_EQ(refused.integer(), -1);
    EXPECT_EQ(refused.quality(), 0);
    // The text comes from the engine and differs between the two, so the test only asks that the
    // tag was overwritten.
    EXPECT_NE(to_utf8(read_text(u"Err")), "kept");
    set_text(u"Err", u"kept");
    // The connection name Nowhere gives -2, a code apart from the -1 of a refused statement, and
    // the error tag receives a text here too.
    EXPECT_EQ(evaluate(uR"(DBDELETE("Nowhere", "t", "", "Err"))").integer(), -2);
    EXPECT_NE(to_utf8(read_text(u"Err")), "kept");
    EXPECT_EQ(evaluate(uR"(DBDELETE("Plant", "t", " "))").integer(), 3);
    EXPECT_EQ(rows_of("t"), 0);
}

// Passes the names through call instead of a script expression, so their quotes need no escaping
// in the script language. The rows are read back with SQL that doubles the quotes by hand,
// independent of the builder.
TEST_P(SqlStatementTest, NamesHoldingTheirDelimiterStayOneName) {
    run_sql("CREATE TABLE \"we\"\"ird\" (\"co\"\"l\" INTEGER)");
    const CBuiltinOutcome inserted =
        call(db_insert, {text(u"Plant"), text(u"we\"ird"), text(u"7"), text(u"co\"l")});
    EXPECT_EQ(inserted.integer(), 1);
    EXPECT_EQ(query_integer("SELECT \"co\"\"l\" FROM \"we\"\"ird\""), 7);
    // A name cannot end its quoting and add a statement of its own.
    const CBuiltinOutcome refused =
        call(db_delete, {text(u"Plant"), text(u"t\"; DROP TABLE many; --"), text(u"")});
    EXPECT_EQ(refused.integer(), -1);
    EXPECT_EQ(rows_of("t"), 3);
    EXPECT_EQ(rows_of("many"), 12);
}

TEST_P(SqlStatementTest, ExecuteAndSelectReadRowsIntoTagArrays) {
    // Without tags: the rows affected.
    EXPECT_EQ(
        evaluate(uR"(DBEXECUTE("Plant", "UPDATE many SET c = c + 1 WHERE a <= 4"))").integer(), 4);
    // An array of size 9 holds 10 rows: at most 10 are read of 100 asked.
    set_text(u"Err", u"kept");
    // Writing element 9 gives the array its size. The -1 must then be replaced by 10, the value of
    // the tenth row.
    set_integer(u"Nums[9]", -1);
    const CBuiltinOutcome read =
        evaluate(uR"(DBEXECUTE("Plant", "SELECT a FROM many ORDER BY a", "Nums", 100, "Err"))");
    EXPECT_EQ(read.integer(), 10);
    EXPECT_EQ(read.quality(), 192);
    // The index is a single digit added to '0', which holds only for 0 to 9.
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(read_integer((u"Nums[" + std::u16string(1, char16_t(u'0' + i)) + u"]").c_str()),
                  i + 1)
            << i;
    // A positive result writes the empty text into the error tag.
    EXPECT_EQ(to_utf8(read_text(u"Err")), "");
    // Zero rows is not a positive result, so the error tag keeps its text, unlike after the read
    // above.
    set_text(u"Err", u"kept");
    EXPECT_EQ(evaluate(uR"(DBEXECUTE("Plant", "DELETE FROM many WHERE a > 100", "", 1, "Err"))")
                  .integer(),
              0);
    EXPECT_EQ(to_utf8(read_text(u"Err")), "kept");
    // A literal index: row r goes to element 3 + r up to the array's last element (the
    // cursor holds the array's 11 rows).
    set_integer(u"Arr[2]", -5);
    // Rows 1 to 8 fill elements 3 to 10, yet the result is 11: it counts the rows the cursor
    // holds, not the elements written. Element 2, before the start, keeps its -5.
    EXPECT_EQ(evaluate(uR"(DBSELECT("Plant", "many", "Arr[3]", "a", "", "a", 100))").integer(), 11);
    EXPECT_EQ(read_integer(u"Arr[2]"), -5);
    EXPECT_EQ(read_integer(u"Arr[3]"), 1);
    EXPECT_EQ(read_integer(u"Arr[10]"), 8);
    EXPECT_EQ(evaluate(uR"(DBEXECUTE("Plant", "SELECT b FROM many ORDER BY a", "Arr[1]", 100))")
                  .integer(),
              11);
    EXPECT_EQ(read_integer(u"Arr[1]"), 10);
    EXPECT_EQ(read_integer(u"Arr[10]"), 100);

    // Without a maximum, and with plain tags, one row.
    EXPECT_EQ(evaluate(uR"(DBSELECT("Plant", "many", "N", "b", "a > 2", "a"))").integer(), 1);
    EXPECT_EQ(read_integer(u"N"), 30);
    // Plain tags hold one row, so a maximum of 50 changes nothing. Descending order gives row 12,
    // whose c is still 1200 because the update above reached only rows 1 to 4.
    EXPECT_EQ(evaluate(uR"(DBSELECT("Plant", "many", "N,X", "b,c", "", "a DESC", 50))").integer(),
              1);
    EXPECT_EQ(read_integer(u"N"), 120);
    EXPECT_EQ(read_integer(u"X"), 1200);
    // Without tags: the rows found, up to the maximum.
    EXPECT_EQ(evaluate(uR"(DBSELECT("Plant", "many", "", "", "a > 5", "", 100))").integer(), 7);
    set_text(u"Err", u"kept");
    // With tags to fill, finding no row is an error of its own, -3 with a fixed text.
    EXPECT_EQ(evaluate(uR"(DBSELECT("Plant", "many", "N", "", "a > 50", "", 5, "Err"))").integer(),
              -3);
    EXPECT_EQ(to_utf8(read_text(u"Err")), "The query returned no rows");
    // Each read above, including the one that found nothing, must have closed its cursor.
    EXPECT_EQ(open_cursors(), 0);
}

TEST_P(SqlStatementTest, BracketDelimitersOfAConnectionFileWrapTheNames) {
    if (GetParam() != SqlEngine::sqlite)
        GTEST_SKIP() << "brackets are SQLite's";
    // Names the database file Plant.db again, so only the delimiters are meant to differ from the
    // other connection.
    write_bytes(config_ / "Brackets.xdc",
                "<SqlConnection engine=\"sqlite\" database=\"Plant.db\" delimiters=\"[]\"/>");
    run_sql("CREATE TABLE b (c INTEGER, e TEXT)");
    EXPECT_EQ(evaluate(uR"(DBINSERT("Brackets", "b", "1,'x'", "c,e"))").integer(), 1);
    EXPECT_EQ(evaluate(uR"(DBINSERT("Brackets", "b", "2,'y'"))").integer(), 1);
    EXPECT_EQ(evaluate(uR"(DBUPDATE("Brackets", "b", "5", "c", "e = 'y'"))").integer(), 1);
    // Row 1 still holds 1 and the update turned 2 into 5, which makes 6.
    EXPECT_EQ(query_integer("SELECT sum(c) FROM b"), 6);
    EXPECT_EQ(evaluate(uR"(DBDELETE("Brackets", "b", ""))").integer(), 2);
    // A name holding the suffix cannot end its quoting early (SQLite has no escape
    // inside brackets, so it refuses the name).
    const CBuiltinOutcome refused =
        call(db_delete, {text(u"Brackets"), text(u"t]; DROP TABLE many; --"), text(u"")});
    EXPECT_EQ(refused.integer(), -1);
    EXPECT_EQ(rows_of("t"), 3);
    EXPECT_EQ(rows_of("many"), 12);
}

// Runs each TEST_P of the suite once per engine, with engine_name supplying the suffix of the
// test's name.
INSTANTIATE_TEST_SUITE_P(Engines, SqlStatementTest,
                         ::testing::Values(SqlEngine::sqlite, SqlEngine::postgresql), engine_name);

} // namespace
