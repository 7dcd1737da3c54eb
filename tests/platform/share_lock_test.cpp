// Tests of the share modes of CFile: which second open of a file succeeds while a first
// handle holds it, between two objects of one process and across a forked process,
// and that a refused open leaves the file untouched.
#include "platform/file.h"
#include "platform/share_lock.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using test_support::path_text;
using test_support::read_bytes;
using test_support::write_bytes;

// Gives each test its own file with known content, so that open modes can be tried against it and
// a refused open can be shown to have changed nothing. Two CFile objects on the same path play the
// first and the second program; other tests go to the lock calls directly, to a second thread or
// to a forked child.
class ShareLockTest : public ::testing::Test {
protected:
    ShareLockTest() {
        write_bytes(folder / "shared.dat", "content");
        path = path_text(folder / "shared.dat");
    }

    test_support::TemporaryFolder folder;
    std::u16string path;
};

// Both flag words combine an access mode with a share mode. The second open succeeds only if the
// first does not deny its access and it does not itself deny an access the first already has.
struct ShareCase {
    const char* name;
    uint32_t first;
    uint32_t second;
    bool second_opens;
};

TEST_F(ShareLockTest, SecondOpenWhileTheFirstIsHeld) {
    using F = CFile::OpenFlags;
    // The rule works in both directions. A reader that denies write keeps out a later writer, and
    // a writer already there keeps out a later reader that denies write. Two writers that deny
    // read can coexist because neither reads, and so can a write-only handle and a later
    // read-writer that denies read.
    const std::vector<ShareCase> cases = {
        {"two readers denying nothing", F::modeRead | F::shareDenyNone,
         F::modeRead | F::shareDenyNone, true},
        {"two readers denying write", F::modeRead | F::shareDenyWrite,
         F::modeRead | F::shareDenyWrite, true},
        {"writer after a reader that denies write", F::modeRead | F::shareDenyWrite,
         F::modeWrite | F::shareDenyNone, false},
        {"read-write after a reader that denies write", F::modeRead | F::shareDenyWrite,
         F::modeReadWrite | F::shareDenyNone, false},
        {"deny write while a writer has it", F::modeWrite | F::shareDenyNone,
         F::modeRead | F::shareDenyWrite, false},
        {"reader after an exclusive reader", F::modeRead | F::shareExclusive,
         F::modeRead | F::shareDenyNone, false},
        {"compatibility mode is exclusive", F::modeRead | F::shareCompat,
         F::modeRead | F::shareDenyNone, false},
        {"exclusive while a reader has it", F::modeRead | F::shareDenyNone,
         F::modeRead | F::shareExclusive, false},
        {"compatibility while a reader has it", F::modeRead | F::shareDenyNone,
         F::modeRead | F::shareCompat, false},
        {"two writers denying read", F::modeWrite | F::shareDenyRead,
         F::modeWrite | F::shareDenyRead, true},
        {"reader after a writer that denies read", F::modeWrite | F::shareDenyRead,
         F::modeRead | F::shareDenyNone, false},
        {"two read-writers denying nothing", F::modeReadWrite | F::shareDenyNone,
         F::modeReadWrite | F::shareDenyNone, true},
        {"two write-only handles denying nothing", F::modeWrite | F::shareDenyNone,
         F::modeWrite | F::shareDenyNone, true},
        {"writer after a writer that denies write", F::modeWrite | F::shareDenyWrite,
         F::modeWrite | F::shareDenyNone, false},
        {"reader after a writer that denies write", F::modeWrite | F::shareDenyWrite,
         F::modeRead | F::shareDenyNone, true},
        {"deny read while only a writer has it", F::modeWrite | F::shareDenyNone,
         F::modeReadWrite | F::shareDenyRead, true},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        // New objects for each row: both handles are given up at the end of the round, so no share
        // is carried into the next row.
        CFile first;
        ASSERT_TRUE(first.Open(path, c.first));
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(path, c.second, &error), c.second_opens);
        if (!c.second_opens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
            EXPECT_EQ(error.GetErrorMessage(), u"sharing violation");
        }
    }
}

TEST_F(ShareLockTest, ShareGoesAwayWhenTheHolderCloses) {
    CFile first;
    ASSERT_TRUE(first.Open(path, CFile::modeRead | CFile::shareExclusive));
    CFile second;
    // The failed open leaves the object usable; the same one opens the file below.
    EXPECT_FALSE(second.Open(path, CFile::modeRead));
    first.Close();
    // Asking for an exclusive share is the strictest check, since anything left of the first
    // handle would refuse it.
    EXPECT_TRUE(second.Open(path, CFile::modeRead | CFile::shareExclusive));
}

