// Tests of resolve_path on a real folder tree: separators, drive letters, names that
// match only ignoring case, missing tails, and the choice among several candidates.
#include "platform/file_system.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::to_u16;
using test_support::write_bytes;

// Builds a small folder tree on disk and keeps its location in two forms, because resolve_path
// takes UTF-16 text and returns a native name. A test puts root_text in front of a Windows-style
// path and expects root plus the spelling found on disk. gtest makes a new fixture object for each
// test, so one test cannot disturb the tree of the next.
class PathResolveTest : public ::testing::Test {
protected:
    PathResolveTest() : root(folder.path().string()), root_text(path_text(folder.path())) {
        fs::create_directories(folder / "apps" / "Demo");
        write_bytes(folder / "apps" / "Demo" / "demo.APP", "");
        fs::create_directory(folder / "twins");
        // These three names differ only in case, so the tree needs a case-sensitive file system.
        // On another kind the writes would land in one file and the twins rows would fail.
        write_bytes(folder / "twins" / "data.txt", "");
        write_bytes(folder / "twins" / "Data.txt", "");
        write_bytes(folder / "twins" / "DATA.txt", "");
        write_bytes(folder / "\u00e4pfel.txt", "");
    }

    // Must stay the first member: members are built in declaration order, and root and root_text
    // are computed from it.
    test_support::TemporaryFolder folder;
    std::string root;
    std::u16string root_text;
};

struct ResolveCase {
    const char* name;
    std::u16string path; // appended to the temporary folder's text
    std::string native;  // appended to the temporary folder's name
};

TEST_F(PathResolveTest, ResolvesAgainstTheTree) {
    // In the row for New.txt, APPS finds apps, demo finds Demo, and the last name has no match, so
    // it keeps its spelling. For data.TXT no twin fits exactly; DATA.txt wins because capitals
    // sort before small letters.
    const std::vector<ResolveCase> cases = {
        {"exact with slashes", u"/apps/Demo/demo.APP", "/apps/Demo/demo.APP"},
        {"exact with backslashes", u"\\apps\\Demo\\demo.APP", "/apps/Demo/demo.APP"},
        {"every component in other case", u"\\APPS\\demo\\DEMO.app", "/apps/Demo/demo.APP"},
        {"repeated separators", u"//apps\\\\Demo/\\demo.app", "/apps/Demo/demo.APP"},
        {"missing file kept as written", u"\\APPS\\demo\\New.txt", "/apps/Demo/New.txt"},
        {"missing tail kept as written", u"\\Apps\\Demo\\Sub\\Deeper\\f.TXT",
         "/apps/Demo/Sub/Deeper/f.TXT"},
        {"trailing separator kept", u"\\APPS\\DEMO\\", "/apps/Demo/"},
        {"exact match preferred", u"/twins/Data.txt", "/twins/Data.txt"},
        {"exact lower case preferred", u"/twins/data.txt", "/twins/data.txt"},
        {"first in name order when several match", u"/twins/data.TXT", "/twins/DATA.txt"},
        {"letters beyond ASCII", u"/\u00c4PFEL.TXT", "/\u00e4pfel.txt"},
        {"below a file nothing is found", u"/apps/demo/demo.app/x", "/apps/Demo/demo.APP/x"},
        {"dot components stay", u"/apps/./DEMO/../demo/DEMO.APP", "/apps/./Demo/../Demo/demo.APP"},
    };
    for (const ResolveCase& c : cases)
        EXPECT_EQ(platform::resolve_path(root_text + c.path), root + c.native) << c.name;
}

TEST_F(PathResolveTest, DriveLetterIsDropped) {
    EXPECT_EQ(platform::resolve_path(u"C:" + root_text + u"\\APPS\\Demo\\DEMO.app"),
              root + "/apps/Demo/demo.APP");
    // A small letter is a drive too; the separator behind it remains and becomes the root.
    EXPECT_EQ(platform::resolve_path(u"d:\\"), "/");
    EXPECT_EQ(platform::resolve_path(u"C:"), "");
    EXPECT_EQ(platform::resolve_path(u"1:\\x"), "1:/x") << "only a letter makes a drive";
}

TEST_F(PathResolveTest, SpecialCases) {
    EXPECT_EQ(platform::resolve_path(u""), "");
    EXPECT_EQ(platform::resolve_path(u"\\"), "/");
    EXPECT_EQ(platform::resolve_path(u"no_such_folder_here\\file"), "no_such_folder_here/file")
        << "a relative path stays relative";
}

// The current folder is moved into the tree for one test and put back afterwards.
class RelativePathTest : public PathResolveTest {
protected:
    // The initializer saves the old folder before the body changes it; the other order would lose
    // the way back.
    RelativePathTest() : previous(fs::current_path()) { fs::current_path(folder.path()); }
    // Runs before the base class destroys the temporary folder, so the process has left the tree
    // by then.
    ~RelativePathTest() override { fs::current_path(previous); }
    fs::path previous;
};

TEST_F(RelativePathTest, RelativePathsResolveInTheCurrentFolder) {
    EXPECT_EQ(platform::resolve_path(u"APPS\\demo\\DEMO.app"), "apps/Demo/demo.APP");
    // Without a separator after the colon, dropping the drive leaves a relative path, which
    // resolves in the current folder like the line above.
    EXPECT_EQ(platform::resolve_path(u"C:APPS\\demo"), "apps/Demo");
    EXPECT_EQ(platform::resolve_path(u".\\APPS"), "./apps");
}

TEST_F(PathResolveTest, NativeNamesBecomeRuntimeText) {
    EXPECT_EQ(platform::native_to_path("/tmp/\u00e4pfel"), u"/tmp/\u00e4pfel");
    EXPECT_EQ(platform::native_to_path(""), u"");
    // The name is written in the wrong case, so the text converted next is one that resolve_path
    // took from the disk.
    const std::string native = platform::resolve_path(root_text + u"\\APPS");
    EXPECT_EQ(platform::native_to_path(native), to_u16(root + "/apps"));
}

} // namespace
