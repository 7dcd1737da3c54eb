// A process killed while it saves "event.evt" leaves a whole file behind: the old
// settings or the new ones, never a cut file.
#include "tests/alarms/event_fixture.h"

#include "exports/ev.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using test_support::EventsFixture;

// The lines of a UTF-16 file with the mark FF FE and CR LF line ends; false when the
// bytes are not such a file ending in a line end.
bool file_lines(const std::string& bytes, std::vector<std::u16string>& lines) {
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE' || bytes.size() % 2 != 0)
        return false;
    std::u16string text;
    for (size_t at = 2; at < bytes.size(); at += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    if (text.size() < 2 || text.substr(text.size() - 2) != u"\r\n")
        return false;
    size_t start = 0;
    for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return true;
}

// Whether the lines are a whole settings file: the head, the count and as many tag lines.
bool is_whole_settings_file(const std::vector<std::u16string>& lines) {
    if (lines.size() < 13 || lines[0] != u"Event Settings" || lines[1] != u"event")
        return false;
    const size_t count =
        static_cast<size_t>(std::stoi(std::string(lines[12].begin(), lines[12].end())));
    return lines.size() == 13 + count;
}

// The child: the runtime on the product folder, saving changed settings in a loop and
// writing one byte to the pipe after each save. Never returns.
[[noreturn]] void save_forever(const test_support::ProductFolder& product, int pipe_end) {
    test_support::QuietRuntime runtime(product);
    DBOpen();
    CVar tank = {};
    CVar flow = {};
    DBGetVarExt(&tank, u"TANK1", nullptr);
    DBGetVarExt(&flow, u"Flow", nullptr);
    EVSetEventLogger(1);
    EVSetTag(&flow, 1, 0.5, u"flow {Flow}");
    // Many lines, so that a save spans many writes.
    CVar field = flow;
    for (int code = 1; code <= 78; ++code) {
        field.field = static_cast<uint8_t>(code);
        EVSetTag(&field, 1, code, std::u16string(200, u'f').c_str());
    }
    for (int round = 0;; ++round) {
        EVSetTag(&tank, 0, 0, nullptr);
        EVSetTag(&tank, 1, round, std::u16string(static_cast<size_t>(round % 300), u'x').c_str());
        EVSaveEventSettings(0);
        const char saved = 1;
        if (write(pipe_end, &saved, 1) != 1)
            _exit(1);
    }
}

TEST(EventSettingsKill, EveryRestartLoadsAWholeFile) {
    test_support::ProductFolder product;
    {
        // The tag lists of the fixture, written once.
        EventsFixture lists;
        EVSetEventLogger(1);
        ASSERT_EQ(EVSaveEventSettings(0), 1);
        std::filesystem::copy(lists.product.bin() / "tagi.bin", product.bin() / "tagi.bin");
        std::filesystem::copy(lists.product.application_subfolder("database") / "tagl.txt",
                              product.application_subfolder("database") / "tagl.txt");
    }
    const std::filesystem::path file = product.application_subfolder("config") / "event.evt";
    for (int round = 0; round < 24; ++round) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            save_forever(product, ends[1]);
        }
        close(ends[1]);
        // Let the child save a few times, then kill it wherever it is: after a pause that
        // differs from round to round, so the kills land at different steps of a save.
        for (int saves = 0; saves < 1 + round % 4; ++saves) {
            char byte = 0;
            ASSERT_EQ(read(ends[0], &byte, 1), 1) << "round " << round;
        }
        usleep(static_cast<useconds_t>(round * 173 % 1500));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(ends[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        std::vector<std::u16string> lines;
        ASSERT_TRUE(file_lines(test_support::read_bytes(file), lines)) << "round " << round;
        EXPECT_TRUE(is_whole_settings_file(lines)) << "round " << round;
    }
    test_support::QuietRuntime runtime(product);
    ASSERT_EQ(DBOpen(), 1);
    EXPECT_EQ(EVLoadEventSettings(), 1);
    EXPECT_EQ(EVGetTagList(0, nullptr, nullptr, nullptr, 0), 80);
    DBClose(0);
}

} // namespace
