// The alarm and event day files read by other programs: chunks of whole lines in every
// encoding, the day list and the exists and changed questions, and deletes in place.
#include "tests/alarms/event_logger_fixture.h"

#include "alarms/alarm_item.h"
#include "exports/al.h"
#include "exports/ev.h"
#include "foundation/pel_binary_file.h"
#include "platform/file.h"
#include "tests/support/command_output.h"
#include "tests/support/postgresql_server.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace test_support;

// Drives the day file exports on real files: a test starts a logger runtime, puts a file named by
// its day into the alarm folder, then pulls chunks through read_chunk or marks a record with a
// delete export and reads the lines back. The open handle keeps the file position from call to
// call, so the order of the reads within a test matters. Positions and lengths are counted in
// bytes and include these two mark bytes, while chunk sizes are counted in characters. The later
// tests put the deletes up against another process, a writing thread, and histories kept in SQLite
// or PostgreSQL.
constexpr char bom[] = "\xFF\xFE";

// A local day as the open exports take it (the fields as they are).
FILETIME day_of(int year, int month, int day) {
    return utc_time(year, month, day, 0, 0, 0);
}

// The length 2 is the size of the mark, so text starts at byte 2 and each UTF-16 unit adds two
// bytes: "x\r\n" makes a file of 2 + 3 * 2 = 8 bytes.
std::string utf16_file(std::u16string_view text) {
    return std::string(bom, 2) + utf16le_bytes(text);
}

// A line of `count` characters (CR LF not counted) made of one letter.
std::u16string line_of(size_t count, char16_t letter) {
    return std::u16string(count, letter) + u"\r\n";
}

