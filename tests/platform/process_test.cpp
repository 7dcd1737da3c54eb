// Tests of the process services: the host path and its override, the exit hook (and
// the real exit in a child), and the sockets start with and without a hook.
#include "platform/process.h"

#include "platform/file_system.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(ProcessTest, HostPathDefaultsToThisProgram) {
    const std::u16string path = platform::host_executable_path();
    ASSERT_FALSE(path.empty());
    const std::filesystem::path native(test_support::to_utf8(path));
    EXPECT_TRUE(native.is_absolute());
    // This is the file name of the test binary, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(native.filename(), "test_platform");
    EXPECT_TRUE(platform::file_exists(path));
    // The program as it was started names the same file.
    struct stat reported = {};
    struct stat started = {};
    ASSERT_EQ(stat(native.c_str(), &reported), 0);
    // The name the program was started with may be relative or found through PATH, so stat can
    // fail; the comparison is then skipped. Device and inode together identify a file however its
    // path is spelled.
    if (stat(program_invocation_name, &started) == 0) {
        EXPECT_EQ(reported.st_dev, started.st_dev);
        EXPECT_EQ(reported.st_ino, started.st_ino);
    }
}

TEST(ProcessTest, HostPathOverrideAndRestore) {
    // Taken before any override, as the value the last check must get back.
    const std::u16string own = platform::host_executable_path();
    // The text comes back letter for letter: drive, capitals and backslashes are not converted,
    // and the file need not exist.
    platform::set_host_executable_path(u"C:\\PRODUCT\\BIN\\HOST.EXE");
    EXPECT_EQ(platform::host_executable_path(), u"C:\\PRODUCT\\BIN\\HOST.EXE");
    platform::set_host_executable_path(u"/opt/Prod\u00fckt/bin/vxhost");
    EXPECT_EQ(platform::host_executable_path(), u"/opt/Prod\u00fckt/bin/vxhost");
    // Withdraws the override, which also keeps it from reaching tests that run later in this
    // process.
    platform::set_host_executable_path(u"");
    EXPECT_EQ(platform::host_executable_path(), own);
}

TEST(ProcessTest, ExitHookSeesTheCodeAndAReturningHookEndsInTheException) {
    for (const int code : {0, 3, -1}) {
        std::vector<int> seen;
        // The hook refers to seen, which lives for one round, so it must be removed before the
        // round ends. Installing a hook returns the one it replaces.
        const platform::ProcessExitHook before =
            platform::set_process_exit_hook([&seen](int exit_code) { seen.push_back(exit_code); });
        EXPECT_FALSE(before) << "no hook was in force";
        try {
            // A hook that merely returns does not bring control back here: exit_process then
            // throws the exception with the code. The -1 arrives whole, while a real exit status
            // would be cut to 255.
            platform::exit_process(code);
            ADD_FAILURE() << "exit_process returned for code " << code;
        } catch (const platform::ProcessExitRequested& exit) {
            EXPECT_EQ(exit.code, code);
        }
        EXPECT_EQ(seen, std::vector<int>{code});
        EXPECT_TRUE(platform::set_process_exit_hook(nullptr)) << "the test's hook is returned";
    }
}

TEST(ProcessTest, ExitHookMayThrowItsOwnException) {
    // An exception thrown by the hook leaves exit_process unchanged and takes the place of
    // ProcessExitRequested.
    platform::set_process_exit_hook([](int) { throw std::runtime_error("exit seen"); });
    EXPECT_THROW(platform::exit_process(0), std::runtime_error);
    // The hook applies to the whole process; left in force, it would also catch the exits of later
    // tests.
    platform::set_process_exit_hook(nullptr);
}

TEST(ProcessTest, ExitWithoutHookEndsTheProcessWithTheCode) {
    // In this style the child runs the test program afresh instead of going on from a bare fork,
    // which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(platform::exit_process(3), testing::ExitedWithCode(3), "");
    EXPECT_EXIT(platform::exit_process(0), testing::ExitedWithCode(0), "");
}

TEST(ProcessTest, SocketsStartUnlessAHookRefuses) {
    EXPECT_TRUE(platform::start_sockets());
    int calls = 0;
    // False here means that no hook was installed before, not that the call failed.
    EXPECT_FALSE(platform::set_socket_start_hook([&calls] {
        ++calls;
        return false;
    }));
    EXPECT_FALSE(platform::start_sockets());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(platform::set_socket_start_hook(nullptr));
    // With the hook gone the start succeeds again, and the unchanged count below shows the old
    // hook was not asked.
    EXPECT_TRUE(platform::start_sockets());
    EXPECT_EQ(calls, 1);
}

} // namespace
