// The text-file, field and lookup functions on real files in a temporary folder.
#include "builtins/field_functions.h"
#include "exports/vx.h"
#include "platform/fault_injection.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::path_text;
using test_support::read_bytes;
using test_support::utf16le_bytes;
using test_support::write_bytes;
namespace fs = std::filesystem;

// Runs the numbered file functions on real files and compares their integer result, the tags they
// fill and the exact bytes on disk. A test usually writes its input into the temporary folder,
// calls a function by number with a full path, then reads back tags or bytes. Later calls in a
// test often build on the file or table left by earlier ones, so their order matters. The helpers
// for tag names and quoted fields are tested directly, without the fixture.
class TextFileFunctionsTest : public BuiltinFixture {
public:
    // V1, V2 and V3 differ in their number so that a run of fields can step from one to the next;
    // Texts is an array, where a run steps through the index. V3, Store and Texts hold text, V1,
    // V2 and Over integers.
    TextFileFunctionsTest()
        : BuiltinFixture(u"#9|V1|0|1|-|First\r\n#10|V2|0|1|-|Second\r\n#11|V3|0|3|-|Third\r\n"
                         u"#12|Store|0|3|-|Stored line\r\n#13|Over|0|1|-|Overflow\r\n"
                         u"#14|Texts|10|3|-|Text array\r\n") {}

    std::u16string name(std::string_view file) const { return path_text(work / file); }
    static std::u16string read_text(const char16_t* tag) {
        // The buffer starts zeroed and is longer than the 1025 passed as the limit, so the text is
        // terminated, and a read that writes nothing comes back as an empty text.
        const CVar reference = var(tag);
        char16_t value[1100] = {};
        VXReadStringExt(&reference, value, 1025, nullptr, nullptr);
        return value;
    }
    // The byte order mark FF FE comes first, then the text with the low byte of each unit first.
    static std::string utf16_file(std::u16string_view text) {
        return "\xFF\xFE" + utf16le_bytes(text);
    }

    // GoogleTest builds a new fixture object for each test, so equal file names in two tests, such
    // as rows.csv, do not meet.
    test_support::TemporaryFolder work;
};

TEST_F(TextFileFunctionsTest, FileWriteCreatesRewritesAndAppends) {
    const fs::path file = work / "out.txt";
    // A missing file: mode 1 writes as mode 0 (ANSI), mode 3 as mode 2 (UTF-16).
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"caf\u00E9\nx"), integer(1)}).integer(), 0);
    EXPECT_EQ(read_bytes(file), "caf\xE9\r\nx");
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"more"), integer(1)}).integer(), 0);
    // Appending puts the line break before the new text, not after it, so the file ends without
    // one.
    EXPECT_EQ(read_bytes(file), "caf\xE9\r\nx\r\nmore");
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"new"), integer(5)}).integer(), 0);
    EXPECT_EQ(read_bytes(file), "new");

    // The file must be gone again, so that mode 3 has to choose the encoding itself instead of
    // meeting the ANSI file above.
    fs::remove(file);
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"wide"), integer(3)}).integer(), 0);
    EXPECT_EQ(read_bytes(file), utf16_file(u"wide"));
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"two"), integer(3)}).integer(), 0);
    // The appended text follows the encoding of the file, and no second byte order mark appears
    // between the lines.
    EXPECT_EQ(read_bytes(file), utf16_file(u"wide\r\ntwo"));
    // Without a mode the file is replaced, and in ANSI, although it was UTF-16 before.
    EXPECT_EQ(call(218, {text(name("out.txt")), text(u"again")}).integer(), 0);
    EXPECT_EQ(read_bytes(file), "again");

    EXPECT_EQ(call(218, {integer(1), text(u"x")}).integer(), -1);
    EXPECT_EQ(call(218, {text(name("out.txt"))}).integer(), -1);
}

TEST_F(TextFileFunctionsTest, FileWriteLeavesTheFileWhenItCannotAppend) {
    const fs::path file = work / "kept.txt";
    for (const int mode : {1, 3}) {
        write_bytes(file, "old content");
        // Set after write_bytes, so that preparing the file does not meet the failure, and ended
        // with each pass of the loop. The call must report -2 and must not fall back to creating
        // the file anew.
        platform::scoped_file_fault fault(platform::file_operation::open, 1, "kept.txt");
        EXPECT_EQ(call(218, {text(name("kept.txt")), text(u"x"), integer(mode)}).integer(), -2)
            << mode;
        EXPECT_EQ(read_bytes(file), "old content") << mode;
    }
}