// The length goes in as the room in characters and comes back as the number delivered, to which
// the text is cut. The buffer has one character more than the reader is told of, which leaves room
// for a terminator.
std::u16string read_chunk(void* handle, int size, int* result) {
    std::u16string buffer(static_cast<size_t>(size) + 1, u'\0');
    int length = size;
    *result = EVGetNextHistory(handle, buffer.data(), &length, 0);
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

TEST(HistoryFileChunks, AFullChunkEndsBehindItsLastLineFeedAndTheRestComesNext) {
    EventLoggerRuntime logger({.format = 0});
    // 60 characters, CR, LF: the line feed is the 62nd character of the first chunk.
    const std::u16string first = line_of(60, u'a');
    // The file holds 62 + 72 characters. A chunk of 100 therefore takes the whole first line and
    // 38 characters of this one, and has to give those 38 back: from byte 2 + 200 = 202 to byte
    // 126.
    const std::u16string second = line_of(70, u'b');
    write_bytes(logger.alarm_file("ev240101.evt"), utf16_file(first + second));
    const FILETIME day = day_of(2024, 1, 1);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    // Opening has already passed the byte order mark, so the first chunk starts with text.
    EXPECT_EQ(EVGetPosHistory(file), 2);

    int result = -1;
    EXPECT_EQ(read_chunk(file, 100, &result), first);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(EVGetPosHistory(file), 2 + 62 * 2) << "moved back by the 38 characters behind it";
    EXPECT_EQ(read_chunk(file, 100, &result), second) << "the end of the file comes whole";
    EXPECT_EQ(result, 1);
    // At the end of the file the answer is 0 as well; only the position, now equal to the length,
    // tells this from a buffer that is too small.
    EXPECT_EQ(read_chunk(file, 100, &result), u"");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(EVGetFileLengthHistory(file), static_cast<int>(2 + (first + second).size() * 2));
    EXPECT_GT(EVGetLastWriteTimeHistory(file), 0u);
    EVCloseHistory(file);
}

// A buffer smaller than the next line gives 0 without moving: the caller sees the position
// below the length and tries again with a larger buffer.
TEST(HistoryFileChunks, ABufferTooSmallForTheNextLineGivesNothingUntilALargerOne) {
    EventLoggerRuntime logger({.format = 0});
    const std::u16string line = line_of(50, u'c');
    write_bytes(logger.alarm_file("ev240102.evt"), utf16_file(line + line));
    const FILETIME day = day_of(2024, 1, 2);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    int result = -1;
    // The line has 52 characters with its CR LF, so the first 20 contain no line feed to end the
    // chunk at.
    EXPECT_EQ(read_chunk(file, 20, &result), u"");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(EVGetPosHistory(file), 2);

    std::u16string all;
    // Sizes 20 and 40 give 0 and are doubled; 80 holds a line of 52 and delivers it, and then the
    // second. The loop ends at byte 2 + 104 * 2 = 210. If a failed call moved the position, the
    // characters it skipped would be missing from the collected text.
    for (int size = 20; EVGetPosHistory(file) < EVGetFileLengthHistory(file);) {
        const std::u16string chunk = read_chunk(file, size, &result);
        if (result == 0)
            size *= 2;
        all += chunk;
    }
    EXPECT_EQ(all, line + line);
    EVCloseHistory(file);
}

TEST(HistoryFileChunks, AnsiFilesMoveBackByBytesAndDecodeAsWindows1252) {
    EventLoggerRuntime logger({.format = 0});
    // 0x80 is the euro sign in Windows-1252 whatever the C library's locale says.
    std::string first(60, 'a');
    // One byte in the file becomes one character in the chunk, so the line still counts 62
    // characters although its first one lies outside ASCII.
    first[0] = '\x80';
    first += "\r\n";
    const std::string second = std::string(70, 'b') + "\r\n";
    write_bytes(logger.alarm_file("ev240103.evt"), first + second);
    const FILETIME day = day_of(2024, 1, 3);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    int result = -1;
    const std::u16string chunk = read_chunk(file, 100, &result);
    ASSERT_EQ(chunk.size(), 62u);
    EXPECT_EQ(chunk[0], u'\u20AC');
    // Without a mark the file starts at byte 0, and the 38 characters given back are 38 bytes
    // here, not 76.
    EXPECT_EQ(EVGetPosHistory(file), 62);
    EXPECT_EQ(read_chunk(file, 100, &result), to_u16(second));
    EVCloseHistory(file);
}

TEST(HistoryFileChunks, ScrambledFilesComeLineByLine) {
    EventLoggerRuntime logger({.format = 3});
    {
        // The text has to go through the scrambling writer, as plain bytes would not read back in
        // this format. The block ends the writer's life before the export opens the same file.
        CPELBinaryFile file(true);
        ASSERT_TRUE(file.Open(logger.alarm_file("ev240104.evt").u16string(),
                              CFile::modeCreate | CFile::modeWrite));
        file.WriteString(u"first line\r\nsecond\r\n");
    }
    const FILETIME day = day_of(2024, 1, 4);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    int result = -1;
    // The room of 100 would hold both lines, yet a scrambled file gives one line for each call,
    // and its CR LF arrives as a single LF.
    EXPECT_EQ(read_chunk(file, 100, &result), u"first line\n");
    EXPECT_EQ(read_chunk(file, 100, &result), u"second\n");
    EXPECT_EQ(read_chunk(file, 100, &result), u"");
    EXPECT_EQ(result, 0);
    EVCloseHistory(file);
}

TEST(HistoryFileChunks, AlarmFilesOpenBehindTheirHeaderAndFormatTwoOpensNothing) {
    EventLoggerRuntime logger({.format = 0});
    write_bytes(logger.alarm_file("al240105.alh"),
                utf16_file(u"header one\r\nheader two\r\nrecord\r\n"));
    const FILETIME day = day_of(2024, 1, 5);
    void* file = ALOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    std::u16string buffer(101, u'\0');
    int length = 100;
    // The two header lines were passed by the open call, so the first chunk is already the record.
    EXPECT_EQ(ALGetNextHistory(file, buffer.data(), &length, 0), 1);
    EXPECT_EQ(buffer.substr(0, static_cast<size_t>(length)), u"record\r\n");
    ALCloseHistory(file);

    // The day file is still in the folder, so the null handle below comes from the format and not
    // from a missing file.
    ALEVSetFormat(2);
    EXPECT_EQ(ALOpenHistory(&day, 0), nullptr);
    EXPECT_EQ(ALOpenHistory(nullptr, 0), nullptr);
}

TEST(HistoryFileChunks, NullHandlesAndLengthsWriteNothing) {
    EventLoggerRuntime logger({.format = 0});
    // All four characters are filled and there is no terminator, so that any write by the reader
    // would show in the first one.
    char16_t buffer[4] = {u'k', u'e', u'e', u'p'};
    int length = 3;
    EXPECT_EQ(EVGetNextHistory(nullptr, buffer, &length, 0), 0);
    EXPECT_EQ(buffer[0], u'k');
    EXPECT_EQ(length, 3) << "nothing written";
    write_bytes(logger.alarm_file("ev240106.evt"), utf16_file(u"x\r\n"));
    const FILETIME day = day_of(2024, 1, 6);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(EVGetNextHistory(file, buffer, nullptr, 0), 0);
    // A length of zero leaves no room for even one character; the answer is 0 and the buffer stays
    // untouched although a record is waiting.
    length = 0;
    EXPECT_EQ(EVGetNextHistory(file, buffer, &length, 0), 0);
    EXPECT_EQ(buffer[0], u'k');
    // For a null handle the position and length calls answer -1, a value no real file gives; the
    // write time is unsigned and answers 0 instead.
    EXPECT_EQ(EVSetPosHistory(nullptr, 4), -1);
    EXPECT_EQ(EVGetPosHistory(nullptr), -1);
    EXPECT_EQ(EVGetFileLengthHistory(nullptr), -1);
    EXPECT_EQ(EVGetLastWriteTimeHistory(nullptr), 0u);
    // A successful move answers with the new position: byte 4 is one character behind the mark.
    EXPECT_EQ(EVSetPosHistory(file, 4), 4);
    EVCloseHistory(file);
    EVCloseHistory(nullptr);
}

TEST(HistoryFileDays, TheDayListAddsTheFilesOfADayAndReadsCenturiesFromTwoDigits) {
    EventLoggerRuntime logger({.format = 0});
    // The two sizes differ so that the sum gives away which files were counted: 1500 for both
    // kinds, 1000 for alarms alone, 500 for events alone.
    write_bytes(logger.alarm_file("al240101.alh"), std::string(1000, 'a'));
    write_bytes(logger.alarm_file("ev240101.evt"), std::string(500, 'e'));
    // The years 99 and 69 lie on either side of the change of century: the first is read as 1999,
    // the second as 2069.
    write_bytes(logger.alarm_file("al991231.alh"), "x");
    write_bytes(logger.alarm_file("al691231.alh"), "x");
    write_bytes(logger.alarm_file("al2401011.alh"), "longer name");
    write_bytes(logger.alarm_file("al240102.txt"), "another extension");
    // A folder whose name fits the pattern must not be listed as a day.
    std::filesystem::create_directories(logger.alarm_file("ev240109.evt"));

    FILETIME* days = nullptr;
    int* sizes = nullptr;
    struct Expected {
        FILETIME day;
        int size;
    };
    // The export allocates both arrays and the caller releases them with free. The days are sorted
    // here because the checks are about which days are found, not about their order.
    const auto listed = [&](int kind) {
        std::vector<std::pair<uint64_t, int>> found;
        const int count = ALEVGetFilesInFolder(kind, &days, &sizes);
        for (int n = 0; n < count; ++n)
            found.emplace_back(platform::filetime_to_u64(days[n]), sizes[n]);
        std::free(days);
        std::free(sizes);
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto at = [](int year, int month, int day) {
        return platform::filetime_to_u64(day_of(year, month, day));
    };
    using Days = std::vector<std::pair<uint64_t, int>>;
    EXPECT_EQ(listed(2),
              (Days{{at(1999, 12, 31), 1}, {at(2024, 1, 1), 1500}, {at(2069, 12, 31), 1}}));
    EXPECT_EQ(listed(1),
              (Days{{at(1999, 12, 31), 1}, {at(2024, 1, 1), 1000}, {at(2069, 12, 31), 1}}));
    EXPECT_EQ(listed(3), (Days{{at(2024, 1, 1), 500}}));
    EXPECT_EQ(ALEVGetFilesInFolder(4, &days, &sizes), 0);
    // After the last listing both pointers still hold freed addresses, so null here proves that a
    // kind the export doesn't know resets them.
    EXPECT_EQ(days, nullptr);
    EXPECT_EQ(sizes, nullptr);
}

TEST(HistoryFileDays, ExistsAndChangedAskAboutTheDaysFile) {
    EventLoggerRuntime logger({.format = 0});
    // The third field of SYSTEMTIME is the day of the week, which is left at 0; the 15 behind it
    // is the day of the month, which gives al240315.alh.
    const SYSTEMTIME day = {2024, 3, 0, 15, 0, 0, 0, 0};
    const FILETIME long_ago = utc_time(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(ALEVCheckRefresh(2, &day), 0);
    EXPECT_EQ(ALEVCheckUpdate(1, &day, &long_ago), 1) << "no file";
    write_bytes(logger.alarm_file("al240315.alh"), "x");
    EXPECT_EQ(ALEVCheckRefresh(1, &day), 1);
    EXPECT_EQ(ALEVCheckRefresh(2, &day), 1);
    EXPECT_EQ(ALEVCheckRefresh(3, &day), 0);
    EXPECT_EQ(ALEVCheckRefresh(4, &day), 0);
    // The answer is 0 when the file has been written after the given time, and 1 when it has not
    // or when there is no file.
    EXPECT_EQ(ALEVCheckUpdate(1, &day, &long_ago), 0) << "written after since";
    const FILETIME far_later = utc_time(2200, 1, 1, 0, 0, 0);
    EXPECT_EQ(ALEVCheckUpdate(1, &day, &far_later), 1);
    // Here 0 asks for the event file, whereas the exists question above uses 3 for it.
    EXPECT_EQ(ALEVCheckUpdate(0, &day, &long_ago), 1) << "no event file";
}

// The key is the same in all records, so that a delete has to tell them apart by start time, type
// and message.
CAlarmItem history_alarm(const char16_t* message, uint32_t type, FILETIME start) {
    CAlarmItem item;
    item.Key = u"K1";
    item.Message = message;
    item.Flags.Type = type;
    item.Flags.AckRequired = 1;
    item.StartTime = start;
    item.Bias = 0;
    return item;
}

// Cutting at the first null leaves the bare line, which serves both as file content and as the
// expected text after a delete.
std::u16string record_text(const CAlarmItem& item) {
    std::u16string text(4097, u'\0');
    ALMergeAlarmMessage(text.data(), &item, 4096);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Writes an alarm day file of the two header lines and the records, plain or scrambled.
void write_alarm_file(const std::filesystem::path& path, const std::vector<CAlarmItem>& items,
                      bool scrambled) {
    CPELBinaryFile file(scrambled);
    ASSERT_TRUE(file.Open(path.u16string(), CFile::modeCreate | CFile::modeWrite));
    // The plain writer turns each LF into CR LF; the scrambled one writes the text as it is.
    const std::u16string end = scrambled ? u"\r\n" : u"\n";
    // Alarm day files are read from behind two header lines, so the first record is the third
    // line.
    std::u16string text = u"header" + end + u"header" + end;
    for (const CAlarmItem& item : items)
        text += record_text(item) + end;
    file.WriteString(text);
}

class HistoryFileDeletes : public ::testing::TestWithParam<bool> {};

TEST_P(HistoryFileDeletes, AMatchingAlarmRecordIsMarkedOnceInPlace) {
    const bool scrambled = GetParam();
    EventLoggerRuntime logger({.format = scrambled ? 3 : 0});
    const FILETIME start = utc_time(2024, 3, 15, 10, 20, 30);
    const std::filesystem::path path = logger.alarm_file("al240315.alh");
    // Both records share type and start time, so only the message decides, and the delete has to
    // pass over the first record to reach the second.
    write_alarm_file(path,
                     {history_alarm(u"Other", 2, start), history_alarm(u"Level HIGH", 2, start)},
                     scrambled);
    const auto length = std::filesystem::file_size(path);
    const uint32_t tick = ALEVGetDeleteTick();
    const FILETIME zero = {0, 0};
    EXPECT_EQ(ALDeleteMessage(u"al240315.alh", &start, &zero, &zero, 4, u"level high"), 0)
        << "another type";
    // The message is compared without regard to case: "level high" finds "Level HIGH".
    EXPECT_EQ(ALDeleteMessage(u"al240315.alh", &start, &zero, &zero, 2, u"level high"), 1);
    EXPECT_EQ(std::filesystem::file_size(path), length);
    EXPECT_NE(ALEVGetDeleteTick(), tick);
    EXPECT_EQ(ALDeleteMessage(u"al240315.alh", &start, &zero, &zero, 2, u"level high"), 0)
        << "already marked";

    const std::vector<std::u16string> lines = logger.day_lines("al240315.alh", scrambled);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2], record_text(history_alarm(u"Other", 2, start)));
    // The mark replaces the first three characters of the record and leaves the rest as it was,
    // which is why the file keeps its length.
    EXPECT_EQ(lines[3].substr(0, 3), u"xxx");
    EXPECT_EQ(lines[3].substr(3), record_text(history_alarm(u"Level HIGH", 2, start)).substr(3));
}

TEST_P(HistoryFileDeletes, AMatchingEventLineGetsOneMarkAndIsStillRead) {
    const bool scrambled = GetParam();
    EventLoggerRuntime logger({.format = scrambled ? 3 : 0});
    EVGenerateGeneralEvent(5, u"Pump started");
    EVGenerateGeneralEvent(5, u"Pump stopped");
    // The deletes match on this time as well, so it has to agree with the time the logger gives
    // its events.
    const FILETIME time = utc_time(2024, 12, 31, 22, 30, 0);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"PUMP STOPPED"), 1);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"PUMP STOPPED"), 0);
    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt", scrambled);
    ASSERT_EQ(lines.size(), 2u);
    // An event line is marked by one character: the leading 3 becomes x, and the line that did not
    // match keeps its 3.
    EXPECT_EQ(lines[0].substr(0, 1), u"3");
    EXPECT_EQ(lines[1].substr(0, 1), u"x");

    const FILETIME day = day_of(2024, 12, 31);
    void* file = EVOpenHistory(&day, 0);
    ASSERT_NE(file, nullptr);
    std::u16string all;
    int result = 1;
    // The last call gives 0 and an empty text, so adding it does no harm. The size must exceed the
    // longest line, since a buffer too small would also give 0 and end the loop early.
    while (result == 1)
        all += read_chunk(file, 4096, &result);
    EVCloseHistory(file);
    // The search text starts with the line feed that ends the first event, so the x must be the
    // very first character of the second line.
    EXPECT_NE(all.find(u"\nx\t5\t"), std::u16string::npos) << "the marked line is delivered";
}

