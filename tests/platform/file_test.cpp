// Tests of CFile on real files: what each combination of open flags does to missing,
// existing and folder paths, the read, write, seek and length round trip, and the
// CFileException that every failing operation throws.
#include "platform/file.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::write_bytes;

// missing and missing_parent differ in how much of the path is absent. With missing, the folder
// that would hold "target" exists, so modeCreate can make the file. With missing_parent that
// folder is absent too, and the table below expects badPath even with modeCreate.
enum class Before { missing, existing, folder, missing_parent };

// Which of the last two fields counts depends on opens: cause is compared when the open is
// expected to fail, content_after when it is expected to succeed. Rows fill the other one with {}
// or "" as a placeholder.
struct OpenCase {
    const char* name;
    Before before;
    uint32_t flags;
    bool opens;
    CFileException::Cause cause; // when it does not open
    std::string content_after;   // when it opens
};

// GoogleTest builds a new fixture object for each TEST_F, so no test sees files that another one
// left in folder. Rows of a table inside one test do share it.
class FileTest : public ::testing::Test {
protected:
    test_support::TemporaryFolder folder;

    // Prepares "target" (or "missing/target") in the state the case wants; its path.
    fs::path prepare(Before before) {
        // Creates something for existing and folder alone. missing makes nothing and relies on the
        // caller having removed an earlier "target"; missing_parent returns early because its path
        // runs through a folder that is not created.
        switch (before) {
        case Before::existing:
            write_bytes(folder / "target", "hello");
            break;
        case Before::folder:
            fs::create_directory(folder / "target");
            break;
        case Before::missing_parent:
            return folder / "missing" / "target";
        case Before::missing:
            break;
        }
        return folder / "target";
    }
};

TEST_F(FileTest, OpenFlagsOnMissingExistingAndFolderPaths) {
    using F = CFile::OpenFlags;
    // modeCreate empties an existing file whatever the access mode: "hello" becomes "" even with
    // modeRead. Adding modeNoTruncate keeps the content and still creates a missing file. The last
    // row uses an existing file, so its generic failure can come from the flag combination and not
    // from absence.
    const std::vector<OpenCase> cases = {
        {"read existing", Before::existing, F::modeRead, true, {}, "hello"},
        {"read missing", Before::missing, F::modeRead, false, CFileException::fileNotFound, ""},
        {"write missing", Before::missing, F::modeWrite, false, CFileException::fileNotFound, ""},
        {"read-write existing keeps content",
         Before::existing,
         F::modeReadWrite,
         true,
         {},
         "hello"},
        {"create missing", Before::missing, F::modeCreate | F::modeWrite, true, {}, ""},
        {"create truncates existing", Before::existing, F::modeCreate | F::modeWrite, true, {}, ""},
        {"create with read only truncates existing",
         Before::existing,
         F::modeCreate | F::modeRead,
         true,
         {},
         ""},
        {"create no-truncate keeps existing",
         Before::existing,
         F::modeCreate | F::modeNoTruncate | F::modeReadWrite,
         true,
         {},
         "hello"},
        {"create no-truncate makes missing",
         Before::missing,
         F::modeCreate | F::modeNoTruncate | F::modeWrite,
         true,
         {},
         ""},
        {"folder for reading", Before::folder, F::modeRead, false, CFileException::accessDenied,
         ""},
        {"folder for writing", Before::folder, F::modeWrite, false, CFileException::accessDenied,
         ""},
        {"folder with create", Before::folder, F::modeCreate | F::modeReadWrite, false,
         CFileException::accessDenied, ""},
        {"create in missing folder", Before::missing_parent, F::modeCreate | F::modeWrite, false,
         CFileException::badPath, ""},
        {"write and read-write together", Before::existing, F::modeWrite | F::modeReadWrite, false,
         CFileException::generic, ""},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row works on the same name, so what the previous row left has to go first.
        // Otherwise "create missing" would find an existing file, and create_directory would fail
        // on a regular file of that name. remove_all accepts a file, a folder or nothing at all.
        fs::remove_all(folder / "target");
        const fs::path path = prepare(c.before);
        CFile file;
        CFileException error;
        const bool opened = file.Open(path_text(path), c.flags, &error);
        // An ASSERT, because the checks below depend on which way the open went. A mismatch ends
        // the whole test, so later rows do not run.
        ASSERT_EQ(opened, c.opens);
        if (!opened) {
            EXPECT_EQ(error.m_cause, c.cause);
            // The error carries the path exactly as it was passed to Open.
            EXPECT_EQ(error.m_strFileName, path_text(path));
            EXPECT_FALSE(file.IsOpen());
            continue;
        }
        // Asked of the still open object, and so also on rows opened for writing alone, where
        // reading the content through CFile would be refused.
        EXPECT_EQ(file.GetLength(), c.content_after.size());
        file.Close();
        // Read back with the test helper after Close, so the check sees the file on disk
        // independently of CFile's own reading.
        EXPECT_EQ(read_bytes(path), c.content_after);
    }
}

