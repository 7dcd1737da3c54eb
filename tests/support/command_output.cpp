/*
 * Runs shell commands through popen, gathering their standard output up to its end, and builds the
 * command line that starts a host program.
 */
#include "tests/support/command_output.h"

#include <cstdio>

namespace test_support {

std::string command_output(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr)
            *status = -1;
        return output;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // Waits for the child to end; this is a wait status, so exit code 7 arrives as 1792.
    const int result = pclose(pipe);
    if (status != nullptr)
        *status = result;
    return output;
}

std::string host_command(const std::string& host_program, const std::string& arguments) {
    return "'" + host_program + "' " + arguments;
}

} // namespace test_support