INSTANTIATE_TEST_SUITE_P(PlainAndScrambled, HistoryFileDeletes, ::testing::Bool());

TEST(HistoryFileDeletesElsewhere, ADeleteWhileAnotherProcessHoldsTheFileGivesNothing) {
    EventLoggerRuntime logger({.format = 0});
    EVGenerateGeneralEvent(5, u"Pump started");
    const FILETIME time = utc_time(2024, 12, 31, 22, 30, 0);
    // Two pipes keep the processes in step: the child reports through the first that it has the
    // file, and waits at the second until the parent has tried its delete.
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CPELBinaryFile held(false);
        // The child only reads and denies nothing to others, and even that is enough to hold off
        // the delete.
        const bool opened = held.Open(logger.alarm_file("ev241231.evt").u16string(),
                                      CFile::modeRead | CFile::shareDenyNone);
        // The byte carries the outcome of the open, so the parent stops at its assertion instead
        // of testing against a file that nobody holds.
        char byte = opened ? 1 : 0;
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1);
        // Leaving by _exit skips the destructors and exit handlers the child inherited with the
        // fork, which belong to the parent's test run. The end of the process closes the file.
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"Pump started"), 0);
    (void)!write(release[1], &byte, 1);
    int status = 0;
    // The second delete may only come after the child has ended, as the file is held until then.
    waitpid(child, &status, 0);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"Pump started"), 1) << "free again";
    for (int descriptor : {ready[0], ready[1], release[0], release[1]})
        close(descriptor);
}