TEST_F(ShareLockTest, RefusedOpenDoesNotTruncate) {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFile writer;
    CFileException error;
    // Create mode empties an existing file, so the share has to be settled before anything is
    // truncated. Otherwise the caller would get an error and the holder would still lose its
    // content.
    EXPECT_FALSE(writer.Open(path, CFile::modeCreate | CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(read_bytes(folder / "shared.dat"), "content");
}

TEST_F(ShareLockTest, RefusedOpenLeavesNoMarksBehind) {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFile refused;
    // Reading is allowed by the holder but writing is not, so this open conflicts; any marks it
    // took before that was found have to be undone.
    ASSERT_FALSE(refused.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
    holder.Close();
    // The refused object is still alive at this point, so its destructor cannot be what clears the
    // marks.
    CFile writer;
    EXPECT_TRUE(writer.Open(path, CFile::modeReadWrite | CFile::shareDenyNone))
        << "the refused open must not have kept its deny marks";
}

TEST_F(ShareLockTest, ManyWriteOnlyHandlesShareAFile) {
    // Held through pointers so that the growing vector moves only the pointers and the open
    // objects stay where they are.
    std::vector<std::unique_ptr<CFile>> files;
    for (int i = 0; i < 20; ++i) {
        files.push_back(std::make_unique<CFile>());
        ASSERT_TRUE(files.back()->Open(path, CFile::modeWrite | CFile::shareDenyNone)) << i;
    }
    CFile exclusive;
    // One reader that denies write is enough to conflict with the twenty writers.
    EXPECT_FALSE(exclusive.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    // Destroying the objects closes their files; the open that failed above then succeeds with the
    // same flags.
    files.clear();
    EXPECT_TRUE(exclusive.Open(path, CFile::modeRead | CFile::shareDenyWrite));
}

TEST_F(ShareLockTest, MarksOfTheLowLevelCall) {
    const int reader = open((folder / "shared.dat").c_str(), O_RDONLY | O_CLOEXEC);
    const int writer = open((folder / "shared.dat").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    // The second argument is the access wanted and the third the access denied to others. The
    // result is 0 or an errno value.
    EXPECT_EQ(platform::acquire_share_lock(reader, platform::share_read, platform::share_write), 0);
    EXPECT_EQ(platform::acquire_share_lock(writer, platform::share_write, platform::share_none),
              EBUSY);
    // The share ends here although the descriptor stays open until the end of the test, so
    // releasing does not depend on closing.
    platform::release_share_lock(reader);
    EXPECT_EQ(platform::acquire_share_lock(writer, platform::share_write, platform::share_none), 0);
    close(reader);
    close(writer);
}

// Two handles that open at the same moment: never both get an exclusive share, and
// one of them always does.
TEST_F(ShareLockTest, SimultaneousExclusiveOpensNeverBothSucceed) {
    // Each round meets three times: to start both opens together, to wait until both results are
    // written, and to keep either thread from going on before they are counted. Both files are
    // closed before the next round's first meeting, so an old handle cannot refuse a new open.
    std::barrier meeting(2);
    std::atomic<int> both = 0;
    std::atomic<int> neither = 0;
    // Plain bools are enough, because the barrier orders each write before the reads in the other
    // thread.
    bool opened[2] = {};
    const auto contender = [&](int index) {
        for (int round = 0; round < 200; ++round) {
            CFile file;
            meeting.arrive_and_wait();
            opened[index] = file.Open(path, CFile::modeReadWrite | CFile::shareExclusive);
            meeting.arrive_and_wait();
            // Only thread 0 counts, so a round is counted once.
            if (index == 0 && opened[0] && opened[1])
                ++both;
            if (index == 0 && !opened[0] && !opened[1])
                ++neither;
            meeting.arrive_and_wait();
        }
    };
    std::thread other(contender, 1);
    // This thread is the second contender, with index 0.
    contender(0);
    other.join();
    EXPECT_EQ(both.load(), 0);
    EXPECT_EQ(neither.load(), 0);
}

// Exit code of a forked child that tries to open the file: 0 opened, 1 sharing
// violation, 2 any other failure.
int open_in_child(const std::u16string& path, uint32_t flags) {
    const pid_t child = fork();
    if (child == 0) {
        CFile file;
        CFileException error;
        const bool opened = file.Open(path, flags, &error);
        file.Abort();
        // _exit skips destructors and exit handlers, so the child does not tear down objects
        // copied from the parent or run the test program's own ending. The cause is looked at only
        // when the open failed.
        _exit(opened ? 0 : error.m_cause == CFileException::sharingViolation ? 1 : 2);
    }
    int status = 0;
    // The -1 covers a failed fork, a failed wait and a child killed by a signal. It equals none of
    // the codes the callers expect, so their checks fail.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(ShareLockTest, ShareModesHoldAcrossProcesses) {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeReadWrite | CFile::shareDenyWrite));
    EXPECT_EQ(open_in_child(path, CFile::modeWrite | CFile::shareDenyNone), 1)
        << "a writer in another process is refused";
    EXPECT_EQ(open_in_child(path, CFile::modeRead | CFile::shareDenyNone), 0)
        << "a reader that denies nothing is let in";
    // Refused because the parent's handle reads. Two children have ended by now, each with
    // inherited copies of the parent's descriptors, and the parent's share must still be in force.
    EXPECT_EQ(open_in_child(path, CFile::modeRead | CFile::shareDenyRead), 1)
        << "denying read while the parent reads";
    holder.Close();
    EXPECT_EQ(open_in_child(path, CFile::modeWrite | CFile::shareExclusive), 0)
        << "nothing holds the file any more";
}

TEST_F(ShareLockTest, ReadersShareAcrossProcesses) {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    // Two readers that deny write do not hinder each other, just as within one process.
    EXPECT_EQ(open_in_child(path, CFile::modeRead | CFile::shareDenyWrite), 0);
}

} // namespace
