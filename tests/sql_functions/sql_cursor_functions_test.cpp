// The cursor functions on a real database, SQLite and PostgreSQL: opening on a table
// and on a query, moving, reading values and column descriptions, closing, and the
// argument checks with their codes.
#include "tests/sql_functions/sql_functions_fixture.h"

#include "tests/builtins/expected_result.h"
#include "tests/support/scoped_time_zone.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::SqlEngine;
using test_support::to_utf8;
using namespace test_support;

// Cursors are opened on the three rows of t, and the tests then check both the function results
// and the tags that each row is written to. The helpers build expressions around a cursor number
// that is known only at run time.
class SqlCursorTest : public SqlFunctionFixture {
protected:
    static std::u16string number_text(int value) {
        const std::string text = std::to_string(value);
        return std::u16string(text.begin(), text.end());
    }
    // The result of an expression whose "#" is replaced by the cursor number.
    static CBuiltinOutcome on_cursor(std::u16string expression, int cursor) {
        // Only the first "#" is replaced, and an expression without one is evaluated as it stands.
        const size_t at = expression.find(u'#');
        if (at != std::u16string::npos)
            expression.replace(at, 1, number_text(cursor));
        return evaluate(expression);
    }
    // Ordering by id makes the row number equal to the id, so reading N tells which row the cursor
    // is on. The empty column list takes all three columns, which go to N, S and W in turn.
    static int open_t() {
        return evaluate(uR"(DBCURSOROPEN("Plant", "t", "", "", "N,S,W", "id", "Err"))").integer();
    }
    static std::u16string stamp_text(int year, int month, int day, int hour, int minute,
                                     int second) {
        // The text the runtime gives a FILETIME of that local reading, formed independently
        // of the cursor code.
        std::tm moment{};
        // The structure counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
        moment.tm_year = year - 1900;
        moment.tm_mon = month - 1;
        moment.tm_mday = day;
        moment.tm_hour = hour;
        moment.tm_min = minute;
        moment.tm_sec = second;
        // timegm applies no local time zone, so the expected text keeps the hour that was passed
        // in, whatever zone a test has set.
        const FILETIME time = platform::unix_time_to_filetime(timegm(&moment), 0);
        char16_t text[64] = {};
        VXGetStrFromLocalFileTime(&time, text, 64, 2);
        return text;
    }
};

// Opening already writes the first row to the tags. A move past either end returns its code, -7
// after the last row and -8 before the first, and leaves both the row and the tags as they were.
TEST_P(SqlCursorTest, ThreeRowsAreWalkedWithTheCodesAtBothEnds) {
    const int cursor = open_t();
    ASSERT_GT(cursor, 0) << to_utf8(read_text(u"Err"));
    EXPECT_EQ(read_integer(u"N"), 1);
    EXPECT_EQ(to_utf8(read_text(u"S")), "one");
    EXPECT_EQ(on_cursor(u"DBCURSORCURRENTROW(#)", cursor).integer(), 1);
    EXPECT_EQ(on_cursor(u"DBCURSORROWCOUNT(#)", cursor).integer(), 3);
    EXPECT_EQ(on_cursor(u"DBCURSORCOLUMNCOUNT(#)", cursor).integer(), 3);

    EXPECT_EQ(on_cursor(u"DBCURSORNEXT(#)", cursor).integer(), 0);
    EXPECT_EQ(read_integer(u"N"), 2);
    EXPECT_EQ(on_cursor(u"DBCURSORNEXT(#)", cursor).integer(), 0);
    EXPECT_EQ(read_integer(u"N"), 3);
    EXPECT_EQ(to_utf8(read_text(u"S")), "three");
    const CBuiltinOutcome past_the_end = on_cursor(u"DBCURSORNEXT(#)", cursor);
    EXPECT_EQ(past_the_end.integer(), -7);
    EXPECT_EQ(past_the_end.quality(), 0);
    EXPECT_EQ(read_integer(u"N"), 3);
    EXPECT_EQ(on_cursor(u"DBCURSORCURRENTROW(#)", cursor).integer(), 3);

    EXPECT_EQ(on_cursor(u"DBCURSORMOVETO(#, 1)", cursor).integer(), 0);
    EXPECT_EQ(read_integer(u"N"), 1);
    EXPECT_EQ(on_cursor(u"DBCURSORPREVIOUS(#)", cursor).integer(), -8);
    EXPECT_EQ(on_cursor(u"DBCURSORCURRENTROW(#)", cursor).integer(), 1);

    // The entries build on one another, starting from row 1. Rows 0 and 4 are refused and row 1
    // stays; 2.9 is cut to 2; the text "3" is not taken as a row and leaves 2; then 3 is reached,
    // and one step back gives 2.
    const struct {
        const char16_t* expression;
        int result;
        int row_after;
    } moves[] = {
        {u"DBCURSORMOVETO(#, 0)", -8, 1},  {u"DBCURSORMOVETO(#, 4)", -7, 1},
        {u"DBCURSORMOVETO(#, 2.9)", 0, 2}, {u"DBCURSORMOVETO(#, \"3\")", -113, 2},
        {u"DBCURSORMOVETO(#, 3)", 0, 3},   {u"DBCURSORPREVIOUS(#)", 0, 2},
    };
    for (const auto& move : moves) {
        EXPECT_EQ(on_cursor(move.expression, cursor).integer(), move.result)
            << to_utf8(move.expression);
        // The tag is read after refused moves too, which shows that they did not write another row
        // to it.
        EXPECT_EQ(read_integer(u"N"), move.row_after) << to_utf8(move.expression);
    }
}