// The logger's appends and the deletes of one process never write into each other: every
// line stays whole, the marked ones too.
TEST(HistoryFileDeletesElsewhere, DeletesAndTheLoggersAppendsNeverInterleave) {
    EventLoggerRuntime logger({.format = 0});
    constexpr int events = 600;
    std::atomic<int> logged{0};
    std::thread writer([&] {
        for (int n = 0; n < events; ++n) {
            EVGenerateGeneralEvent(5, (u"Event " + to_u16(std::to_string(n))).c_str());
            // Stored after the event call has returned, so a count above n means that event n has
            // been logged and can be looked for.
            logged.store(n + 1);
        }
    });
    const FILETIME time = utc_time(2024, 12, 31, 22, 30, 0);
    int deleted = 0;
    // Every third event is marked, 200 in all, while the writer goes on appending.
    for (int n = 0; n < events; n += 3) {
        while (logged.load() <= n)
            std::this_thread::yield();
        // The answers are summed, and the sum is later compared with the marks found in the file,
        // so that each delete reporting success must have left exactly one mark.
        deleted += EVDeleteMessage(u"ev241231.evt", &time, 5,
                                   (u"Event " + to_u16(std::to_string(n))).c_str());
    }
    writer.join();
    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
    ASSERT_EQ(lines.size(), static_cast<size_t>(events));
    int marked = 0;
    for (int n = 0; n < events; ++n) {
        const std::u16string& line = lines[static_cast<size_t>(n)];
        ASSERT_TRUE(line.starts_with(u"3\t5\t") || line.starts_with(u"x\t5\t")) << n;
        // The tabs on both sides keep "Event 3" from being found in the line of "Event 30", and
        // the index proves that no line was lost or moved.
        EXPECT_NE(line.find(u"\tEvent " + to_u16(std::to_string(n)) + u"\t"), std::u16string::npos)
            << n;
        marked += line[0] == u'x' ? 1 : 0;
    }
    EXPECT_EQ(marked, deleted);
    EXPECT_GT(deleted, 0);
}

