// Tests of the runtime's text file on real files: encoding detection, the exact bytes
// of created files, the line readers in every encoding, the 2048-byte read-ahead with
// its logical and stream positions, and bad input (missing, unreadable, truncated
// files and I/O errors).
#include "foundation/pel_stdio_file.h"

#include "foundation/pel_binary_file.h"
#include "foundation/trace.h"
#include "tests/support/product_folder.h"

#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::TraceCapture;

namespace fs = std::filesystem;
using Encoding = CPELStdioFile::TextEncoding;
using test_support::path_text;
using test_support::read_bytes;
using test_support::utf16le_bytes;
using test_support::write_bytes;
using test_support::write_text_file;

// Exercises CPELStdioFile on files in a temporary folder, comparing decoded lines and raw bytes
// with literal values or with the small models expected_lines and expected_pieces. Open determines
// the encoding and leaves an existing file behind its mark; the line readers then decode through a
// 2048-byte read-ahead buffer. Two positions follow from that: a logical one, which GetPosition
// reports and relative seeks count from, and the stream's own, which can run ahead. The test that
// turns from reading to overwriting seeks first. Behaviour that should not depend on the encoding
// is repeated over every_encoding.
constexpr uint32_t read_flags = CFile::modeRead | CFile::shareDenyNone;
constexpr uint32_t create_flags = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone;
// modeNoTruncate makes modeCreate keep an existing file and still create a missing one; it does
// not move to the end, so appending needs SeekToEnd as well.
constexpr uint32_t append_flags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyNone;

const std::string mark = "\xFF\xFE";
const std::string utf8_mark = "\xEF\xBB\xBF";

// Every line that ReadString(string) delivers until it answers false.
std::vector<std::u16string> read_all_lines(CPELStdioFile& file) {
    std::vector<std::u16string> lines;
    std::u16string line;
    // The result, not the text, ends the loop: an empty line answers true with an empty string.
    while (file.ReadString(line))
        lines.push_back(line);
    return lines;
}

// Every piece that ReadString(buffer, size) delivers until it answers null.
std::vector<std::u16string> read_all_pieces(CPELStdioFile& file, uint32_t size) {
    std::vector<std::u16string> pieces;
    // One unit longer than the size passed on, with a '#' in the extra place: that unit must
    // survive each call, however long the piece is.
    std::vector<char16_t> buffer(size + 1, u'#');
    while (file.ReadString(buffer.data(), size) != nullptr) {
        pieces.emplace_back(buffer.data());
        EXPECT_LT(pieces.back().size(), size);
        EXPECT_EQ(buffer[size], u'#') << "wrote behind the buffer";
    }
    return pieces;
}

class PelStdioFileTest : public ::testing::Test {
protected:
    test_support::TemporaryFolder folder;

    fs::path make(std::string_view name, std::string_view bytes) {
        write_bytes(folder / name, bytes);
        return folder / name;
    }
    // A fatal check leaves only this helper, not the calling test, so a test goes on after a
    // failed open; loops that need the case name in the message use ASSERT_TRUE directly.
    void open_or_fail(CPELStdioFile& file, const fs::path& path, uint32_t flags = read_flags) {
        ASSERT_TRUE(file.Open(path_text(path), flags)) << path;
    }
};

struct DetectionCase {
    const char* name;
    // A std::string because contents may hold NUL bytes; such cases pass the length explicitly,
    // since a literal alone would be cut at the first NUL.
    std::string bytes;
    Encoding encoding;
    // Position right after Open: 2 behind the UTF-16 mark, 3 behind the UTF-8 mark, 0 when nothing
    // was skipped.
    uint64_t text_start;
    std::vector<std::u16string> lines;
};

TEST_F(PelStdioFileTest, DetectsTheEncodingOfExistingFiles) {
    // An unmarked file is judged by its first character: 41 00 is UTF-16, 41 42 is ANSI, and so is
    // 2D 4E although it could be U+4E2D. An empty file and a single zero byte count as UTF-16, a
    // single A as ANSI. The breaks inside literals such as "\x9F" "e" are required, since a hex
    // escape would swallow a following hex digit. FE FF 00 41 is read as ANSI, where the NUL is
    // dropped and the two mark bytes become letters.
    const std::vector<DetectionCase> cases = {
        {"FF FE mark", mark + utf16le_bytes(u"ab\r\ncd"), Encoding::utf16, 2, {u"ab", u"cd"}},
        {"41 00 42 00 without mark", std::string("A\0B\0", 4), Encoding::utf16, 0, {u"AB"}},
        {"41 42 is ANSI", "AB", Encoding::ansi, 0, {u"AB"}},
        {"empty file", "", Encoding::utf16, 0, {}},
        {"one byte A is ANSI", "A", Encoding::ansi, 0, {u"A"}},
        {"one zero byte", std::string(1, '\0'), Encoding::utf16, 0, {}},
        {"only the mark", mark, Encoding::utf16, 2, {}},
        {"UTF-8 mark with non-ASCII text",
         utf8_mark + "Gr\xC3\xBC\xC3\x9F"
                     "e \xE2\x82\xAC\r\n\xF0\x9F\x98\x80 end",
         Encoding::utf8,
         3,
         {u"Grüße €", u"😀 end"}},
        {"only the UTF-8 mark", utf8_mark, Encoding::utf8, 3, {}},
        {"EF BB alone is ANSI", "\xEF\xBB", Encoding::ansi, 0, {u"ï»"}},
        {"FE FF big-endian mark is ANSI",
         std::string("\xFE\xFF\0A", 4),
         Encoding::ansi,
         0,
         {u"þÿA"}},
        {"ANSI is Windows-1252",
         "caf\xE9 \x80\r\n\x93q\x94",
         Encoding::ansi,
         0,
         {u"café €", u"“q”"}},
        {"UTF-16 without mark, first character with two non-zero bytes, is ANSI",
         "\x2D\x4E",
         Encoding::ansi,
         0,
         {u"-N"}},
    };
    for (const DetectionCase& test : cases) {
        const fs::path path = make("detect.txt", test.bytes);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        EXPECT_EQ(file.text_encoding(), test.encoding) << test.name;
        EXPECT_EQ(file.GetPosition(), test.text_start) << test.name;
        EXPECT_EQ(read_all_lines(file), test.lines) << test.name;
    }
}

