// Starting programs from a command line written for Windows, and watching them end.
// The line is split into arguments by the Windows rules (quotes and backslashes), the
// first argument names the program (a runtime path when it holds a separator, else a
// name looked up on PATH), and the program is started with posix_spawn: no shell sees
// the line, so its metacharacters reach the program as written, and no descriptor of the
// runtime beyond 0, 1 and 2 is inherited. A started child is a process id, which its
// starter must reap: by waiting for it, by polling it, or by handing it to a reaper.
//
//   const int pid = platform::spawn_command_line(u"helper \"a;b\" 7");
//   int exit_code = 0;
//   if (pid > 0 && platform::wait_for_process(pid, exit_code)) { ... }
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments of a command line by the rules of the Windows start-up code: arguments
// are separated by blanks and tabs; a double quote starts or ends a quoted part, in
// which blanks are kept and two double quotes give one; 2n backslashes before a double
// quote give n backslashes and the quote keeps its meaning, 2n + 1 give n backslashes
// and a literal quote; other backslashes are kept. The first argument, the program,
// runs to the next blank, or when it starts with a quote to the next quote, with every
// backslash kept (a Windows path).
std::vector<std::u16string> split_command_line(std::u16string_view command_line);

// Starts the program of `arguments[0]` with the arguments, the environment and the
// current folder of this process. A program that holds "\" or "/" is a runtime path
// (resolve_path); any other is looked up on PATH. The process id, or 0 when nothing
// started (no arguments, no such program, a program that cannot be run).
int spawn_process(const std::vector<std::u16string>& arguments);
// spawn_process of split_command_line.
int spawn_command_line(std::u16string_view command_line);

// Waits for the child to end and reaps it. True with its exit code (128 + the signal
// for a child ended by a signal); false when the id names no child of this process.
bool wait_for_process(int pid, int& exit_code);

enum class ProcessPoll { running, ended, not_a_child };
// Looks without waiting: `ended` reaps the child and gives its exit code.
ProcessPoll poll_process(int pid, int& exit_code);

// Reaps the child when it ends, on a thread of its own, so nobody waits for it and no
// zombie stays. The child must not be waited for otherwise.
void reap_process_when_it_ends(int pid);

} // namespace platform
