// Tests of the file and folder services on real files: the search with wildcards,
// copy, rename and delete with their results, folders, sizes and file times.
#include "platform/file_system.h"

#include "platform/clock.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::write_bytes;

// Runs the file services on real files in a temporary folder that belongs to the fixture, and
// gtest makes a new fixture for each test. Results are compared with what std::filesystem or stat
// finds on the disk and not only with the services' own answers. at() builds the path handed to a
// service, while folder / name is the entry as it is really written; many tests spell the two in
// different case to check that names are found ignoring case. The wildcard tests need no files,
// and TemporaryFolderTest only changes an environment variable.
class FileSystemTest : public ::testing::Test {
protected:
    // The name is appended as it stands, so it may hold wildcards, subfolders and backslashes for
    // the service to deal with.
    std::u16string at(std::u16string_view name) const {
        return path_text(folder.path()) + u"/" + std::u16string(name);
    }
    // Names in the folder, hidden ones included.
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        // The iterator gives entries in no fixed order; sorting makes the list comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

    test_support::TemporaryFolder folder;
};

TEST(WildcardTest, PatternsMatchIgnoringCase) {
    // A question mark takes exactly one character, so "a?c*" fits "abc" but neither "ac" nor
    // "abbc". The emoji is two UTF-16 units and still counts as one character. A final ".*" also
    // fits a name without a dot: "name.*" takes "name" but not "names". For "*x" against "xax" the
    // star must give up its first try at the first x and go on to the last one.
    const struct {
        std::u16string_view pattern;
        std::u16string_view name;
        bool matches;
    } cases[] = {
        {u"*", u"anything", true},
        {u"*", u"", true},
        {u"*.txt", u"a.txt", true},
        {u"*.txt", u"B.TXT", true},
        {u"*.txt", u"a.txt.bak", false},
        {u"*.txt", u"txt", false},
        {u"a?c*", u"abc", true},
        {u"a?c*", u"aXcdef", true},
        {u"a?c*", u"ac", false},
        {u"a?c*", u"abbc", false},
        {u"???", u"abc", true},
        {u"???", u"ab", false},
        {u"?", u"\U0001F600", true},
        {u"*a*b*", u"xxaxxbxx", true},
        {u"*a*b*", u"xxbxxaxx", false},
        {u"DEMO.APP", u"demo.app", true},
        {u"\u00c4*", u"\u00e4pfel", true},
        {u"*.*", u"README", true},
        {u"name.*", u"name", true},
        {u"name.*", u"name.ext", true},
        {u"name.*", u"names", false},
        {u"", u"", true},
        {u"", u"a", false},
        {u"a*", u"", false},
        {u"**", u"", true},
        {u"*x", u"xax", true},
        {u"a*b?c", u"abXbYc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::match_wildcard(c.pattern, c.name), c.matches)
            << test_support::to_utf8(c.pattern) << " against " << test_support::to_utf8(c.name);
}

TEST(WildcardTest, ManyStarsAgainstALongNameFinish) {
    // A matcher that tried every length for every star would go through a huge number of
    // combinations before it could say no. Going back to the latest star alone is enough, because
    // the earlier ones gain nothing by taking more. There is no time limit here; a slow matcher
    // shows by not coming back.
    const std::u16string name(250, u'a');
    EXPECT_FALSE(platform::match_wildcard(u"*a*a*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(platform::match_wildcard(u"*a*a*a*a*a*a*a*a*a*a*a*a*", name));
}

TEST_F(FileSystemTest, FindFilesListsMatchesInNameOrder) {
    for (const char* name : {"a.txt", "B.TXT", "abc.dat", "aXcd", "c.txt.bak", "zeta.txt"})
        write_bytes(folder / name, name);
    // A folder whose name fits is listed just like a file.
    fs::create_directory(folder / "sub.txt");
    // The order ignores case: B.TXT comes after aXcd, where a plain comparison of character codes
    // would put it first. Within the names in a, the dot sorts before b, and b before x, hence
    // a.txt, abc.dat, aXcd.
    const struct {
        const char* name;
        std::u16string pattern;
        std::vector<std::u16string> found;
    } cases[] = {
        {"extension", u"*.txt", {u"a.txt", u"B.TXT", u"sub.txt", u"zeta.txt"}},
        {"question mark and star", u"a?c*", {u"abc.dat", u"aXcd"}},
        {"everything",
         u"*",
         {u"a.txt", u"abc.dat", u"aXcd", u"B.TXT", u"c.txt.bak", u"sub.txt", u"zeta.txt"}},
        {"one name in other case", u"A.TXT", {u"a.txt"}},
        {"no match", u"*.none", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::u16string> names;
        for (const platform::FindEntry& entry : platform::find_files(at(c.pattern)))
            names.push_back(entry.name);
        EXPECT_EQ(names, c.found);
    }
}

TEST_F(FileSystemTest, FindFilesFillsEachEntry) {
    write_bytes(folder / "data.bin", "12345");
    fs::create_directory(folder / "Folder");
    // The pattern uses a backslash, but the path of an entry comes back with a slash before the
    // name.
    const std::u16string pattern = path_text(folder.path()) + u"\\*";
    const std::vector<platform::FindEntry> entries = platform::find_files(pattern);
    // Stops here on a wrong count, because the lines below index the entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"data.bin");
    EXPECT_EQ(entries[0].path, path_text(folder.path()) + u"/data.bin");
    EXPECT_FALSE(entries[0].is_folder);
    EXPECT_EQ(entries[0].size, 5u);
    // The exact times depend on when the test runs, so it is only checked that they were filled
    // in.
    EXPECT_NE(platform::filetime_to_u64(entries[0].last_write_time), 0u);
    EXPECT_NE(platform::filetime_to_u64(entries[0].creation_time), 0u);
    EXPECT_EQ(entries[1].name, u"Folder");
    EXPECT_TRUE(entries[1].is_folder);
}

TEST_F(FileSystemTest, FindFilesInMissingOrOtherCaseFolder) {
    fs::create_directory(folder / "Logs");
    write_bytes(folder / "Logs" / "one.log", "");
    // A folder that does not exist gives an empty list, just like a search without matches; the
    // caller cannot tell the two apart by the result.
    EXPECT_TRUE(platform::find_files(at(u"missing/*")).empty());
    EXPECT_TRUE(platform::find_files(at(u"Logs/one.log/*")).empty()) << "a file is no folder";
    EXPECT_TRUE(platform::find_files(at(u"Logs/")).empty()) << "an empty name matches nothing";
    // Folder and file are both found in other case. The path keeps LOGS from the pattern but takes
    // one.log from the disk, so on a file system that heeds case it has to be used through these
    // services, which ignore case.
    const std::vector<platform::FindEntry> entries = platform::find_files(at(u"LOGS\\*.LOG"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, at(u"LOGS/one.log")) << "the folder as the pattern wrote it";
}

TEST_F(FileSystemTest, ExistenceAndSize) {
    write_bytes(folder / "File.txt", "abc");
    fs::create_directory(folder / "Dir");
    EXPECT_TRUE(platform::path_exists(at(u"file.TXT")));
    EXPECT_TRUE(platform::file_exists(at(u"file.TXT")));
    EXPECT_FALSE(platform::folder_exists(at(u"file.TXT")));
    EXPECT_TRUE(platform::folder_exists(at(u"DIR")));
    EXPECT_FALSE(platform::file_exists(at(u"DIR")));
    EXPECT_FALSE(platform::path_exists(at(u"none")));
    // A size of 0 is left for an empty file, so a missing file and a folder both give -1.
    EXPECT_EQ(platform::file_size(at(u"FILE.txt")), 3);
    EXPECT_EQ(platform::file_size(at(u"none")), -1);
    EXPECT_EQ(platform::file_size(at(u"Dir")), -1);
}

TEST_F(FileSystemTest, CopyFileResults) {
    write_bytes(folder / "source", "new bytes");
    fs::create_directory(folder / "dir");
    // The two optional texts are the content of "target" before and after, so a case can tell a
    // target that was never made from one left untouched. In the last case "Source" leads back to
    // "source" itself: the copy has to notice this and refuse, or it would overwrite the file it
    // is reading.
    const struct {
        const char* name;
        std::optional<std::string> target_before; // nullopt: no target file
        std::u16string from;
        std::u16string to;
        bool fail_if_exists;
        bool copies;
        std::optional<std::string> target_after;
    } cases[] = {
        {"to a new name", std::nullopt, u"source", u"target", true, true, "new bytes"},
        {"over an existing file", "old", u"source", u"target", false, true, "new bytes"},
        {"refused over an existing file", "old", u"source", u"target", true, false, "old"},
        {"source in other case", std::nullopt, u"SOURCE", u"target", false, true, "new bytes"},
        {"missing source", std::nullopt, u"absent", u"target", false, false, std::nullopt},
        {"folder as source", std::nullopt, u"dir", u"target", false, false, std::nullopt},
        {"onto a folder", std::nullopt, u"source", u"dir", false, false, std::nullopt},
        {"into a missing folder", std::nullopt, u"source", u"none/target", false, false,
         std::nullopt},
        {"onto itself", std::nullopt, u"source", u"Source", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. The source is written only once, since no copy may
        // change it, which is checked in every case.
        fs::remove(folder / "target");
        if (c.target_before)
            write_bytes(folder / "target", *c.target_before);
        EXPECT_EQ(platform::copy_file(at(c.from), at(c.to), c.fail_if_exists), c.copies);
        // Looked at even when the case names another target, where the file must not appear.
        EXPECT_EQ(fs::exists(folder / "target"), c.target_after.has_value());
        if (c.target_after) {
            EXPECT_EQ(read_bytes(folder / "target"), *c.target_after);
        }
        EXPECT_EQ(read_bytes(folder / "source"), "new bytes");
        const std::vector<std::string> left = listing();
        // Temporary copies have names that begin with a dot, so one left behind shows up in the
        // listing, which includes hidden files.
        for (const std::string& name : left)
            EXPECT_NE(name.front(), '.') << "temporary copy left: " << name;
    }
}

TEST_F(FileSystemTest, CopyKeepsModificationTimeAndPermissions) {
    write_bytes(folder / "source", "x");
    // With the common umask of 022 a new file would get 0644, so 0640 on the copy must come from
    // the source.
    chmod((folder / "source").c_str(), 0640);
    // A time in the past with a fraction in whole units of 100 ns, so that the copy's time can be
    // compared exactly and cannot be the time of the copying.
    const FILETIME written = platform::unix_time_to_filetime(1'000'000'000, 123'456'700);
    ASSERT_TRUE(platform::set_file_times(at(u"source"), nullptr, &written));
    ASSERT_TRUE(platform::copy_file(at(u"source"), at(u"copy"), true));
    FILETIME copied{};
    ASSERT_TRUE(platform::get_file_times(at(u"copy"), nullptr, nullptr, &copied));
    EXPECT_EQ(platform::filetime_to_u64(copied), platform::filetime_to_u64(written));
    struct stat status;
    ASSERT_EQ(stat((folder / "copy").c_str(), &status), 0);
    // The mask drops the file type, which st_mode holds next to the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(FileSystemTest, RenameFileResults) {
    // Each file holds its own name as text, so the content of the target tells whether the source
    // took its place or the old file stayed.
    const struct {
        const char* name;
        bool target_exists;
        std::u16string from;
        std::u16string to;
        bool replace;
        bool renames;
        std::string target_after; // "" when there is no target
        bool source_after;
    } cases[] = {
        {"to a new name", false, u"source", u"target", false, true, "source", false},
        {"replacing an existing file", true, u"source", u"target", true, true, "source", false},
        {"refused over an existing file", true, u"source", u"target", false, false, "target", true},
        {"missing source", false, u"absent", u"target", true, false, "", true},
        {"source in other case", false, u"SOURCE", u"target", false, true, "source", false},
        {"into a missing folder", false, u"source", u"none/target", true, false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder / "target");
        // Written in each round, because a rename that worked has taken the source away.
        write_bytes(folder / "source", "source");
        if (c.target_exists)
            write_bytes(folder / "target", "target");
        EXPECT_EQ(platform::rename_file(at(c.from), at(c.to), c.replace), c.renames);
        EXPECT_EQ(fs::exists(folder / "target"), !c.target_after.empty());
        if (!c.target_after.empty()) {
            EXPECT_EQ(read_bytes(folder / "target"), c.target_after);
        }
        EXPECT_EQ(fs::exists(folder / "source"), c.source_after);
    }
}

TEST_F(FileSystemTest, RenameChangingOnlyTheCase) {
    write_bytes(folder / "report.txt", "r");
    // A search for the target ignoring case finds report.txt itself. Although replace is false,
    // this must not count as an existing target.
    EXPECT_TRUE(platform::rename_file(at(u"report.txt"), at(u"Report.TXT"), false));
    // Exactly one entry, in the new spelling: the file was renamed, not copied under a second
    // name.
    EXPECT_EQ(listing(), std::vector<std::string>{"Report.TXT"});
    EXPECT_TRUE(platform::rename_file(at(u"Report.TXT"), at(u"Report.TXT"), false))
        << "a rename onto the same name changes nothing";
    EXPECT_EQ(listing(), std::vector<std::string>{"Report.TXT"});
}

TEST_F(FileSystemTest, RenameFolders) {
    fs::create_directory(folder / "old");
    write_bytes(folder / "old" / "f", "f");
    fs::create_directory(folder / "busy");
    EXPECT_TRUE(platform::rename_file(at(u"OLD"), at(u"new"), false));
    EXPECT_EQ(read_bytes(folder / "new" / "f"), "f");
    // busy is empty, and the POSIX rename would replace an empty folder without complaint, so the
    // refusal has to come from the service. The content of new has to stay where it was.
    EXPECT_FALSE(platform::rename_file(at(u"new"), at(u"busy"), false));
    EXPECT_FALSE(platform::rename_file(at(u"new"), at(u"busy"), true)) << "only a file is replaced";
    EXPECT_TRUE(fs::exists(folder / "new" / "f"));
}

TEST_F(FileSystemTest, DeleteAndFolders) {
    write_bytes(folder / "File", "x");
    EXPECT_TRUE(platform::delete_file(at(u"FILE")));
    EXPECT_FALSE(fs::exists(folder / "File"));
    EXPECT_FALSE(platform::delete_file(at(u"FILE"))) << "already gone";

    EXPECT_TRUE(platform::create_folder(at(u"One")));
    // The system would allow One and one side by side; the service must not, since later lookups
    // could not tell them apart.
    EXPECT_FALSE(platform::create_folder(at(u"one"))) << "exists (ignoring case)";
    EXPECT_FALSE(platform::create_folder(at(u"a/b"))) << "parent missing";
    EXPECT_FALSE(platform::delete_file(at(u"One"))) << "a folder is not deleted as a file";
    // The existing One is used for ONE and only the two folders below it are made. A second folder
    // ONE would make the next check fail, as it looks under One.
    EXPECT_TRUE(platform::create_folders(at(u"ONE\\two\\three")));
    EXPECT_TRUE(fs::is_directory(folder / "One" / "two" / "three"));
    EXPECT_TRUE(platform::create_folders(at(u"one/two"))) << "already there";
    write_bytes(folder / "plain", "");
    // A file stands where a folder is needed, so nothing can be created below it.
    EXPECT_FALSE(platform::create_folders(at(u"plain/sub")));

    EXPECT_FALSE(platform::remove_folder(at(u"one"))) << "not empty";
    // Only the last folder of the path is removed; the ones above it stay.
    EXPECT_TRUE(platform::remove_folder(at(u"one/TWO/three")));
    EXPECT_FALSE(fs::exists(folder / "One" / "two" / "three"));
    EXPECT_FALSE(platform::remove_folder(at(u"missing")));
}

TEST_F(FileSystemTest, FileTimesRoundTrip) {
    write_bytes(folder / "f", "x");
    // 100 ns is one FILETIME unit, so this time is lost if the conversion or the storing is any
    // coarser.
    const FILETIME access = platform::unix_time_to_filetime(1'600'000'000, 100);
    const FILETIME write = platform::unix_time_to_filetime(1'700'000'000, 987'654'300);
    ASSERT_TRUE(platform::set_file_times(at(u"F"), &access, &write));
    FILETIME creation{}, access_back{}, write_back{};
    ASSERT_TRUE(platform::get_file_times(at(u"F"), &creation, &access_back, &write_back));
    EXPECT_EQ(platform::filetime_to_u64(access_back), platform::filetime_to_u64(access));
    EXPECT_EQ(platform::filetime_to_u64(write_back), platform::filetime_to_u64(write));
    EXPECT_GT(platform::filetime_to_u64(creation), platform::filetime_to_u64(write))
        << "created now, long after the write time set";

    const FILETIME later = platform::unix_time_to_filetime(1'800'000'000, 0);
    // Only the write time is given here. The access time read back has to be the one set at the
    // start.
    ASSERT_TRUE(platform::set_file_times(at(u"f"), nullptr, &later));
    ASSERT_TRUE(platform::get_file_times(at(u"f"), nullptr, &access_back, &write_back));
    EXPECT_EQ(platform::filetime_to_u64(access_back), platform::filetime_to_u64(access))
        << "a null time is left as it was";
    EXPECT_EQ(platform::filetime_to_u64(write_back), platform::filetime_to_u64(later));

    FILETIME unused{};
    // A missing file makes both calls fail, and the setting one must not be counted on to create
    // it.
    EXPECT_FALSE(platform::get_file_times(at(u"none"), &unused, &unused, &unused));
    EXPECT_FALSE(platform::set_file_times(at(u"none"), &access, &write));
}

// TMPDIR is changed for one test and put back afterwards.
class TemporaryFolderTest : public ::testing::Test {
protected:
    // The value is copied into a string, because the pointer from getenv may no longer be valid
    // once a test has called setenv.
    TemporaryFolderTest() {
        if (const char* value = std::getenv("TMPDIR"))
            previous = value;
    }
    ~TemporaryFolderTest() override {
        // A variable that was not set is removed again instead of being set to an empty text, so
        // later tests find the environment as it was.
        if (previous)
            setenv("TMPDIR", previous->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // Empty when TMPDIR was not set, which differs from being set to an empty text.
    std::optional<std::string> previous;
};

TEST_F(TemporaryFolderTest, FollowsTheEnvironment) {
    // The result is formed from the text and ends in exactly one slash: it is added here and not
    // doubled in the next case.
    setenv("TMPDIR", "/var/spool/scratch", 1);
    EXPECT_EQ(platform::temporary_folder(), u"/var/spool/scratch/");
    setenv("TMPDIR", "/scratch/", 1);
    EXPECT_EQ(platform::temporary_folder(), u"/scratch/");
    // An empty value counts as no value, so both this case and the unset one fall back to /tmp/.
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform::temporary_folder(), u"/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform::temporary_folder(), u"/tmp/");
}

} // namespace