TEST_F(PelStdioFileTest, CreatedFilesAreUtf16WithMarkOrAnsiWhenAsked) {
    {
        CPELStdioFile file;
        open_or_fail(file, folder / "unicode.txt", create_flags);
        EXPECT_EQ(file.text_encoding(), Encoding::utf16);
        file.WriteString(u"x\ny é€");
        file.Close();
    }
    EXPECT_EQ(read_bytes(folder / "unicode.txt"), mark + utf16le_bytes(u"x\r\ny é€"));
    {
        CPELStdioFile file;
        // Has to be set before Open, which settles the encoding and writes the mark when there is
        // one.
        file.create_as_ansi = true;
        open_or_fail(file, folder / "ansi.txt", create_flags);
        EXPECT_EQ(file.text_encoding(), Encoding::ansi);
        file.WriteString(u"x\ny é€\u4E2D");
        file.Close();
    }
    EXPECT_EQ(read_bytes(folder / "ansi.txt"), "x\r\ny \xE9\x80?");
}

TEST_F(PelStdioFileTest, CreatingTruncatesAndKeepingAppendsInTheFileEncoding) {
    struct Case {
        const char* name;
        std::string before;
        uint32_t flags;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"create replaces an ANSI file by UTF-16", "old\r\n", create_flags,
         mark + utf16le_bytes(u"é")},
        {"no-truncate appends ANSI", "old\r\n", append_flags, "old\r\n\xE9"},
        {"no-truncate appends UTF-16 behind the mark", mark + utf16le_bytes(u"old\r\n"),
         append_flags, mark + utf16le_bytes(u"old\r\né")},
        {"no-truncate appends UTF-8", utf8_mark + "old\r\n", append_flags,
         utf8_mark + "old\r\n\xC3\xA9"},
        {"no-truncate on a missing file creates it with the mark", "", append_flags,
         mark + utf16le_bytes(u"é")},
    };
    for (const Case& test : cases) {
        const fs::path path = folder / "append.txt";
        fs::remove(path);
        if (!test.before.empty())
            write_bytes(path, test.before);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), test.flags)) << test.name;
        file.SeekToEnd();
        file.WriteString(u"é");
        file.Close();
        EXPECT_EQ(read_bytes(path), test.after) << test.name;
    }
}

TEST_F(PelStdioFileTest, WriteStringTurnsEveryCrAndLfIntoCrLf) {
    struct Case {
        const char* name;
        std::u16string text;
        std::u16string written;
    };
    // Both characters are replaced independently: text that already holds CR LF comes out with two
    // line ends, so a caller who wants one passes a bare LF. The three units of "x\r\n" become
    // five.
    const std::vector<Case> cases = {
        {"x LF", u"x\n", u"x\r\n"},
        {"x CR LF gives two line ends", u"x\r\n", u"x\r\n\r\n"},
        {"empty text", u"", u""},
        {"lone CR", u"a\rb", u"a\r\nb"},
        {"no line end", u"plain", u"plain"},
        {"only line ends", u"\n\n", u"\r\n\r\n"},
    };
    for (const Case& test : cases) {
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(folder / "write.txt"), create_flags)) << test.name;
        file.WriteString(test.text);
        file.Close();
        EXPECT_EQ(read_bytes(folder / "write.txt"), mark + utf16le_bytes(test.written))
            << test.name;
    }
}

struct EncodingCase {
    const char* name;
    test_support::TextEncoding encoding;
};

const std::vector<EncodingCase> every_encoding = {
    {"UTF-16 with mark", test_support::TextEncoding::utf16_with_mark},
    {"UTF-16 without mark", test_support::TextEncoding::utf16_without_mark},
    {"ANSI", test_support::TextEncoding::ansi},
    {"UTF-8 with mark", test_support::TextEncoding::utf8_with_mark},
};

TEST_F(PelStdioFileTest, ReadStringGivesLinesWithoutCrAndLf) {
    for (const EncodingCase& test : every_encoding) {
        const fs::path path = folder / "lines.txt";
        write_text_file(path, u"ab\r\ncd", test.encoding);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        // Preset so that both replacement on success and clearing on failure are visible: the
        // third read answers false and leaves the text empty.
        std::u16string line = u"stale";
        EXPECT_TRUE(file.ReadString(line)) << test.name;
        EXPECT_EQ(line, u"ab") << test.name;
        EXPECT_TRUE(file.ReadString(line)) << test.name;
        EXPECT_EQ(line, u"cd") << test.name;
        EXPECT_FALSE(file.ReadString(line)) << test.name;
        EXPECT_EQ(line, u"") << test.name;

        // A CR is dropped wherever it stands, and only LF ends a line: the text gives "ab", two
        // empty lines and "last". The LF at the very end starts no further empty line.
        write_text_file(path, u"a\rb\r\n\n\r\nlast\n", test.encoding);
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        const std::vector<std::u16string> expected = {u"ab", u"", u"", u"last"};
        EXPECT_EQ(read_all_lines(file), expected) << test.name << ": CR inside, empty lines";
    }
}

TEST_F(PelStdioFileTest, LongLinesWholeOrInPiecesOfSizeMinusOne) {
    const std::u16string long_line = [] {
        std::u16string text;
        for (int index = 0; index < 300; ++index)
            text.push_back(static_cast<char16_t>(u'a' + index % 26));
        return text;
    }();
    for (const EncodingCase& test : every_encoding) {
        const fs::path path = folder / "long.txt";
        write_text_file(path, long_line + u"\r\nnext\r\n", test.encoding);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        const std::vector<std::u16string> whole = {long_line, u"next"};
        EXPECT_EQ(read_all_lines(file), whole) << test.name;

        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        // 300 characters in pieces of 99 leave 3. The short fourth piece is where the line end was
        // met, so no empty piece follows it.
        const std::vector<std::u16string> pieces = {
            long_line.substr(0, 99), long_line.substr(99, 99), long_line.substr(198, 99),
            long_line.substr(297), u"next"};
        EXPECT_EQ(read_all_pieces(file, 100), pieces) << test.name;
    }
}

