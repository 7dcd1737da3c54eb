// Several processes logging to one day's file: no event is lost or cut, each thread's
// events keep their order, and a process killed while it logs leaves only whole lines.
#include "tests/alarms/event_logger_fixture.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace test_support;

constexpr int processes = 2;
constexpr int threads_per_process = 4;
constexpr int events_per_thread = 10000;

// The runtime of a child process on the parent's product folder, with the UTC clock
// fixed so that every event goes to one day's file.
void start_child_runtime(const ProductFolder& product) {
    const FILETIME now = utc_time(2024, 12, 31, 12, 0, 0);
    platform::set_utc_clock_source_for_testing([now] { return now; });
    new QuietRuntime(product); // lives until the child ends
    DBOpen();
    switch_logger_on();
}

// The message of an event: "<source> <thread> <number>".
std::u16string message_of(int source, int thread, int number) {
    return to_u16(std::to_string(source) + " " + std::to_string(thread) + " " +
                  std::to_string(number));
}

// Source, thread and number of a message; false when it is not such a message.
bool read_message(const std::u16string& message, int& source, int& thread, int& number) {
    const std::string text = to_utf8(message);
    return std::sscanf(text.c_str(), "%d %d %d", &source, &thread, &number) == 3;
}

// The messages of the lines of the file, each line parsed; false when a line is not
// a whole event line.
bool read_day_file(const std::filesystem::path& file, std::vector<std::u16string>& messages) {
    const std::string bytes = read_bytes(file);
    if (bytes.size() < 2 || bytes.substr(0, 2) != "\xFF\xFE" || bytes.size() % 2 != 0)
        return false;
    std::u16string text;
    for (size_t at = 2; at < bytes.size(); at += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
    size_t start = 0;
    for (size_t end; (end = text.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
        std::u16string line = text.substr(start, end - start);
        if (line.rfind(u"3\t5\t", 0) != 0)
            return false;
        CEventInformation event;
        EVStringToEvent(line.data(), &event);
        messages.emplace_back(event.Message.GetString());
    }
    return start == text.size();
}

TEST(EventLoggerProcesses, TwoProcessesOfFourThreadsLoseNoEventAndKeepEachThreadsOrder) {
    ProductFolder product;
    write_logger_sample(product);
    std::vector<pid_t> children;
    for (int source = 0; source < processes; ++source) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            start_child_runtime(product);
            std::vector<std::thread> threads;
            for (int thread = 0; thread < threads_per_process; ++thread)
                threads.emplace_back([source, thread] {
                    for (int number = 0; number < events_per_thread; ++number)
                        EVGenerateGeneralEvent(5, message_of(source, thread, number).c_str());
                });
            for (std::thread& each : threads)
                each.join();
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::u16string> messages;
    ASSERT_TRUE(read_day_file(product.application_subfolder("alarm") / "ev241231.evt", messages));
    EXPECT_EQ(messages.size(), size_t{processes * threads_per_process * events_per_thread});
    std::map<std::pair<int, int>, int> next;
    for (const std::u16string& message : messages) {
        int source = 0, thread = 0, number = 0;
        ASSERT_TRUE(read_message(message, source, thread, number)) << to_utf8(message);
        int& expected = next[{source, thread}];
        ASSERT_EQ(number, expected) << "source " << source << " thread " << thread;
        ++expected;
    }
    EXPECT_EQ(next.size(), size_t{processes * threads_per_process});
}

TEST(EventLoggerProcesses, AProcessKilledWhileLoggingLeavesOnlyWholeLines) {
    ProductFolder product;
    write_logger_sample(product);
    const std::filesystem::path file = product.application_subfolder("alarm") / "ev241231.evt";
    constexpr int rounds = 8;
    std::vector<int> completed(rounds, 0);
    for (int round = 0; round < rounds; ++round) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            start_child_runtime(product);
            for (int number = 0;; ++number) {
                EVGenerateGeneralEvent(5, message_of(round, 0, number).c_str());
                const char done = 1;
                if (write(ends[1], &done, 1) != 1)
                    _exit(1);
            }
        }
        close(ends[1]);
        // Let the child log a number of events that differs from round to round, then
        // kill it wherever it is.
        for (int count = 0; count < 20 + round * 37; ++count) {
            char byte = 0;
            ASSERT_EQ(read(ends[0], &byte, 1), 1) << "round " << round;
            ++completed[round];
        }
        usleep(static_cast<useconds_t>(round * 211 % 900));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(ends[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    }
    // The runtime of the parent logs the next event to the same file.
    {
        const FILETIME now = utc_time(2024, 12, 31, 12, 0, 0);
        platform::set_utc_clock_source_for_testing([now] { return now; });
        QuietRuntime runtime(product);
        ASSERT_EQ(DBOpen(), 1);
        switch_logger_on();
        EVGenerateGeneralEvent(5, message_of(rounds, 0, 0).c_str());
        DBClose(0);
        platform::set_utc_clock_source_for_testing({});
    }
    std::vector<std::u16string> messages;
    ASSERT_TRUE(read_day_file(file, messages)) << "every line is whole";
    std::vector<int> seen(rounds + 1, 0);
    for (const std::u16string& message : messages) {
        int source = 0, thread = 0, number = 0;
        ASSERT_TRUE(read_message(message, source, thread, number)) << to_utf8(message);
        ASSERT_GE(source, 0);
        ASSERT_LE(source, rounds);
        EXPECT_EQ(number, seen[source]) << "round " << source;
        ++seen[source];
    }
    for (int round = 0; round < rounds; ++round)
        EXPECT_GE(seen[round], completed[round]) << "every completed event of round " << round;
    EXPECT_EQ(seen[rounds], 1);
    EXPECT_EQ(messages.back(), message_of(rounds, 0, 0));
}

} // namespace
