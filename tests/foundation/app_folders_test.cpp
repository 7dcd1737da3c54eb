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

std::string describe(std::u16string_view text) {
    return to_utf8(text);
}

// Puts DefaultDumpFolder back after a test that ran InitAppPath.
class DumpFolderGuard {
public:
    DumpFolderGuard() : saved_(DefaultDumpFolder()) {}
    ~DumpFolderGuard() { DefaultDumpFolder() = saved_; }

private:
    std::u16string saved_;
};

struct ComposeCase {
    const char* label;
    std::u16string folder;
    std::u16string name;
    std::u16string product;
    std::optional<std::u16string> expected;
};

TEST(ComposeFolderPathTest, FollowsTheFolderAndNameForms) {
    const ComposeCase cases[] = {
        {"relative name in an absolute folder", u"/App/database/", u"tagl.txt", u"/P/",
         u"/App/database/tagl.txt"},
        {"name with a drive", u"/App/database/", u"D:\\x.txt", u"/P/", u"D:\\x.txt"},
        {"name beginning with a backslash", u"/App/database/", u"\\x.txt", u"/P/", u"\\x.txt"},
        {"name beginning with a slash", u"/App/database/", u"/x.txt", u"/P/", u"/x.txt"},
        {"folder without its separator", u"S:\\scr", u"a.scr", u"/P/", u"S:\\scr/a.scr"},
        {"folder ending in a backslash", u"C:\\App\\", u"a.scr", u"/P/", u"C:\\App\\a.scr"},
        {"relative folder", u"data", u"a.txt", u"/P/", u"data/a.txt"},
        {"..\\ relative to the product folder", u"..\\screens\\", u"a.scr", u"C:\\P\\",
         u"C:\\P\\..\\screens\\a.scr"},
        {"../ relative to the product folder", u"../screens/", u"a.scr", u"/P/",
         u"/P/../screens/a.scr"},
        {"\\ folder drops the product's separator", u"\\screens\\", u"a.scr", u"/P/",
         u"/P\\screens\\a.scr"},
        {"\\Windows folder under the product", u"\\Windows/web/", u"Dump/", u"/opt/product/",
         u"/opt/product\\Windows/web/Dump/"},
        {"\\ folder after a product folder without separator", u"\\screens\\", u"a.scr", u"/P",
         u"/P\\screens\\a.scr"},
        {"product-relative folder without its separator", u"..\\screens", u"a.scr", u"/P/",
         u"/P/..\\screens/a.scr"},
        {"second character '.' counts as product-relative", u"a.b/", u"x", u"/P/", u"/P/a.b/x"},
        {"product-relative folder, absolute name", u"..\\screens\\", u"\\x.scr", u"/P/",
         u"\\x.scr"},
        {"product-relative folder, name with a drive", u"..\\screens\\", u"D:x.scr", u"/P/",
         u"D:x.scr"},
        {"product-relative folder, empty product folder", u"..\\s\\", u"a", u"", u"..\\s\\a"},
        {"empty name", u"/App/", u"", u"/P/", std::nullopt},
        {"empty folder", u"", u"a.txt", u"/P/", std::nullopt},
        {"empty folder, absolute name", u"", u"/a.txt", u"/P/", std::nullopt},
    };
    for (const ComposeCase& c : cases) {
        const std::optional<std::u16string> result =
            composed_folder_path(c.folder, c.name, c.product);
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.label;
        if (result) {
            EXPECT_EQ(describe(*result), describe(*c.expected)) << c.label;
        }
    }
}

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
        char16_t buffer[261];
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        const std::u16string name(c.name_length, u'n');
        char16_t* result = ComposeFolderPath(folder, name.c_str(), buffer, u"/P/");
        if (c.fits) {
            EXPECT_EQ(result, buffer) << c.label;
            EXPECT_EQ(std::u16string(buffer), folder + name) << c.label;
        } else {
            EXPECT_EQ(result, nullptr) << c.label;
            EXPECT_EQ(buffer[0], u'#') << c.label << ": the buffer is untouched";
        }
        EXPECT_EQ(buffer[260], u'#') << c.label << ": nothing past 260 characters";
    }
}

TEST(ComposeFolderPathTest, NullArgumentsGiveNull) {
    char16_t buffer[260] = {u'#'};
    EXPECT_EQ(ComposeFolderPath(u"/f/", nullptr, buffer, u"/P/"), nullptr);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(ComposeFolderPath(u"/f/", u"a", nullptr, u"/P/"), nullptr);
    EXPECT_EQ(ComposeFolderPath(u"/f/", u"", buffer, u"/P/"), nullptr);
    EXPECT_EQ(buffer[0], u'#');
}

TEST(CopyPathToBufferTest, RefusesTextsThatDoNotFit) {
    char16_t buffer[261];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(copy_path_to_buffer(std::u16string(259, u'a'), buffer), buffer);
    EXPECT_EQ(buffer[259], u'\0');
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

    folders.InitVoxTanePath(root, host);
    EXPECT_EQ(folders.product_folder, root + u"/");
    EXPECT_EQ(folders.bin_folder, path_text(product.bin()) + u"/");
    EXPECT_EQ(folders.driver_folder, folders.bin_folder) << "no Drv folder: the bin folder";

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
    EXPECT_EQ(folders.product_folder, path_text(product.root()) + u"\\")
        << "a final backslash is the folder's separator";
    EXPECT_EQ(folders.driver_folder, path_text(product.root()) + u"\\Drv/");
}