TEST_F(PelStdioFileTest, BufferFormAtTheSmallestSizes) {
    make("small.txt", mark + utf16le_bytes(u"abc\r\nd"));
    CPELStdioFile file;
    open_or_fail(file, folder / "small.txt");
    char16_t buffer[8] = u"zzzzzzz";
    EXPECT_EQ(file.ReadString(buffer, 1), nullptr) << "room for the terminator only";
    EXPECT_EQ(file.GetPosition(), 2u);
    EXPECT_EQ(file.ReadString(buffer, 0), nullptr);
    EXPECT_EQ(file.ReadString(nullptr, 8), nullptr);

    // After "c" the room for one character is used up before CR LF is seen, and the line end then
    // comes as an empty piece. "d" fills its piece too, yet nothing follows it, because it has no
    // line end and the file is at its end.
    const std::vector<std::u16string> by_one = {u"a", u"b", u"c", u"", u"d"};
    EXPECT_EQ(read_all_pieces(file, 2), by_one) << "size 2: one character at a time";

    // A line of exactly size-1 characters fills the buffer before its line end is seen;
    // the empty rest of the line comes as the next piece.
    ASSERT_TRUE(file.Open(path_text(folder / "small.txt"), read_flags));
    const std::vector<std::u16string> exact = {u"abc", u"", u"d"};
    EXPECT_EQ(read_all_pieces(file, 4), exact);
}

TEST_F(PelStdioFileTest, LinesAcrossTheReadAheadBoundaries) {
    // Lines of 0 to 96 characters put line ends on both sides of every 2048-byte
    // boundary of the file; lines of 1500 and 5000 characters span whole buffers.
    std::vector<std::u16string> lines;
    for (int index = 0; index < 400; ++index)
        lines.push_back(std::u16string(static_cast<size_t>(index * 7 % 97), u'a' + index % 26));
    lines.insert(lines.begin() + 100, std::u16string(1500, u'L'));
    lines.insert(lines.begin() + 200, std::u16string(5000, u'M'));
    std::u16string text;
    for (const std::u16string& line : lines)
        text += line + u"\r\n";
    for (const EncodingCase& test : every_encoding) {
        write_text_file(folder / "many.txt", text, test.encoding);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(folder / "many.txt"), read_flags)) << test.name;
        EXPECT_EQ(read_all_lines(file), lines) << test.name;
        EXPECT_EQ(file.GetPosition(), file.GetLength()) << test.name;

        // A buffer of 6000 characters makes the steps grow past 2048 bytes, so they
        // read the file directly.
        ASSERT_TRUE(file.Open(path_text(folder / "many.txt"), read_flags)) << test.name;
        EXPECT_EQ(read_all_pieces(file, 6000), lines) << test.name;
    }
}

TEST_F(PelStdioFileTest, ReadUsesTheReadAheadUpTo2048BytesAndBypassesItAbove) {
    std::string bytes;
    // A period of 23 against a buffer of 2048, which is 89 * 23 + 1, makes each byte differ from
    // the one a buffer length away. The first two bytes are non-zero, which gives ANSI and a text
    // start of 0.
    for (int index = 0; index < 10000; ++index)
        bytes.push_back(static_cast<char>('A' + index % 23));
    make("raw.bin", bytes);
    CPELStdioFile file;
    open_or_fail(file, folder / "raw.bin");
    ASSERT_EQ(file.text_encoding(), Encoding::ansi);
    std::string got(4000, '\0');

    ASSERT_EQ(file.Read(got.data(), 10), 10u);
    EXPECT_EQ(got.substr(0, 10), bytes.substr(0, 10));
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_EQ(file.GetStreamPosition(), 2048u) << "the stream runs ahead after a buffered read";

    // 2038 bytes remain in the buffer; the other 10 need a refill. 2048 is the largest size still
    // served from the buffer.
    ASSERT_EQ(file.Read(got.data(), 2048), 2048u) << "crosses the end of the buffer";
    EXPECT_EQ(got.substr(0, 2048), bytes.substr(10, 2048));
    EXPECT_EQ(file.GetPosition(), 2058u);

    // The stream stands ahead of position 2058 after the refill, so a direct read must first
    // return it there, or bytes would be skipped. Both positions then agree at 2058 + 3000.
    ASSERT_EQ(file.Read(got.data(), 3000), 3000u);
    EXPECT_EQ(got.substr(0, 3000), bytes.substr(2058, 3000));
    EXPECT_EQ(file.GetPosition(), 5058u);
    EXPECT_EQ(file.GetStreamPosition(), 5058u) << "a read above 2048 bytes is direct";

    EXPECT_EQ(file.Seek(100, CFile::begin), 100u);
    EXPECT_EQ(file.GetPosition(), 100u);
    ASSERT_EQ(file.Read(got.data(), 4), 4u);
    EXPECT_EQ(got.substr(0, 4), bytes.substr(100, 4));

    file.Seek(50, CFile::begin);
    ASSERT_EQ(file.Read(got.data(), 4), 4u) << "before the buffer's origin";
    EXPECT_EQ(got.substr(0, 4), bytes.substr(50, 4));

    // 9990 leaves ten bytes: a read of 100 reports 10, and further reads report 0 without an
    // exception, on the buffered and the direct path.
    EXPECT_EQ(file.Seek(-10, CFile::end), 9990u);
    EXPECT_EQ(file.Read(got.data(), 100), 10u) << "fewer at the end";
    EXPECT_EQ(got.substr(0, 10), bytes.substr(9990));
    EXPECT_EQ(file.Read(got.data(), 100), 0u);
    EXPECT_EQ(file.Read(got.data(), 3000), 0u);
    EXPECT_EQ(file.GetPosition(), 10000u);
}

