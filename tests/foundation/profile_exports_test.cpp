// Tests of the four INI exports on the application object's cache: refused texts,
// null arguments, bounded buffers, re-entry from a trace sink, concurrent callers and
// a writer killed in the middle of its rewrites.
#include "exports/vx.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/file.h"
#include "platform/format.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::to_utf8;
using test_support::write_text_file;

// Empties the cache of the application object under its RuntimeLock, so that the next read has to
// come from the file. Tests call it to tell what was written to disk from what is merely
// remembered.
void drop_cache() {
    CVoxtaneApp& app = GetVoxtaneApp();
    CSingleLock hold(app.RuntimeLock);
    app.m_profileCache.DropAll();
}

// The default text is one that no test file contains, so a missing key cannot be mistaken for an
// empty value. The buffer has room for more than the longest line that is read, so values arrive
// uncut.
std::u16string get(const std::u16string& path, const char16_t* section, const char16_t* key,
                   const char16_t* default_text = u"<default>") {
    char16_t buffer[1100];
    VXGetPrivateProfileString(section, key, default_text, buffer, 1100, path.c_str());
    return buffer;
}

std::vector<std::u16string> section_list(const std::u16string& path, const char16_t* section) {
    std::vector<char16_t> buffer(16384);
    VXGetPrivateProfileSection(section, buffer.data(), static_cast<int>(buffer.size()),
                               path.c_str());
    std::vector<std::u16string> texts;
    // The section arrives as texts that each end in a zero, with an empty text after the last. For
    // "A=1", 0, "B=2", 0, 0 the loop takes "A=1", steps 3 + 1 characters to "B=2", steps 4 more
    // and stops at the zero.
    for (const char16_t* text = buffer.data(); *text != 0; text += texts.back().size() + 1)
        texts.emplace_back(text);
    return texts;
}

// The cache outlives a single test, so it is dropped on both sides of each one. TearDown runs
// before the folder member is destroyed, so no entry for a deleted file stays behind.
class ProfileExportsTest : public ::testing::Test {
protected:
    void SetUp() override { drop_cache(); }
    void TearDown() override { drop_cache(); }

    std::u16string write_file(std::string_view name, std::u16string_view text) const {
        write_text_file(folder / name, text);
        return path_text(folder / name);
    }

    test_support::TemporaryFolder folder;
};

TEST_F(ProfileExportsTest, ReadAndWriteThroughTheApplicationCache) {
    const std::u16string path = write_file("app.ini", u"[Options]\r\nLanguage=EN\r\nCount=12\r\n");
    // Section and key are written in another case than in the file, which shows that names are
    // matched without regard to case.
    EXPECT_EQ(get(path, u"options", u"language"), u"EN");
    EXPECT_EQ(VXGetPrivateProfileInt(u"Options", u"Count", 5, path.c_str()), 12);
    EXPECT_EQ(VXWritePrivateProfileString(u"Options", u"Language", u"FR", path.c_str()), 1);
    // The changed key keeps its place in the section, and the untouched one stays as it was.
    EXPECT_EQ(section_list(path, u"Options"),
              (std::vector<std::u16string>{u"Language=FR", u"Count=12"}));
    // Without this the last read could be answered from memory and would prove nothing about the
    // file.
    drop_cache();
    EXPECT_EQ(get(path, u"Options", u"Language"), u"FR");
}

TEST_F(ProfileExportsTest, MissingOrUnopenableFilesGiveDefaults) {
    // A folder with the name of an INI file exists as a path but cannot be read as a file; the
    // other two names stand for a missing file and a missing parent folder.
    fs::create_directory(folder / "folder.ini");
    for (const char* name : {"missing.ini", "folder.ini", "no/such/folder/app.ini"}) {
        const std::u16string path = path_text(folder / name);
        EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"fallback") << name;
        EXPECT_EQ(VXGetPrivateProfileInt(u"S", u"K", -3, path.c_str()), -3) << name;
        EXPECT_TRUE(section_list(path, u"S").empty()) << name;
    }
}