TEST_F(FileTest, MissingFileReportsItsErrorNumberAndText) {
    const std::u16string path = path_text(folder / "absent.txt");
    CFile file;
    CFileException error;
    ASSERT_FALSE(file.Open(path, CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // The raw errno is kept next to the cause derived from it, so callers can get at either.
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_EQ(error.GetErrorMessage(), u"file not found");
    // what() is only searched for the file name; the rest of its wording is left free, unlike
    // GetErrorMessage above.
    EXPECT_NE(std::string(error.what()).find("absent.txt"), std::string::npos);
    // Without an error object the failure still comes back as false. An exception thrown here
    // would fail the test.
    EXPECT_FALSE(file.Open(path, CFile::modeRead)) << "no error object is needed";
}

TEST_F(FileTest, OpensThroughBackslashesAndOtherCase) {
    fs::create_directory(folder / "Config");
    write_bytes(folder / "Config" / "event.evt", "data");
    CFile file;
    // On disk the file is Config/event.evt, so the open succeeds only if backslashes count as
    // separators and both the folder and the file name are matched without regard to case.
    ASSERT_TRUE(file.Open(path_text(folder.path()) + u"\\CONFIG\\Event.EVT", CFile::modeRead));
    char buffer[8] = {};
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "data");
    // The object keeps the text given to Open and not the spelling found on disk.
    EXPECT_EQ(file.GetFilePath(), path_text(folder.path()) + u"\\CONFIG\\Event.EVT");
}

TEST_F(FileTest, DescriptorIsClosedOnExec) {
    CFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "f"), CFile::modeCreate | CFile::modeWrite));
    // F_GETFD reads the descriptor flags and F_GETFL the status flags, so two calls are needed.
    // FD_CLOEXEC keeps a program started by exec from inheriting the open file; O_NONBLOCK must be
    // off so that reads and writes block as usual.
    EXPECT_TRUE(fcntl(file.descriptor(), F_GETFD) & FD_CLOEXEC);
    EXPECT_FALSE(fcntl(file.descriptor(), F_GETFL) & O_NONBLOCK);
}

TEST_F(FileTest, ReadWriteSeekAndLengthRoundTrip) {
    const std::u16string path = path_text(folder / "data.bin");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
    file.Write("0123456789", 10);
    EXPECT_EQ(file.GetStreamPosition(), 10u);
    EXPECT_EQ(file.GetLength(), 10u);

    // Offsets from the end are signed and the result is the new absolute position: 10 - 4 = 6,
    // which leaves "6789" to read.
    EXPECT_EQ(file.Seek(-4, CFile::end), 6u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 16), 4u) << "a read stops at the end";
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // Reaching the end is reported by the count and not by an exception.
    EXPECT_EQ(file.Read(buffer, 16), 0u) << "0 at the end of the file";

    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    file.Write("ab", 2);
    // The write of two bytes at 2 left the position at 4, so one step from current gives 5. Reads
    // and writes share this one position.
    EXPECT_EQ(file.Seek(1, CFile::current), 5u);
    file.SeekToBegin();
    EXPECT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), "01ab456789");

    // Cuts the content to "01a". The later growth to 6 must not bring the old bytes back but add
    // zeros.
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.SeekToEnd(), 3u);
    file.SetLength(6);
    EXPECT_EQ(file.GetLength(), 6u);
    file.Flush();
    file.Close();
    // The explicit length 6 is needed because a std::string built from the bare literal would stop
    // at the first zero byte.
    EXPECT_EQ(read_bytes(folder / "data.bin"), std::string("01a\0\0\0", 6));
}

