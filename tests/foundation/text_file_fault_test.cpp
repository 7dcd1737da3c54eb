// Tests of the text file when its system calls fail (injected faults): each call an
// open makes, in every encoding, and reads that fail in the middle of a file.
#include "foundation/pel_stdio_file.h"

#include "foundation/trace.h"
#include "platform/fault_injection.h"
#include "platform/format.h"
#include "tests/support/product_folder.h"

#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::TraceCapture;

namespace fs = std::filesystem;
using platform::file_operation;
using platform::scoped_file_fault;
using test_support::path_text;
using test_support::read_bytes;

// Makes chosen system calls of CPELStdioFile fail and checks what its caller sees: a refused Open
// with its error and trace line, or a CFileException thrown by a read. Each test writes its file
// first and then makes a scoped_file_fault, which fails the nth call of one kind on the named file
// while it is in scope. Counting starts when the fault is made, so its place decides which call
// fails: before Open in the first test, after it in the read tests.
constexpr uint32_t read_flags = CFile::modeRead | CFile::shareDenyNone;
constexpr uint32_t create_flags = CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone;

// The flags choose the path through Open, and the operation with its number picks the call on that
// path that fails.
struct OpenCase {
    const char* name;
    uint32_t flags;
    file_operation operation;
    int nth;
};

// An existing file is looked at (open, read of its first bytes) and opened again; a
// created one is opened and given its mark.
const OpenCase open_cases[] = {
    {"the look's open", read_flags, file_operation::open, 1},
    {"the look's read", read_flags, file_operation::read, 1},
    {"the second open", read_flags, file_operation::open, 2},
    {"the open that creates", create_flags, file_operation::open, 1},
    {"the write of the mark", create_flags, file_operation::write, 1},
};

// Whichever call fails, the result must be the same: a closed file, a hardIO cause with EIO, and
// one trace line. That includes the write of the mark, which fails after the file was already
// opened.
TEST(TextFileFaultTest, OpenFailsAtEachOfItsCallsInEveryEncoding) {
    test_support::TemporaryFolder folder;
    const std::u16string text = u"[Café]\r\nKey=5 €\r\n";
    for (const auto& encoding : test_support::every_text_encoding) {
        for (const OpenCase& test : open_cases) {
            const std::string label = std::string(encoding.name) + ", " + test.name;
            const fs::path file = folder / "text.ini";
            // Written anew for each case, because the creating cases can leave the file changed.
            test_support::write_text_file(file, text, encoding.encoding);
            const std::string before = read_bytes(file);
            const std::u16string path = path_text(file);
            TraceCapture trace;
            CPELStdioFile opened;
            CFileException error;
            {
                const scoped_file_fault fault(test.operation, test.nth, "text.ini");
                EXPECT_FALSE(opened.Open(path, test.flags, &error)) << label;
                // Shows that Open failed because of the injected fault and not for some other
                // reason.
                EXPECT_TRUE(fault.fired()) << label;
            }
            EXPECT_FALSE(opened.IsOpen()) << label;
            EXPECT_EQ(error.m_cause, CFileException::hardIO) << label;
            EXPECT_EQ(error.m_lOsError, EIO) << label;
            EXPECT_EQ(trace.lines, std::vector<std::u16string>{u"Error opening file " + path +
                                                               u": (hardware I/O error)"})
                << label;
            // A failed open for reading must leave the file's bytes alone and the same object
            // usable, so it is opened again now that the fault is out of scope. Creating cases are
            // left out because they replace the contents.
            if (test.flags == read_flags) {
                EXPECT_EQ(read_bytes(file), before) << label;
                ASSERT_TRUE(opened.Open(path, read_flags)) << label;
                std::u16string line;
                ASSERT_TRUE(opened.ReadString(line)) << label;
                EXPECT_EQ(line, u"[Café]") << label;
            }
        }
    }
}

// A UTF-16 file of numbered lines, long enough for several blocks of the stream under
// the read-ahead buffer (64 KiB each).
std::u16string numbered_lines(int count) {
    std::u16string text;
    // Padding to five digits keeps the lines equally long: 5 characters, 5 digits and 2 for the
    // line end make 12, or 24 bytes in UTF-16.
    for (int line = 0; line < count; ++line)
        text += platform::Format(u"line %05d\r\n", line);
    return text;
}

// A failing read must be thrown, not reported as the end of the file, and the lines delivered
// before it must be right. Both forms of ReadString are held to this.
TEST(TextFileFaultTest, ReadFailureInTheMiddleThrowsAfterTheLinesBefore) {
    test_support::TemporaryFolder folder;
    constexpr int line_count = 8000; // 24 bytes a line: three blocks
    test_support::write_text_file(folder / "lines.txt", numbered_lines(line_count));
    const std::u16string path = path_text(folder / "lines.txt");
    for (const bool buffer_form : {false, true}) {
        CPELStdioFile file;
        ASSERT_TRUE(file.Open(path, read_flags));
        // Counted from here: the first read fills the first block, the second the next.
        const scoped_file_fault fault(file_operation::read, 2, "lines.txt");
        int lines_read = 0;
        try {
            for (;; ++lines_read) {
                std::u16string line;
                char16_t buffer[64];
                // A line has 10 characters without its end, so a buffer of 64 takes it whole and
                // both forms can be compared with the same text.
                if (buffer_form ? file.ReadString(buffer, 64) == nullptr : !file.ReadString(line))
                    break;
                if (buffer_form)
                    line = buffer;
                ASSERT_EQ(line, platform::Format(u"line %05d", lines_read)) << buffer_form;
            }
            // Reached only when ReadString reported an ordinary end of file.
            ADD_FAILURE() << "the failing read went unnoticed";
        } catch (const CFileException& failure) {
            EXPECT_EQ(failure.m_cause, CFileException::hardIO);
            EXPECT_EQ(failure.m_strFileName, path);
        }
        EXPECT_TRUE(fault.fired());
        // After the 2-byte mark, a block of 65536 bytes has room for 2730 whole lines of 24 bytes,
        // so well over 2000 must arrive before the second block is needed.
        EXPECT_GT(lines_read, 2000) << "the lines of the first block came";
        EXPECT_LT(lines_read, line_count);
    }
}

// Asks for 70000 bytes, more than the 65536 of the read-ahead buffer, from a file of 4000 * 24 + 2
// = 96002 bytes. The failure is therefore not caused by a short file.
TEST(TextFileFaultTest, LargeReadPastTheBufferFails) {
    test_support::TemporaryFolder folder;
    test_support::write_text_file(folder / "lines.txt", numbered_lines(4000));
    CPELStdioFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "lines.txt"), read_flags));
    const scoped_file_fault fault(file_operation::read, 1, "lines.txt");
    std::vector<char> bytes(70000);
    EXPECT_THROW(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), CFileException);
    // The position is still just behind the 2-byte mark that Open consumed, so a failed read does
    // not move it.
    EXPECT_EQ(file.GetPosition(), 2u) << "nothing was taken";
}

} // namespace