TEST_P(SqlCursorTest, ValuesAndColumnsAreFoundByNumberAndByNameInAnyCase) {
    const int cursor = open_t();
    ASSERT_GT(cursor, 0);
    // The second row is used because its values differ from those written at the opening, so a
    // read that stayed on the first row would show.
    ASSERT_EQ(on_cursor(u"DBCURSORNEXT(#)", cursor).integer(), 0);
    // A column number is cut to an integer, so 2.5 means column 2, while a name is matched without
    // regard to case. DBCURSORGETVALUE reports failure as "" with quality 0, whereas
    // DBCURSORCOLUMNINFO gives a code: -114 for the column and -115 for the kind of information.
    // The text "1" is not accepted as a column number there.
    const struct {
        const char16_t* expression;
        CExpectedResult expected;
    } cases[] = {
        {u"DBCURSORGETVALUE(#, 1)", integer_result(2)},
        {u"DBCURSORGETVALUE(#, 2.5)", text_result(u"two")},
        {u"DBCURSORGETVALUE(#, \"NAME\")", text_result(u"two")},
        {u"DBCURSORGETVALUE(#, \"Id\")", integer_result(2)},
        {u"DBCURSORGETVALUE(#, 0)", text_result(u"", 0)},
        {u"DBCURSORGETVALUE(#, 4)", text_result(u"", 0)},
        {u"DBCURSORGETVALUE(#, \"\")", text_result(u"", 0)},
        {u"DBCURSORGETVALUE(#, \"nothing\")", text_result(u"", 0)},
        {u"DBCURSORGETVALUE(#, 1, \"NoSuchTag\")", text_result(u"", 0)},
        {u"DBCURSORGETVALUE(#, 1, \"Err\")", integer_result(2)},
        {u"DBCURSORCOLUMNINFO(#, 2)", text_result(u"name")},
        {u"DBCURSORCOLUMNINFO(#, 1, 1)", text_result(u"INTEGER")},
        {u"DBCURSORCOLUMNINFO(#, 2, 1)", text_result(u"STRING")},
        {u"DBCURSORCOLUMNINFO(#, 3, 1)", text_result(u"DATETIME")},
        {u"DBCURSORCOLUMNINFO(#, 3, 2)", integer_result(-115, 0)},
        {u"DBCURSORCOLUMNINFO(#, 0)", integer_result(-114, 0)},
        {u"DBCURSORCOLUMNINFO(#, 4)", integer_result(-114, 0)},
        {u"DBCURSORCOLUMNINFO(#, \"1\")", integer_result(-114, 0)},
    };
    for (const auto& c : cases)
        expect_result(on_cursor(c.expression, cursor), c.expected, to_utf8(c.expression));
    // A value outside the cursor's rows: there is no current row after an unknown cursor.
    expect_result(evaluate(u"DBCURSORGETVALUE(0, 1)"), text_result(u"", 0), "cursor 0");
}

