// A small program for the tests that start processes: a shell script written into a
// test's folder. It writes each of its arguments on a line of "args.txt" beside it, and
// then by its first argument: "wait" blocks until a line can be read from the FIFO
// "release" beside it (the test makes it with make_release_fifo and writes to it with
// release_helper), "fds" lists its open descriptors into "fds.txt"; a first argument
// that is a number is its exit code (0 otherwise).
//
//   const std::filesystem::path helper = test_support::write_helper_program(folder);
//   // start "<helper> 7", wait: exit code 7, args.txt holds "7\n"
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace test_support {

inline std::filesystem::path write_helper_program(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "helper";
    std::ofstream(path) << "#!/bin/sh\n"
                           "here=$(dirname \"$0\")\n"
                           ": > \"$here/args.tmp\"\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$here/args.tmp\"; done\n"
                           "mv \"$here/args.tmp\" \"$here/args.txt\"\n"
                           "case \"$1\" in\n"
                           "  wait) read line < \"$here/release\" ;;\n"
                           "  fds) ls /proc/self/fd > \"$here/fds.txt\" ;;\n"
                           "esac\n"
                           "case \"$1\" in ''|*[!0-9]*) exit 0 ;; *) exit \"$1\" ;; esac\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

inline void make_release_fifo(const std::filesystem::path& folder) {
    ::mkfifo((folder / "release").c_str(), 0600);
}

// Lets a helper started with "wait" end (blocks until it has opened the FIFO).
inline void release_helper(const std::filesystem::path& folder) {
    std::ofstream(folder / "release") << "go\n";
}

// The lines of "args.txt" (empty when the helper has not written it).
inline std::vector<std::string> helper_arguments(const std::filesystem::path& folder) {
    std::ifstream file(folder / "args.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

} // namespace test_support