TEST_F(PelStdioFileTest, PositionsAfterLinesAndRelativeSeeks) {
    make("pos.txt", mark + utf16le_bytes(u"ab\r\ncdef\r\ng"));
    CPELStdioFile file;
    open_or_fail(file, folder / "pos.txt");
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(file.GetPosition(), 10u) << "behind the first line feed";
    EXPECT_EQ(file.GetStreamPosition(), 10u) << "the stream is moved behind the line feed too";
    EXPECT_EQ(file.Seek(0, CFile::current), 10u);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"cdef");
    // The second line takes six units, 12 bytes: 22 - 12 is 10, the position seen after the first
    // line.
    EXPECT_EQ(file.Seek(-12, CFile::current), 10u);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"cdef") << "read again after seeking back";
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"g");
    EXPECT_EQ(file.GetPosition(), 24u);

    // After bytes out of the read-ahead buffer the descriptor runs ahead: a relative seek
    // still counts from the logical position.
    file.Seek(2, CFile::begin);
    // Four bytes from 2 move the logical position to 6 while the stream is further on. Seeking by
    // -2 gives 4, where the 'b' lies; counting from the stream would miss it.
    char16_t units[2] = {};
    ASSERT_EQ(file.Read(units, 4), 4u);
    EXPECT_EQ(file.Seek(-2, CFile::current), 4u);
    ASSERT_EQ(file.Read(units, 2), 2u);
    EXPECT_EQ(units[0], u'b');
}

TEST_F(PelStdioFileTest, OverwritingTheStartOfAReadLine) {
    // The delete of a history record: remember where a line starts, read it, go back and
    // write over its first character.
    make("history.txt", mark + utf16le_bytes(u"one\r\ntwo\r\nthree\r\n"));
    CPELStdioFile file;
    open_or_fail(file, folder / "history.txt", CFile::modeReadWrite | CFile::shareExclusive);
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    // Position 12: 2 mark bytes and five units. It has to be taken before the next ReadString,
    // which moves on to the following line.
    const uint64_t start = file.GetPosition();
    ASSERT_TRUE(file.ReadString(line));
    ASSERT_EQ(line, u"two");
    file.Seek(static_cast<int64_t>(start), CFile::begin);
    // One character replaces one character, so later offsets stay valid. Writing "x\n" would put
    // three units here and cover the whole of "two".
    file.WriteString(u"x");
    EXPECT_EQ(file.GetPosition(), start) << "Write does not move the logical position";
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"xwo") << "reads see what was written, not the read-ahead of before";
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"three");
    file.Close();
    EXPECT_EQ(read_bytes(folder / "history.txt"), mark + utf16le_bytes(u"one\r\nxwo\r\nthree\r\n"));
}

TEST_F(PelStdioFileTest, ReadsWhatAGrowingFileAppends) {
    make("grow.txt", mark + utf16le_bytes(u"first\r\n"));
    CPELStdioFile reader;
    open_or_fail(reader, folder / "grow.txt");
    std::u16string line;
    ASSERT_TRUE(reader.ReadString(line));
    // Answers false at the end but leaves the reader usable: the end is not remembered, and the
    // same object delivers "second" once the other has appended it.
    EXPECT_FALSE(reader.ReadString(line));
    {
        CPELStdioFile writer;
        open_or_fail(writer, folder / "grow.txt", append_flags);
        writer.SeekToEnd();
        writer.WriteString(u"second\n");
    }
    ASSERT_TRUE(reader.ReadString(line));
    EXPECT_EQ(line, u"second");
}

TEST_F(PelStdioFileTest, TruncatedAndOddContentReadsWhatIsComplete) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::u16string> lines;
    };
    // An incomplete unit at the end is dropped silently in UTF-16, whereas UTF-8 damage becomes
    // U+FFFD: E2 82 cut off by the end gives one, the bytes C0 AF give two. A lone surrogate
    // passes through unchanged. The lengths 9 and 2 count the embedded NULs, and the split
    // literals keep a following 'b' or 'c' out of the hex escape.
    const std::vector<Case> cases = {
        {"odd byte count in UTF-16", mark + utf16le_bytes(u"ab\r\ncd") + "e", {u"ab", u"cd"}},
        {"odd byte alone after a line end", mark + utf16le_bytes(u"ab\r\n") + "e", {u"ab"}},
        {"NUL inside a UTF-16 line is dropped",
         mark + utf16le_bytes(std::u16string(u"ab\0cd\r\nef", 9)),
         {u"abcd", u"ef"}},
        {"NUL inside an ANSI line is dropped", std::string("ab\0cd\r\nef", 9), {u"abcd", u"ef"}},
        {"NUL inside a UTF-8 line is dropped",
         utf8_mark + std::string("ab\0cd\r\nef", 9),
         {u"abcd", u"ef"}},
        {"UTF-8 sequence cut off by the end", utf8_mark + "ab\xE2\x82", {u"ab\uFFFD"}},
        {"bad UTF-8 bytes",
         utf8_mark + "a\xFF"
                     "b\xC0\xAF"
                     "c\r\n",
         {u"a\uFFFDb\uFFFD\uFFFDc"}},
        {"lone surrogate in UTF-16 kept",
         mark + utf16le_bytes(u"a") + std::string("\x00\xD8", 2) + utf16le_bytes(u"b"),
         {std::u16string(u"a\xD800"
                         u"b")}},
    };
    for (const Case& test : cases) {
        const fs::path path = make("odd.txt", test.bytes);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        EXPECT_EQ(read_all_lines(file), test.lines) << test.name;
    }
}