TEST_P(SqlCursorTest, ACloseFreesTheNumberAndAClosedNumberIsUnknown) {
    const int cursor = open_t();
    ASSERT_GT(cursor, 0);
    EXPECT_EQ(open_cursors(), 1);
    const CBuiltinOutcome closed = on_cursor(u"DBCURSORCLOSE(#)", cursor);
    EXPECT_EQ(closed.integer(), 0);
    // Success carries quality 192; the refusals further down carry 0, so a caller can tell them
    // apart without knowing the codes.
    EXPECT_EQ(closed.quality(), 192);
    EXPECT_EQ(open_cursors(), 0);
    // The text set here must survive the calls below: an unknown cursor is reported by the result
    // -10 alone, even when an error tag is given.
    set_text(u"Err", u"kept");
    for (const char16_t* expression :
         {u"DBCURSORCLOSE(#, \"Err\")", u"DBCURSORNEXT(#, \"Err\")", u"DBCURSORCURRENTROW(#)",
          u"DBCURSORROWCOUNT(#)", u"DBCURSORCOLUMNCOUNT(#)", u"DBCURSORMOVETO(#, 1)",
          u"DBCURSORCOLUMNINFO(#, 1)"}) {
        const CBuiltinOutcome outcome = on_cursor(expression, cursor);
        EXPECT_EQ(outcome.integer(), -10) << to_utf8(expression);
        EXPECT_EQ(outcome.quality(), 0) << to_utf8(expression);
    }
    EXPECT_EQ(to_utf8(read_text(u"Err")), "kept");
    // The number as a text's leading integer and as a real name the same cursor.
    const int again = open_t();
    ASSERT_GT(again, 0);
    EXPECT_EQ(call(db_cursor_current_row, {text(number_text(again) + u" rows")}).integer(), 1);
    EXPECT_EQ(call(db_cursor_current_row, {real(again + 0.75)}).integer(), 1);
    // The sign is kept: the negative of an open cursor's number is an unknown cursor.
    EXPECT_EQ(call(db_cursor_current_row, {real(-again)}).integer(), -10);
}

TEST_P(SqlCursorTest, AQueryCursorRefusesChangesByItsPrefixAndByTheLibrary) {
    const int selected =
        call(db_cursor_open_sql,
             {text(u"Plant"), text(u"SELECT name, id FROM t WHERE id > 1 ORDER BY id"),
              text(u"S,N")})
            .integer();
    // The query puts name before id and the tags follow that order, so S receives the text and N
    // the number.
    ASSERT_GT(selected, 0);
    EXPECT_EQ(to_utf8(read_text(u"S")), "two");
    EXPECT_EQ(read_integer(u"N"), 2);
    EXPECT_EQ(call(db_cursor_row_count, {integer(selected)}).integer(), 2);

    set_text(u"Err", u"");
    // The first check skips leading blanks, ignores case and looks for a changing keyword followed
    // by a space. With a tab or line break after the keyword, or WITH in front, the query passes
    // that check and is refused by the library with -1.
    const struct {
        std::u16string query;
        int result;
    } refused[] = {
        {u"  insert into t values(1)", -112},
        {u"UPDATE t SET id = 4", -112},
        {u"delete from t", -112},
        {u"Create table u (a int)", -112},
        {u"TRUNCATE t", -112},
        {u"drop table t", -112},
        {u"   ", -112},
        {u"INSERT\tINTO t VALUES (9, 'nine', NULL)", -1},
        {u"DELETE\nFROM t", -1},
        {u"WITH x AS (SELECT 1) DELETE FROM t", -1},
    };
    for (const auto& c : refused) {
        // Cleared for each case, because a text left by an earlier refusal would hide whether this
        // one wrote anything.
        set_text(u"Err", u"");
        const CBuiltinOutcome outcome =
            call(db_cursor_open_sql, {text(u"Plant"), text(c.query), text(u"N"), text(u"Err")});
        EXPECT_EQ(outcome.integer(), c.result) << to_utf8(c.query);
        EXPECT_EQ(outcome.quality(), 0) << to_utf8(c.query);
        // The error tag shows who refused: the library supplies a text along with -1, while the
        // check by prefix gives -112 and writes none.
        if (c.result == -1)
            EXPECT_FALSE(read_text(u"Err").empty()) << to_utf8(c.query);
        else
            EXPECT_TRUE(read_text(u"Err").empty()) << to_utf8(c.query);
    }
    // The row count proves that none of the refused statements changed the table, including those
    // that got as far as the library. The one cursor still open is the one selected at the start.
    EXPECT_EQ(rows_of("t"), 3);
    EXPECT_EQ(open_cursors(), 1);
}