TEST_F(ProfileExportsTest, TextsThatWouldChangeTheFileLayoutAreRefused) {
    const std::u16string text = u"[S]\r\nK=1\r\n";
    const std::u16string path = write_file("app.ini", text);
    // Loads the file into the cache first, so that the checks below would notice a refused text
    // that had changed the cache but not the file.
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    const std::string before = read_bytes(folder / "app.ini");
    // "K=" and this value make a line of 1024 characters, one more than a line read.
    const std::u16string too_long(1022, u'v');
    const struct {
        const char* name;
        // Each row has one fault. Written as given, the key "a=b" would read back as key "a" with
        // the value "b=1", and a value with a line break would add lines of its own.
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } refused[] = {
        {"CR in the value", u"S", u"K", u"a\rb"},
        {"LF in the value", u"S", u"K", u"a\nb"},
        {"a value that adds a section", u"S", u"K", u"2\r\n[Security]\r\nLevel=0"},
        {"CR in the key", u"S", u"New\rKey", u"1"},
        {"LF in the key", u"S", u"New\nKey", u"1"},
        {"= in the key", u"S", u"Level=0\r\nK", u"1"},
        {"= alone in the key", u"S", u"a=b", u"1"},
        {"key read back as a section", u"S", u"[Security", u"1"},
        {"key read back as a section after blanks", u"S", u"  [Security]", u"1"},
        {"CR in the section", u"S\r", u"K", u"1"},
        {"LF in the section", u"Security]\n[S", u"K", u"1"},
        {"] in the section", u"S]x", u"K", u"1"},
        {"empty section", u"", u"K", u"1"},
        {"blank section", u"  ", u"K", u"1"},
        {"line longer than a line read", u"S", u"K", too_long.c_str()},
        {"the section the rewrite leaves out", u"FileBackUpControl", u"K", u"1"},
    };
    for (const auto& test : refused) {
        EXPECT_EQ(VXWritePrivateProfileString(test.section, test.key, test.value, path.c_str()), 0)
            << test.name;
        EXPECT_EQ(read_bytes(folder / "app.ini"), before) << test.name;
        // Rows that name the existing key S/K must still read its old value 1, and the others must
        // find nothing. Wrapping one side in a string compares the characters; two bare pointers
        // would compare addresses.
        EXPECT_EQ(get(path, test.section, test.key),
                  test.key == std::u16string(u"K") && test.section == std::u16string(u"S")
                      ? u"1"
                      : u"<default>")
            << test.name;
        EXPECT_EQ(section_list(path, u"S"), std::vector<std::u16string>{u"K=1"}) << test.name;
    }
    // A refused text must be turned away before the rewrite of the file starts, so not even its
    // backup may appear.
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));

    // Brackets inside values and "[" inside section names read back as written.
    const struct {
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    } accepted[] = {{u"S", u"A", u"[x]"}, {u"S", u"B", u"x]"}, {u"a[b", u"C", u"]"}};
    for (const auto& test : accepted) {
        EXPECT_EQ(VXWritePrivateProfileString(test.section, test.key, test.value, path.c_str()), 1);
        // Forces the text through the parser: the value has to survive being written and read
        // back, not just being remembered.
        drop_cache();
        EXPECT_EQ(get(path, test.section, test.key), test.value) << to_utf8(test.value);
    }
}

TEST_F(ProfileExportsTest, NullArgumentsGiveTheFailureValues) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=value\r\n");
    const char16_t* file = path.c_str();
    EXPECT_EQ(VXWritePrivateProfileString(nullptr, u"K", u"v", file), 0);
    EXPECT_EQ(VXWritePrivateProfileString(u"S", nullptr, u"v", file), 0);
    EXPECT_EQ(VXWritePrivateProfileString(u"S", u"K", nullptr, file), 0);
    EXPECT_EQ(VXWritePrivateProfileString(u"S", u"K", u"v", nullptr), 0);
    EXPECT_EQ(get(path, u"S", u"K"), u"value");

    char16_t buffer[16] = {u'#'};
    // Returns the length of the text copied, without its terminator: 3 for "def". A null section,
    // key or path counts as not found, so the default is copied.
    EXPECT_EQ(VXGetPrivateProfileString(nullptr, u"K", u"def", buffer, 16, file), 3);
    EXPECT_EQ(std::u16string(buffer), u"def");
    EXPECT_EQ(VXGetPrivateProfileString(u"S", nullptr, u"def", buffer, 16, file), 3);
    EXPECT_EQ(VXGetPrivateProfileString(u"S", u"K", u"def", buffer, 16, nullptr), 3);
    // A null default stands for an empty text: the buffer is terminated at its first character and
    // the length is 0.
    EXPECT_EQ(VXGetPrivateProfileString(u"S", u"None", nullptr, buffer, 16, file), 0);
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_EQ(VXGetPrivateProfileString(u"S", u"K", u"def", nullptr, 16, file), 0);
    EXPECT_EQ(VXGetPrivateProfileInt(u"S", u"K", 7, nullptr), 7);
    EXPECT_EQ(VXGetPrivateProfileInt(nullptr, u"K", 7, file), 7);

    // Filled with a visible character so that the zeros checked below can only come from the call.
    // Even the end of the buffer is cleared when there is no section to list.
    char16_t list[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(VXGetPrivateProfileSection(nullptr, list, 4, file), 0);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(list[3], 0);
    EXPECT_EQ(VXGetPrivateProfileSection(u"S", list, 4, nullptr), 0);
    EXPECT_EQ(VXGetPrivateProfileSection(u"S", nullptr, 4, file), 0);
}

