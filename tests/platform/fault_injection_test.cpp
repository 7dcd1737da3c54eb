// Tests of the injected file faults: which call of which kind and name fails, with
// which error, and what each system call site of the file layer (CFile, copy_file,
// rename_file, create_owner_only_file, the update lock) does when its call fails.
#include "platform/fault_injection.h"

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/file_update_lock.h"
#include "platform/owner_only_file.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::file_operation;
using platform::injected_file_fault;
using platform::scoped_file_fault;
using test_support::path_text;
using test_support::read_bytes;
using test_support::write_bytes;

// Arms faults that last as long as a scoped_file_fault object, first asking injected_file_fault
// directly to check the counting, then going through the file layer to see how a failure comes
// out. A fault is chosen by the kind of call, its number counted from 1 and a text contained in
// the file name. The call it hits is told to fail and finds the error in errno, EIO if no other
// was given. The later tests prepare their files before they arm a fault, so that its count starts
// at the call under test.
TEST(FaultInjectionTest, OnlyTheNthCallOfItsKindAndNameFails) {
    EXPECT_FALSE(injected_file_fault(file_operation::open, "/x/a.ini"));
    const scoped_file_fault fault(file_operation::open, 2, "a.ini");
    // Of the six calls, only the three opens of a.ini count: the first passes, the second fails,
    // the third passes again. The open of b.ini has another name, and the read and the write are
    // of another kind.
    const struct {
        file_operation operation;
        const char* name;
        bool fails;
    } calls[] = {
        {file_operation::open, "/x/b.ini", false}, {file_operation::open, "/x/a.ini", false},
        {file_operation::read, "/x/a.ini", false}, {file_operation::write, "/x/a.ini", false},
        {file_operation::open, "/x/a.ini", true},  {file_operation::open, "/x/a.ini", false},
    };
    int index = 0;
    for (const auto& call : calls) {
        // Cleared so that the EIO below can only come from this call.
        errno = 0;
        EXPECT_EQ(injected_file_fault(call.operation, call.name), call.fails) << "call " << index;
        if (call.fails) {
            EXPECT_EQ(errno, EIO) << "call " << index;
        }
        ++index;
    }
    // Counting goes on after the fault has fired, so this is 3 and not 2.
    EXPECT_EQ(fault.counted_calls(), 3);
    EXPECT_TRUE(fault.fired());
}

TEST(FaultInjectionTest, FaultsCountApartAndEndWithTheirObject) {
    {
        // An empty text matches every name, and the fourth argument takes the place of EIO.
        const scoped_file_fault any_rename(file_operation::rename, 1, "", ENOSPC);
        const scoped_file_fault second_fsync(file_operation::fsync, 2, "log");
        EXPECT_FALSE(any_rename.fired());
        EXPECT_TRUE(injected_file_fault(file_operation::rename, "/x/a_BACK_", "/x/a"));
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_FALSE(injected_file_fault(file_operation::rename, "/x/a_BACK_", "/x/a"));
        EXPECT_FALSE(injected_file_fault(file_operation::fsync, u"/x/log.txt"));
        EXPECT_TRUE(injected_file_fault(file_operation::fsync, u"/x/log.txt"));
        // Both names of a rename match the empty text, yet each call counts once. The fsync calls
        // in between do not add to this count.
        EXPECT_EQ(any_rename.counted_calls(), 2);
        EXPECT_EQ(second_fsync.counted_calls(), 2);
    }
    // Both objects are gone, so calls that matched before pass again.
    EXPECT_FALSE(injected_file_fault(file_operation::rename, "/x/a_BACK_", "/x/a"));
    EXPECT_FALSE(injected_file_fault(file_operation::fsync, "/x/log.txt"));
}

TEST(FaultInjectionTest, ARenameMatchesEitherOfItsNames) {
    const scoped_file_fault fault(file_operation::rename, 2, "app.ini_BACK_");
    // This call matches by its old name and the next by its new one, which makes that the second
    // match. The last call has neither name and is not counted.
    EXPECT_FALSE(injected_file_fault(file_operation::rename, "/x/app.ini_BACK_", "/x/app.ini"));
    EXPECT_TRUE(injected_file_fault(file_operation::rename, "/x/other", "/x/app.ini_BACK_"));
    EXPECT_FALSE(injected_file_fault(file_operation::rename, "/x/other", "/x/app.ini"));
    EXPECT_EQ(fault.counted_calls(), 2);
}

// Turns the exception into a value to compare. When nothing is thrown it returns none, so a
// missing exception fails the caller's check; an exception of another type passes through.
CFileException::Cause thrown_cause(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const CFileException& failure) {
        EXPECT_EQ(failure.m_lOsError, EIO);
        return failure.m_cause;
    }
    return CFileException::none;
}

