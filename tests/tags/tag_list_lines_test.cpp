// Tests of the tag list line reader: lines cut into pieces of each read's limit at and
// around the limit and the file's read-ahead block, lines given back and read again
// with another limit, and a damaged list whose one line holds millions of characters.
#include "tags/tag_list_lines.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::path_text;
using test_support::TemporaryFolder;

// A line whose characters tell their place, so that a piece from the wrong place shows.
std::u16string numbered_line(size_t length, char16_t seed) {
    std::u16string line(length, u'\0');
    for (size_t i = 0; i < length; ++i)
        line[i] = static_cast<char16_t>(u'a' + (seed + i) % 26);
    return line;
}

class TagListLinesTest : public ::testing::Test {
protected:
    // Writes the lines with CR LF ends and opens them with the reader.
    void open(const std::vector<std::u16string>& lines, CTagListLines& lines_reader) {
        std::u16string text;
        for (const std::u16string& line : lines)
            text += line + u"\r\n";
        test_support::write_text_file(folder / "tagl.txt", text);
        ASSERT_TRUE(lines_reader.Open(path_text(folder / "tagl.txt")));
    }
    void open(const std::vector<std::u16string>& lines) { open(lines, reader); }
    TemporaryFolder folder;
    CTagListLines reader;
};

TEST_F(TagListLinesTest, LongLinesComeInPiecesOfTheLimitAndTheRestIsTheNextLine) {
    // 32768 UTF-16 units fill the 64 KiB read-ahead block of the file reader (the first
    // line starts behind the byte-order mark).
    const size_t block = 32768;
    const struct {
        size_t length;
        size_t limit;
    } cases[] = {{0, 5},
                 {1, 5},
                 {4, 5},
                 {5, 5},
                 {6, 5},
                 {10, 5},
                 {11, 5},
                 {4095, 4095},
                 {4096, 4095},
                 {8190, 4095},
                 {8191, 4095},
                 {block - 2, 1023},
                 {block - 1, 1023},
                 {block, 1023},
                 {block + 1, 1023},
                 {block, block},
                 {block + 1, block},
                 {3 * block + 7, 4095}};
    for (const auto& c : cases) {
        const std::u16string line = numbered_line(c.length, static_cast<char16_t>(c.length % 26));
        CTagListLines lines;
        open({line, u"next"}, lines);
        std::u16string joined;
        std::u16string piece;
        size_t pieces = 0;
        while (joined.size() < line.size() || pieces == 0) {
            ASSERT_TRUE(lines.Next(c.limit, piece)) << c.length << " / " << c.limit;
            EXPECT_LE(piece.size(), c.limit);
            joined += piece;
            ++pieces;
        }
        EXPECT_EQ(joined, line) << c.length << " / " << c.limit;
        const size_t expected_pieces = c.length == 0 ? 1 : (c.length + c.limit - 1) / c.limit;
        EXPECT_EQ(pieces, expected_pieces) << c.length << " / " << c.limit;
        ASSERT_TRUE(lines.Next(c.limit, piece));
        EXPECT_EQ(piece, u"next") << c.length << " / " << c.limit;
        EXPECT_FALSE(lines.Next(c.limit, piece));
    }
}

TEST_F(TagListLinesTest, AGivenBackLineComesAgainWithTheNextLimit) {
    const std::u16string line = numbered_line(25, 0);
    open({line, u"tail"});
    std::u16string piece;
    // A piece of a long line given back is read again, whole or cut to the new limit.
    ASSERT_TRUE(reader.Next(10, piece));
    EXPECT_EQ(piece, line.substr(0, 10));
    reader.GiveBack(piece);
    ASSERT_TRUE(reader.Next(4, piece));
    EXPECT_EQ(piece, line.substr(0, 4));
    ASSERT_TRUE(reader.Next(10, piece));
    EXPECT_EQ(piece, line.substr(4, 10));
    reader.GiveBack(piece);
    ASSERT_TRUE(reader.Next(100, piece));
    EXPECT_EQ(piece, line.substr(4));
    // A whole line given back, and a text that is not what was read, come first too.
    reader.GiveBack(piece);
    ASSERT_TRUE(reader.Next(100, piece));
    EXPECT_EQ(piece, line.substr(4));
    reader.GiveBack(u"other");
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"oth");
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"er");
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"tai");
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"l");
    EXPECT_FALSE(reader.Next(3, piece));
}

TEST_F(TagListLinesTest, AnEmptyLineGivenBackIsReadAgain) {
    open({u"", u"x"});
    std::u16string piece = u"old";
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"");
    reader.GiveBack(piece);
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"");
    ASSERT_TRUE(reader.Next(3, piece));
    EXPECT_EQ(piece, u"x");
}

TEST_F(TagListLinesTest, ThePiecesLeftOfALineCountAsOneRemainingLine) {
    open({numbered_line(20, 3), u"a", u"b"});
    std::u16string piece;
    ASSERT_TRUE(reader.Next(5, piece));
    EXPECT_EQ(reader.CountRemaining(), 3);
    EXPECT_FALSE(reader.Next(5, piece));
}

// A list damaged into one line of millions of characters is read in pieces in time that
// grows with its length. Taking each piece off the front of the rest would copy the rest
// each time: hundreds of gigabytes for the 20 million characters in pieces of a list's
// longest line, terabytes for the short pieces, which would not end within the time-out.
TEST_F(TagListLinesTest, ALineOfMillionsOfCharactersReadsWhole) {
    const struct {
        size_t length;
        size_t limit;
    } cases[] = {{20'000'000, 4095}, {4'000'000, 2}};
    for (const auto& c : cases) {
        const std::u16string line = numbered_line(c.length, 7);
        CTagListLines lines;
        open({line, u"0|After|0|1|-|"}, lines);
        std::u16string piece;
        size_t read = 0;
        bool same = true;
        while (read < c.length) {
            ASSERT_TRUE(lines.Next(c.limit, piece)) << c.length;
            same = same && !piece.empty() && line.compare(read, piece.size(), piece) == 0;
            read += piece.size();
        }
        EXPECT_TRUE(same) << c.length;
        EXPECT_EQ(read, c.length);
        ASSERT_TRUE(lines.Next(1023, piece));
        EXPECT_EQ(piece, u"0|After|0|1|-|");
    }
}

} // namespace
