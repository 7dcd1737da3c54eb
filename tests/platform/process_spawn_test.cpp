// Starting programs from Windows command lines: the splitting rules, the arguments as
// the program receives them (no shell), the descriptors it does not inherit, and the
// three ways a child ends up reaped.
#include "platform/process_spawn.h"

#include "tests/support/helper_program.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::helper_arguments;
using test_support::path_text;
using test_support::TemporaryFolder;
using test_support::to_utf8;

TEST(ProcessSpawn, CommandLinesSplitByTheWindowsRules) {
    struct Case {
        const char16_t* line;
        std::vector<std::string> arguments;
    };
    // Backslashes are special only before a double quote. In the row expecting a\b c, two of them
    // before a quote become one and the quote opens a quoted part. With three, the pair gives one
    // backslash and the third makes the quote literal. A doubled quote inside quotes gives one
    // quote, and an unclosed quote runs to the end of the line. Shell characters are plain text.
    const Case cases[] = {
        {u"", {}},
        {u"   \t ", {}},
        {u"prog", {"prog"}},
        {u"  prog  a   b ", {"prog", "a", "b"}},
        {u"prog \"a b\" c", {"prog", "a b", "c"}},
        {u"\"C:\\Program Files\\x.exe\" 1", {"C:\\Program Files\\x.exe", "1"}},
        {u"C:\\dir\\x.exe a\\b", {"C:\\dir\\x.exe", "a\\b"}},
        {u"p a\\\\\"b c\"", {"p", "a\\b c"}},
        {u"p a\\\"b", {"p", "a\"b"}},
        {u"p a\\\\\\\"b", {"p", "a\\\"b"}},
        {u"p \"a\"\"b\"", {"p", "a\"b"}},
        {u"p \"\"", {"p", ""}},
        {u"p a\"b c\"d", {"p", "ab cd"}},
        {u"p \"open", {"p", "open"}},
        {u"p a;b $HOME `x` |y", {"p", "a;b", "$HOME", "`x`", "|y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // Converted to UTF-8 so that the result compares with the expected strings and a failure
        // prints readable text.
        for (const std::u16string& argument : platform::split_command_line(c.line))
            got.push_back(to_utf8(argument));
        EXPECT_EQ(got, c.arguments) << to_utf8(c.line);
    }
}

TEST(ProcessSpawn, TheProgramGetsItsArgumentsAsWrittenAndItsExitCode) {
    TemporaryFolder folder;
    const std::filesystem::path helper = test_support::write_helper_program(folder.path());
    // The path is quoted so that a blank in the folder's name could not split it. Single quotes do
    // not group in Windows rules, so '*' must arrive with its quotes and without being expanded.
    const std::u16string line = u"\"" + path_text(helper) + u"\" 7 \"a;b\" $HOME '*' >x";
    const int pid = platform::spawn_command_line(line);
    // A failed start returns 0, and without a child the checks below would mean nothing.
    ASSERT_GT(pid, 0);
    // Starts at a value that is not expected, so a wait that forgets to store the code is noticed.
    int exit_code = -1;
    ASSERT_TRUE(platform::wait_for_process(pid, exit_code));
    EXPECT_EQ(exit_code, 7);
    // Read only after the wait, when the helper has ended and its record of the arguments is
    // complete.
    EXPECT_EQ(helper_arguments(folder.path()),
              (std::vector<std::string>{"7", "a;b", "$HOME", "'*'", ">x"}));
    EXPECT_FALSE(std::filesystem::exists(folder / "x")) << "no shell redirected anything";
    // The first wait collected the exit status, and the system hands that out once; a second wait
    // finds no such child.
    EXPECT_FALSE(platform::wait_for_process(pid, exit_code)) << "reaped once";
}

TEST(ProcessSpawn, ANameIsLookedUpOnThePathAndAMissingProgramStartsNothing) {
    // A bare name with no slash, so it has to be found through PATH.
    const int pid = platform::spawn_command_line(u"true");
    ASSERT_GT(pid, 0);
    int exit_code = -1;
    ASSERT_TRUE(platform::wait_for_process(pid, exit_code));
    EXPECT_EQ(exit_code, 0);
    // A program that cannot be started must be reported by the spawn call itself, as 0, and not by
    // a child that starts and then fails. The next line checks the same for a name that has a
    // folder.
    EXPECT_EQ(platform::spawn_command_line(u"no-such-program-of-the-tests 1"), 0);
    EXPECT_EQ(platform::spawn_command_line(u"/no/such/folder/program"), 0);
    EXPECT_EQ(platform::spawn_command_line(u""), 0);
}

TEST(ProcessSpawn, NoDescriptorOfTheRuntimeIsInherited) {
    TemporaryFolder folder;
    const std::filesystem::path helper = test_support::write_helper_program(folder.path());
    const int open_file = ::open(helper.c_str(), O_RDONLY);
    ASSERT_GE(open_file, 0);
    // F_DUPFD picks the lowest free number from 200 up and leaves close-on-exec clear, so this
    // copy would reach the child unless the spawn keeps it back. The high number sets it apart
    // from descriptors the helper has for its own use.
    const int kept = ::fcntl(open_file, F_DUPFD, 200); // no close-on-exec
    ASSERT_GE(kept, 200);
    // The path stands unquoted here, so it must contain no blank.
    const int pid = platform::spawn_command_line(path_text(helper) + u" fds");
    int exit_code = -1;
    // The helper has to end before its listing is read, or the list could be cut short.
    ASSERT_TRUE(platform::wait_for_process(pid, exit_code));
    ::close(kept);
    ::close(open_file);
    std::ifstream listing(folder / "fds.txt");
    std::vector<int> descriptors;
    // The loop ends at the first read that fails, which is normally the end of the file.
    for (int number = 0; listing >> number;)
        descriptors.push_back(number);
    // With an empty list the loop below would check nothing and the test would pass without proof.
    ASSERT_FALSE(descriptors.empty());
    for (int number : descriptors)
        EXPECT_LT(number, 200) << "descriptor " << number << " was inherited";
}

TEST(ProcessSpawn, APolledChildRunsUntilItEndsAndIsReapedOnce) {
    TemporaryFolder folder;
    const std::filesystem::path helper = test_support::write_helper_program(folder.path());
    // The FIFO has to exist before the child starts, because the child waits on it.
    test_support::make_release_fifo(folder.path());
    const int pid = platform::spawn_command_line(path_text(helper) + u" wait");
    ASSERT_GT(pid, 0);
    int exit_code = -1;
    // No timing is involved: the child cannot finish before it is released on the next line.
    EXPECT_EQ(platform::poll_process(pid, exit_code), platform::ProcessPoll::running);
    test_support::release_helper(folder.path());
    // The child has read the line; its end is no longer in doubt, only its moment.
    ASSERT_TRUE(platform::wait_for_process(pid, exit_code));
    // Once reaped, the pid no longer belongs to a child of this process. The pid 0 of a failed
    // start gets the same answer, although waitpid itself would take 0 to mean any child in the
    // process group.
    EXPECT_EQ(platform::poll_process(pid, exit_code), platform::ProcessPoll::not_a_child);
    EXPECT_EQ(platform::poll_process(0, exit_code), platform::ProcessPoll::not_a_child);
}

TEST(ProcessSpawn, AChildHandedToTheReaperLeavesNoZombie) {
    TemporaryFolder folder;
    const std::filesystem::path helper = test_support::write_helper_program(folder.path());
    test_support::make_release_fifo(folder.path());
    const int pid = platform::spawn_command_line(path_text(helper) + u" wait");
    ASSERT_GT(pid, 0);
    // Handed over while the child is still blocked, so the reaper has to wait for an end that
    // comes later.
    platform::reap_process_when_it_ends(pid);
    test_support::release_helper(folder.path());
    // A zombie keeps its /proc entry until it is reaped; looking there reaps nothing.
    // The bound only keeps a fault from hanging the test.
    const std::filesystem::path entry = "/proc/" + std::to_string(pid);
    bool reaped = false;
    // At most 60000 sleeps of a millisecond, so about a minute; the loop normally stops as soon as
    // the entry is gone.
    for (int i = 0; i < 60000 && !reaped; ++i) {
        reaped = !std::filesystem::exists(entry);
        if (!reaped)
            ::usleep(1000);
    }
    EXPECT_TRUE(reaped);
}

} // namespace