TEST_P(SqlCursorTest, AnEmptyResultGivesMinusThreeWithTheLibrarysTextAndLeavesNoCursor) {
    // The three ways to get no rows are covered: a table without any, a condition that none meets,
    // and a query. They share one code and one text.
    for (const char16_t* expression :
         {uR"(DBCURSOROPEN("Plant", "empty", "", "", "N", "", "Err"))",
          uR"(DBCURSOROPEN("Plant", "t", "id > 5", "", "N", "", "Err"))",
          uR"(DBCURSOROPENSQL("Plant", "SELECT id FROM t WHERE id < 0", "N", "Err"))"}) {
        set_text(u"Err", u"");
        const CBuiltinOutcome outcome = evaluate(expression);
        EXPECT_EQ(outcome.integer(), -3) << to_utf8(expression);
        EXPECT_EQ(outcome.quality(), 0) << to_utf8(expression);
        EXPECT_EQ(to_utf8(read_text(u"Err")), "The query returned no rows") << to_utf8(expression);
    }
    EXPECT_EQ(open_cursors(), 0);
    set_text(u"Err", u"");
    // A connection that cannot be found gives -2, and a table missing from a working connection
    // gives -1; neither leaves a cursor behind.
    EXPECT_EQ(evaluate(uR"(DBCURSOROPEN("Nowhere", "t", "", "", "N", "", "Err"))").integer(), -2);
    EXPECT_FALSE(read_text(u"Err").empty());
    EXPECT_EQ(evaluate(uR"(DBCURSOROPEN("Plant", "missing", "", "", "N", "", "Err"))").integer(),
              -1);
    EXPECT_EQ(open_cursors(), 0);
}