TEST_F(PelStdioFileTest, Utf8SequencesSplitAcrossSteps) {
    // 100 euro signs of 3 bytes and a run of 4-byte characters: the steps of 127 bytes
    // (and the small steps of the buffer form) end inside sequences.
    std::u16string line;
    // 127 is 42 * 3 + 1, so a step of that size from the first euro sign ends one byte into the
    // 43rd.
    for (int index = 0; index < 100; ++index)
        line += u"€";
    for (int index = 0; index < 40; ++index)
        line += u"é😀";
    write_text_file(folder / "utf8.txt", line + u"\r\n" + line,
                    test_support::TextEncoding::utf8_with_mark);
    CPELStdioFile file;
    open_or_fail(file, folder / "utf8.txt");
    const std::vector<std::u16string> whole = {line, line};
    EXPECT_EQ(read_all_lines(file), whole);
    // 3 is the smallest size here because a 4-byte character needs two units and a terminator; a
    // smaller room cannot hold it whole.
    for (uint32_t size : {3u, 4u, 5u, 7u, 64u, 100u, 1000u}) {
        ASSERT_TRUE(file.Open(path_text(folder / "utf8.txt"), read_flags));
        std::u16string joined;
        for (const std::u16string& piece : read_all_pieces(file, size))
            joined += piece;
        EXPECT_TRUE(joined == line + line)
            << "size " << size << ": first difference at "
            << std::mismatch(joined.begin(), joined.end(), (line + line).begin()).first -
                   joined.begin();
    }
}

TEST_F(PelStdioFileTest, Utf8SequencesSplitAcrossTheReadAheadBuffer) {
    // Behind the 3-byte mark the first 2048 bytes end inside the euro sign, and the
    // next 2048 bytes (from the euro sign on) end inside the 4-byte character.
    const std::u16string line =
        std::u16string(2046, u'a') + u"€" + std::u16string(2044, u'b') + u"😀end";
    // 2046 letters and two of the euro sign's three bytes make 2048; then the sign's 3 bytes, 2044
    // letters and one byte of the 4-byte character make 2048 again.
    write_text_file(folder / "split.txt", line + u"\r\n" + line,
                    test_support::TextEncoding::utf8_with_mark);
    CPELStdioFile file;
    open_or_fail(file, folder / "split.txt");
    std::u16string got;
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(file.ReadString(got));
        EXPECT_TRUE(got == line) << "copy " << copy << ": first difference at "
                                 << std::mismatch(got.begin(), got.end(), line.begin()).first -
                                        got.begin();
    }
    EXPECT_FALSE(file.ReadString(got));
}

TEST_F(PelStdioFileTest, OddPositionInAUtf16FileDoesNotBreakReading) {
    make("odd_seek.txt", mark + utf16le_bytes(u"ab\r\ncd\r\n"));
    CPELStdioFile file;
    open_or_fail(file, folder / "odd_seek.txt");
    // Byte 3 is the high half of 'a'. From there 15 bytes remain, seven units and one byte over.
    file.Seek(3, CFile::begin);
    std::u16string line;
    int lines = 0;
    // The limit keeps a reader that stops advancing from hanging the test; the final position
    // check shows that the leftover byte was passed over too.
    while (file.ReadString(line) && lines < 100)
        ++lines;
    EXPECT_LT(lines, 100);
    EXPECT_EQ(file.GetPosition(), file.GetLength());
}

TEST_F(PelStdioFileTest, Utf8CharacterOfTwoUnitsInARoomOfOne) {
    write_text_file(folder / "emoji.txt", u"😀a", test_support::TextEncoding::utf8_with_mark);
    CPELStdioFile file;
    open_or_fail(file, folder / "emoji.txt");
    // The whole 4-byte sequence is consumed with the one U+FFFD, so the next piece starts at 'a'
    // and not inside the sequence.
    const std::vector<std::u16string> pieces = {u"\uFFFD", u"a"};
    EXPECT_EQ(read_all_pieces(file, 2), pieces) << "cannot be split: one replacement character";
}

TEST_F(PelStdioFileTest, OpenFailuresAreTracedAndReported) {
    fs::create_directory(folder / "sub");
    struct Case {
        const char* name;
        fs::path path;
        uint32_t flags;
        CFileException::Cause cause;
        std::u16string message;
    };
    // modeWrite alone does not create a missing file. A folder is refused as access denied both
    // for reading and for creating, while a missing parent folder is reported as badPath, distinct
    // from a missing file.
    const std::vector<Case> cases = {
        {"missing file", folder / "missing.txt", read_flags, CFileException::fileNotFound,
         u"file not found"},
        {"missing file for writing", folder / "missing.txt", CFile::modeWrite,
         CFileException::fileNotFound, u"file not found"},
        {"folder", folder / "sub", read_flags, CFileException::accessDenied, u"access denied"},
        {"creating over a folder", folder / "sub", create_flags, CFileException::accessDenied,
         u"access denied"},
        {"missing parent folder", folder / "none" / "x.txt", create_flags, CFileException::badPath,
         u"bad path"},
    };
    for (const Case& test : cases) {
        TraceCapture trace;
        CPELStdioFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(path_text(test.path), test.flags, &error)) << test.name;
        EXPECT_FALSE(file.IsOpen()) << test.name;
        EXPECT_EQ(error.m_cause, test.cause) << test.name;
        ASSERT_EQ(trace.lines.size(), 1u) << test.name;
        EXPECT_EQ(trace.lines[0],
                  u"Error opening file " + path_text(test.path) + u": (" + test.message + u")")
            << test.name;
    }
    TraceCapture trace;
    CPELStdioFile file;
    EXPECT_FALSE(file.Open(path_text(folder / "missing.txt"), read_flags)) << "no record";
    EXPECT_EQ(trace.lines.size(), 1u);
}

TEST_F(PelStdioFileTest, OpenFailsWhenTheMarkCannotBeWritten) {
    // A file size limit of one byte lets the mark's second byte fail (EFBIG).
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ would by default end the process when the limit is exceeded; ignored, it lets the
    // write fail with an error code instead.
    void (*previous_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    TraceCapture trace;
    CPELStdioFile file;
    CFileException error;
    // Limit and signal handler are put back before the result is examined; a fatal check in
    // between would leave both in force for the tests that follow.
    const bool opened = file.Open(path_text(folder / "limited.txt"), create_flags, &error);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);
    EXPECT_FALSE(opened);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(error.m_cause, CFileException::diskFull);
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0],
              u"Error opening file " + path_text(folder / "limited.txt") + u": (disk full)");
}