// With the histories in databases the deletes mark the rows there, on either engine.
class HistoryFileDatabaseDeletes : public ::testing::TestWithParam<bool> {
protected:
    // Fresh alarm and event tables of the engine for the runtime's databases.
    static bool use_databases(const EventLoggerRuntime& logger, bool postgresql) {
        // Process id and counter together give each call its own table names, so test runs that
        // share a server don't see each other's rows.
        static std::atomic<int> made{0};
        const std::string suffix = std::to_string(getpid()) + "_" + std::to_string(++made);
        std::string half;
        if (postgresql) {
            PostgresqlServer* server = PostgresqlServer::Shared();
            if (server == nullptr)
                return false;
            half = "engine=\"postgresql\" database=\"" + server->ConnectionText() + "\"";
        } else {
            // SQLite takes an empty file for an empty database.
            write_bytes(logger.product.application_subfolder("config") / "history.db", "");
            half = "engine=\"sqlite\" database=\"history.db\"";
        }
        for (const char* name : {"AlarmHistory", "EventHistory"})
            write_bytes(logger.product.application_subfolder("config") /
                            (std::string(name) + ".xml"),
                        "<DatabaseConfiguration><Primary " + half + " table=\"" + name + "_" +
                            suffix + "\"/></DatabaseConfiguration>\n");
        return true;
    }
};

