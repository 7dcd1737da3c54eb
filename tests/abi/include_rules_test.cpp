// The folder rules of the sources: the tree keeps them, and the check finds a crossing
// planted in a small tree of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string check_script = std::string(VOXTANE_SOURCE_DIR) + "/tools/check_includes.sh";

// Exit code of the check run on `root`, its output sent to `log`.
int run_check(const fs::path& root, const fs::path& log) {
    // The single quotes keep a path with spaces as one argument. `2>&1` comes after the file
    // redirection, so both output streams land in the log.
    const std::string command =
        "'" + check_script + "' '" + root.string() + "' > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, so the code is unpacked here. A shell
    // ended by a signal gives -1, which matches neither result the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file);
    // A file that cannot be opened reads as the empty text.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& file, const std::string& text) {
    // An ofstream creates the file but not its folders.
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // check runs.
    std::ofstream(file) << text;
}

class IncludeRules : public ::testing::Test {
protected:
    void SetUp() override {
        root_ =
            fs::temp_directory_path() /
            ("include_rules_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(IncludeRules, TheSourceTreeHasNoCrossing) {
    EXPECT_EQ(run_check(VOXTANE_SOURCE_DIR, root_ / "log"), 0) << read_all(root_ / "log");
}

TEST_F(IncludeRules, PlantedCrossingsAreNamed) {
    const struct {
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        {"foundation/a.cpp", "tags/tags_runtime.h", false},
        {"foundation/b.cpp", "tags/tag_seams.h", true},
        {"foundation/c.cpp", "tags/vox_message.h", true},
        {"foundation/voxtane_app.h", "tags/tag_seams.h", false},
        {"platform/d.cpp", "foundation/trace.h", false},
        {"platform/e.cpp", "exports/types.h", true},
        {"tags/f.cpp", "foundation/voxtane_app.h", true},
        {"alarms/g.cpp", "history/history_seams.h", true},
        {"alarms/h.cpp", "history/history_runtime.h", false},
        {"hosts/i.cpp", "foundation/trace.h", false},
        {"foundation/j.cpp", "siblings/security/core_library.h", false},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty tree: foundation/a.cpp, left in place, would still be a
        // crossing when the allowed foundation/b.cpp is checked.
        fs::remove_all(root_ / "tree");
        write_file(root_ / "tree" / c.file, std::string("#include \"") + c.include + "\"\n");
        const int code = run_check(root_ / "tree", root_ / "log");
        const std::string log = read_all(root_ / "log");
        // A refusal must be exactly 1, so a script that cannot be started (the shell's 127) does
        // not pass for a found crossing.
        EXPECT_EQ(code, c.allowed ? 0 : 1) << c.file << " -> " << c.include << "\n" << log;
        if (!c.allowed) {
            EXPECT_NE(log.find(std::string(c.file) + ":1: includes " + c.include),
                      std::string::npos)
                << log;
        }
    }
}

} // namespace