TEST_F(PelStdioFileTest, StreamErrorsThrowFileExceptions) {
    make("data.txt", mark + utf16le_bytes(u"line\r\n"));
    {
        // The descriptor is replaced by one of a folder, which refuses every read.
        CPELStdioFile file;
        open_or_fail(file, folder / "data.txt");
        // Opening a folder read-only succeeds, but read on it fails with EISDIR.
        const int folder_descriptor = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder_descriptor, 0);
        // dup2 keeps the file's descriptor number and changes what it refers to, so the object
        // notices nothing until it reads. The temporary descriptor can then be closed without
        // affecting it.
        ASSERT_GE(::dup2(folder_descriptor, file.descriptor()), 0);
        ::close(folder_descriptor);
        std::u16string line;
        char16_t buffer[16];
        char bytes[4000];
        // The four calls cover the string form, the buffer form, a buffered read and, with 4000
        // bytes, the direct one; each has to throw rather than report the end of the file.
        EXPECT_THROW(file.ReadString(line), CFileException);
        EXPECT_THROW(file.ReadString(buffer, 16), CFileException);
        EXPECT_THROW(file.Read(bytes, 10), CFileException);
        EXPECT_THROW(file.Read(bytes, sizeof bytes), CFileException);
    }
    {
        CPELStdioFile file;
        open_or_fail(file, folder / "data.txt");
        EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
        EXPECT_EQ(file.GetPosition(), 2u) << "a failed seek keeps the position";
        EXPECT_THROW(file.WriteString(u"x"), CFileException) << "opened for reading only";
    }
    {
        CPELStdioFile file;
        open_or_fail(file, folder / "data.txt", create_flags);
        std::u16string line;
        EXPECT_THROW(file.ReadString(line), CFileException) << "opened for writing only";
    }
    {
        CPELStdioFile file;
        // /dev/full fails writes with ENOSPC. Without modeCreate Open succeeds, so the failure
        // arises in WriteString and not earlier.
        open_or_fail(file, "/dev/full", CFile::modeWrite);
        try {
            file.WriteString(u"x\n");
            ADD_FAILURE() << "a full device took the write";
        } catch (const CFileException& error) {
            EXPECT_EQ(error.m_cause, CFileException::diskFull);
        }
    }
}

TEST_F(PelStdioFileTest, ReopeningStartsAfresh) {
    make("first.txt", "ansi 1\r\nansi 2\r\n");
    make("second.txt", mark + utf16le_bytes(u"wide\r\n"));
    CPELStdioFile file;
    open_or_fail(file, folder / "first.txt");
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    // "ansi 2" is still unread here. It must not turn up in the next file, whose encoding also
    // differs, so Open has to drop buffered bytes and detect again.
    file.Close();
    open_or_fail(file, folder / "second.txt");
    EXPECT_EQ(file.text_encoding(), Encoding::utf16);
    EXPECT_EQ(read_all_lines(file), std::vector<std::u16string>{u"wide"});
    open_or_fail(file, folder / "first.txt");
    EXPECT_EQ(read_all_lines(file), (std::vector<std::u16string>{u"ansi 1", u"ansi 2"}))
        << "opened again while open";
}

TEST_F(PelStdioFileTest, FilePathAndRuntimeClass) {
    CPELStdioFile file;
    EXPECT_STREQ(file.GetRuntimeClass(), "CPELStdioFile");
    // A default view has a null data pointer and is refused; u"" is empty but not null, and clears
    // the path.
    EXPECT_THROW(file.SetFilePath(std::u16string_view()), std::invalid_argument);
    file.SetFilePath(u"Config\\event.evt");
    EXPECT_EQ(file.GetFilePath(), u"Config\\event.evt");
    file.SetFilePath(u"");
    EXPECT_EQ(file.GetFilePath(), u"");
}

