// Tests of the update lock and of the native names that files are known by: what can
// be locked, the wait for another holder, the lock following a file renamed over the
// locked one, the access rights given to a new file, and the one canonical name of
// the texts that name one file.
#include "platform/file_update_lock.h"

#include "platform/file_system.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::write_bytes;

TEST(FileUpdateLockTest, LocksOnlyRegularFiles) {
    test_support::TemporaryFolder folder;
    write_bytes(folder / "file.ini", "x");
    fs::create_directory(folder / "folder");
    fs::create_symlink("file.ini", folder / "link.ini");
    const struct {
        const char* name;
        std::u16string path;
        int result;
    } cases[] = {
        {"file", path_text(folder / "file.ini"), 0},
        {"file in other case", path_text(folder / "FILE.INI"), 0},
        {"link to the file", path_text(folder / "link.ini"), 0},
        {"missing file", path_text(folder / "missing.ini"), ENOENT},
        {"folder", path_text(folder / "folder"), EISDIR},
        {"empty path", u"", ENOENT},
    };
    for (const auto& test : cases) {
        platform::file_update_lock lock;
        EXPECT_EQ(lock.lock(test.path), test.result) << test.name;
        EXPECT_EQ(lock.locked(), test.result == 0) << test.name;
        platform::FileStamp stamp;
        EXPECT_EQ(lock.stamp(&stamp), test.result == 0) << test.name;
    }
}

// Whether a blocked lock request waits on the inode, as the kernel lists it.
bool lock_waiter_listed(uint64_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string inode_text = ":" + std::to_string(inode) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("->") != std::string::npos && line.find(inode_text) != std::string::npos)
            return true;
    }
    return false;
}

// A waiter gets the lock once the holder lets go, and then holds the file that the
// holder renamed over the one it had locked.
TEST(FileUpdateLockTest, WaiterFollowsTheFileTheHolderPutInPlace) {
    test_support::TemporaryFolder folder;
    write_bytes(folder / "app.ini", "old");
    const std::u16string path = path_text(folder / "app.ini");
    platform::file_update_lock holder;
    ASSERT_EQ(holder.lock(path), 0);
    platform::FileStamp old_file;
    ASSERT_TRUE(holder.stamp(&old_file));

    std::atomic<bool> returned{false};
    platform::FileStamp waited_file;
    int waiter_result = -1;
    std::thread waiter([&] {
        platform::file_update_lock lock;
        waiter_result = lock.lock(path);
        lock.stamp(&waited_file);
        returned = true;
    });
    // Until the waiter is seen blocked (the check is only made when it is).
    bool seen_waiting = false;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!seen_waiting && std::chrono::steady_clock::now() < give_up) {
        seen_waiting = lock_waiter_listed(old_file.inode);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (seen_waiting) {
        EXPECT_FALSE(returned);
    }
    RecordProperty("waiter_seen_blocked", seen_waiting ? 1 : 0);

    write_bytes(folder / "app.ini.new", "new text");
    fs::rename(folder / "app.ini.new", folder / "app.ini");
    holder.unlock();
    waiter.join();
    EXPECT_EQ(waiter_result, 0);
    struct stat now = {};
    ASSERT_EQ(stat((folder / "app.ini").c_str(), &now), 0);
    EXPECT_EQ(waited_file.inode, static_cast<uint64_t>(now.st_ino));
    EXPECT_NE(waited_file.inode, old_file.inode);
    EXPECT_EQ(waited_file.size, 8u);
}

TEST(FileUpdateLockTest, NewFileTakesTheModeOfTheLockedOne) {
    test_support::TemporaryFolder folder;
    write_bytes(folder / "app.ini", "x");
    chmod((folder / "app.ini").c_str(), 0640);
    platform::file_update_lock lock;
    const int descriptor = open((folder / "new").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(lock.give_access_rights_to(descriptor)); // nothing locked
    ASSERT_EQ(lock.lock(path_text(folder / "app.ini")), 0);
    EXPECT_TRUE(lock.give_access_rights_to(descriptor));
    close(descriptor);
    struct stat status = {};
    ASSERT_EQ(stat((folder / "new").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(CanonicalPathTest, TextsOfOneFileGiveOneName) {
    test_support::TemporaryFolder folder;
    fs::create_directories(folder / "Apps/Demo");
    write_bytes(folder / "Apps/Demo/Demo.app", "x");
    fs::create_symlink("Apps", folder / "link");
    const std::string root = fs::canonical(folder.path()).string();
    const std::u16string text = path_text(folder.path());
    const struct {
        const char* name;
        std::u16string path;
        std::string native;
    } cases[] = {
        {"file", text + u"/Apps/Demo/Demo.app", root + "/Apps/Demo/Demo.app"},
        {"separators and case", text + u"\\APPS\\demo//demo.APP", root + "/Apps/Demo/Demo.app"},
        {"dots", text + u"/Apps/./Demo/../Demo/Demo.app", root + "/Apps/Demo/Demo.app"},
        {"link in the folders", text + u"/link/Demo/Demo.app", root + "/Apps/Demo/Demo.app"},
        {"missing file", text + u"/link/Demo/New.app", root + "/Apps/Demo/New.app"},
        {"missing file, folder in other case", text + u"/APPS/New.app", root + "/Apps/New.app"},
        {"folder", text + u"/Apps/Demo/", root + "/Apps/Demo"},
        {"empty", u"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(platform::canonical_path(test.path), test.native) << test.name;
}

} // namespace
