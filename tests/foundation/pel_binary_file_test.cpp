// Tests of the binary text file: the per-byte transform, the stored bytes of the
// scrambled mode, its line readers and positions, and the plain mode that is exactly
// the text file.
#include "foundation/pel_binary_file.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::utf16le_bytes;
using test_support::write_bytes;

// Checks CPELBinaryFile in its two modes, chosen by the constructor flag, by writing small files
// and comparing both the stored bytes and the lines read back. In scrambled mode text goes out as
// UTF-16 with its bytes replaced, behind an unchanged mark; plain mode behaves as the text file.
// Expected bytes come from scrambled(), which calls the transform itself, so the ScrambleTextBytes
// test has to prove separately that the transform can be undone. Files are closed before their
// bytes are read from disk.
constexpr uint32_t read_flags = CFile::modeRead | CFile::shareDenyNone;
constexpr uint32_t create_flags = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone;
constexpr uint32_t append_flags =
    CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::shareDenyNone;
const std::string mark = "\xFF\xFE";

std::string scrambled(std::string_view plain) {
    std::string bytes(plain.size(), '\0');
    // EXPECT rather than ASSERT, because a fatal check needs a function that returns void; on
    // failure the bytes still go on to the caller's comparison.
    EXPECT_TRUE(ScrambleTextBytes(bytes.data(), bytes.size(), plain.data()));
    return bytes;
}

class PelBinaryFileTest : public ::testing::Test {
protected:
    test_support::TemporaryFolder folder;

    // Writes the texts through a new scrambled file; its path.
    fs::path write_scrambled(std::string_view name, const std::vector<std::u16string>& texts) {
        CPELBinaryFile file(true);
        EXPECT_TRUE(file.Open(path_text(folder / name), create_flags));
        for (const std::u16string& text : texts)
            file.WriteString(text);
        file.Close();
        return folder / name;
    }
};

TEST(ScrambleTextBytesTest, ChangesEveryByteAndIsUndone) {
    std::string all(256, '\0');
    for (int value = 0; value < 256; ++value)
        all[value] = static_cast<char>(value);
    std::string forward(256, '\0');
    ASSERT_TRUE(ScrambleTextBytes(forward.data(), forward.size(), all.data()));
    std::vector<bool> seen(256, false);
    for (int value = 0; value < 256; ++value) {
        EXPECT_NE(forward[value], all[value]) << "byte " << value << " stays as it is";
        // The cast is needed where char is signed: byte 0xFF would otherwise index at -1.
        seen[static_cast<unsigned char>(forward[value])] = true;
    }
    // 256 inputs with 256 different results leave no two bytes sharing one, which is what makes an
    // inverse possible.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256) << "not one byte to one";
    std::string back(256, '\0');
    ASSERT_TRUE(UnscrambleTextBytes(back.data(), back.size(), forward.data()));
    EXPECT_EQ(back, all);

    std::string in_place = all;
    ASSERT_TRUE(ScrambleTextBytes(in_place.data(), in_place.size(), in_place.data()));
    EXPECT_EQ(in_place, forward);
    ASSERT_TRUE(UnscrambleTextBytes(in_place.data(), in_place.size(), in_place.data()));
    EXPECT_EQ(in_place, all);

    char byte = 'a';
    EXPECT_FALSE(ScrambleTextBytes(nullptr, 1, &byte));
    EXPECT_FALSE(UnscrambleTextBytes(&byte, 1, nullptr));
    // A length of zero succeeds even with null pointers, so an empty text needs no special case.
    EXPECT_TRUE(ScrambleTextBytes(nullptr, 0, nullptr));
}

TEST_F(PelBinaryFileTest, ScrambledLineIsStoredBehindThePlainMark) {
    const fs::path path = write_scrambled("ab.evt", {u"ab\n"});
    const std::string plain = utf16le_bytes(u"ab\n");
    const std::string stored = read_bytes(path);
    // Two mark bytes and three units of two bytes; the LF stays a single unit here, while the
    // plain mode writes CR LF.
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored.substr(0, 2), mark);
    EXPECT_EQ(stored.substr(2), scrambled(plain)) << "6 transformed bytes, no CR added";
    for (size_t index = 0; index < plain.size(); ++index)
        EXPECT_NE(stored[2 + index], plain[index]) << "byte " << index;

    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(path), read_flags));
    EXPECT_EQ(file.GetPosition(), 2u);
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"ab");
    EXPECT_EQ(file.GetPosition(), 8u);
    EXPECT_FALSE(file.ReadString(line));
}

TEST_F(PelBinaryFileTest, EveryCodeUnitRoundTrips) {
    std::u16string all;
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    const fs::path path = write_scrambled("all.evt", {all});

    const std::string plain = utf16le_bytes(all);
    const std::string stored = read_bytes(path);
    ASSERT_EQ(stored.size(), 2 + plain.size());
    // Counted instead of checked one by one, so that a broken transform gives one failure and not
    // up to 131072.
    size_t unchanged = 0;
    for (size_t index = 0; index < plain.size(); ++index)
        unchanged += stored[2 + index] == plain[index] ? 1 : 0;
    EXPECT_EQ(unchanged, 0u) << "stored bytes equal to the plain text";
    std::string unscrambled(plain.size(), '\0');
    ASSERT_TRUE(UnscrambleTextBytes(unscrambled.data(), unscrambled.size(), stored.data() + 2));
    EXPECT_EQ(unscrambled, plain);

    // The line reader ends the first line at U+000A and drops U+000D.
    std::u16string second = all.substr(0x0B);
    // Index 2 of the text that starts at U+000B is U+000D. The first line keeps its NUL, so only
    // the CR is missing from what the string form returns.
    second.erase(second.begin() + 2);
    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(path), read_flags));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, all.substr(0, 0x0A));
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_TRUE(line == second) << "size " << line.size() << " of " << second.size();
    EXPECT_FALSE(file.ReadString(line));

    ASSERT_TRUE(file.Open(path_text(path), read_flags));
    // Filled with '#' so that the terminator at index 11 can be told from untouched memory: ten
    // units, then the LF at index 10, come before it.
    std::vector<char16_t> buffer(0x10000, u'#');
    ASSERT_EQ(file.ReadString(buffer.data(), 0x10000), buffer.data());
    EXPECT_EQ(std::u16string(buffer.data()), u"") << "the first unit is NUL";
    EXPECT_EQ(std::u16string(buffer.data() + 1, 10), all.substr(1, 10)) << "LF stored";
    EXPECT_EQ(buffer[11], 0);
}