TEST_F(PelStdioFileTest, IsExistingFile) {
    make("file.txt", "x");
    // The letters a and b put the folder first among the matches of "*", which makes that pattern
    // answer 0 although a file follows.
    fs::create_directories(folder / "patterns" / "a_folder");
    make("patterns/b_file.txt", "x");
    struct Case {
        const char* name;
        std::u16string path;
        int expected;
    };
    const std::vector<Case> cases = {
        {"file", path_text(folder / "file.txt"), 1},
        {"other letter case", path_text(folder / "FILE.TXT"), 1},
        {"folder", path_text(folder / "patterns"), 0},
        {"missing", path_text(folder / "missing.txt"), 0},
        {"pattern with a file", path_text(folder / "patterns" / "*.txt"), 1},
        {"pattern whose first match is a folder", path_text(folder / "patterns" / "*"), 0},
        {"pattern without match", path_text(folder / "patterns" / "*.ini"), 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(IsExistingFile(test.path.c_str()), test.expected) << test.name;
    EXPECT_EQ(IsExistingFile(nullptr), 0);
}

// The lines that ReadString(string) gives for a text: one at each line feed, without the
// CR and NUL characters; the piece behind the last line feed when it is not empty.
std::vector<std::u16string> expected_lines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    std::u16string line;
    for (const char16_t character : text) {
        if (character == u'\n') {
            lines.push_back(line);
            line.clear();
        } else if (character != u'\r' && character != u'\0') {
            line.push_back(character);
        }
    }
    // Unlike an empty line with its own line feed, an empty rest is no line: "a\n" gives one
    // entry, and so does "a".
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The pieces that ReadString(buffer, size) gives for a text whose every line ends with a
// line feed: each line in pieces of size-1 characters and its rest, empty when the line
// fills its last piece.
std::vector<std::u16string> expected_pieces(std::u16string_view text, size_t size) {
    std::vector<std::u16string> pieces;
    for (const std::u16string& line : expected_lines(text)) {
        // Advances by size - 1 until a piece comes out short. With size 4, "abc" gives "abc" and
        // then an empty piece at start 3; "ab" gives one piece. The size must be at least 2: with
        // 1 the step would be zero and no piece could be short, so the loop would not end.
        for (size_t start = 0;; start += size - 1) {
            pieces.push_back(line.substr(std::min(start, line.size()), size - 1));
            if (pieces.back().size() < size - 1)
                break;
        }
    }
    return pieces;
}

std::u16string repeated(size_t count, char16_t character) {
    return std::u16string(count, character);
}

TEST_F(PelStdioFileTest, Utf16LineEndsAtTheEdgesOfTheReadAheadBuffer) {
    // Behind the mark the buffer is filled at bytes 2, 2050, 4098 ...: its edges lie
    // between the units 1023 and 1024, 2047 and 2048 ... of the text.
    struct Case {
        const char* name;
        std::u16string text;
    };
    const std::u16string nul(1, u'\0');
    // Unit n of the text lies at byte 2 + 2n, so 1022 letters put CR at unit 1022 and LF at 1023,
    // the last of the first 1024; one letter more moves LF into the next buffer. In the last case
    // 7 + 2039 units bring CR to 2046 and LF to 2047. The 5-unit gap is 2048 less 7 + 2000 + 2 +
    // 34.
    const std::vector<Case> cases = {
        {"LF is the last unit of the buffer", repeated(1022, u'a') + u"\r\nnext\r\n"},
        {"CR ends one buffer, LF starts the next", repeated(1023, u'a') + u"\r\nnext\r\n"},
        {"LF without CR starts the next buffer", repeated(1024, u'a') + u"\nnext\n"},
        {"CR LF both in the next buffer", repeated(1024, u'a') + u"\r\nnext\r\n"},
        {"empty line whose CR LF spans the edge", repeated(1021, u'a') + u"\r\n\r\n" + u"next\r\n"},
        {"lone CR at the edge inside a line longer than the buffer",
         repeated(1023, u'a') + u"\r" + repeated(1500, u'b') + u"\r\nnext\r\n"},
        {"NUL at the edge", repeated(1023, u'a') + nul + u"cd\r\nnext\r\n"},
        {"line of several buffers", repeated(5000, u'a') + u"\r\nnext\r\n"},
        {"file ending 5 units before the end of the second buffer",
         u"first\r\n" + repeated(2000, u'a') + u"\r\n" + repeated(34, u'b')},
        {"line end at the edge of the second buffer",
         u"first\r\n" + repeated(2047 - 7 - 1, u'a') + u"\r\n" + repeated(1024, u'b') + u"\n"},
    };
    for (const Case& test : cases) {
        const fs::path path = make("edges.txt", mark + utf16le_bytes(test.text));
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        EXPECT_EQ(read_all_lines(file), expected_lines(test.text)) << test.name;
        EXPECT_EQ(file.GetPosition(), file.GetLength()) << test.name;
        ASSERT_TRUE(file.Open(path_text(path), read_flags)) << test.name;
        // Size 700 cuts pieces of 699, so the buffer edges also meet pieces that start inside a
        // line. The one last line without a line feed is 34 long and cannot fill a piece, which
        // keeps it within what expected_pieces models.
        EXPECT_EQ(read_all_pieces(file, 700), expected_pieces(test.text, 700)) << test.name;
    }
}

TEST_F(PelStdioFileTest, Utf16LineEndsAndLookAlikesAtEveryPlaceOfTheSearch) {
    // Each line puts one of these at place 0 to 70 from its start, where the search of
    // its line end starts: every place of the blocks of units searched at once, the
    // first, second and a partial last block. The look-alikes are units of one byte
    // 0A, 0D or 00 next to another byte, and units beyond 127; they are characters.
    const std::vector<std::u16string> specials = {
        u"\n",     u"\r\n",   u"\r",     std::u16string(1, u'\0'),
        u"\u010A", u"\u0A0D", u"\u0D00", u"\u0A00",
        u"\uFF0A", u"\u800D", u"\u7F0D", u"\u00FF",
        u"\u0080", u"\uFFFF", u"\r\r\n", std::u16string(u"\0\n", 2)};
    std::u16string text;
    for (const std::u16string& special : specials) {
        // The run of letters behind the special varies from 0 to 36, so the line end that follows
        // it also falls at changing places. Where the special itself holds a line feed, the
        // letters behind it become a line of their own.
        for (size_t place = 0; place <= 70; ++place)
            text += repeated(place, u'a') + special + repeated(place % 37, u'b') + u"\r\n";
    }
    for (const auto encoding : {test_support::TextEncoding::utf16_with_mark,
                                test_support::TextEncoding::utf16_without_mark}) {
        write_text_file(folder / "places.txt", text, encoding);
        CPELStdioFile file;
        open_or_fail(file, folder / "places.txt");
        EXPECT_EQ(read_all_lines(file), expected_lines(text));
        open_or_fail(file, folder / "places.txt");
        EXPECT_EQ(read_all_pieces(file, 40), expected_pieces(text, 40));
    }
}

TEST_F(PelStdioFileTest, ManyLinesAcrossStreamBlocksInEveryEncoding) {
    // About 400 000 characters: lines of 0 to 300 characters with a CR, a NUL or a
    // non-ASCII character at changing places, lines of 3000 characters and one of 70 000,
    // longer than the 64 KiB block of the stream under the read-ahead buffer.
    std::u16string text;
    for (size_t index = 0; text.size() < 400000; ++index) {
        // 37 and 301 have no common factor, which spreads the ordinary lengths over 0 to 300
        // without an early repeat. Index 120 takes the long line, and every fiftieth index from 7
        // on takes 3000.
        const size_t length = index == 120 ? 70000 : index % 50 == 7 ? 3000 : index * 37 % 301;
        std::u16string line(length, static_cast<char16_t>(u'a' + index % 26));
        // The length test also prevents a remainder by zero, which index 0 with its empty line
        // would cause.
        if (length > 0 && index % 3 == 0)
            line[index * 13 % length] = u'\r';
        if (length > 0 && index % 5 == 1)
            line[index * 17 % length] = u'\0';
        // Both characters exist in Windows-1252, so the same text can be expected back from the
        // ANSI file; in UTF-8 they take two and three bytes and shift the lines against the
        // blocks.
        if (length > 0 && index % 4 == 2)
            line[index * 19 % length] = index % 8 == 2 ? u'é' : u'€';
        text += line + (index % 2 == 0 ? u"\r\n" : u"\n");
    }
    const std::vector<std::u16string> lines = expected_lines(text);
    for (const EncodingCase& test : every_encoding) {
        write_text_file(folder / "varied.txt", text, test.encoding);
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path_text(folder / "varied.txt"), read_flags)) << test.name;
        std::vector<uint64_t> starts;
        std::vector<std::u16string> got;
        // Records the position before each read, so starts[n] belongs to line n and the final
        // entry is the end of the file. push_back sits in the loop's step, which the break skips,
        // so a failed read adds no line.
        for (std::u16string line;; got.push_back(line)) {
            starts.push_back(file.GetPosition());
            if (!file.ReadString(line))
                break;
        }
        EXPECT_TRUE(got == lines) << test.name;
        EXPECT_EQ(file.GetPosition(), file.GetLength()) << test.name;

        // Seeking to a line start just before the end of the first stream block makes
        // the read-ahead buffer span the edge of the block.
        const auto near_edge = std::upper_bound(starts.begin(), starts.end(), 65536 - 300) - 1;
        // An index in starts is also the index in lines. The search gives the last start at or
        // below 65236; the first start is 3 at most, so stepping back by one from upper_bound
        // stays inside the vector.
        const size_t first = static_cast<size_t>(near_edge - starts.begin());
        file.Seek(static_cast<int64_t>(*near_edge), CFile::begin);
        const std::vector<std::u16string> rest = read_all_lines(file);
        EXPECT_TRUE(rest == std::vector<std::u16string>(lines.begin() + first, lines.end()))
            << test.name << ": from byte " << *near_edge;

        for (const uint32_t size : {50u, 1000u}) {
            ASSERT_TRUE(file.Open(path_text(folder / "varied.txt"), read_flags)) << test.name;
            EXPECT_TRUE(read_all_pieces(file, size) == expected_pieces(text, size))
                << test.name << ", pieces of " << size - 1;
        }
    }
}

