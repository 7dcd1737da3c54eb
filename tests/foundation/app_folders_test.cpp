// Tests of the folder set: composing a name with a folder, the product and application
// folders that start-up sets, the [Directory] overrides, the dump folder and the
// target list.
#include "foundation/app_folders.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::to_utf8;

// UTF-8 text lets a failed comparison print in readable form. It is used on both sides, so
// equality is not affected.
std::string describe(std::u16string_view text) {
    return to_utf8(text);
}

// Puts DefaultDumpFolder back after a test that ran InitAppPath.
class DumpFolderGuard {
public:
    // Keeps a copy of the text, because InitAppPath overwrites the value behind
    // DefaultDumpFolder(). The destructor assigns through the same call, so later tests see the
    // earlier folder.
    DumpFolderGuard() : saved_(DefaultDumpFolder()) {}
    ~DumpFolderGuard() { DefaultDumpFolder() = saved_; }

private:
    std::u16string saved_;
};

struct TextCase {
    const char* label;
    std::u16string text;
    std::u16string expected;
};

// A drive is a letter followed by a colon, so "1:x\\y" keeps its colon and just has its backslash
// turned. Dropping the drive does not make a path absolute: "D:data\\a" becomes the relative
// "data/a".
TEST(NativePathTextTest, DropsTheDriveAndWritesSlashes) {
    const TextCase cases[] = {
        {"drive and backslashes", u"C:\\Apps\\Demo\\", u"/Apps/Demo/"},
        {"lower-case drive", u"d:\\x.txt", u"/x.txt"},
        {"drive-relative", u"D:data\\a", u"data/a"},
        {"mixed separators", u"/opt/product\\Apps\\Demo/screen/",
         u"/opt/product/Apps/Demo/screen/"},
        {"already native", u"/opt/product/", u"/opt/product/"},
        {"a colon that is no drive", u"1:x\\y", u"1:x/y"},
        {"empty", u"", u""},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(describe(native_path_text(c.text)), describe(c.expected)) << c.label;
}

struct FolderCase {
    const char* label;
    std::u16string folder;
    std::u16string product;
    std::u16string expected;
};

// The drive goes and backslashes turn first; what then begins with a slash is absolute and ignores
// the product folder. Anything else is put behind the product folder, with a separator added if it
// lacks one: "rel" with "/P" gives "/P/rel". Dots are not resolved, so "..\\screens\\" gives
// "/P/../screens/". An empty folder stays empty and does not become the product folder.
TEST(InterpretedPathTextTest, OneRuleForEveryForm) {
    const FolderCase cases[] = {
        {"absolute with a drive", u"C:\\App\\", u"/P/", u"/App/"},
        {"drive, no separator", u"S:\\scr", u"/P/", u"/scr"},
        {"native absolute", u"/data/history", u"/P/", u"/data/history"},
        {"leading backslash is absolute", u"\\tmp\\x\\Apps\\Big", u"/P/", u"/tmp/x/Apps/Big"},
        {"leading backslash is absolute whatever it names", u"\\Windows", u"/opt/product/",
         u"/Windows"},
        {"relative to the product folder", u"rel\\db\\", u"/P/", u"/P/rel/db/"},
        {"relative, product folder without separator", u"rel", u"/P", u"/P/rel"},
        {"drive-relative is relative once the drive is dropped", u"D:data\\a", u"/P/",
         u"/P/data/a"},
        {"..\\ relative to the product folder", u"..\\screens\\", u"C:\\P\\", u"/P/../screens/"},
        {"../ relative to the product folder", u"../screens/", u"/P/", u"/P/../screens/"},
        {"a dot in the name changes nothing", u"a.b/", u"/P/", u"/P/a.b/"},
        {"a colon that is no drive", u"1:x\\y", u"/P/", u"/P/1:x/y"},
        {"relative, empty product folder", u"..\\s\\", u"", u"../s/"},
        {"empty", u"", u"/P/", u""},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(describe(interpreted_path_text(c.folder, c.product)), describe(c.expected))
            << c.label;
}

// An expected value of nullopt means that the composition is refused, which differs from an empty
// result.
struct ComposeCase {
    const char* label;
    std::u16string folder;
    std::u16string name;
    std::optional<std::u16string> expected;
};

// An absolute name, or one with a drive and a separator, replaces the folder. A relative folder
// stays relative here, unlike in interpreted_path_text, because stored folders have been
// interpreted already. An empty folder is refused even when the name is absolute and would not
// need it.
TEST(ComposeFolderPathTest, FollowsTheFolderAndNameForms) {
    const ComposeCase cases[] = {
        {"relative name in an absolute folder", u"/App/database/", u"tagl.txt",
         u"/App/database/tagl.txt"},
        {"name with a drive", u"/App/database/", u"D:\\x.txt", u"/x.txt"},
        {"name beginning with a backslash", u"/App/database/", u"\\x.txt", u"/x.txt"},
        {"name beginning with a slash", u"/App/database/", u"/x.txt", u"/x.txt"},
        {"name with backslashes", u"/App/database/", u"sub\\tagl.txt",
         u"/App/database/sub/tagl.txt"},
        {"folder without its separator", u"/scr", u"a.scr", u"/scr/a.scr"},
        {"folder in its Windows form", u"C:\\App\\", u"a.scr", u"/App/a.scr"},
        {"relative folder", u"data", u"a.txt", u"data/a.txt"},
        {"a stored folder is not interpreted again", u"/.hidden/", u"a", u"/.hidden/a"},
        {"empty name", u"/App/", u"", std::nullopt},
        {"empty folder", u"", u"a.txt", std::nullopt},
        {"empty folder, absolute name", u"", u"/a.txt", std::nullopt},
    };
    for (const ComposeCase& c : cases) {
        const std::optional<std::u16string> result = composed_folder_path(c.folder, c.name);
        // Stops the test on a mismatch, so that the expected value is not read below when it holds
        // nothing.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.label;
        if (result) {
            EXPECT_EQ(describe(*result), describe(*c.expected)) << c.label;
        }
    }
}

// The limit is 260 units including the terminator. The folder "/f/" takes 3, so a name of 256
// gives 259 characters and fits, while 257 gives 260 and leaves no room for the terminator.
TEST(ComposeFolderPathTest, WritesAtMost259CharactersAndNeverPastTheBuffer) {
    const std::u16string folder = u"/f/";
    struct LengthCase {
        const char* label;
        size_t name_length;
        bool fits;
    };
    const LengthCase cases[] = {{"258 characters", 255, true},
                                {"259 characters", 256, true},
                                {"260 characters", 257, false}};
    for (const LengthCase& c : cases) {
        // One element longer than the limit, so that buffer[260] can show a write past the end
        // without the test itself reading outside the array.
        char16_t buffer[261];
        // The marker has to be set again for every case, since an earlier success leaves a path in
        // its own buffer and the refusal check relies on finding '#' in the first element.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const std::u16string name(c.name_length, u'n');
        char16_t* result = ComposeFolderPath(folder, name.c_str(), buffer);
        if (c.fits) {
            EXPECT_EQ(result, buffer) << c.label;
            EXPECT_EQ(std::u16string(buffer), folder + name) << c.label;
        } else {
            EXPECT_EQ(result, nullptr) << c.label;
            EXPECT_EQ(buffer[0], u'#') << c.label << ": the buffer is untouched";
        }
        // Checked after success and refusal alike.
        EXPECT_EQ(buffer[260], u'#') << c.label << ": nothing past 260 characters";
    }
}

TEST(ComposeFolderPathTest, NullArgumentsGiveNull) {
    // The initializer sets the first element to '#' and the rest to zero, which is enough because
    // the checks below read just buffer[0].
    char16_t buffer[260] = {u'#'};
    EXPECT_EQ(ComposeFolderPath(u"/f/", nullptr, buffer), nullptr);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(ComposeFolderPath(u"/f/", u"a", nullptr), nullptr);
    // An empty name is refused like a null one, and the buffer again keeps its content.
    EXPECT_EQ(ComposeFolderPath(u"/f/", u"", buffer), nullptr);
    EXPECT_EQ(buffer[0], u'#');
}

TEST(CopyPathToBufferTest, RefusesTextsThatDoNotFit) {
    char16_t buffer[261];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // 259 characters fill elements 0 to 258, and the terminator lands in element 259, the last one
    // allowed.
    EXPECT_EQ(copy_path_to_buffer(std::u16string(259, u'a'), buffer), buffer);
    EXPECT_EQ(buffer[259], u'\0');
    // Refilled because the successful copy left 'a' in the first element, where the refusal is
    // checked.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(copy_path_to_buffer(std::u16string(260, u'a'), buffer), nullptr);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(copy_path_to_buffer(u"x", nullptr), nullptr);
}

TEST(InitVoxTanePathTest, SetsProductBinAndDriverFolders) {
    ProductFolder product;
    const std::u16string root = path_text(product.root());
    const std::u16string host = path_text(product.host_path());
    CApplicationFolders folders;

    // The root comes without a final separator and is stored with one, the form that the other
    // folders are built on.
    folders.InitVoxTanePath(root, host);
    EXPECT_EQ(folders.product_folder, root + u"/");
    EXPECT_EQ(folders.bin_folder, path_text(product.bin()) + u"/");
    EXPECT_EQ(folders.driver_folder, folders.bin_folder) << "no Drv folder: the bin folder";

    // Created between the two calls, so the same object shows both outcomes: the bin folder while
    // Drv is absent, then Drv itself. The second call looks the folder up again and replaces the
    // earlier value.
    fs::create_directory(product.root() / "Drv");
    folders.InitVoxTanePath(root + u"/", host);
    EXPECT_EQ(folders.product_folder, root + u"/") << "a final separator is not doubled";
    EXPECT_EQ(folders.driver_folder, root + u"/Drv/");
}

TEST(InitVoxTanePathTest, FindsTheDriverFolderIgnoringCase) {
    ProductFolder product;
    fs::create_directory(product.root() / "DRV");
    CApplicationFolders folders;
    folders.InitVoxTanePath(path_text(product.root()) + u"\\", path_text(product.host_path()));
    EXPECT_EQ(folders.product_folder, path_text(product.root()) + u"/")
        << "a final backslash is the folder's separator, stored as a slash";
    // The disk has DRV, yet the stored path uses the fixed spelling Drv; the search ignores case
    // but does not copy the name it found.
    EXPECT_EQ(folders.driver_folder, path_text(product.root()) + u"/Drv/");
}

// The bin folder is the host path up to and including its last separator, in native form, and does
// not depend on the product folder. These paths need not exist. A host path with no separator has
// no folder part, so the bin folder is empty.
TEST(InitVoxTanePathTest, TextFormsOfTheHostPath) {
    struct HostCase {
        const char* label;
        std::u16string host;
        std::u16string bin;
    };
    const HostCase cases[] = {
        {"backslashes and a drive", u"C:\\PRODUCT\\BIN\\HOST.EXE", u"/PRODUCT/BIN/"},
        {"slashes", u"/opt/product/bin/vxhost", u"/opt/product/bin/"},
        {"no separator", u"vxhost", u""},
        {"empty", u"", u""},
    };
    for (const HostCase& c : cases) {
        CApplicationFolders folders;
        folders.InitVoxTanePath(u"", c.host);
        // An empty product folder must not gain a separator, since "/" would name the root of the
        // file system.
        EXPECT_EQ(folders.product_folder, u"") << c.label << ": the empty folder stays empty";
        EXPECT_EQ(describe(folders.bin_folder), describe(c.bin)) << c.label;
    }
}

class InitAppPathTest : public ::testing::Test {
protected:
    // InitAppPath reads the product folder, to resolve relative overrides, and the application
    // file, for its [Directory] section, so both are set before a test calls it. The application
    // path is left without a final separator, which the call has to add.
    void SetUp() override {
        folders.product_folder = path_text(product.root()) + u"/";
        folders.application_file = path_text(product.application_file());
        application = path_text(product.application_folder());
    }

    // Appends the section to the default application file and writes the whole file again. Call it
    // before InitAppPath, and end the given lines with "\r\n".
    void write_directory_section(std::u16string_view lines) const {
        product.write_application_file(ProductFolder::default_application_file() +
                                       u"[Directory]\r\n" + std::u16string(lines));
    }

    // Declared first so that it saves the dump folder before the other members exist and restores
    // it after they are gone.
    DumpFolderGuard dump_guard;
    ProductFolder product;
    CApplicationFolders folders;
    std::u16string application;
};

TEST_F(InitAppPathTest, DefaultsUnderTheApplicationFolder) {
    folders.InitAppPath(application);
    const std::u16string base = application + u"/";
    EXPECT_EQ(folders.application_folder, base);
    EXPECT_EQ(folders.screen_folder, base + u"screen/");
    EXPECT_EQ(folders.database_folder, base + u"database/");
    EXPECT_EQ(folders.config_folder, base + u"config/");
    // Database and security share a default, but the override test shows that moving the database
    // leaves security where it was.
    EXPECT_EQ(folders.security_folder, base + u"database/") << "security shares the database";
    EXPECT_EQ(folders.history_folder, base + u"hst/");
    EXPECT_EQ(folders.alarm_folder, base + u"alarm/");
    EXPECT_EQ(folders.symbol_folder, base + u"symbol/");
    EXPECT_EQ(folders.web_folder, base + u"web/");
    EXPECT_EQ(DefaultDumpFolder(), base + u"web/Dump/");
}

// Overrides follow the rule of interpreted_path_text and then get a final separator: "S:\\scr"
// becomes "/scr/", and "..\\alarms\\" goes behind the product folder. A key with an empty value
// empties its folder, while an absent key, here Security, keeps the default.
TEST_F(InitAppPathTest, DirectoryOverridesAreStoredNative) {
    write_directory_section(u"Screen=S:\\scr\r\n"
                            u"Database=rel\\db\\\r\n"
                            u"Config=\r\n"
                            u"Hst=/data/history\r\n"
                            u"Alarm=..\\alarms\\\r\n"
                            u"Symbol=/data/symbols/\r\n"
                            u"Web=/ignored/\r\n");
    // The application folder is passed with its separator here and without it in the defaults
    // test; both forms lead to the same base.
    folders.InitAppPath(application + u"/");
    const std::u16string base = application + u"/";
    const std::u16string product_folder = folders.product_folder;
    struct OverrideCase {
        const char* label;
        // A reference to the member of folders, so the table shows the values that InitAppPath
        // stored and must be used while folders exists.
        const std::u16string& folder;
        std::u16string expected;
    };
    const OverrideCase cases[] = {
        {"Screen loses its drive, gets its separator", folders.screen_folder, u"/scr/"},
        {"Database relative to the product", folders.database_folder, product_folder + u"rel/db/"},
        {"Config empty value empties the folder", folders.config_folder, u""},
        {"Security absent keeps its default", folders.security_folder, base + u"database/"},
        {"Hst absolute", folders.history_folder, u"/data/history/"},
        {"Alarm relative to the product", folders.alarm_folder, product_folder + u"../alarms/"},
        {"Symbol absolute with separator", folders.symbol_folder, u"/data/symbols/"},
        {"Web has no override", folders.web_folder, base + u"web/"},
    };
    for (const OverrideCase& c : cases)
        EXPECT_EQ(describe(c.folder), describe(c.expected)) << c.label;
}

// Two files in the same application folder name different screen folders. The result follows
// application_file, not the folder's default file.
TEST_F(InitAppPathTest, OverridesComeFromTheChosenApplicationFile) {
    write_directory_section(u"Screen=/from/demo/\r\n");
    const fs::path other = product.application_folder() / "Other.app";
    test_support::write_text_file(other, u"[Directory]\r\nScreen=/from/other/\r\n");
    folders.application_file = path_text(other);
    folders.InitAppPath(application);
    EXPECT_EQ(folders.screen_folder, u"/from/other/");
}

TEST_F(InitAppPathTest, CreatesTheDumpFolder) {
    // Removed first, so that finding the folder afterwards proves that InitAppPath made it.
    fs::remove_all(product.application_subfolder("web/Dump"));
    folders.InitAppPath(application);
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    // An existing folder is fine.
    folders.InitAppPath(application);
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    EXPECT_EQ(DefaultDumpFolder(), application + u"/web/Dump/");
}

// The dump folder is made one level deep, so without a web folder nothing is created and the call
// still completes. DefaultDumpFolder is set all the same, so having a value there does not mean
// that the folder exists.
TEST_F(InitAppPathTest, MissingWebFolderIsIgnored) {
    fs::remove_all(product.application_subfolder("web"));
    folders.InitAppPath(application);
    EXPECT_FALSE(fs::exists(product.application_subfolder("web")));
    EXPECT_EQ(DefaultDumpFolder(), application + u"/web/Dump/");
}

TEST_F(InitAppPathTest, ProductRelativeApplicationFolderPutsDumpsUnderTheProduct) {
    // The web folder must be there beforehand, because InitAppPath adds just the Dump level below
    // it.
    fs::create_directories(product.root() / "Windows" / "web");
    folders.application_file = path_text(product.root() / "Windows" / "Demo.app");
    // A relative application folder is resolved against the product folder, not the current
    // directory, and the web and dump folders follow from the result.
    folders.InitAppPath(u"Windows");
    EXPECT_EQ(folders.application_folder, path_text(product.root()) + u"/Windows/");
    EXPECT_EQ(folders.web_folder, path_text(product.root()) + u"/Windows/web/");
    EXPECT_EQ(DefaultDumpFolder(), path_text(product.root()) + u"/Windows/web/Dump/");
    EXPECT_TRUE(fs::is_directory(product.root() / "Windows" / "web" / "Dump"));
}

// An empty application folder is not replaced by the product folder. The subfolders then become
// plain relative names such as "screen/", with no leading slash that would place them at the root.
TEST_F(InitAppPathTest, EmptyApplicationFolder) {
    folders.application_file = path_text(product.root() / "missing.app");
    folders.InitAppPath(u"");
    EXPECT_EQ(folders.application_folder, u"");
    EXPECT_EQ(folders.screen_folder, u"screen/");
}

TEST(TargetListTest, SelectsTheFirstRowWithTheProductID) {
    CApplicationFolders folders;
    EXPECT_FALSE(folders.SelectTargetByProductID(0)) << "no rows";
    const uint16_t product_ids[] = {10, 20, 20, 30};
    for (int row = 0; row < 4; ++row)
        folders.targets[row].ProductID = product_ids[row];
    // Four rows are filled but three are counted, so the row with 30 holds a matching value that
    // the search must not reach.
    folders.target_count = 3;

    EXPECT_TRUE(folders.SelectTargetByProductID(20));
    // The ID 20 stands in rows 1 and 2, and the first of them is taken.
    EXPECT_EQ(folders.selected_target, 1);
    EXPECT_FALSE(folders.SelectTargetByProductID(30)) << "rows beyond the count are not read";
    // A failed search leaves the earlier selection in place.
    EXPECT_EQ(folders.selected_target, 1);
    // 65556 is 65536 + 20, so cutting it to 16 bits would wrongly match the rows with 20.
    EXPECT_FALSE(folders.SelectTargetByProductID(65556)) << "no 16-bit wrap";
    EXPECT_TRUE(folders.SelectTargetByProductID(10));
    EXPECT_EQ(folders.selected_target, 0);

    // A count of 40 is larger than the table. The search stops after 32 rows, and index 31 is the
    // last one it may read.
    folders.target_count = 40;
    folders.targets[31].ProductID = 99;
    EXPECT_TRUE(folders.SelectTargetByProductID(99)) << "a count above 32 reads 32 rows";
    EXPECT_EQ(folders.selected_target, 31);
}

} // namespace