TEST_F(TextFileFunctionsTest, GetLineSearchesOrReadsOneLine) {
    const std::u16string long_line = u"match" + std::u16string(295, u'y');
    test_support::write_text_file(
        work / "lines.txt",
        test_support::crlf_lines({u"First line", u"Alarm ONE", u"nothing", u"second alarm"}));
    // "ALARM" matches "Alarm ONE" here. With 1 as the fourth argument the same search finds
    // nothing, and Store is emptied rather than keeping the earlier line.
    const auto searched =
        call(171, {text(name("lines.txt")), text(u"ALARM"), text(u"Store"), integer(0)});
    EXPECT_EQ(searched.integer(), 2);
    EXPECT_EQ(read_text(u"Store"), u"Alarm ONE");
    EXPECT_EQ(
        call(171, {text(name("lines.txt")), text(u"ALARM"), text(u"Store"), integer(1)}).integer(),
        0);
    EXPECT_EQ(read_text(u"Store"), u"");

    // A number as the second argument picks a line by its index from 0, and a real is accepted:
    // 3.0 reads the fourth line. Index 4 is past the end of the four lines and gives 0.
    EXPECT_EQ(call(171, {text(name("lines.txt")), integer(0), text(u"Store")}).integer(), 1);
    EXPECT_EQ(read_text(u"Store"), u"First line");
    EXPECT_EQ(call(171, {text(name("lines.txt")), real(3.0), text(u"Store")}).integer(), 1);
    EXPECT_EQ(read_text(u"Store"), u"second alarm");
    EXPECT_EQ(call(171, {text(name("lines.txt")), integer(4), text(u"Store")}).integer(), 0);

    test_support::write_text_file(work / "long.txt", test_support::crlf_lines({long_line}));
    // The 7 is neither outcome, so the 1 read afterwards must come from the call: the line has 300
    // characters and Store receives the first 255.
    set_integer(u"Over", 7);
    EXPECT_EQ(call(171, {text(name("long.txt")), text(u"match"), text(u"Store"), integer(0),
                         text(u"Over")})
                  .integer(),
              1);
    EXPECT_EQ(read_text(u"Store"), long_line.substr(0, 255));
    EXPECT_EQ(read_integer(u"Over"), 1);
}

