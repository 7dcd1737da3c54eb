// Runs a shell command and gives what it wrote to its standard output, for the tests
// that start the example host or a tool as a child process.
//
//   int status = -1;
//   std::string output = test_support::command_output("'" + host + "' dump", &status);
#pragma once

#include <string>

namespace test_support {

// The command's standard output; `status` (may be null) gets pclose's status, or -1 when
// the command could not be started.
std::string command_output(const std::string& command, int* status);

// The example host run with `arguments` (already quoted where they need it).
std::string host_command(const std::string& host_program, const std::string& arguments);

} // namespace test_support