TEST_P(HistoryFileDatabaseDeletes, DeletesReachTheDatabases) {
    EventLoggerRuntime logger({.format = 1});
    // Only the PostgreSQL half can be skipped, when no server is to be had; the SQLite branch
    // always answers true.
    if (!use_databases(logger, GetParam()))
        GTEST_SKIP() << PostgresqlServer::Failure();
    const FILETIME start = utc_time(2024, 12, 31, 20, 0, 0);
    const FILETIME zero = {0, 0};
    const CAlarmItem alarm = history_alarm(u"Level high", 2, start);
    ASSERT_EQ(ALDBSaveItem(&alarm), 1);
    // The file name still goes with the call although no such file exists in this format; the
    // record is found in the table.
    EXPECT_EQ(ALDeleteMessage(u"al241231.alh", &start, &zero, &zero, 2, u"Level high"), 1);
    // The save before it succeeded, so no rows here means that the query leaves out the marked
    // one.
    EXPECT_EQ(ALDBQuery(nullptr, 0, 255, u"", nullptr, nullptr, 0, 0), 0) << "marked deleted";

    EVGenerateGeneralEvent(5, u"Pump started");
    const FILETIME time = utc_time(2024, 12, 31, 22, 30, 0);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"Pump started"), 1);
    EXPECT_EQ(EVDeleteMessage(u"ev241231.evt", &time, 5, u"Pump stopped"), 0);
    EXPECT_TRUE(logger.day_files().empty()) << "no day file in the database format";
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryFileDatabaseDeletes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the tests readable names in place of the numbers 0 and 1.
                             return info.param ? "PostgreSQL" : "SQLite";
                         });

} // namespace