TEST_F(FileTest, SeekBeyondTheEndThenWriteFillsWithZeros) {
    CFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "gap"), CFile::modeCreate | CFile::modeWrite));
    // Seeking past the end of the empty file is allowed. The write of one byte at offset 4 then
    // makes the file 5 bytes long, and bytes 0 to 3 read as zero.
    EXPECT_EQ(file.Seek(4, CFile::begin), 4u);
    file.Write("x", 1);
    file.Close();
    EXPECT_EQ(read_bytes(folder / "gap"), std::string("\0\0\0\0x", 5));
}

TEST_F(FileTest, LargeWriteAndReadAreComplete) {
    // 3 MiB plus 7 bytes, 3145735 in all, so the transfer is large and does not end on a round
    // block size. The values run 7, 38, 69 and so on, modulo 256.
    std::vector<unsigned char> bytes(3 * 1024 * 1024 + 7);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    CFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "big"), CFile::modeCreate | CFile::modeReadWrite));
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.SeekToBegin();
    std::vector<unsigned char> back(bytes.size());
    // A single Read has to deliver the full count; a short transfer would show up here as a
    // smaller number.
    EXPECT_EQ(file.Read(back.data(), static_cast<uint32_t>(back.size())), bytes.size());
    EXPECT_EQ(back, bytes);
}

// Runs `operation` and returns the cause it throws; none when it throws nothing.
template <typename Operation> CFileException::Cause thrown_cause(Operation operation) {
    // An exception of another type is not caught and fails the calling test.
    try {
        operation();
    } catch (const CFileException& error) {
        return error.m_cause;
    }
    return CFileException::none;
}

TEST_F(FileTest, FailingOperationsThrowWithTheirCause) {
    write_bytes(folder / "f", "abc");
    const std::u16string path = path_text(folder / "f");
    CFile reader;
    // Both objects open the same file at once, so each asks for shareDenyNone. Their access modes
    // differ so that each refuses one direction.
    ASSERT_TRUE(reader.Open(path, CFile::modeRead | CFile::shareDenyNone));
    CFile writer;
    ASSERT_TRUE(writer.Open(path, CFile::modeWrite | CFile::shareDenyNone));
    CFile closed;
    char buffer[4];
    // std::function lets lambdas of different types share one vector. They capture by reference,
    // so the files and the buffer have to outlive the loop below.
    struct Case {
        const char* name;
        std::function<void()> operation;
        CFileException::Cause cause;
    };
    const std::vector<Case> cases = {
        {"write to a read-only file", [&] { reader.Write("x", 1); }, CFileException::accessDenied},
        {"read from a write-only file", [&] { writer.Read(buffer, 1); },
         CFileException::accessDenied},
        {"length of a read-only file", [&] { reader.SetLength(1); }, CFileException::accessDenied},
        {"seek before the beginning", [&] { reader.Seek(-1, CFile::begin); },
         CFileException::badSeek},
        {"seek from an unknown origin", [&] { reader.Seek(0, 7); }, CFileException::badSeek},
        {"read from a closed file", [&] { closed.Read(buffer, 1); }, CFileException::invalidFile},
        {"write to a closed file", [&] { closed.Write("x", 1); }, CFileException::invalidFile},
        {"length of a closed file", [&] { closed.GetLength(); }, CFileException::invalidFile},
        {"seek in a closed file", [&] { closed.Seek(0, CFile::begin); },
         CFileException::invalidFile},
    };
    // EXPECT keeps going after a mismatch, and the row name tells which operation it was. No row
    // expects none, so an operation that throws nothing is also reported.
    for (const Case& c : cases)
        EXPECT_EQ(thrown_cause(c.operation), c.cause) << c.name;
    // The refused Write and SetLength(1) must have left the file as it was, neither overwritten
    // nor cut to "a".
    EXPECT_EQ(read_bytes(folder / "f"), "abc");
}