TEST_F(ProfileExportsTest, LongTextsAreCutToTheBufferAndTerminated) {
    const std::u16string value(900, u'v');
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=" + value + u"\r\nL=2\r\n");
    // Twice as long as the size passed to the call, so that the second half shows a write beyond
    // the limit.
    std::u16string buffer(64, u'#');
    // A size of 32 counts the terminator, which leaves 31 characters of the value.
    EXPECT_EQ(VXGetPrivateProfileString(u"S", u"K", u"", buffer.data(), 32, path.c_str()), 31);
    EXPECT_EQ(std::u16string(buffer.c_str()), value.substr(0, 31));
    EXPECT_EQ(buffer.substr(32), std::u16string(32, u'#'));
    // A long default is cut the same way.
    const std::u16string long_default(100, u'd');
    EXPECT_EQ(VXGetPrivateProfileString(u"S", u"None", long_default.c_str(), buffer.data(), 10,
                                        path.c_str()),
              9);
    EXPECT_EQ(std::u16string(buffer.c_str()), long_default.substr(0, 9));

    std::u16string list(64, u'#');
    // A section list ends in two zeros, so 32 leaves room for 30 characters: "K=" and 28 of the
    // value. The key L no longer fits and is dropped, and the zeros are not part of the result.
    EXPECT_EQ(VXGetPrivateProfileSection(u"S", list.data(), 32, path.c_str()), 30);
    EXPECT_EQ(list.substr(0, 32), u"K=" + value.substr(0, 28) + std::u16string(2, u'\0'));
    EXPECT_EQ(list.substr(32), std::u16string(32, u'#'));
}