// Several cases hold more than one mistake, and the code shows which check comes first. The number
// of arguments precedes the error tag, the error tag precedes the connection and the cursor, and
// the cursor precedes the column.
TEST_P(SqlCursorTest, ArgumentsAreCheckedInOrderAndLeaveTheErrorTagAlone) {
    set_text(u"Err", u"kept");
    const CMathValue ok_name = text(u"Plant");
    // Too few arguments give -100 and too many -199. Cursor 1 is not open here, so "move to with a
    // bad error tag" giving -110 rather than -10 shows that the tag is checked before the cursor
    // is looked up.
    const struct {
        const char* label;
        int number;
        std::vector<CMathValue> arguments;
        int expected;
    } cases[] = {
        {"open without arguments", db_cursor_open, {}, -100},
        {"open with one", db_cursor_open, {ok_name}, -100},
        {"open with eight",
         db_cursor_open,
         {ok_name, text(u"t"), text(u""), text(u""), text(u""), text(u""), text(u"Err"), text(u"")},
         -199},
        {"bad error tag first",
         db_cursor_open,
         {integer(1), integer(1), text(u""), text(u""), text(u""), text(u""), text(u"Nothing")},
         -110},
        {"error tag of a number",
         db_cursor_open,
         {ok_name, text(u"t"), text(u""), text(u""), text(u""), text(u""), integer(12)},
         -110},
        {"blank connection", db_cursor_open, {text(u"  "), text(u"t")}, -101},
        {"number connection", db_cursor_open, {integer(1), text(u"t")}, -101},
        {"blank table", db_cursor_open, {ok_name, text(u"\t")}, -102},
        {"condition of a number", db_cursor_open, {ok_name, text(u"t"), integer(1)}, -104},
        {"columns of a number", db_cursor_open, {ok_name, text(u"t"), text(u""), integer(1)}, -103},
        {"empty piece in the tags",
         db_cursor_open,
         {ok_name, text(u"t"), text(u""), text(u""), text(u"N,,S")},
         -109},
        {"unknown tag",
         db_cursor_open,
         {ok_name, text(u"t"), text(u""), text(u""), text(u"N,Nothing")},
         -109},
        {"order of a number",
         db_cursor_open,
         {ok_name, text(u"t"), text(u""), text(u""), text(u"N"), real(1.0)},
         -105},
        {"query of a number", db_cursor_open_sql, {ok_name, integer(1)}, -112},
        {"query tags", db_cursor_open_sql, {ok_name, text(u"SELECT 1"), text(u",")}, -109},
        {"query with five",
         db_cursor_open_sql,
         {ok_name, text(u"SELECT 1"), text(u""), text(u""), text(u"")},
         -199},
        {"close without arguments", db_cursor_close, {}, -100},
        {"close with three", db_cursor_close, {integer(1), text(u""), text(u"")}, -199},
        {"close with a bad error tag", db_cursor_close, {integer(1), text(u"Nothing")}, -110},
        {"next of cursor 0", db_cursor_next, {integer(0), text(u"Err")}, -10},
        {"move to without a row", db_cursor_move_to, {integer(1)}, -100},
        {"move to with a bad error tag",
         db_cursor_move_to,
         {integer(1), text(u"x"), text(u"Nothing")},
         -110},
        {"column info with five",
         db_cursor_column_info,
         {integer(1), integer(1), integer(0), text(u""), text(u"")},
         -199},
        {"unknown cursor first", db_cursor_column_info, {integer(77777), text(u"x")}, -10},
    };
    for (const auto& c : cases) {
        const CBuiltinOutcome outcome = call(c.number, c.arguments);
        // A refusal is still an integer result; its quality of 0 marks it as a failure.
        EXPECT_EQ(outcome.type(), 1) << c.label;
        EXPECT_EQ(outcome.integer(), c.expected) << c.label;
        EXPECT_EQ(outcome.quality(), 0) << c.label;
    }
    // No refusal above wrote to the error tag, even where Err was validly named, as in the call
    // for cursor 0.
    EXPECT_EQ(to_utf8(read_text(u"Err")), "kept");
    EXPECT_EQ(open_cursors(), 0);
}

TEST_P(SqlCursorTest, TagListsResolveEachPieceAsWritten) {
    // A one-letter tag; a trailing comma adds nothing; a blank error tag is none.
    const int cursor =
        call(db_cursor_open, {text(u"Plant"), text(u"t"), text(u"id = 2"), text(u" id , name ,, "),
                              text(u"X,S,"), text(u""), text(u"  ")})
            .integer();
    ASSERT_GT(cursor, 0);
    EXPECT_EQ(read_integer(u"X"), 2);
    EXPECT_EQ(to_utf8(read_text(u"S")), "two");
    // The column list was " id , name ,, ": blanks around names are dropped and empty pieces
    // skipped, which leaves two columns. A tag list is stricter, since "N,,S" is refused with
    // -109.
    EXPECT_EQ(call(db_cursor_column_count, {integer(cursor)}).integer(), 2);
}