TEST_F(TextFileFunctionsTest, GetLineFailureCodes) {
    test_support::write_text_file(work / "lines.txt", test_support::crlf_lines({u"a"}));
    const std::u16string file = name("lines.txt");
    // Each row spoils one thing and keeps the other arguments valid, so that its code can be told
    // from the rest. A path lengthened by 261 characters gives the same -1 as a missing file,
    // while an empty path has its own code, -2.
    const struct {
        std::vector<CMathValue> arguments;
        int32_t code;
    } cases[] = {
        {{text(name("missing.txt")), text(u"a"), text(u"Store")}, -1},
        {{text(file + std::u16string(261, u'x')), text(u"a"), text(u"Store")}, -1},
        {{text(u""), text(u"a"), text(u"Store")}, -2},
        {{text(file), text(u""), text(u"Store")}, -3},
        {{text(file), text(u"a"), text(u"Nothing")}, -4},
        {{text(file), text(u"a"), text(u"Store"), real(1.0)}, -5},
        {{text(file), text(u"a"), text(u"Store"), integer(0), text(u"Nothing")}, -6},
        {{text(file), text(u"a")}, -7},
        {{text(file), integer(-1), text(u"Store")}, -8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(171, c.arguments).integer(), c.code) << c.code;
}

TEST_F(TextFileFunctionsTest, MessagesAtOffsets) {
    write_bytes(work / "log.txt", "first\r\nlast");
    const auto appended =
        call(331, {text(name("log.txt")), integer(-1), text(u"added"), integer(1)});
    // The result is the offset where the append began, the old length 5 + 2 + 4 = 11. The line
    // break takes bytes 11 and 12, so the added text starts at 13, where the next call reads.
    EXPECT_EQ(appended.integer(), 11);
    EXPECT_EQ(read_bytes(work / "log.txt"), "first\r\nlast\r\nadded");

    const auto last_line =
        call(332, {text(name("log.txt")), integer(13), text(u"Store"), integer(0)});
    EXPECT_EQ(read_text(u"Store"), u"added");
    // A line that reaches the end of the file gives 0 in place of a next offset.
    EXPECT_EQ(last_line.integer(), 0);
    const auto inner_line =
        call(332, {text(name("log.txt")), integer(0), text(u"Store"), integer(0)});
    EXPECT_EQ(read_text(u"Store"), u"first");
    // The next line starts after the five letters and the two bytes of the line break.
    EXPECT_EQ(inner_line.integer(), 7);
    // An old value in Store shows that a read past the end empties the tag; the offset 40 itself
    // comes back unchanged.
    set_text(u"Store", u"old");
    const auto beyond = call(332, {text(name("log.txt")), integer(40), text(u"Store"), integer(3)});
    EXPECT_EQ(beyond.integer(), 40);
    EXPECT_EQ(read_text(u"Store"), u"");
    EXPECT_EQ(
        call(332, {text(name("log.txt")), integer(0), text(u"Nothing"), integer(3)}).integer(), -2);

    // A UTF-16 file: offset n is byte 2n + 2.
    write_bytes(work / "wide.txt", utf16_file(u"abcdefg"));
    const auto wide = call(332, {text(name("wide.txt")), integer(3), text(u"Store"), integer(2)});
    EXPECT_EQ(read_text(u"Store"), u"de");
    // The offset goes in as characters but the result is in bytes: character 3 is byte 8, and two
    // characters of two bytes end at 12. Passing the result back as an offset would therefore land
    // elsewhere in a UTF-16 file.
    EXPECT_EQ(wide.integer(), 12);
    // A write returns where it began, byte 2 * 3 + 2 = 8, whereas a read returns where it ended.
    // The two characters replace "de" and the rest of the file stays.
    EXPECT_EQ(call(331, {text(name("wide.txt")), integer(3), text(u"XY"), integer(0)}).integer(),
              8);
    EXPECT_EQ(read_bytes(work / "wide.txt"), utf16_file(u"abcXYfg"));
}

// Whether the call traced the line (the file class traces its own line as well).
bool traced(const test_support::CBuiltinOutcome& outcome, std::u16string_view line) {
    return std::find(outcome.trace.begin(), outcome.trace.end(), line) != outcome.trace.end();
}

TEST_F(TextFileFunctionsTest, OpenFailuresAreTracedWithTheirCause) {
    const std::u16string missing = name("missing.txt");
    // The two reading functions. Their 0 alone proves little, since a read that reaches the end
    // returns 0 as well; the quality 0 marks the failure.
    for (const int number : {332, 334}) {
        const auto outcome = call(number, {text(missing), integer(0), text(u"V1"), integer(1)});
        EXPECT_EQ(outcome.integer(), 0) << number;
        EXPECT_EQ(outcome.quality(), 0) << number;
        EXPECT_TRUE(traced(outcome, u"Unable to open file '" + missing + u"': File not found."))
            << number;
    }
    // Opens that fail with other causes: the cause's message.
    const std::u16string file = name("present.txt");
    write_bytes(work / "present.txt", "1\r\n");
    const struct {
        int error;
        std::u16string_view message;
    } causes[] = {{EACCES, u"Access denied."}, {EMFILE, u"Too many open files."}};
    for (const auto& c : causes) {
        // The two writing functions. The file exists here, so the message has to come from the
        // error number given to the fault.
        for (const int number : {331, 333}) {
            platform::scoped_file_fault fault(platform::file_operation::open, 1, "present.txt",
                                              c.error);
            const auto outcome = call(number, {text(file), integer(0), text(u"V1"), integer(1)});
            EXPECT_EQ(outcome.quality(), 0) << number;
            EXPECT_TRUE(traced(outcome, u"Unable to open file '" + file + u"': " +
                                            std::u16string(c.message)))
                << number << " " << c.error;
        }
    }
    // None of the four failed writes may have emptied or changed the file.
    EXPECT_EQ(read_bytes(work / "present.txt"), "1\r\n");
}

TEST_F(TextFileFunctionsTest, FieldsBetweenAFileAndNumberedTags) {
    set_integer(u"V1", 1);
    set_integer(u"V2", 2);
    set_text(u"V3", u"a,b");
    const auto written = call(333, {text(name("f.csv")), integer(-1), text(u"V1"), integer(3)});
    // The row takes 2 + 2 + 5 characters and a line break of two. Unlike function 331, this one
    // returns the end of what it wrote, not its start.
    EXPECT_EQ(written.integer(), 11);
    EXPECT_EQ(read_bytes(work / "f.csv"), "1,2,\"a,b\"\r\n");
    // T has no digits to count up from, and the call fails even though it asks for a single field.
    const auto letter = call(333, {text(name("f.csv")), integer(-1), text(u"T"), integer(1)});
    EXPECT_EQ(letter.integer(), -2);
    EXPECT_EQ(letter.quality(), 0);

    write_bytes(work / "rows.csv", "1,2,3\r\n4,5,6\r\n");
    // Each row of the file is 7 bytes, so the result of one read is the offset of the next. At 14
    // nothing is left: the result is 0 and V1 keeps the 4 of the last row.
    const struct { int32_t offset, next, v1; } reads[] = {{0, 7, 1}, {7, 14, 4}, {14, 0, 4}};
    for (const auto& r : reads) {
        EXPECT_EQ(call(334, {text(name("rows.csv")), integer(r.offset), text(u"V1"), integer(3)})
                      .integer(),
                  r.next)
            << r.offset;
        EXPECT_EQ(read_integer(u"V1"), r.v1) << r.offset;
    }
    EXPECT_EQ(read_text(u"V3"), u"6");

    // A quoted field counts without its quotes: the position falls short of the next line.
    write_bytes(work / "quoted.csv", "\"a,b\",c\r\nnext\r\n");
    // Three characters and one separator make 4, while the second field really starts at byte 6.
    EXPECT_EQ(call(334, {text(name("quoted.csv")), integer(0), text(u"V3"), integer(1)}).integer(),
              4);
    EXPECT_EQ(read_text(u"V3"), u"a,b");
    write_bytes(work / "pair.csv", "\"a,b\",c\r\nnext\r\n");
    // Both fields and the line break count 3 + 1 + 1 + 2 = 7, two short of the next line at 9. The
    // second field goes to the next array element.
    EXPECT_EQ(
        call(334, {text(name("pair.csv")), integer(0), text(u"Texts[1]"), integer(2)}).integer(),
        7);
    EXPECT_EQ(read_text(u"Texts[1]"), u"a,b");
    EXPECT_EQ(read_text(u"Texts[2]"), u"c");
}

TEST_F(TextFileFunctionsTest, NewFilesAreUtf16UnlessTheLanguageIsEnglish) {
    // The language has to be in place before the calls that create files, since it decides their
    // encoding.
    test_support::write_text_file(tags.product.bin() / "Localization.ini",
                                  test_support::crlf_lines({u"[Language]", u"Code=de-DE"}));
    // Offset 0 lies behind the byte order mark, so the write begins at byte 2. The field row below
    // returns its end instead, 2 + 3 * 2 = 8.
    EXPECT_EQ(call(331, {text(name("de.txt")), integer(0), text(u"Hallo"), integer(0)}).integer(),
              2);
    EXPECT_EQ(read_bytes(work / "de.txt"), utf16_file(u"Hallo"));
    set_integer(u"V1", 4);
    EXPECT_EQ(call(333, {text(name("de.csv")), integer(0), text(u"V1"), integer(1)}).integer(), 8);
    EXPECT_EQ(read_bytes(work / "de.csv"), utf16_file(u"4\r\n"));
}

TEST_F(TextFileFunctionsTest, FieldRunsOnAnArrayStopAtItsSize) {
    write_bytes(work / "rows.csv", "7,8,9,10\r\n");
    // Reading comes first, because 333 writes over the start of the same file. Three fields fill
    // Arr[8] to Arr[10]; a fourth would need Arr[11], so the call fails with -3.
    for (const int number : {334, 333}) {
        EXPECT_GT(call(number, {text(name("rows.csv")), integer(0), text(u"Arr[8]"), integer(3)})
                      .integer(),
                  0)
            << number;
        const auto too_many =
            call(number, {text(name("rows.csv")), integer(0), text(u"Arr[8]"), integer(4)});
        EXPECT_EQ(too_many.integer(), -3) << number;
        EXPECT_EQ(too_many.quality(), 0) << number;
    }
    EXPECT_EQ(read_integer(u"Arr[10]"), 9);
}

TEST(FieldTextTest, NumberedNamesAndQuotedFields) {
    // The last run of digits is counted up: A1B007 keeps its first 1 and its leading zeros. The
    // number may grow a digit, text after it stays, and a leading @ is dropped.
    const struct {
        std::u16string_view name, next;
    } names[] = {
        {u"T09", u"T10"}, {u"T9", u"T10"}, {u"@Tank99x", u"Tank100x"}, {u"A1B007", u"A1B008"}};
    for (const auto& n : names) {
        // The function changes its argument in place, so each name is copied first; on a name
        // without digits it returns false and leaves the text alone.
        std::u16string name(n.name);
        EXPECT_TRUE(IncrementTagNameNumber(name));
        EXPECT_EQ(name, n.next);
    }
    std::u16string plain = u"Tank";
    EXPECT_FALSE(IncrementTagNameNumber(plain));
    EXPECT_EQ(plain, u"Tank");

    // A comma or a quote makes the field quoted, with inner quotes doubled; an empty or plain text
    // stays bare.
    const struct {
        std::u16string_view text, field;
    } fields[] = {{u"a\"b", u"\"a\"\"b\""}, {u"a,b", u"\"a,b\""}, {u"", u""}, {u"ab", u"ab"}};
    for (const auto& f : fields)
        EXPECT_EQ(QuoteCsvField(f.text), f.field);
}

TEST_F(TextFileFunctionsTest, LookupTableLoadsKeysAndValues) {
    write_bytes(work / "table.txt", "K1;Pump;x\r\nK2;Valve;y\r\nK1;Motor;z\r\n");
    // Columns count from 0. The result counts the rows read, 3, not the two distinct keys, and the
    // later row for K1 wins.
    EXPECT_EQ(call(335, {text(name("table.txt")), integer(0), integer(1), text(u";")}).integer(),
              3);
    EXPECT_EQ(evaluate(u"LookupGet(\"K1\")").text(), u"Motor");
    EXPECT_EQ(evaluate(u"LookupGet(\"K2\")").text(), u"Valve");
    // Keys are case-sensitive, and a key that is not found comes back as the answer itself.
    // LookupContains is what tells a miss from a value equal to its key.
    EXPECT_EQ(evaluate(u"LookupGet(\"k2\")").text(), u"k2");
    EXPECT_EQ(evaluate(u"LookupContains(\"K2\")").integer(), 1);

    // An open failure keeps the table; a short line (or a negative column) empties it.
    EXPECT_EQ(call(335, {text(name("missing.txt")), integer(0), integer(1), text(u";")}).integer(),
              -2);
    EXPECT_EQ(evaluate(u"LookupGet(\"K2\")").text(), u"Valve");
    for (const int32_t key_column : {5, -1}) {
        EXPECT_EQ(call(335, {text(name("table.txt")), integer(key_column), integer(1), text(u";")})
                      .integer(),
                  -3);
        EXPECT_EQ(evaluate(u"LookupGet(\"K2\")").text(), u"K2");
        EXPECT_EQ(evaluate(u"LookupContains(\"K2\")").integer(), 0);
    }
    write_bytes(work / "empty.txt", "");
    // A file without rows loads as 0 rows and is not a failure.
    EXPECT_EQ(call(335, {text(name("empty.txt")), integer(0), integer(1), text(u";")}).integer(),
              0);
}

TEST_F(TextFileFunctionsTest, LookupReadersSeeAWholeTableWhileItIsReloaded) {
    // Two tables of the same keys: every answer is all of one or all of the other.
    std::string first, second;
    for (int i = 0; i < 200; ++i) {
        first += "K" + std::to_string(i) + ",old\r\n";
        second += "K" + std::to_string(i) + ",new\r\n";
    }
    write_bytes(work / "first.txt", first);
    write_bytes(work / "second.txt", second);
    // An assertion that stops the test, since the readers need a complete table before the first
    // reload.
    ASSERT_EQ(call(335, {text(name("first.txt")), integer(0), integer(1), text(u",")}).integer(),
              200);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r)
        readers.emplace_back([&, r] {
            while (!done.load()) {
                // The readers ask for K0, K37, K74 and K111. `r` is captured by value because the
                // loop goes on changing it while the threads run.
                const std::u16string key =
                    u"K" + test_support::to_u16(std::to_string(r * 37 % 200));
                const auto value = call(336, {text(key)}).text();
                // Both tables hold the key, so a lookup that met a table emptied or half filled
                // during a reload would give neither value and be counted.
                if (value != u"old" && value != u"new")
                    ++wrong;
            }
        });
    // The first load takes the second table and the loads then alternate, so each one really
    // changes the values.
    for (int load = 0; load < 200; ++load)
        call(335, {text(name(load % 2 == 0 ? "second.txt" : "first.txt")), integer(0), integer(1),
                   text(u",")});
    // Has to come before the joins: the readers loop until they see it.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
