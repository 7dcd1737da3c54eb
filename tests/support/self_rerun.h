// A test program run again as a child on one of its disabled tests, with an environment
// variable that tells the child what to do: the writers that kill tests kill mid-loop.
//
//   int output = -1;
//   const pid_t child = test_support::rerun_self_on_test(
//       "DatabaseKillTest.DISABLED_WriterAddsRowsUntilKilled", "VOXTANE_WRITER=" + folder,
//       &output);   // output: a pipe from the child's standard output, or null for none
#pragma once

#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

extern char** environ;

namespace test_support {

// Starts the running program on `test` (a disabled test, "Suite.DISABLED_Name") with
// `assignment` ("NAME=value") added to its environment. With `output` the child's
// standard output goes to a pipe whose reading end it receives (closed by the caller).
// The child's process id, or -1.
inline pid_t rerun_self_on_test(const std::string& test, const std::string& assignment,
                                int* output = nullptr) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return -1;
    int pipe_ends[2] = {-1, -1};
    if (output != nullptr && pipe(pipe_ends) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    }
    std::vector<char*> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.push_back(*entry);
    std::string variable = assignment;
    environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    std::string also_disabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {self, filter.data(), also_disabled.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, self, &actions, nullptr, arguments, environment.data()) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        close(pipe_ends[1]);
        if (child == -1)
            close(pipe_ends[0]);
        else
            *output = pipe_ends[0];
    }
    return child;
}

} // namespace test_support