TEST(InitVoxTanePathTest, TextFormsOfTheHostPath) {
    struct HostCase {
        const char* label;
        std::u16string host;
        std::u16string bin;
    };
    const HostCase cases[] = {
        {"backslashes", u"C:\\PRODUCT\\BIN\\HOST.EXE", u"C:\\PRODUCT\\BIN\\"},
        {"slashes", u"/opt/product/bin/vxhost", u"/opt/product/bin/"},
        {"no separator", u"vxhost", u""},
        {"empty", u"", u""},
    };
    for (const HostCase& c : cases) {
        CApplicationFolders folders;
        folders.InitVoxTanePath(u"", c.host);
        EXPECT_EQ(folders.product_folder, u"") << c.label << ": the empty folder stays empty";
        EXPECT_EQ(describe(folders.bin_folder), describe(c.bin)) << c.label;
    }
}

class InitAppPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        folders.product_folder = path_text(product.root()) + u"/";
        folders.application_file = path_text(product.application_file());
        application = path_text(product.application_folder());
    }

    void write_directory_section(std::u16string_view lines) const {
        product.write_application_file(ProductFolder::default_application_file() +
                                       u"[Directory]\r\n" + std::u16string(lines));
    }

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
    EXPECT_EQ(folders.security_folder, base + u"database/") << "security shares the database";
    EXPECT_EQ(folders.history_folder, base + u"hst/");
    EXPECT_EQ(folders.alarm_folder, base + u"alarm/");
    EXPECT_EQ(folders.symbol_folder, base + u"symbol/");
    EXPECT_EQ(folders.web_folder, base + u"web/");
    EXPECT_EQ(DefaultDumpFolder(), base + u"web/Dump/");
}

TEST_F(InitAppPathTest, DirectoryOverridesReplaceFoldersUnchanged) {
    write_directory_section(u"Screen=S:\\scr\r\n"
                            u"Database=rel\\db\\\r\n"
                            u"Config=\r\n"
                            u"Hst=/data/history\r\n"
                            u"Alarm=..\\alarms\\\r\n"
                            u"Symbol=/data/symbols/\r\n"
                            u"Web=/ignored/\r\n");
    folders.InitAppPath(application + u"/");
    const std::u16string base = application + u"/";
    struct FolderCase {
        const char* label;
        const std::u16string& folder;
        std::u16string expected;
    };
    const FolderCase cases[] = {
        {"Screen gets its separator", folders.screen_folder, u"S:\\scr/"},
        {"Database kept as written", folders.database_folder, u"rel\\db\\"},
        {"Config empty value empties the folder", folders.config_folder, u""},
        {"Security absent keeps its default", folders.security_folder, base + u"database/"},
        {"Hst absolute", folders.history_folder, u"/data/history/"},
        {"Alarm relative to the product", folders.alarm_folder, u"..\\alarms\\"},
        {"Symbol absolute with separator", folders.symbol_folder, u"/data/symbols/"},
        {"Web has no override", folders.web_folder, base + u"web/"},
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(describe(c.folder), describe(c.expected)) << c.label;
}

TEST_F(InitAppPathTest, OverridesComeFromTheChosenApplicationFile) {
    write_directory_section(u"Screen=/from/demo/\r\n");
    const fs::path other = product.application_folder() / "Other.app";
    test_support::write_text_file(other, u"[Directory]\r\nScreen=/from/other/\r\n");
    folders.application_file = path_text(other);
    folders.InitAppPath(application);
    EXPECT_EQ(folders.screen_folder, u"/from/other/");
}

TEST_F(InitAppPathTest, CreatesTheDumpFolder) {
    fs::remove_all(product.application_subfolder("web/Dump"));
    folders.InitAppPath(application);
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    // An existing folder is fine.
    folders.InitAppPath(application);
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    EXPECT_EQ(DefaultDumpFolder(), application + u"/web/Dump/");
}

TEST_F(InitAppPathTest, MissingWebFolderIsIgnored) {
    fs::remove_all(product.application_subfolder("web"));
    folders.InitAppPath(application);
    EXPECT_FALSE(fs::exists(product.application_subfolder("web")));
    EXPECT_EQ(DefaultDumpFolder(), application + u"/web/Dump/");
}

TEST_F(InitAppPathTest, ProductRelativeApplicationFolderPutsDumpsUnderTheProduct) {
    fs::create_directories(product.root() / "Windows" / "web");
    folders.application_file = u"\\Windows\\Demo.app";
    folders.InitAppPath(u"\\Windows");
    EXPECT_EQ(folders.web_folder, u"\\Windows/web/");
    EXPECT_EQ(DefaultDumpFolder(), path_text(product.root()) + u"\\Windows/web/Dump/");
    EXPECT_TRUE(fs::is_directory(product.root() / "Windows" / "web" / "Dump"));
}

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
    folders.target_count = 3;

    EXPECT_TRUE(folders.SelectTargetByProductID(20));
    EXPECT_EQ(folders.selected_target, 1);
    EXPECT_FALSE(folders.SelectTargetByProductID(30)) << "rows beyond the count are not read";
    EXPECT_EQ(folders.selected_target, 1);
    EXPECT_FALSE(folders.SelectTargetByProductID(65556)) << "no 16-bit wrap";
    EXPECT_TRUE(folders.SelectTargetByProductID(10));
    EXPECT_EQ(folders.selected_target, 0);

    folders.target_count = 40;
    folders.targets[31].ProductID = 99;
    EXPECT_TRUE(folders.SelectTargetByProductID(99)) << "a count above 32 reads 32 rows";
    EXPECT_EQ(folders.selected_target, 31);
}

} // namespace