TEST_F(PelBinaryFileTest, ScrambledBufferReader) {
    const fs::path path = write_scrambled("lines.evt", {u"abc\r\n", u"defgh\n", u"i"});
    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(path), read_flags));
    char16_t buffer[8];
    struct Step {
        uint32_t size;
        std::u16string text;
    };
    // The buffer form drops CR but keeps LF, and delivers at most size - 1 units. Size 4 takes
    // "def" and leaves "gh" for later; size 1 yields an empty text without losing anything. At the
    // end it still returns the buffer, with empty text, so a loop that waits for null would not
    // stop.
    const std::vector<Step> steps = {
        {8, u"abc\n"}, {4, u"def"}, {1, u""}, {8, u"gh\n"}, {8, u"i"}, {8, u""}, {8, u""},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(file.ReadString(buffer, step.size), buffer);
        EXPECT_EQ(std::u16string(buffer), step.text) << "size " << step.size;
    }
    EXPECT_EQ(file.ReadString(nullptr, 8), nullptr);
}

TEST_F(PelBinaryFileTest, ScrambledLinesKeepTheirPositionsForOverwriting) {
    const fs::path path = write_scrambled("del.evt", {u"one\n", u"two\n", u"three\n"});
    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(path), CFile::modeReadWrite | CFile::shareExclusive));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    // Taken before the second line is read. "one" and LF are four units, 8 bytes behind the 2-byte
    // mark, hence 10; it can serve as a write target only if the reported position does not run
    // ahead of the line.
    const uint64_t start = file.GetPosition();
    EXPECT_EQ(start, 10u);
    ASSERT_TRUE(file.ReadString(line));
    ASSERT_EQ(line, u"two");
    file.Seek(static_cast<int64_t>(start), CFile::begin);
    // Replaces one unit in place: the file keeps its length and the following lines stay where
    // they were.
    file.WriteString(u"x");
    file.Close();

    ASSERT_TRUE(file.Open(path_text(path), read_flags));
    std::vector<std::u16string> lines;
    while (file.ReadString(line))
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"one", u"xwo", u"three"}));
}

TEST_F(PelBinaryFileTest, ScrambledAppendAndEmptyLines) {
    write_scrambled("app.evt", {u"first\n"});
    {
        CPELBinaryFile file(true);
        ASSERT_TRUE(file.Open(path_text(folder / "app.evt"), append_flags));
        // SeekToEnd is what puts the new text behind "first"; modeNoTruncate only keeps the old
        // content. The mark is not written a second time, or it would appear in the lines below.
        file.SeekToEnd();
        file.WriteString(u"\n");
        file.WriteString(u"second\n");
    }
    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(folder / "app.evt"), read_flags));
    std::vector<std::u16string> lines;
    // An empty line answers true, so only the return value marks the end.
    for (std::u16string line; file.ReadString(line);)
        lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"first", u"", u"second"}));
}

TEST_F(PelBinaryFileTest, ScrambledFileWithAnOddLastByte) {
    // The lone last byte cannot form a unit; "cd" is returned without it and the next read reports
    // the end.
    write_bytes(folder / "odd.evt", mark + scrambled(utf16le_bytes(u"ab\ncd")) + "z");
    CPELBinaryFile file(true);
    ASSERT_TRUE(file.Open(path_text(folder / "odd.evt"), read_flags));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"ab");
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"cd");
    EXPECT_FALSE(file.ReadString(line));
}

TEST_F(PelBinaryFileTest, PlainModeIsTheTextFile) {
    CPELBinaryFile file(false);
    EXPECT_FALSE(file.is_scrambled());
    EXPECT_STREQ(file.GetRuntimeClass(), "CPELStdioFile");
    ASSERT_TRUE(file.Open(path_text(folder / "plain.evt"), create_flags));
    // Zero although Open has already written the mark: writing does not advance the position that
    // GetPosition reports.
    EXPECT_EQ(file.GetPosition(), 0u);
    file.WriteString(u"ab\n");
    file.Close();
    EXPECT_EQ(read_bytes(folder / "plain.evt"), mark + utf16le_bytes(u"ab\r\n"));

    ASSERT_TRUE(file.Open(path_text(folder / "plain.evt"), read_flags));
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"ab");
    EXPECT_FALSE(file.ReadString(line));
    char16_t buffer[4];
    EXPECT_EQ(file.ReadString(buffer, 4), nullptr) << "null at the end, as the text file";
}

TEST_F(PelBinaryFileTest, MissingScrambledFileDoesNotOpen) {
    CPELBinaryFile file(true);
    CFileException error;
    EXPECT_FALSE(file.Open(path_text(folder / "none.evt"), read_flags, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

} // namespace