TEST_F(FileTest, ThrownErrorNamesTheFile) {
    write_bytes(folder / "f", "abc");
    CFile reader;
    ASSERT_TRUE(reader.Open(path_text(folder / "f"), CFile::modeRead));
    try {
        reader.Write("x", 1);
        FAIL() << "no exception";
    } catch (const CFileException& error) {
        EXPECT_EQ(error.m_strFileName, path_text(folder / "f"));
        // The same write yields accessDenied in the table above, while cause_from_errno turns
        // EBADF into invalidFile. The cause therefore tells more here than the plain mapping of
        // the error number would.
        EXPECT_EQ(error.m_lOsError, EBADF);
    }
}

TEST_F(FileTest, WriteToAFullDeviceIsDiskFull) {
    // On Linux this device fails each write with ENOSPC, which tests a full disk without filling
    // one.
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CFile file;
    ASSERT_TRUE(file.Open(u"/dev/full", CFile::modeWrite | CFile::shareDenyNone));
    // The error has to come from Write itself and not wait for Flush or Close.
    EXPECT_EQ(thrown_cause([&] { file.Write("x", 1); }), CFileException::diskFull);
}

TEST_F(FileTest, CloseAndAbortAreSafeToRepeat) {
    CFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "f"), CFile::modeCreate | CFile::modeWrite));
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    // Close, Abort and Flush on an object that is already closed do nothing visible and must not
    // throw, unlike Read, Write or Seek, which report invalidFile.
    file.Close();
    file.Abort();
    file.Flush();
    EXPECT_TRUE(file.Open(path_text(folder / "f"), CFile::modeRead)) << "the object is reusable";
}

TEST_F(FileTest, OpenOnAnOpenObjectClosesTheFirstFile) {
    write_bytes(folder / "a", "a");
    write_bytes(folder / "b", "b");
    CFile file;
    ASSERT_TRUE(file.Open(path_text(folder / "a"), CFile::modeRead | CFile::shareExclusive));
    // Opening "b" without a Close in between has to let go of "a" together with its exclusive
    // share; the object other then opens "a" while file still holds "b".
    ASSERT_TRUE(file.Open(path_text(folder / "b"), CFile::modeRead));
    CFile other;
    EXPECT_TRUE(other.Open(path_text(folder / "a"), CFile::modeRead))
        << "the first file's exclusive share went with it";
}

TEST(FileExceptionTest, CausesOfErrorNumbers) {
    // Several error numbers may share a cause: EACCES and EISDIR both give accessDenied, which
    // agrees with the folder rows of the open table. ENOMEM has no cause of its own and falls to
    // generic.
    const struct {
        int error;
        CFileException::Cause cause;
    } cases[] = {
        {0, CFileException::none},
        {ENOENT, CFileException::fileNotFound},
        {ENOTDIR, CFileException::badPath},
        {EMFILE, CFileException::tooManyOpenFiles},
        {EACCES, CFileException::accessDenied},
        {EISDIR, CFileException::accessDenied},
        {EBADF, CFileException::invalidFile},
        {EIO, CFileException::hardIO},
        {ENOSPC, CFileException::diskFull},
        {ENOLCK, CFileException::lockViolation},
        {EBUSY, CFileException::sharingViolation},
        {ENOMEM, CFileException::generic},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFileException::cause_from_errno(c.error), c.cause) << "errno " << c.error;
}

TEST(FileExceptionTest, EveryCauseHasAText) {
    // Walks the enumerators as consecutive integers from none to endOfFile. A cause added after
    // endOfFile is not reached unless this bound moves too.
    for (int cause = CFileException::none; cause <= CFileException::endOfFile; ++cause) {
        // Error number 0 and an empty file name leave the cause as the only source for the text.
        const CFileException error(static_cast<CFileException::Cause>(cause), 0, u"");
        EXPECT_FALSE(error.GetErrorMessage().empty()) << "cause " << cause;
        EXPECT_NE(std::string(error.what()), "") << "cause " << cause;
    }
    EXPECT_EQ(CFileException(CFileException::sharingViolation, 0, u"").GetErrorMessage(),
              u"sharing violation");
}

} // namespace