TEST(FaultInjectionTest, FileCallsFailAsTheSystemWouldHave) {
    test_support::TemporaryFolder folder;
    const fs::path file = folder / "data.bin";
    write_bytes(file, "hello");
    const std::u16string path = path_text(file);
    {
        const scoped_file_fault fault(file_operation::open, 1, "data.bin");
        CFile opened;
        CFileException error;
        // Open reports a failure by its result and the error object, whereas the calls in the
        // table below throw.
        EXPECT_FALSE(opened.Open(path, CFile::modeRead, &error));
        EXPECT_EQ(error.m_cause, CFileException::hardIO);
        EXPECT_EQ(error.m_lOsError, EIO);
        EXPECT_FALSE(opened.IsOpen());
    }
    const struct {
        const char* name;
        file_operation operation;
        std::function<void(CFile&)> call;
    } cases[] = {
        {"read", file_operation::read,
         [](CFile& opened) {
             char buffer[8];
             opened.Read(buffer, sizeof buffer);
         }},
        {"write", file_operation::write, [](CFile& opened) { opened.Write("x", 1); }},
        {"flush", file_operation::fsync, [](CFile& opened) { opened.Flush(); }},
    };
    for (const auto& test : cases) {
        CFile opened;
        ASSERT_TRUE(opened.Open(path, CFile::modeReadWrite | CFile::modeNoTruncate));
        // Armed after the open, so only the call under test can be hit, and destroyed before
        // opened, so the closing of the file runs without a fault.
        const scoped_file_fault fault(test.operation, 1, "data.bin");
        EXPECT_EQ(thrown_cause([&] { test.call(opened); }), CFileException::hardIO) << test.name;
        // A failed call must not move the position, or a retry would work at the wrong place.
        EXPECT_EQ(opened.GetStreamPosition(), 0u) << test.name;
    }
    EXPECT_EQ(read_bytes(file), "hello");
}

// A copy that fails at any of its calls leaves the target as it was and no temporary
// file behind.
TEST(FaultInjectionTest, FailedCopyLeavesTheTargetAsItWas) {
    test_support::TemporaryFolder folder;
    write_bytes(folder / "source.txt", "new bytes");
    const std::u16string source = path_text(folder / "source.txt");
    const std::u16string target = path_text(folder / "target.txt");
    // The file column says which name the failing call carries. The temporary file has the
    // target's name within its own, so "target.txt" catches its open, write and fsync too.
    const struct {
        const char* name;
        file_operation operation;
        const char* file;
    } cases[] = {
        {"open of the source", file_operation::open, "source.txt"},
        {"open of the temporary file", file_operation::open, "target.txt"},
        {"read", file_operation::read, "source.txt"},
        {"write", file_operation::write, "target.txt"},
        {"fsync", file_operation::fsync, "target.txt"},
        {"rename into place", file_operation::rename, "target.txt"},
    };
    for (const auto& test : cases) {
        // Written anew each time, because the copy at the end of the previous case has replaced
        // it.
        write_bytes(folder / "target.txt", "old");
        {
            const scoped_file_fault fault(test.operation, 1, test.file);
            EXPECT_FALSE(platform::copy_file(source, target, false)) << test.name;
            // Shows that the copy failed at the armed call and not for some other reason.
            EXPECT_TRUE(fault.fired()) << test.name;
        }
        EXPECT_EQ(read_bytes(folder / "target.txt"), "old") << test.name;
        // Only the source and the target may be there; a temporary file left behind would be a
        // third entry.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2)
            << test.name;
        // The fault has ended with its block. The same copy now has to work, so the failure left
        // nothing that stands in its way.
        EXPECT_TRUE(platform::copy_file(source, target, false)) << test.name;
        EXPECT_EQ(read_bytes(folder / "target.txt"), "new bytes") << test.name;
    }
}

TEST(FaultInjectionTest, FailedRenameAndCreateChangeNothing) {
    test_support::TemporaryFolder folder;
    write_bytes(folder / "from.txt", "x");
    const std::u16string from = path_text(folder / "from.txt");
    const std::u16string to = path_text(folder / "to.txt");
    // With and without replacing, the rename has to meet the fault. Each turn arms a new one, so
    // its count starts again at 1.
    for (const bool replace : {false, true}) {
        const scoped_file_fault fault(file_operation::rename, 1, "from.txt");
        EXPECT_FALSE(platform::rename_file(from, to, replace));
        EXPECT_TRUE(fs::exists(folder / "from.txt"));
        EXPECT_FALSE(fs::exists(folder / "to.txt"));
    }
    {
        const scoped_file_fault fault(file_operation::open, 1, "owner.txt");
        // The fault hits the open that would create the file, so not even an empty one may appear.
        EXPECT_FALSE(platform::create_owner_only_file(path_text(folder / "owner.txt")));
        EXPECT_FALSE(fs::exists(folder / "owner.txt"));
    }
    {
        const scoped_file_fault fault(file_operation::open, 1, "from.txt");
        platform::file_update_lock lock;
        // The lock returns the system's error number instead of true or false, and a failed
        // attempt must not count as holding it.
        EXPECT_EQ(lock.lock(from), EIO);
        EXPECT_FALSE(lock.locked());
    }
}

} // namespace