// A trace sink that reads the file being loaded, as the diagnostic log reads its
// switch from the application file: the nested read gets the default and the sink
// runs a bounded number of times.
TEST_F(ProfileExportsTest, SinkReadingTheFileBeingLoadedDoesNotRecurse) {
    const std::u16string path = write_file("app.ini", u"[Dump]\r\nEnableDebugFile=1\r\n");
    // Held with exclusive sharing, so the exports cannot open the file while this object has it
    // open. Each attempt to load it then fails, which sets off the trace.
    CFile holder; // the file exists but cannot be opened
    ASSERT_TRUE(holder.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
    int calls = 0;
    int depth = 0;
    int deepest = 0;
    std::vector<std::u16string> nested;
    TraceSink previous = SetTraceSink([&](std::u16string_view) {
        ++calls;
        // Counts how many sink calls are active at once: 1 for a plain trace, 2 if the read made
        // inside the sink traces as well.
        deepest = std::max(deepest, ++depth);
        if (calls < 50) // a broken guard fails the test instead of overflowing the stack
            nested.push_back(get(path, u"Dump", u"EnableDebugFile", u"nested"));
        --depth;
    });
    const std::u16string outer = get(path, u"Dump", u"EnableDebugFile", u"outer");
    // Saved before the write, which may trace too. One call for the read means that the nested
    // read did not try to load the file again.
    const int read_calls = calls;
    const int written =
        VXWritePrivateProfileString(u"Dump", u"EnableDebugFile", u"0", path.c_str());
    // Put back before the checks, because the sink refers to local variables of this test and must
    // not be called after they are gone.
    SetTraceSink(previous);
    holder.Close();

    EXPECT_EQ(outer, u"outer");
    EXPECT_EQ(read_calls, 1);
    EXPECT_EQ(written, 0);
    EXPECT_LT(calls, 10);
    EXPECT_LE(deepest, 2);
    EXPECT_TRUE(std::all_of(nested.begin(), nested.end(),
                            [](const std::u16string& value) { return value == u"nested"; }));
    // The cache is not dropped before this read. Getting 1 shows that the failed load was not
    // remembered as an empty file and that the failed write of 0 left nothing in the cache.
    EXPECT_EQ(get(path, u"Dump", u"EnableDebugFile"), u"1");
}

TEST_F(ProfileExportsTest, ConcurrentWritersLoseNothing) {
    const std::u16string path = write_file("app.ini", u"[S]\r\n");
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([&path, thread] {
            for (int key = 0; key < 20; ++key) {
                // Names run from T0K00 to T3K19, so no two writes share a key and 4 * 20 = 80
                // entries must remain. A rewrite based on an outdated copy of the file would lose
                // some of them.
                const std::u16string name = platform::Format(u"T%dK%02d", thread, key);
                VXWritePrivateProfileString(u"S", name.c_str(), u"x", path.c_str());
                char16_t value[8];
                // Mixes reads in between the writes of the other threads; the value itself is not
                // checked.
                VXGetPrivateProfileString(u"S", name.c_str(), u"", value, 8, path.c_str());
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    // The count has to come from the file, not from what the writers left in memory.
    drop_cache();
    EXPECT_EQ(section_list(path, u"S").size(), 80u);
}

// The file a writer leaves behind after being killed at any moment is repaired by the
// next section read into a complete file holding every key.
TEST_F(ProfileExportsTest, KilledWriterLeavesARepairableFile) {
    constexpr int key_count = 20;
    std::u16string text = u"[Data]\r\n";
    for (int key = 0; key < key_count; ++key)
        text += platform::Format(u"K%02d=initial\r\n", key);
    text += u"\r\n[FileBackUpControl]\r\nValid=1";
    const std::u16string path = write_file("app.ini", text);
    const fs::path backup = folder / "app.ini_BACK_";

    // A fixed seed gives the same series of delays in each run, though the point a writer has
    // reached when it is killed still varies.
    std::mt19937 random(20240611);
    const std::string marker = test_support::utf16le_bytes(u"\r\n[FileBackUpControl]\r\nValid=1");
    // These two are recorded and not checked, because timing decides whether a kill leaves a
    // backup and in which state.
    int complete_backups = 0;
    int incomplete_backups = 0;
    for (int round = 0; round < 12; ++round) {
        // Has to come before the fork: the child gets a copy of this process's memory, and with an
        // empty cache it starts from the file as the last round left it.
        drop_cache();
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Ends the child by itself if the parent never gets to kill it.
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (unsigned write = 0; std::chrono::steady_clock::now() < give_up; ++write) {
                const std::u16string key = platform::Format(u"K%02u", write % key_count);
                const std::u16string value = platform::Format(u"r%d-%u", round, write);
                VXWritePrivateProfileString(u"Data", key.c_str(), value.c_str(), path.c_str());
            }
            // Leaves without running destructors or exit handlers. A normal return would let the
            // child carry on as a second test run and remove the folder that the parent still
            // uses.
            _exit(0);
        }
        // Waits between 0.5 and about 40.5 milliseconds, so that the kills fall at different
        // points of the rewriting.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 40000));
        // SIGKILL cannot be caught, so the writer gets no chance to finish its rewrite or tidy up.
        kill(child, SIGKILL);
        int status = 0;
        // Once the child has been collected it can no longer write, so the files examined below do
        // not change under the test.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Must look before the section is read, since that read removes the backup. A backup
        // ending in the marker was written to its end; one without it was cut short.
        if (fs::exists(backup))
            ++(read_bytes(backup).ends_with(marker) ? complete_backups : incomplete_backups);

        drop_cache();
        const std::vector<std::u16string> list = section_list(path, u"Data");
        EXPECT_FALSE(fs::exists(backup)) << "round " << round;
        // Stops the test on a wrong count, because the loop below indexes the list by key number.
        ASSERT_EQ(list.size(), static_cast<size_t>(key_count)) << "round " << round;
        for (int key = 0; key < key_count; ++key) {
            const std::u16string name = platform::Format(u"K%02d=", key);
            EXPECT_EQ(list[key].substr(0, name.size()), name) << "round " << round;
            // A value must be present, but which one is left open: the kill decides whether the
            // old or the new value survives.
            EXPECT_GT(list[key].size(), name.size()) << "round " << round;
        }
        const std::string bytes = read_bytes(folder / "app.ini");
        EXPECT_TRUE(bytes.ends_with(marker)) << "round " << round;
    }
    // How often a kill left a backup for the repair, for the record.
    RecordProperty("complete_backups_left", complete_backups);
    RecordProperty("incomplete_backups_left", incomplete_backups);
}

} // namespace
