// The dump writer and the crash filter: the documented dump file (records, memory of a
// complete dump), the numbered names, owner-only files that never follow a link, the
// missing writer, crashes of forked children started on a product folder (the dump
// "WinDump.dmp", the crash message through the message sink, one dump per process),
// and the example host's dump command.
#include "exports/vx.h"
#include "foundation/app_folders.h"
#include "foundation/dump_writer.h"
#include "foundation/mini_dumper.h"
#include "foundation/startup.h"
#include "foundation/voxtane_app.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/command_output.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::read_bytes;
using test_support::TemporaryFolder;

namespace {

// The whole file at once (dumps are large for a character-wise read).
std::string read_file(const fs::path& path) {
    // The file is opened before its size is asked for, but a missing file first shows on the next
    // line: a stream that failed to open stays silent, while fs::file_size throws and so fails the
    // test.
    std::ifstream file(path, std::ios::binary);
    // The string gets its full length up front so that a single read can fill it in place.
    std::string bytes(static_cast<size_t>(fs::file_size(path)), '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Dump numbers are little-endian, so the bytes 78 56 34 12 give 0x12345678. Nothing checks the
// offset here: the caller must know that four bytes follow it.
uint32_t u32_at(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Starts at the highest byte and shifts it up as lower ones join. The cast to unsigned char
    // matters, since a plain char of 0xFF could sign-extend and set every bit above it.
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// The low half is stored first. The high half is widened before the shift, because shifting a
// 32-bit value by 32 is undefined.
uint64_t u64_at(const std::string& bytes, size_t offset) {
    return uint64_t{u32_at(bytes, offset + 4)} << 32 | u32_at(bytes, offset);
}

// One record as parse_dump cuts it out of the file, with the payload's bytes left uninterpreted;
// info_of and thread_ids_of decode the ones they know.
struct DumpRecord {
    std::string type; // four characters, "END" with its NUL cut
    std::string payload;
};

// The records keep their order in the file, which the small-dump test compares.
struct ParsedDump {
    uint32_t version = 0;
    uint32_t flags = 0;
    std::vector<DumpRecord> records;
    // Tells a finished dump from one that stops after some whole records: parse_dump accepts both,
    // so a test that needs completeness must look at this flag.
    bool ends_with_end_record = false;

    // Gives the first record of that type, or null. The pointer leads into `records`, so it is
    // valid only while this object lives and the vector is unchanged.
    const DumpRecord* find(const std::string& type) const {
        for (const DumpRecord& record : records) {
            if (record.type == type)
                return &record;
        }
        return nullptr;
    }
};

// Reads a dump file by its documented format; nothing when the bytes do not follow it.
std::optional<ParsedDump> parse_dump(const std::string& bytes) {
    // The header takes 16 bytes: eight of signature, then version and flags. The signature's
    // length is passed explicitly because its two NULs would otherwise end the string after six
    // characters.
    if (bytes.size() < 16 || bytes.compare(0, 8, std::string("VXDUMP\0\0", 8)) != 0)
        return std::nullopt;
    ParsedDump dump;
    dump.version = u32_at(bytes, 8);
    dump.flags = u32_at(bytes, 12);
    // Each record is a 16-byte header (type, a zero word, a 64-bit length) and its payload. A
    // first record with 64 bytes of payload starts at 16, so the next one starts at 16 + 16 + 64 =
    // 96.
    for (size_t offset = 16; offset < bytes.size();) {
        // The loop condition keeps offset below the size, so this unsigned subtraction cannot
        // wrap. One to fifteen left-over bytes are no record header and make the whole file
        // invalid.
        if (bytes.size() - offset < 16)
            return std::nullopt;
        std::string type = bytes.substr(offset, 4);
        // "END" is padded with a NUL to four bytes. A name that fills all four has no NUL, find
        // gives npos, and substr then keeps the whole name.
        type = type.substr(0, type.find('\0'));
        const uint64_t length = u64_at(bytes, offset + 8);
        // The length is compared with what is left instead of being added to the offset, since a
        // huge length in a damaged file could wrap the sum and pass.
        if (u32_at(bytes, offset + 4) != 0 || length > bytes.size() - offset - 16)
            return std::nullopt;
        dump.records.push_back({type, bytes.substr(offset + 16, length)});
        offset += 16 + length;
    }
    // back() on an empty vector is undefined, and a file with a header alone gets this far, hence
    // the test for emptiness first.
    dump.ends_with_end_record = !dump.records.empty() && dump.records.back().type == "END";
    return dump;
}

struct DumpInfo {
    uint32_t process_id, thread_id, cause;
    int32_t signal_number, signal_code;
    uint64_t fault_address, instruction_pointer;
};

// Throws where a caller might expect an empty result: an ASSERT cannot be used in a function that
// returns a value, and Google Test turns the exception into a failure. The bytes at 20 to 23 and
// from 40 on are not read.
DumpInfo info_of(const ParsedDump& dump) {
    const DumpRecord* info = dump.find("INFO");
    if (info == nullptr || info->payload.size() != 64)
        throw std::runtime_error("no INFO record of 64 bytes");
    const std::string& p = info->payload;
    return DumpInfo{u32_at(p, 0),
                    u32_at(p, 4),
                    u32_at(p, 8),
                    static_cast<int32_t>(u32_at(p, 12)),
                    static_cast<int32_t>(u32_at(p, 16)),
                    u64_at(p, 24),
                    u64_at(p, 32)};
}

// The payload is a bare array of 4-byte ids without a count. A dump without the record gives an
// empty list, so a search for a thread in it fails as it should.
std::vector<uint32_t> thread_ids_of(const ParsedDump& dump) {
    std::vector<uint32_t> ids;
    if (const DumpRecord* record = dump.find("THRD")) {
        for (size_t offset = 0; offset + 4 <= record->payload.size(); offset += 4)
            ids.push_back(u32_at(record->payload, offset));
    }
    return ids;
}

// Uses lstat so that a symbolic link is judged itself, not the file it points to. A path that does
// not exist gives 0, which equals none of the modes the tests expect.
unsigned mode_of(const fs::path& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

// The kernel's thread id, which is what a dump can list; a pthread_t would be a different kind of
// number.
uint32_t own_thread_id() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

// Memory the complete dump must carry: a page-sized pattern in this program's data.
unsigned char memory_marker[8192];

// Points the process's dump folder at a fresh folder for each test and gives the old
// one back afterwards.
class DumpWriterTest : public ::testing::Test {
protected:
    // Only the setting is changed; the "Dump" folder is not created here. Tests that need it
    // beforehand create it, and MissingFolderIsCreatedOwnerOnly depends on its absence.
    void SetUp() override {
        previous_folder_ = DefaultDumpFolder();
        DefaultDumpFolder() = path_text(dump_folder()) + u"/";
    }
    // Runs even when an ASSERT has ended the test early, so a test that stops while the writer is
    // marked missing cannot spoil the following ones.
    void TearDown() override {
        DefaultDumpFolder() = previous_folder_;
        set_dump_writer_missing_for_testing(false);
    }
    fs::path dump_folder() const { return temporary_ / "Dump"; }

    TemporaryFolder temporary_;
    std::u16string previous_folder_;
};

TEST_F(DumpWriterTest, SmallDumpFollowsTheDocumentedFormat) {
    // An empty name asks the writer to pick a numbered one and return its path in this buffer; a
    // name already in it is used as given.
    char16_t name[260] = {};
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_EQ(std::u16string(name), path_text(dump_folder()) + u"/WinDump0.dmp");

    const std::optional<ParsedDump> dump = parse_dump(read_file(dump_folder() / "WinDump0.dmp"));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->version, 1u);
    EXPECT_EQ(dump->flags, 0u) << "a small dump";
    std::vector<std::string> types;
    for (const DumpRecord& record : dump->records)
        types.push_back(record.type);
    // Compares the order as well as the set: a small dump has exactly these five records and no
    // "MEMR".
    EXPECT_EQ(types, (std::vector<std::string>{"INFO", "STAK", "THRD", "MAPS", "END"}));

    const DumpInfo info = info_of(*dump);
    EXPECT_EQ(info.process_id, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(info.thread_id, own_thread_id());
    EXPECT_EQ(info.cause, crash_cause_request);
    EXPECT_EQ(info.signal_number, 0);
    // The payload is a 64-bit frame count followed by one 64-bit value per frame, so 10 frames
    // take 8 + 80 = 88 bytes.
    const DumpRecord* stack = dump->find("STAK");
    ASSERT_GE(stack->payload.size(), 8u);
    const uint64_t frames = u64_at(stack->payload, 0);
    // The test body runs below several Google Test frames, so a stack walk that gives two frames
    // or fewer has stopped early.
    EXPECT_GT(frames, 2u);
    EXPECT_EQ(stack->payload.size(), 8 + 8 * frames);
    const std::vector<uint32_t> threads = thread_ids_of(*dump);
    EXPECT_NE(std::find(threads.begin(), threads.end(), own_thread_id()), threads.end());
    // The kernel gives the main thread's stack this label in /proc/self/maps.
    EXPECT_NE(dump->find("MAPS")->payload.find("[stack]"), std::string::npos);
}

TEST_F(DumpWriterTest, CompleteDumpHoldsTheProcessMemory) {
    // The array starts out zero-filled, so a pattern of 3, 10, 17 and so on cannot be mistaken for
    // untouched memory. Writing it also touches each page, which makes the pages resident.
    for (size_t i = 0; i < sizeof memory_marker; ++i)
        memory_marker[i] = static_cast<unsigned char>(i * 7 + 3);
    char16_t name[260] = {};
    ASSERT_EQ(WriteCrashDump(0, nullptr, name), 1);
    const std::optional<ParsedDump> dump = parse_dump(read_file(dump_folder() / "WinDump0.dmp"));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->flags, 1u) << "a complete dump";
    EXPECT_TRUE(dump->ends_with_end_record);

    // Runs of resident pages may split the marker over records; together they hold it.
    const uint64_t marker = reinterpret_cast<uintptr_t>(memory_marker);
    const uint64_t marker_end = marker + sizeof memory_marker;
    uint64_t covered = 0;
    for (const DumpRecord& record : dump->records) {
        if (record.type != "MEMR")
            continue;
        // A memory record starts with the 64-bit address of its first byte, and the bytes follow.
        // That is why 8 is taken off the payload size below and added to the data pointer in the
        // comparison.
        const uint64_t start = u64_at(record.payload, 0);
        // Clips the record to the marker. With a marker at 0x5000 to 0x7000 and a record holding
        // 0x4000 to 0x6000, from is 0x5000 and to is 0x6000, which adds 0x1000 to the covered
        // bytes.
        const uint64_t from = std::max(start, marker);
        const uint64_t to = std::min(start + record.payload.size() - 8, marker_end);
        if (from >= to)
            continue;
        covered += to - from;
        EXPECT_EQ(std::memcmp(record.payload.data() + 8 + (from - start),
                              memory_marker + (from - marker), to - from),
                  0);
    }
    // A gap between records would leave the sum short, and overlapping ones would push it over the
    // size.
    EXPECT_EQ(covered, sizeof memory_marker) << "the memory records hold the whole marker";
}

TEST_F(DumpWriterTest, NumberedNamesRunOutAtTheirLimit) {
    // `names` is how many numbered files a kind may have, counted from 0: small dumps end at
    // WinDump19.dmp, complete ones at WinDump2.dmp.
    struct Case {
        const char* what;
        int small;
        int names;
    };
    for (const Case& c : {Case{"small dumps", 1, 20}, Case{"complete dumps", 0, 3}}) {
        // Both kinds share the same file names, so files left by the first case would use up the
        // names of the second.
        fs::remove_all(dump_folder());
        fs::create_directories(dump_folder());
        const auto numbered = [&](int number) {
            return dump_folder() / ("WinDump" + std::to_string(number) + ".dmp");
        };
        // Leaves just the last name free: with three names, 0 and 1 are filled and 2 remains.
        for (int i = 0; i + 1 < c.names; ++i)
            test_support::write_bytes(numbered(i), "earlier dump");
        char16_t name[260] = {};
        ASSERT_EQ(WriteCrashDump(c.small, nullptr, name), 1) << c.what << ": the last name";
        EXPECT_EQ(std::u16string(name), path_text(numbered(c.names - 1))) << c.what;
        // Without this the second call would get the path returned by the first as a given name
        // and replace that file, instead of searching for a free number.
        name[0] = 0;
        EXPECT_EQ(WriteCrashDump(c.small, nullptr, name), 0) << c.what << ": every name in use";
        EXPECT_EQ(name[0], 0) << c.what;
        EXPECT_FALSE(fs::exists(numbered(c.names))) << c.what;
    }
}

TEST_F(DumpWriterTest, FreeNumberedNameIsTakenBetweenUsedOnes) {
    // With 0 and 2 taken, the answer must be 1: the writer looks for the first free number, not
    // for the one after the highest.
    fs::create_directories(dump_folder());
    test_support::write_bytes(dump_folder() / "WinDump0.dmp", "old");
    test_support::write_bytes(dump_folder() / "WinDump2.dmp", "old");
    char16_t name[260] = {};
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_EQ(fs::path(name).filename(), "WinDump1.dmp");
    EXPECT_EQ(read_bytes(dump_folder() / "WinDump0.dmp"), "old");
}

TEST_F(DumpWriterTest, FilesAndFolderAreOwnerOnly) {
    fs::create_directories(dump_folder());
    // Starts from 0777 so that the 0700 below proves the writer tightens a folder that already
    // exists.
    fs::permissions(dump_folder(), fs::perms::all);
    char16_t name[260] = {};
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_EQ(mode_of(dump_folder()), 0700u);
    EXPECT_EQ(mode_of(dump_folder() / "WinDump0.dmp"), 0600u);
}

TEST_F(DumpWriterTest, MissingFolderIsCreatedOwnerOnly) {
    char16_t name[260] = {};
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_EQ(mode_of(dump_folder()), 0700u);
}

TEST_F(DumpWriterTest, GivenNameReplacesTheFileButNotThroughALink) {
    fs::create_directories(dump_folder());
    const fs::path victim = temporary_ / "victim.txt";
    test_support::write_bytes(victim, "keep me");
    const fs::path named = dump_folder() / "Mine.dmp";
    // The link sits exactly where the dump is to go. A writer that opened the name and followed it
    // would overwrite victim.txt.
    fs::create_symlink(victim, named);

    std::u16string text = path_text(named);
    char16_t name[260] = {};
    // The buffer is zeroed, so the copied text ends with a NUL as long as the path is shorter than
    // 260 characters.
    std::copy(text.begin(), text.end(), name);
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_EQ(std::u16string(name), text) << "the given name stays";
    EXPECT_EQ(read_bytes(victim), "keep me");
    // The link itself was replaced by a regular file, which also means that the mode below belongs
    // to the dump.
    EXPECT_FALSE(fs::is_symlink(named));
    EXPECT_TRUE(parse_dump(read_file(named)).has_value());
    EXPECT_EQ(mode_of(named), 0600u);

    // `name` still holds the path after the first call, so this second round meets an ordinary
    // file under the same name.
    test_support::write_bytes(named, "older dump");
    ASSERT_EQ(WriteCrashDump(1, nullptr, name), 1);
    EXPECT_TRUE(parse_dump(read_file(named)).has_value()) << "an earlier file is replaced";
}

TEST_F(DumpWriterTest, FailuresGiveZeroAndNoFile) {
    char16_t name[260] = {};
    set_dump_writer_missing_for_testing(true);
    EXPECT_EQ(WriteCrashDump(1, nullptr, name), 0) << "writer missing";
    EXPECT_EQ(name[0], 0);
    EXPECT_FALSE(fs::exists(dump_folder() / "WinDump0.dmp"));
    // The writer has to be back before the folder cases, or their zeros would still come from the
    // missing writer.
    set_dump_writer_missing_for_testing(false);

    DefaultDumpFolder().clear();
    EXPECT_EQ(WriteCrashDump(1, nullptr, name), 0) << "no dump folder";

    // Two levels above the last folder are missing too. The writer creates the dump folder itself,
    // as other tests show, but not a chain of parents.
    DefaultDumpFolder() = path_text(temporary_ / "no" / "such" / "folder") + u"/";
    EXPECT_EQ(WriteCrashDump(1, nullptr, name), 0) << "a folder that cannot be made";
    EXPECT_EQ(name[0], 0);
}

// ---- Crashes in forked children --------------------------------------------------

struct ChildResult {
    // The raw value from waitpid, to be read with WIFEXITED, WIFSIGNALED and their kin. A plain 0
    // means a normal end with exit code 0.
    int status = 0;
    std::string output; // what the child wrote to its pipe
};

// Runs `body` in a forked child, which reports through the pipe it is given and ends
// without running this process's destructors; its standard error is discarded, since a
// sanitizer's crash report would only clutter the test's output.
ChildResult run_in_child(const std::function<void(int report)>& body) {
    // The pipe must exist before the fork so that both processes hold its ends.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        const int null_device = open("/dev/null", O_WRONLY);
        dup2(null_device, 2);
        // The children crash on purpose, so core files are switched off for them.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        body(pipe_ends[1]);
        // A plain exit would run atexit handlers and flush output buffers copied from the parent.
        // Returning would be worse: the child would unwind into the test and go on as a second
        // test run, deleting the parent's folders.
        _exit(0);
    }
    // While this process holds a write end, read never reports the end of the stream and the loop
    // below would hang after the child is gone.
    close(pipe_ends[1]);
    ChildResult result;
    char buffer[4096];
    // Reads to the end before waiting. A child that filled the pipe would block in write, and a
    // parent already in waitpid would then wait forever.
    for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    close(pipe_ends[0]);
    waitpid(child, &result.status, 0);
    return result;
}

// Writes straight to the descriptor, since text held in a stdio buffer would be lost when the
// child crashes on its next step.
void report(int descriptor, const std::string& text) {
    const std::string line = text + "\n";
    [[maybe_unused]] const ssize_t written = write(descriptor, line.data(), line.size());
}

// A write through a null pointer, out of the sanitizers' sight so that the processor
// faults.
__attribute__((no_sanitize("undefined"), noinline)) void write_through(uintptr_t address) {
    // volatile keeps the compiler from dropping the store or reasoning from its being undefined.
    volatile int* target = reinterpret_cast<volatile int*>(address);
    *target = 1;
}

// Starts the runtime on the product folder in the child, with message boxes going to
// the report pipe as "box: <caption>|<text>", and reports "started" when the crash
// filter is in force.
void start_child_runtime(const ProductFolder& product, int report_pipe,
                         std::function<void()> after_box = {}) {
    // The host path and the sink are set before VXInitialize, so the runtime starts on the test's
    // own product and no box can open on a screen.
    platform::set_host_executable_path(path_text(product.host_path()));
    platform::set_message_box_sink(
        [report_pipe, after_box](std::u16string_view caption, std::u16string_view text, unsigned) {
            report(report_pipe,
                   "box: " + test_support::to_utf8(caption) + "|" + test_support::to_utf8(text));
            // Runs inside the sink, while a crash is still being handled, and only after the box
            // line has been reported. A fault raised here therefore cannot lose that line.
            if (after_box)
                after_box();
            return platform::message_box_ok;
        });
    VXInitialize();
    if (!GetVoxtaneApp().m_miniDumper.IsInstalled()) {
        report(report_pipe, "filter not in force");
        // Code 3 is kept for a failed setup; ended_by_crash does not take it for a crash.
        _exit(3);
    }
    report(report_pipe, "started");
}

// A sanitizer may end a faulting process with an exit code instead of a signal, so other nonzero
// codes count too. Exit 1 is a crash; 3 means the filter was not in force and 4 that the code ran
// on past its fault.
bool ended_by_crash(int status) {
    return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
                                   WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4);
}

unsigned count_of(const std::string& text, const std::string& part) {
    unsigned count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The last newline is the one report adds; the message text itself ends with the full stop.
const std::string crash_box =
    "box: Sample Runtime|Something bad happened in your application.\nPlease send the "
    "diagnostic file to your software vendor.\n";

class CrashFilterTest : public ::testing::Test {
protected:
    // The path is worked out in the parent from the same product folder the child runs on, so the
    // file is still there to be read after the child has died.
    fs::path dump_file() const {
        return product_.application_subfolder("web/Dump") / "WinDump.dmp";
    }
    ProductFolder product_;
};

TEST_F(CrashFilterTest, SegmentationFaultLeavesTheDumpAndShowsTheMessage) {
    const ChildResult child = run_in_child([&](int pipe) {
        start_child_runtime(product_, pipe);
        write_through(0);
        // Reached only when the write did not fault; ended_by_crash rejects the 4.
        _exit(4);
    });
    EXPECT_TRUE(ended_by_crash(child.status)) << "status " << child.status;
    EXPECT_EQ(child.output, "started\n" + crash_box);

    ASSERT_TRUE(fs::exists(dump_file()));
    EXPECT_EQ(mode_of(dump_file()), 0600u);
    EXPECT_EQ(mode_of(dump_file().parent_path()), 0700u);
    const std::optional<ParsedDump> dump = parse_dump(read_file(dump_file()));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->flags, 0u) << "the crash dump is small";
    EXPECT_TRUE(dump->ends_with_end_record);
    const DumpInfo info = info_of(*dump);
    EXPECT_EQ(info.cause, crash_cause_signal);
    EXPECT_EQ(info.signal_number, SIGSEGV);
    // Matches the address given to write_through, so the dump carries the processor's own fault
    // data.
    EXPECT_EQ(info.fault_address, 0u);
    EXPECT_NE(info.instruction_pointer, 0u);
    EXPECT_GT(u64_at(dump->find("STAK")->payload, 0), 2u);
}

TEST_F(CrashFilterTest, SecondFaultInTheSameProcessWritesNothingMore) {
    // The message sink itself faults (at another address) after showing the first box.
    const ChildResult child = run_in_child([&](int pipe) {
        // Address 16 faults just as 0 does, but the dump records the address, which tells the two
        // faults apart.
        start_child_runtime(product_, pipe, [] { write_through(16); });
        write_through(0);
        _exit(4);
    });
    EXPECT_TRUE(ended_by_crash(child.status)) << "status " << child.status;
    EXPECT_EQ(count_of(child.output, "box: "), 1u) << child.output;
    const std::optional<ParsedDump> dump = parse_dump(read_file(dump_file()));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(info_of(*dump).fault_address, 0u) << "the dump of the first fault stays";
}

TEST_F(CrashFilterTest, FilterAnswersOnceAndThenOnlyOne) {
    const ChildResult child = run_in_child([&](int pipe) {
        start_child_runtime(product_, pipe);
        // Calls the filter directly, without a crash, so the child lives on and can call it again.
        report(pipe, "first " + std::to_string(CrashExceptionFilter(nullptr)));
        std::error_code ignored;
        // The first dump is removed so that a file found afterwards could only come from the
        // second call. The error_code overload keeps a missing file from throwing.
        fs::remove(dump_file(), ignored);
        report(pipe, "second " + std::to_string(CrashExceptionFilter(nullptr)));
        report(pipe, fs::exists(dump_file()) ? "dump again" : "no dump");
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "started\n" + crash_box + "first 1\nsecond 1\nno dump\n");
}

TEST_F(CrashFilterTest, MissingWriterMakesTheFilterContinueTheSearch) {
    const ChildResult child = run_in_child([&](int pipe) {
        start_child_runtime(product_, pipe);
        // Set inside the child, so the parent's copy of the setting is not touched and needs no
        // reset.
        set_dump_writer_missing_for_testing(true);
        report(pipe, "first " + std::to_string(CrashExceptionFilter(nullptr)));
        // Answers 1 although nothing was ever written: the first call uses up the filter's one
        // turn even when it fails.
        report(pipe, "second " + std::to_string(CrashExceptionFilter(nullptr)));
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "started\nfirst 0\nsecond 1\n") << "no box, no dump";
    EXPECT_FALSE(fs::exists(dump_file()));
}

__attribute__((noinline)) void throw_runtime_error() {
    throw std::runtime_error("not caught");
}

// noexcept is what makes the exception uncaught: it ends in std::terminate here. Without it the
// exception would reach the handlers Google Test keeps around each test body.
void throw_through_noexcept() noexcept {
    throw_runtime_error();
}

TEST_F(CrashFilterTest, UncaughtExceptionLeavesTheDumpToo) {
    const ChildResult child = run_in_child([&](int pipe) {
        start_child_runtime(product_, pipe);
        throw_through_noexcept();
        _exit(4);
    });
    // Stricter than ended_by_crash: terminate must still finish as an abort after the dump is
    // written.
    EXPECT_TRUE(WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGABRT)
        << "status " << child.status;
    EXPECT_EQ(child.output, "started\n" + crash_box);
    const std::optional<ParsedDump> dump = parse_dump(read_file(dump_file()));
    ASSERT_TRUE(dump.has_value());
    // The abort raises a signal as well, but the dump names the terminate that came first.
    EXPECT_EQ(info_of(*dump).cause, crash_cause_terminate);
}

TEST(VxhostDumpTest, DumpCommandWritesACompleteDumpAndPrintsItsPath) {
    ProductFolder product;
    // The single quotes keep paths with blanks in one piece for the shell.
    const std::string command = std::string("'") + VOXTANE_HOST_PROGRAM + "' --product '" +
                                product.root().string() + "' dump";
    int status = -1;
    const std::string output = test_support::command_output(command, &status);
    EXPECT_EQ(status, 0) << output;

    // The command asks for a numbered dump, hence "WinDump0.dmp" where the crash filter writes
    // "WinDump.dmp".
    const fs::path expected = product.application_subfolder("web/Dump") / "WinDump0.dmp";
    EXPECT_NE(output.find("\ndump:"), std::string::npos) << output;
    EXPECT_NE(output.find(" " + expected.string() + "\n"), std::string::npos) << output;
    const std::optional<ParsedDump> dump = parse_dump(read_file(expected));
    ASSERT_TRUE(dump.has_value());
    EXPECT_EQ(dump->flags, 1u) << "a complete dump";
    EXPECT_TRUE(dump->ends_with_end_record);
    EXPECT_EQ(mode_of(expected), 0600u);
}

// Does nothing; only its address matters, as a mark to recognise.
void custom_bus_handler(int) {}

TEST(MiniDumperTest, RestoreGivesThePreviousHandlersBack) {
    // Signal handlers belong to the whole process, so the test changes them in a child and leaves
    // the test program's own alone.
    const ChildResult child = run_in_child([](int pipe) {
        struct sigaction custom {};
        custom.sa_handler = &custom_bus_handler;
        sigaction(SIGBUS, &custom, nullptr);
        {
            // The inner block ends the dumper's life before the last check; its destructor has to
            // put the handlers back, as nothing else here does.
            CMiniDumper dumper;
            dumper.Install();
            report(pipe, dumper.IsInstalled() ? "installed" : "not installed");
            struct sigaction current {};
            // With a null new action, sigaction only reads the handler in force.
            sigaction(SIGBUS, nullptr, &current);
            report(pipe, current.sa_handler == &custom_bus_handler ? "custom" : "ours");
        }
        struct sigaction current {};
        sigaction(SIGBUS, nullptr, &current);
        report(pipe, current.sa_handler == &custom_bus_handler ? "custom" : "ours");
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "installed\nours\ncustom\n");
}

} // namespace
