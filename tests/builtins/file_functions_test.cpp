// The file and folder functions on real files in a temporary folder, through the
// expression engine and through direct calls; the names are written with "\" as
// applications write them.
#include "builtins/file_name_patterns.h"
#include "exports/vx.h"
#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/system_time.h"
#include "platform/time_zone_database.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using test_support::BuiltinFixture;
using test_support::path_text;
using test_support::read_bytes;
using test_support::write_bytes;
namespace fs = std::filesystem;

// A native path as an application writes it: "\" between the parts.
std::u16string windows_path(const fs::path& path) {
    // Only "/" is changed and the drive or root part stays as it is, so the product receives the
    // same file under the spelling an application would use.
    std::u16string text = path_text(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

// A quoted text constant of the expression language.
std::u16string text_constant(std::u16string_view text) {
    // The text goes in unescaped. Paths with "\" pass through as they are, but a text that holds a
    // quote would end the constant early.
    return u"\"" + std::u16string(text) + u"\"";
}

// Turns a calendar time of the local zone into the UTC FILETIME that a file is stamped with. The
// file functions work with local dates, so going through the zone conversion keeps the expected
// texts and day limits the same in whatever zone the tests run.
FILETIME local_time(int year, int month, int day, int hour, int minute, int second) {
    FILETIME local{};
    FILETIME utc{};
    platform::calendar_to_filetime(year, month, day, hour, minute, second, 0, local);
    platform::local_zone_local_to_utc(local, utc);
    return utc;
}

// Adds to the builtin fixture a temporary folder and a fixed date format. Tests build their
// entries with file(), which writes to the disk, and refer to them with name(), which only spells
// a path.
class FileFunctionsTest : public BuiltinFixture {
public:
    // The line declares Names, the array that the FindFile test has filled and then reads back by
    // element.
    FileFunctionsTest() : BuiltinFixture(u"#9|Names|4|3|-|Names\r\n") {}

    // The base goes first because the format calls below need what it sets up. The current format
    // is saved before it is replaced; the date texts of the DeleteOlderFiles and GetFileTime
    // tests, such as 2024-03-05, depend on the year-month-day order and the "-" set here.
    void SetUp() override {
        BuiltinFixture::SetUp();
        char16_t order[16] = {};
        char16_t separator[16] = {};
        VXGetOrderDateAndSeparator(order, separator, 16);
        saved_order_ = order;
        saved_separator_ = separator;
        VXSetOrderDateAndSeparator(u"YMD", u"-", 0);
    }
    // Puts back the format saved by SetUp, so that later tests don't inherit this one.
    void TearDown() override {
        VXSetOrderDateAndSeparator(saved_order_.c_str(), saved_separator_.c_str(), 0);
    }

    // A file of the temporary folder with the given bytes (folders made on the way).
    fs::path file(const fs::path& relative, std::string_view bytes = "x") const {
        // The parent folders are made before the write, so "tree/sub/deeper/c" needs no
        // preparation in the test. The default content of one byte serves tests that only look at
        // whether the file exists.
        const fs::path path = work.path() / relative;
        fs::create_directories(path.parent_path());
        write_bytes(path, bytes);
        return path;
    }
    // Touches nothing on the disk, so it also spells names that must be missing, such as
    // name("missing").
    std::u16string name(const fs::path& relative) const {
        return windows_path(work / relative.string());
    }

    test_support::TemporaryFolder work;

private:
    // Filled in SetUp before the format changes and read in TearDown.
    std::u16string saved_order_;
    std::u16string saved_separator_;
};

// Base and extension are matched separately against the target's last part. For data.txt and
// ab*.bak, "a" and "b" come from the pattern, "*" takes the found base from position 2 on, "ta",
// and the extension is the pattern's own: abta.bak. In new.t?t the "?" takes the "x" at its
// position in txt. The pattern's dot stays even when the found name has no extension, which gives
// "readme.".
TEST(FileNamePatternsTest, TargetNamesFollowThePatternPositionByPosition) {
    const struct {
        std::u16string_view found, target, expected;
    } cases[] = {
        {u"data.txt", u"\\dst\\*.*", u"\\dst\\data.txt"},
        {u"data.txt", u"\\dst\\ab*.bak", u"\\dst\\abta.bak"},
        {u"data.txt", u"\\dst\\new.t?t", u"\\dst\\new.txt"},
        {u"readme", u"\\dst\\*.*", u"\\dst\\readme."},
        {u"data.txt", u"copy.txt", u"copy.txt"},
        {u"data.txt", u"\\dst\\", u"\\dst\\"},
        {u"archive.tar.gz", u"\\dst\\*.*", u"\\dst\\archive.tar.gz"},
        // A "*" at position 8 or later goes on at the next position: the walk ends.
        {u"abcdefghijkl.txt", u"\\dst\\abcdefghi*.txt", u"\\dst\\abcdefghijkl.txt"},
        {u"abcdefghij.txt", u"\\dst\\abcdefgh*x.txt", u"\\dst\\abcdefghijx.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildWildcardTargetName(c.found, c.target), c.expected)
            << test_support::to_utf8(c.found) << " to " << test_support::to_utf8(c.target);
}

// The dot in the folder a.b must not count, and of the two dots in c.tar.gz the first one divides,
// so the extension keeps the second.
TEST(FileNamePatternsTest, SplitTakesTheFirstDotOfTheLastPart) {
    const CFileNameParts parts = SplitFilePath(u"\\a.b\\c.tar.gz");
    EXPECT_EQ(parts.base, u"c");
    EXPECT_EQ(parts.extension, u"tar.gz");
    EXPECT_EQ(SplitFilePath(u"readme").extension, u"");
}

// An existing folder as the target means "into it under the same name". The result is 1 for
// success and not a count: two files match here.
TEST_F(FileFunctionsTest, FileCopyIntoAFolderKeepsEveryName) {
    file("src/a.txt", "A");
    file("src/b.txt", "B");
    file("src/c.log", "C");
    fs::create_directory(work / "dst");
    const std::u16string source = name("src") + u"\\*.txt";
    const auto copied =
        evaluate(u"FileCopy(" + text_constant(source) + u", " + text_constant(name("dst")) + u")");
    EXPECT_EQ(copied.integer(), 1);
    EXPECT_EQ(copied.quality(), 192);
    // Without a time-out argument the call leaves no trace line; the timed call below leaves
    // exactly one.
    EXPECT_TRUE(copied.trace.empty());
    EXPECT_EQ(read_bytes(work / "dst" / "a.txt"), "A");
    EXPECT_EQ(read_bytes(work / "dst" / "b.txt"), "B");
    EXPECT_FALSE(fs::exists(work / "dst" / "c.log"));

    // With a time-out: the notice once, and the same copy.
    fs::remove_all(work / "dst");
    // The folder is emptied and made again so that b.txt can only come from the timed call. That
    // call also ends the target in "\", which must work like the name without it.
    fs::create_directory(work / "dst");
    const auto timed = evaluate(u"FileCopy(" + text_constant(source) + u", " +
                                text_constant(name("dst") + u"\\") + u", 5)");
    EXPECT_EQ(timed.integer(), 1);
    // An ASSERT, because reading trace[0] of an empty trace would be out of bounds.
    ASSERT_EQ(timed.trace.size(), 1u);
    EXPECT_EQ(timed.trace[0], u"FileCopy:The timeout parameter is not supported. The function "
                              u"will continue without it.");
    EXPECT_EQ(read_bytes(work / "dst" / "b.txt"), "B");

    // Into a name pattern, and onto one name.
    EXPECT_EQ(evaluate(u"FileCopy(" + text_constant(source) + u", " +
                       text_constant(name("dst") + u"\\*.bak") + u")")
                  .integer(),
              1);
    // The target *.bak keeps each found base and replaces the extension, so a.txt arrives as
    // a.bak.
    EXPECT_EQ(read_bytes(work / "dst" / "a.bak"), "A");
}

// The injected fault makes opening b.txt fail while it is in scope. The files are taken in the
// order a, b, c: a.txt is already copied and stays, and c.txt is never reached.
TEST_F(FileFunctionsTest, FileCopyStopsAtAFailedCopy) {
    file("src/a.txt", "A");
    file("src/b.txt", "B");
    file("src/c.txt", "C");
    fs::create_directory(work / "dst");
    platform::scoped_file_fault fault(platform::file_operation::open, 1, "b.txt");
    // Here 74 is the number of FileCopy. A direct call passes the arguments as values, without the
    // expression engine.
    const auto outcome = call(74, {text(name("src") + u"\\*.txt"), text(name("dst"))});
    EXPECT_EQ(outcome.type(), 1);
    EXPECT_EQ(outcome.integer(), 0);
    EXPECT_EQ(outcome.quality(), 0);
    EXPECT_TRUE(fs::exists(work / "dst" / "a.txt"));
    EXPECT_FALSE(fs::exists(work / "dst" / "c.txt"));
}

// All the calls answer integer 0, and the quality tells the reasons apart. A missing argument or a
// source that isn't a text gives quality 0, whereas an empty source, a pattern without a match and
// a name of 261 characters give 192.
TEST_F(FileFunctionsTest, FileCopyRefusesWrongArgumentsAndCopiesNothingForNoMatch) {
    fs::create_directory(work / "dst");
    const struct {
        std::vector<CMathValue> arguments;
        uint16_t quality;
    } cases[] = {
        {{text(name("src") + u"\\*.txt")}, 0},
        {{integer(1), text(name("dst"))}, 0},
        {{text(u""), text(name("dst"))}, 192},
        {{text(name("none") + u"\\*.txt"), text(name("dst"))}, 192},
        {{text(std::u16string(261, u'a')), text(name("dst"))}, 192},
    };
    for (const auto& c : cases) {
        const auto outcome = call(74, c.arguments);
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), 0);
        EXPECT_EQ(outcome.quality(), c.quality);
    }
}

// Unlike FileCopy, a rename (76) doesn't take an existing folder as "move into it": the call
// answers 0 and the file stays where it was.
TEST_F(FileFunctionsTest, FileRenameMovesFilesAndFoldersButNotOntoAFolder) {
    file("src/a.txt", "A");
    // A folder whose name matches *.txt, to show that the pattern moves folders along with files.
    fs::create_directories(work / "src" / "sub.txt");
    fs::create_directory(work / "dst");
    EXPECT_EQ(call(76, {text(name("src") + u"\\a.txt"), text(name("dst"))}).integer(), 0);
    EXPECT_TRUE(fs::exists(work / "src" / "a.txt"));

    // With *.* as the target, each entry keeps its name, so a.txt and the folder sub.txt both land
    // in dst.
    EXPECT_EQ(call(76, {text(name("src") + u"\\*.txt"), text(name("dst") + u"\\*.*")}).integer(),
              1);
    EXPECT_EQ(read_bytes(work / "dst" / "a.txt"), "A");
    EXPECT_TRUE(fs::is_directory(work / "dst" / "sub.txt"));
    EXPECT_FALSE(fs::exists(work / "src" / "a.txt"));
}

// A pattern without a folder is looked up in the application folder. The result is 1 although two
// files go, and 0 once nothing matches any more.
TEST_F(FileFunctionsTest, FileDeleteDeletesTheMatchesInTheApplicationFolder) {
    const fs::path folder = tags.product.application_folder();
    write_bytes(folder / "one.tmp", "1");
    write_bytes(folder / "two.tmp", "2");
    write_bytes(folder / "keep.txt", "3");
    EXPECT_EQ(evaluate(u"FileDelete(\"*.tmp\")").integer(), 1);
    EXPECT_FALSE(fs::exists(folder / "one.tmp"));
    EXPECT_FALSE(fs::exists(folder / "two.tmp"));
    EXPECT_TRUE(fs::exists(folder / "keep.txt"));
    EXPECT_EQ(evaluate(u"FileDelete(\"*.tmp\")").integer(), 0);
}

TEST_F(FileFunctionsTest, FindFileCountsTheFilesAndWritesTheirNames) {
    const fs::path folder = tags.product.application_folder();
    // Written in the order b, a, while the names are expected as a, b. The folder c.txt matches
    // the pattern too but isn't counted, so the result is 2 and not 3.
    write_bytes(folder / "b.txt", "1");
    write_bytes(folder / "a.txt", "2");
    fs::create_directory(folder / "c.txt");
    const auto found = evaluate(u"FindFile(\"*.txt\", \"Names\")");
    EXPECT_EQ(found.integer(), 2);
    // A bare "Names" starts filling at element 1. The call further down names "Names[0]" and so
    // starts at element 0.
    const CVar element1 = var(u"Names[1]");
    const CVar element2 = var(u"Names[2]");
    char16_t value[1100] = {};
    VXReadStringExt(&element1, value, 1025, nullptr, nullptr);
    EXPECT_EQ(std::u16string(value), u"a.txt");
    VXReadStringExt(&element2, value, 1025, nullptr, nullptr);
    EXPECT_EQ(std::u16string(value), u"b.txt");

    EXPECT_EQ(evaluate(u"FindFile(\"b.txt\", \"Names[0]\")").integer(), 1);
    const CVar element0 = var(u"Names[0]");
    VXReadStringExt(&element0, value, 1025, nullptr, nullptr);
    EXPECT_EQ(std::u16string(value), u"b.txt");

    const auto timed = evaluate(u"FindFile(\"*.txt\", \"Names\", 3)");
    EXPECT_EQ(timed.integer(), 2);
    ASSERT_EQ(timed.trace.size(), 1u);
    EXPECT_TRUE(timed.trace[0].starts_with(u"FindFile: The timeout parameter"));
    // Without arguments, and with an empty pattern, the answer is 0.
    EXPECT_EQ(call(77, {}).integer(), 0);
    EXPECT_EQ(call(77, {text(u"")}).integer(), 0);
}

// A trailing "\" turns an existing folder into a 0, and so does the name of a plain file. These
// are ordinary answers with quality 192; an empty or non-text name gives quality 0.
TEST_F(FileFunctionsTest, FindPathAnswersOnlyForAnExistingFolder) {
    fs::create_directory(work / "dir");
    file("plain.txt");
    const struct {
        std::u16string name;
        int32_t result;
        uint16_t quality;
    } cases[] = {
        {name("dir"), 1, 192},
        {name("dir") + u"\\", 0, 192},
        {name("plain.txt"), 0, 192},
        {name("missing"), 0, 192},
        {u"", 0, 0},
    };
    for (const auto& c : cases) {
        const auto outcome = call(186, {text(c.name)});
        EXPECT_EQ(outcome.integer(), c.result) << test_support::to_utf8(c.name);
        EXPECT_EQ(outcome.quality(), c.quality) << test_support::to_utf8(c.name);
    }
    EXPECT_EQ(call(186, {integer(1)}).quality(), 0);
}

TEST_F(FileFunctionsTest, DirCreateMakesOneFolderOrAFullPath) {
    const std::u16string deep = name("p") + u"\\q\\r";
    // Without the second argument only the last folder is made, and this fails because p and q
    // don't exist yet. With 1 the next call makes all three.
    EXPECT_EQ(call(233, {text(deep)}).integer(), 0);
    EXPECT_EQ(call(233, {text(deep), integer(1)}).integer(), 1);
    EXPECT_TRUE(fs::is_directory(work / "p" / "q" / "r"));
    EXPECT_EQ(call(233, {text(deep)}).integer(), 0) << "an existing folder";
    // The full-path mode refuses a bare name without any folder part.
    EXPECT_EQ(call(233, {text(u"abc"), integer(1)}).integer(), 0);
    EXPECT_EQ(call(233, {}).integer(), -1);
    // An explicit 0 acts like the omitted argument; the parent exists, so one folder is enough.
    EXPECT_EQ(call(233, {text(name("s")), integer(0)}).integer(), 1);
}

TEST_F(FileFunctionsTest, DirDeleteEmptiesTheTreeButLeavesDotFolders) {
    file("tree/a.txt");
    file("tree/sub/b.txt");
    file("tree/.keep/c.txt");
    // With 1 as the second argument, a folder that still has content is refused with -2 and
    // nothing in it is touched.
    EXPECT_EQ(call(234, {text(name("tree")), integer(1)}).integer(), -2);
    EXPECT_TRUE(fs::exists(work / "tree" / "a.txt"));
    // Without that argument the content is deleted, but .keep and its file survive. The tree can't
    // be removed then, which makes the result 0 although a.txt and sub are gone.
    EXPECT_EQ(call(234, {text(name("tree"))}).integer(), 0);
    EXPECT_TRUE(fs::exists(work / "tree" / ".keep" / "c.txt"));
    EXPECT_FALSE(fs::exists(work / "tree" / "a.txt"));
    EXPECT_FALSE(fs::exists(work / "tree" / "sub"));

    // With .keep removed by hand the tree is empty, so the mode that refused before now succeeds.
    fs::remove_all(work / "tree" / ".keep");
    EXPECT_EQ(call(234, {text(name("tree")), integer(1)}).integer(), 1);
    EXPECT_EQ(call(234, {text(name("tree"))}).integer(), 0) << "gone";
    EXPECT_EQ(call(234, {}).integer(), -1);
    EXPECT_EQ(call(234, {text(u"")}).integer(), -1);
}

// The links lead to a file of 5 bytes and the tree's own file has 2. A length (236) of 2.0 shows
// that neither link was followed: one followed would give 7, both 12. Deleting (234) removes the
// links themselves and leaves their targets.
TEST_F(FileFunctionsTest, FolderWalkNeverFollowsALink) {
    file("outside/precious.txt", "12345");
    file("tree/own.txt", "12");
    fs::create_directory_symlink(work / "outside", work / "tree" / "link");
    fs::create_symlink(work / "outside" / "precious.txt", work / "tree" / "file-link");
    EXPECT_DOUBLE_EQ(call(236, {text(name("tree"))}).real(), 2.0);
    EXPECT_EQ(call(234, {text(name("tree"))}).integer(), 1);
    EXPECT_FALSE(fs::exists(work / "tree"));
    EXPECT_EQ(read_bytes(work / "outside" / "precious.txt"), "12345");
}

// The sum covers every level: 3 + 4 + 2 = 9 bytes. The result is a real, type 2, also for the
// error values: -2.0 for a missing name and -1.0 without arguments. A file in place of a folder
// counts as 0.0.
TEST_F(FileFunctionsTest, DirLengthSumsTheFilesOfTheTree) {
    file("tree/a.txt", "123");
    file("tree/sub/b.txt", "4567");
    file("tree/sub/deeper/c", "89");
    const struct {
        std::u16string name;
        double length;
    } cases[] = {
        {name("tree"), 9.0},
        {name("tree") + u"\\a.txt", 0.0},
        {name("missing"), -2.0},
    };
    for (const auto& c : cases) {
        const auto outcome = call(236, {text(c.name)});
        EXPECT_EQ(outcome.type(), 2);
        EXPECT_DOUBLE_EQ(outcome.real(), c.length) << test_support::to_utf8(c.name);
    }
    EXPECT_DOUBLE_EQ(call(236, {}).real(), -1.0);
}

TEST_F(FileFunctionsTest, DirRenameJoinsItsTextsWithoutASeparator) {
    fs::create_directory(work / "x1");
    // The first text is put before both others: x + 1 is the old name and x + 2 the new one.
    EXPECT_EQ(evaluate(u"DirRename(" + text_constant(name("x")) + u", \"1\", \"2\")").integer(), 1);
    EXPECT_TRUE(fs::is_directory(work / "x2"));
    EXPECT_FALSE(fs::exists(work / "x1"));
    // A joined name beyond the path limit is not cut into another name.
    const std::u16string long_name(260, u'n');
    fs::create_directory(work / "x3");
    // The 260 letters alone reach the limit before the folder is added, so the call must fail and
    // leave x3 under its name.
    EXPECT_EQ(call(235, {text(name("x")), text(u"3"), text(long_name)}).integer(), 0);
    EXPECT_TRUE(fs::exists(work / "x3"));
}

TEST_F(FileFunctionsTest, DeleteOlderFilesKeepsTheGivenDateAndLater) {
    const fs::path old_file = file("logs/old.log");
    const fs::path same_day = file("logs/same.log");
    const fs::path newer = file("logs/new.log");
    // One second before the given date begins; the next stamp is its first instant. Together they
    // fix the limit at local midnight: 23:59:59 on the 4th is deleted, 00:00:00 on the 5th is
    // kept.
    const FILETIME old_time = local_time(2024, 3, 4, 23, 59, 59);
    const FILETIME day_time = local_time(2024, 3, 5, 0, 0, 0);
    const FILETIME new_time = local_time(2024, 3, 6, 12, 0, 0);
    platform::set_file_times(path_text(old_file), nullptr, &old_time);
    platform::set_file_times(path_text(same_day), nullptr, &day_time);
    platform::set_file_times(path_text(newer), nullptr, &new_time);
    // The text "x" is no date, so nothing may be deleted, not even the oldest file.
    EXPECT_EQ(call(187, {text(name("logs")), text(u"*.log"), text(u"x")}).integer(), 0);
    EXPECT_TRUE(fs::exists(old_file));
    const auto deleted =
        call(187, {text(name("logs") + u"\\"), text(u"*.log"), text(u"2024-03-05")});
    EXPECT_EQ(deleted.integer(), 1);
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_TRUE(fs::exists(same_day));
    EXPECT_TRUE(fs::exists(newer));
    EXPECT_EQ(call(187, {text(u""), text(u"*.log"), text(u"2024-03-05")}).quality(), 0);
}

// Format 0 gives date and time, 1 the date and 2 the time. Other formats, and a missing file, give
// an empty text rather than another type.
TEST_F(FileFunctionsTest, GetFileTimeFormatsTheLocalWriteTime) {
    const fs::path stamped = file("stamped.txt");
    const FILETIME written = local_time(2024, 3, 5, 8, 9, 10);
    platform::set_file_times(path_text(stamped), nullptr, &written);
    const struct {
        int format;
        std::u16string_view text;
    } cases[] = {
        {0, u"2024-03-05 08:09:10"}, {1, u"2024-03-05"}, {2, u"08:09:10"}, {3, u""}, {-1, u""}};
    for (const auto& c : cases) {
        const auto outcome = call(167, {text(name("stamped.txt")), integer(c.format)});
        EXPECT_EQ(outcome.type(), 3);
        EXPECT_EQ(outcome.text(), c.text) << c.format;
    }
    EXPECT_EQ(call(167, {text(name("missing.txt")), integer(0)}).text(), u"");
}

TEST_F(FileFunctionsTest, FileLengthAndAttributesDescribeTheEntry) {
    file("five.bin", "12345");
    fs::create_directory(work / "dir");
    EXPECT_EQ(call(92, {text(name("five.bin"))}).integer(), 5);
    EXPECT_EQ(call(92, {text(name("missing"))}).integer(), 0);
    EXPECT_EQ(call(92, {integer(3)}).integer(), 0);
    // These are the Windows attribute bits: 0x20 is archive and 0x10 directory. A missing entry
    // answers -1, which can't be confused with either.
    EXPECT_EQ(call(168, {text(name("five.bin"))}).integer(), 0x20);
    EXPECT_EQ(call(168, {text(name("dir"))}).integer(), 0x10);
    EXPECT_EQ(call(168, {text(name("missing"))}).integer(), -1);
    // Without the owner's write permission the read-only bit 0x01 joins the archive bit: 0x20 +
    // 0x01 = 0x21.
    fs::permissions(work / "five.bin", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(call(168, {text(name("five.bin"))}).integer(), 0x21);
}

TEST_F(FileFunctionsTest, FileLengthOfTwoGigabytesOrMoreIsTheLargestInteger) {
    // A sparse file: its length without its blocks.
    const fs::path big = file("big.bin", "");
    // 2147483658 bytes don't fit a 32-bit signed result and are capped instead of wrapping to a
    // negative length.
    fs::resize_file(big, (uint64_t(1) << 31) + 10);
    EXPECT_EQ(call(92, {text(name("big.bin"))}).integer(), 2147483647);
    // One byte below 2 GB is exactly the largest integer, so this answer is the true length and
    // equals the capped one.
    fs::resize_file(big, (uint64_t(1) << 31) - 1);
    EXPECT_EQ(call(92, {text(name("big.bin"))}).integer(), 2147483647);
}

} // namespace