TEST_P(SqlCursorTest, RowsGoToTheElementsTheReferencesNameAndStampsStayUnconverted) {
    // New York is five hours behind UTC on that date, so a stamp that was converted by mistake
    // would not show 12:30:45.
    ScopedTimeZone zone("America/New_York");
    // The index tag makes Texts[Idx] mean Texts[8]. Element 0 is given a text of its own, to
    // reveal a write that ignored the index.
    set_integer(u"Idx", 8);
    set_text(u"Texts[0]", u"untouched");
    // Extra tags beyond the columns are not written.
    set_integer(u"Arr[0]", 77);
    const int cursor =
        evaluate(uR"(DBCURSOROPEN("Plant", "t", "", "", "Nums[3],Texts[Idx],Stamps[9],Arr", "id"))")
            .integer();
    ASSERT_GT(cursor, 0);
    EXPECT_EQ(read_integer(u"Nums[3]"), 1);
    EXPECT_EQ(to_utf8(read_text(u"Texts[8]")), "one");
    EXPECT_EQ(to_utf8(read_text(u"Stamps[9]")), to_utf8(stamp_text(2024, 3, 1, 12, 30, 45)));
    // Arr is the fourth tag, but the table has three columns, so it keeps the value it had.
    EXPECT_EQ(read_integer(u"Arr[0]"), 77);
    EXPECT_EQ(to_utf8(read_text(u"Texts[0]")), "untouched");

    // A NULL value writes "" with quality 0; the next row's value gives the quality back.
    run_sql("INSERT INTO t VALUES (4, NULL, NULL)");
    // The condition leaves ids 3 and 4, so the cursor starts on a row with values and the NULLs
    // come with the next one.
    const int with_null =
        evaluate(uR"(DBCURSOROPEN("Plant", "t", "id >= 3", "", "N,S,W", "id"))").integer();
    ASSERT_GT(with_null, 0);
    EXPECT_EQ(quality_of(u"S"), 192);
    ASSERT_EQ(call(db_cursor_next, {integer(with_null)}).integer(), 0);
    EXPECT_EQ(read_integer(u"N"), 4);
    EXPECT_EQ(to_utf8(read_text(u"S")), "");
    EXPECT_EQ(quality_of(u"S"), 0);
    EXPECT_EQ(quality_of(u"W"), 0);
    // Reading the column directly gives the same answer as the tag: a NULL is "" with quality 0.
    expect_result(call(db_cursor_get_value, {integer(with_null), text(u"name")}),
                  text_result(u"", 0), "null value");
    ASSERT_EQ(call(db_cursor_previous, {integer(with_null)}).integer(), 0);
    EXPECT_EQ(quality_of(u"S"), 192);
    expect_result(call(db_cursor_get_value, {integer(with_null), text(u"stamp")}),
                  text_result(stamp_text(2024, 3, 3, 23, 59, 59)), "stamp value");
}

// The elements from 0 to 10 get distinct values, 50 to 60, so a write to any of them would be
// noticed, including one that treated -1 as the first or last element.
TEST_P(SqlCursorTest, AnIndexTagBelowZeroWritesNoElement) {
    set_integer(u"Idx", -1);
    for (int i = 0; i <= 10; ++i)
        set_integer((u"Arr[" + number_text(i) + u"]").c_str(), 50 + i);
    const int cursor =
        evaluate(uR"(DBCURSOROPEN("Plant", "t", "", "", "Arr[Idx]", "id"))").integer();
    // An index that leads to no element does not make the opening fail; the cursor opens and the
    // value goes nowhere.
    ASSERT_GT(cursor, 0);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(read_integer((u"Arr[" + number_text(i) + u"]").c_str()), 50 + i) << i;
    // A statement read stops at the first row that reaches no element.
    EXPECT_EQ(evaluate(uR"(DBEXECUTE("Plant", "SELECT id FROM t ORDER BY id", "Arr[Idx]", 100))")
                  .integer(),
              3);
    // The statement above still gave 3, the number of rows in t, although no element received a
    // value.
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(read_integer((u"Arr[" + number_text(i) + u"]").c_str()), 50 + i) << i;
}

INSTANTIATE_TEST_SUITE_P(Engines, SqlCursorTest,
                         ::testing::Values(SqlEngine::sqlite, SqlEngine::postgresql),
                         test_support::engine_name);

} // namespace
