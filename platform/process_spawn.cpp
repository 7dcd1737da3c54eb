// Programs started with posix_spawn from Windows command lines, and their ends.
#include "platform/process_spawn.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Turns a Windows command line into an argument list and runs it as a child process.
// spawn_command_line passes the result of split_command_line to spawn_process, which converts the
// texts to UTF-8 and starts the program under a fresh SpawnSettings. The returned pid is the only
// link to the child: wait_for_process, poll_process or reap_process_when_it_ends takes it later,
// and whichever collects the status first uses the id up. No state is kept here between calls.
extern char** environ;

namespace platform {
namespace {

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// The program name: to the next blank, or inside its quotes; backslashes are kept.
size_t read_program(std::u16string_view line, size_t at, std::u16string& out) {
    if (at < line.size() && line[at] == u'"') {
        const size_t end = line.find(u'"', at + 1);
        // A quote that is never closed takes the rest of the line as the program.
        const size_t stop = end == std::u16string_view::npos ? line.size() : end;
        out.assign(line.substr(at + 1, stop - at - 1));
        // Text right after the closing quote becomes the next argument: "a"b gives a, then b.
        return end == std::u16string_view::npos ? line.size() : end + 1;
    }
    size_t end = at;
    while (end < line.size() && !is_blank(line[end]))
        ++end;
    out.assign(line.substr(at, end - at));
    return end;
}

// One further argument from `at` (not a blank); returns the position after it.
size_t read_argument(std::u16string_view line, size_t at, std::u16string& out) {
    bool quoted = false;
    while (at < line.size()) {
        const char16_t c = line[at];
        if (c == u'\\') {
            size_t slashes = 0;
            while (at < line.size() && line[at] == u'\\') {
                ++slashes;
                ++at;
            }
            if (at < line.size() && line[at] == u'"') {
                // Three backslashes and a quote give one backslash and a literal quote. After two,
                // one backslash is added and the quote stays unread, so the next pass treats it as
                // a delimiter.
                out.append(slashes / 2, u'\\');
                if (slashes % 2 == 1) {
                    out += u'"';
                    ++at;
                }
            } else {
                out.append(slashes, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // Only inside quotes does a pair stand for one quote, and the quoted part goes on.
            // Outside, the pair opens and closes at once and adds nothing.
            if (quoted && at + 1 < line.size() && line[at + 1] == u'"') {
                out += u'"';
                at += 2;
                continue;
            }
            quoted = !quoted;
            ++at;
            continue;
        }
        if (!quoted && is_blank(c))
            break;
        out += c;
        ++at;
    }
    return at;
}

bool holds_separator(std::u16string_view program) {
    return program.find_first_of(u"\\/") != std::u16string_view::npos;
}

int exit_code_of(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child killed by SIGKILL (9) reports 137, as shells do.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

// The attributes of every start: the child begins with no signal blocked and every
// signal at its default, whatever the runtime's threads had set.
struct SpawnSettings {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    // Stays false unless every set-up step succeeds; spawn_process starts nothing without it.
    bool ready = false;

    SpawnSettings() {
        if (posix_spawnattr_init(&attributes) != 0)
            return;
        if (posix_spawn_file_actions_init(&actions) != 0) {
            posix_spawnattr_destroy(&attributes);
            return;
        }
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        // The flags matter as much as the sets: without them posix_spawn ignores the mask and the
        // default signals.
        ready = posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                posix_spawnattr_setflags(&attributes,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
                // Descriptors the runtime opened without close-on-exec stay with it.
                posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

} // namespace

// For example, "c:\x y\p" a\\"b c" gives c:\x y\p and a\b c. A line of blanks gives an empty list.
std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> arguments;
    size_t at = 0;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    if (at == line.size())
        return arguments;
    arguments.emplace_back();
    at = read_program(line, at, arguments.back());
    for (;;) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        if (at >= line.size())
            break;
        // Added before reading, so a bare "" still counts as an empty argument.
        arguments.emplace_back();
        at = read_argument(line, at, arguments.back());
    }
    return arguments;
}

int spawn_process(const std::vector<std::u16string>& arguments) {
    // A line that starts with "" yields an empty program name, which is refused here.
    if (arguments.empty() || arguments[0].empty())
        return 0;
    const bool is_path = holds_separator(arguments[0]);
    const std::string program = is_path ? resolve_path(arguments[0]) : utf16_to_utf8(arguments[0]);
    std::vector<std::string> texts;
    texts.reserve(arguments.size());
    texts.push_back(program);
    for (size_t i = 1; i < arguments.size(); ++i)
        texts.push_back(utf16_to_utf8(arguments[i]));
    // The pointers are taken only once texts is complete, because a reallocation would leave them
    // dangling. posix_spawn needs the closing null.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    SpawnSettings settings;
    if (!settings.ready)
        return 0;
    pid_t pid = 0;
    // Both calls return an error number instead of setting errno; only posix_spawnp searches PATH.
    const int failed = is_path ? posix_spawn(&pid, program.c_str(), &settings.actions,
                                             &settings.attributes, argv.data(), environ)
                               : posix_spawnp(&pid, program.c_str(), &settings.actions,
                                              &settings.attributes, argv.data(), environ);
    return failed == 0 ? static_cast<int>(pid) : 0;
}

int spawn_command_line(std::u16string_view command_line) {
    return spawn_process(split_command_line(command_line));
}

bool wait_for_process(int pid, int& exit_code) {
    // waitpid reads 0 and negative ids as groups or any child, so it could reap a child that
    // belongs to another caller.
    if (pid <= 0)
        return false;
    int status = 0;
    for (;;) {
        const pid_t answer = waitpid(pid, &status, 0);
        if (answer == pid) {
            exit_code = exit_code_of(status);
            return true;
        }
        // A signal handler interrupted the wait, so the child may still be running. Any other
        // error returns false and leaves exit_code untouched.
        if (answer < 0 && errno == EINTR)
            continue;
        return false;
    }
}

ProcessPoll poll_process(int pid, int& exit_code) {
    if (pid <= 0)
        return ProcessPoll::not_a_child;
    int status = 0;
    for (;;) {
        const pid_t answer = waitpid(pid, &status, WNOHANG);
        // With WNOHANG, 0 means the child exists but has not ended.
        if (answer == 0)
            return ProcessPoll::running;
        if (answer == pid) {
            exit_code = exit_code_of(status);
            // The child is now reaped and its id may be reused, so the caller must not poll it
            // again.
            return ProcessPoll::ended;
        }
        if (answer < 0 && errno == EINTR)
            continue;
        return ProcessPoll::not_a_child;
    }
}

void reap_process_when_it_ends(int pid) {
    if (pid <= 0)
        return;
    try {
        // The pid is captured by value because this call returns while the thread still waits; the
        // exit code is dropped.
        std::thread([pid] {
            int exit_code = 0;
            wait_for_process(pid, exit_code);
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is reaped when this process ends.
    }
}

} // namespace platform