TEST_F(PelStdioFileTest, Utf16LinesFromAnOddPosition) {
    // From an odd byte the units are made of the high byte of one character and the low
    // byte of the next: "a\r\n" reads as U+0D00 U+0A00 U+..61; lines still end where
    // such a unit is LF.
    const std::string bytes = mark + utf16le_bytes(u"ab\r\ncd") + std::string("\n\0x\0\r", 5) +
                              std::string(3000, 'q') + std::string("\0\n\0z", 4);
    make("odd_units.txt", bytes);
    // Rebuilds what the reader should see, low byte first, from byte 3 on. Bytes 7 and 8 are 00 0A
    // and give U+0A00, which is a character and not a line feed. The unsigned casts keep bytes
    // above 0x7F from extending their sign into the high half; the bound on index + 1 drops an
    // unpaired last byte.
    std::u16string units;
    for (size_t index = 3; index + 1 < bytes.size(); index += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[index]) |
                                              static_cast<unsigned char>(bytes[index + 1]) << 8));
    CPELStdioFile file;
    open_or_fail(file, folder / "odd_units.txt");
    file.Seek(3, CFile::begin);
    EXPECT_EQ(read_all_lines(file), expected_lines(units));
}

TEST_F(PelStdioFileTest, ReadAheadBytesOutliveARefillOfTheStreamBlock) {
    // The read-ahead buffer filled inside the stream's block uses the bytes there; the
    // unbuffered reads of a scrambled line then refill the block several times. Bytes
    // read again from the read-ahead buffer are still those of the file.
    {
        CPELBinaryFile writer(true);
        open_or_fail(writer, folder / "long.scr", create_flags);
        std::u16string text;
        // The units begin at U+4E00, so none is CR or LF and the whole text is one line. The cycle
        // of 5003 units does not match the block size, so bytes from a wrong block would differ.
        for (size_t index = 0; index < 100000; ++index)
            text.push_back(static_cast<char16_t>(0x4E00 + index % 5003));
        writer.WriteString(text);
    }
    const std::string bytes = read_bytes(folder / "long.scr");
    CPELBinaryFile file(true);
    open_or_fail(file, folder / "long.scr");
    char got[10];
    ASSERT_EQ(file.Read(got, sizeof got), sizeof got) << "fills the stream block";
    // Stays inside the 64 KiB block just filled, so the read-ahead buffer, bytes 4000 to 6047, is
    // taken from there.
    file.Seek(4000, CFile::begin);
    ASSERT_EQ(file.Read(got, sizeof got), sizeof got) << "read-ahead inside the block";
    EXPECT_EQ(std::string(got, sizeof got), bytes.substr(4000, sizeof got));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    // The file has 200002 bytes; less 4000 and the 2048 already read ahead, 193954 remain, or
    // 96977 units. Read returns the stored bytes, still scrambled, and the scrambled line reader
    // goes on from the stream position, not the logical one.
    EXPECT_EQ(line.size(), (bytes.size() - 4000 - 2048) / 2)
        << "the scrambled line from the stream position, behind the read-ahead buffer";
    // 4005 falls within the range 4000 to 6047 still held, but by now the stream block has been
    // refilled with later parts of the file; the buffer must have kept its own bytes, or foreign
    // ones would come back.
    file.Seek(4005, CFile::begin);
    ASSERT_EQ(file.Read(got, sizeof got), sizeof got);
    EXPECT_EQ(std::string(got, sizeof got), bytes.substr(4005, sizeof got));
}

} // namespace
