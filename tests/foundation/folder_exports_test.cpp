// Tests of the AP exports on a product folder in a fresh temporary directory: composing
// names with each folder, the folder setters and getters, the two INI files, the
// target row selection and the exports that leave RuntimeLock.
#include "exports/ap.h"
#include "exports/ho.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/message_box.h"
#include "platform/process.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::to_utf8;

// Turns an export's result into UTF-8 for comparing by content and for readable failure messages.
// A null pointer becomes "(null)", so a refused call can't pass as one that gave the empty text.
std::string describe(const char16_t* text) {
    return text == nullptr ? std::string("(null)") : to_utf8(text);
}

// The application object's folders, options and dump folder as a test found them,
// put back when it ends.
class AppStateGuard {
public:
    // Copies all three by value before the test changes them. The folders object also carries the
    // INI paths and the target rows, so tests may change those fields freely.
    AppStateGuard()
        : folders_(GetVoxtaneApp().m_folders), options_(GetVoxtaneApp().m_startupOptions),
          dump_folder_(DefaultDumpFolder()) {}
    // Assigns the whole objects back, so a test that stops at a failed ASSERT still leaves the
    // next one the state it started from.
    ~AppStateGuard() {
        GetVoxtaneApp().m_folders = folders_;
        GetVoxtaneApp().m_startupOptions = options_;
        DefaultDumpFolder() = dump_folder_;
    }

private:
    CApplicationFolders folders_;
    CStartupOptions options_;
    std::u16string dump_folder_;
};

// A started product: program INI and application file chosen, product and
// application folders set through the exports.
class FolderExportsTest : public ::testing::Test {
protected:
    // The order matters. APInitAppPath reads the [Directory] section of the chosen application
    // file, so the file paths are set first, and relative entries there resolve against the
    // product folder, so APInitVoxTanePath runs before it.
    void SetUp() override {
        folders().program_ini_path = path_text(product.program_ini());
        folders().application_file = path_text(product.application_file());
        platform::set_host_executable_path(path_text(product.host_path()));
        APInitVoxTanePath(root().c_str());
        APInitAppPath(application().c_str());
    }

    // The host path is held by the platform layer, outside what AppStateGuard restores, so it is
    // cleared here.
    void TearDown() override { platform::set_host_executable_path(u""); }

    static CApplicationFolders& folders() { return GetVoxtaneApp().m_folders; }
    std::u16string root() const { return path_text(product.root()); }
    std::u16string application() const { return path_text(product.application_folder()); }

    // Chooses a new application file with the sample's sections and `extra`: the INI
    // cache keeps what it parsed of the file chosen at SetUp.
    void use_application_file(std::u16string_view extra) {
        // The counter is raised before use, so the first file of a test is Test1.app and the next
        // Test2.app. A new name is what gets past the cached content.
        const fs::path file =
            product.application_folder() / ("Test" + std::to_string(++file_number) + ".app");
        test_support::write_text_file(file, ProductFolder::default_application_file() +
                                                std::u16string(extra));
        // Changes just the file that is read. The folders keep their values from SetUp until the
        // test calls APInitAppPath again, which a new [Directory] section needs to take effect.
        folders().application_file = path_text(file);
    }

    int file_number = 0;

    // Declared before the product folder so that it is constructed first and destroyed last: it
    // copies the state before SetUp changes it and puts it back after TearDown has run.
    AppStateGuard guard;
    ProductFolder product;
    // One unit more than the 260 the exports may fill (259 characters and the terminator). Index
    // 260 serves as a sentinel that tests set to '#' and check afterwards.
    char16_t buffer[261] = {};
};

using ComposeExport = char16_t* (*)(const char16_t*, char16_t*);

// Runs the same four calls on each export: a plain name, an empty name, a null name and a null
// buffer. The expected folders show two shared defaults: security names go to database/, and
// driver names go to the bin folder while the product has no Drv folder.
TEST_F(FolderExportsTest, EachComposingExportUsesItsFolder) {
    const std::u16string app = application() + u"/";
    const std::u16string product_folder = root() + u"/";
    struct ExportCase {
        const char* label;
        ComposeExport compose;
        std::u16string folder;
    };
    const ExportCase cases[] = {
        {"APAppPath", APAppPath, app},
        {"APAppScreenPath", APAppScreenPath, app + u"screen/"},
        {"APAppWebPath", APAppWebPath, app + u"web/"},
        {"APAppDatabasePath", APAppDatabasePath, app + u"database/"},
        {"APAppConfigPath", APAppConfigPath, app + u"config/"},
        {"APAppHstPath", APAppHstPath, app + u"hst/"},
        {"APAppAlarmPath", APAppAlarmPath, app + u"alarm/"},
        {"APAppSymbolPath", APAppSymbolPath, app + u"symbol/"},
        {"APAppSecurityPath", APAppSecurityPath, app + u"database/"},
        {"APVoxTanePath", APVoxTanePath, product_folder},
        {"APUserPath", APUserPath, product_folder},
        {"APVoxTanePathLocal", APVoxTanePathLocal, product_folder},
        {"APVoxTaneBinPath", APVoxTaneBinPath, path_text(product.bin()) + u"/"},
        {"APVoxTaneDrvPath (no Drv folder)", APVoxTaneDrvPath, path_text(product.bin()) + u"/"},
    };
    for (const ExportCase& c : cases) {
        // A successful call returns the caller's own buffer, so the pointer is compared as well as
        // the text.
        EXPECT_EQ(c.compose(u"f.txt", buffer), buffer) << c.label;
        EXPECT_EQ(describe(buffer), describe((c.folder + u"f.txt").c_str())) << c.label;
        // Overwrites the text of the successful call, so that a refused call which still wrote to
        // the buffer would show at index 0.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(c.compose(u"", buffer), nullptr) << c.label << ": empty name";
        EXPECT_EQ(buffer[0], u'#') << c.label << ": buffer untouched";
        EXPECT_EQ(c.compose(nullptr, buffer), nullptr) << c.label << ": null name";
        EXPECT_EQ(c.compose(u"f.txt", nullptr), nullptr) << c.label << ": null buffer";
    }
}

TEST_F(FolderExportsTest, DriverFolderWhenItExists) {
    fs::create_directory(product.root() / "Drv");
    // SetUp set the product folder while Drv did not exist yet, so the call is repeated now that
    // it does. The bin folder must stay as it was.
    APInitVoxTanePath(root().c_str());
    EXPECT_EQ(describe(APVoxTaneDrvPath(u"driver.ini", buffer)),
              describe((root() + u"/Drv/driver.ini").c_str()));
    EXPECT_EQ(describe(APVoxTaneBinPath(u"PelVkStd.DLL", buffer)),
              describe((path_text(product.bin()) + u"/PelVkStd.DLL").c_str()));
}

TEST_F(FolderExportsTest, AbsoluteAndDriveNamesAreKeptNative) {
    // Names a file this test does not create, so the folders below /App/ come from the defaults
    // and not from a [Directory] section.
    folders().application_file = path_text(product.root() / "none.app");
    APInitAppPath(u"/App/");
    EXPECT_EQ(describe(APAppDatabasePath(u"tagl.txt", buffer)), "/App/database/tagl.txt");
    // An absolute name replaces the folder instead of being added to it. The drive is dropped and
    // backslashes become slashes, so D:\x.txt, \x.txt and /x.txt all give /x.txt.
    EXPECT_EQ(describe(APAppDatabasePath(u"D:\\x.txt", buffer)), "/x.txt");
    EXPECT_EQ(describe(APAppDatabasePath(u"\\x.txt", buffer)), "/x.txt");
    EXPECT_EQ(describe(APAppDatabasePath(u"/x.txt", buffer)), "/x.txt");
}

TEST_F(FolderExportsTest, SetFolderIsInterpretedWithoutAddingASeparator) {
    // The setter stores /scr as given, without a final slash. Composing adds the missing one, so
    // a.scr still becomes /scr/a.scr and not /scra.scr.
    APSetAppScreenPath(u"S:\\scr");
    EXPECT_EQ(describe(APGetAppScreenPath()), "/scr");
    EXPECT_EQ(describe(APAppScreenPath(u"a.scr", buffer)), "/scr/a.scr");

    APInitVoxTanePath(u"C:\\P\\");
    // A relative folder is placed below the product folder, here /P/ from C:\P\. The ".." stays in
    // the text and is not resolved, and the final separator that was given is kept.
    APSetAppScreenPath(u"..\\screens\\");
    EXPECT_EQ(describe(APGetAppScreenPath()), "/P/../screens/");
    EXPECT_EQ(describe(APAppScreenPath(u"a.scr", buffer)), "/P/../screens/a.scr");

    // An empty folder is a valid setting, but nothing can be composed with it: the export then
    // returns null instead of a bare name.
    APSetAppConfigPath(nullptr);
    EXPECT_EQ(describe(APGetAppConfigPath()), "") << "null sets the empty text";
    EXPECT_EQ(APAppConfigPath(u"a", buffer), nullptr);
}

// Each row ties a setter to its getter and its composing export. The folder text is made from the
// row's label, so an export wired to another row's folder gives a different text and fails.
TEST_F(FolderExportsTest, SettersAndGettersPairUp) {
    struct SetterCase {
        const char* label;
        void (*set)(const char16_t*);
        const char16_t* (*get)();
        ComposeExport compose;
    };
    const SetterCase cases[] = {
        {"config", APSetAppConfigPath, APGetAppConfigPath, APAppConfigPath},
        {"database", APSetAppDatabasePath, APGetAppDatabasePath, APAppDatabasePath},
        {"screen", APSetAppScreenPath, APGetAppScreenPath, APAppScreenPath},
        {"history", APSetAppHstPath, APGetAppHstPath, APAppHstPath},
        {"alarm", APSetAppAlarmPath, APGetAppAlarmPath, APAppAlarmPath},
        {"symbol", APSetAppSymbolPath, APGetAppSymbolPath, APAppSymbolPath},
    };
    for (const SetterCase& c : cases) {
        const std::u16string folder = u"/data/" + test_support::to_u16(c.label) + u"/";
        c.set(folder.c_str());
        EXPECT_EQ(describe(c.get()), describe(folder.c_str())) << c.label;
        EXPECT_EQ(describe(c.compose(u"x", buffer)), describe((folder + u"x").c_str())) << c.label;
    }
    // The application folder and the application file have no setter in the table, and changing
    // the subfolders must leave both alone.
    EXPECT_EQ(describe(APGetAppPath()), describe((application() + u"/").c_str()));
    EXPECT_EQ(describe(APGetAppIniPath()), describe(path_text(product.application_file()).c_str()));
}

// With Database=/db/ and no Security key, security names go to the default database folder of the
// application, not to the configured /db/. The fallback is the default text, not the current
// database setting.
TEST_F(FolderExportsTest, DirectorySecurityAbsentSharesTheDatabaseDefault) {
    use_application_file(u"[Directory]\r\nDatabase=/db/\r\n");
    APInitAppPath(application().c_str());
    EXPECT_EQ(describe(APAppDatabasePath(u"a", buffer)), "/db/a");
    EXPECT_EQ(describe(APAppSecurityPath(u"a", buffer)),
              describe((application() + u"/database/a").c_str()));
}

// A key that is present but empty is not the same as a missing key: a missing Screen gives the
// default screen/ folder, while "Screen=" sets an empty folder and so turns composing off.
TEST_F(FolderExportsTest, DirectoryScreenEmptyMakesEveryScreenPathNull) {
    use_application_file(u"[Directory]\r\nScreen=\r\n");
    APInitAppPath(application().c_str());
    EXPECT_EQ(describe(APGetAppScreenPath()), "");
    EXPECT_EQ(APAppScreenPath(u"main.scr", buffer), nullptr);
    EXPECT_EQ(describe(APAppScreenPath(u"\\main.scr", buffer)), "(null)")
        << "nothing is composed with an empty folder, not even an absolute name";
}

TEST_F(FolderExportsTest, InitAppPathCreatesTheDumpFolder) {
    // SetUp has already run APInitAppPath, so the folder is removed first. Otherwise the check
    // could pass on what that earlier call left behind.
    fs::remove_all(product.application_subfolder("web/Dump"));
    APInitAppPath(application().c_str());
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    EXPECT_EQ(describe(DefaultDumpFolder().c_str()),
              describe((application() + u"/web/Dump/").c_str()));
}

TEST_F(FolderExportsTest, OverlongResultsAreRefused) {
    const std::u16string app = application() + u"/";
    // The longest name that still fits. With an application folder of 40 characters including its
    // slash it is 219, which gives 259 characters, the terminator at index 259 and index 260
    // untouched.
    const size_t fitting = 259 - app.size();
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const std::u16string fits(fitting, u'n');
    ASSERT_EQ(APAppPath(fits.c_str(), buffer), buffer);
    EXPECT_EQ(std::u16string(buffer).size(), 259u);
    EXPECT_EQ(buffer[260], u'#');

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // One character more gives 260, which leaves no room for the terminator. The call is refused
    // as a whole: null is returned and nothing is written, not even a shortened path.
    const std::u16string too_long(fitting + 1, u'n');
    EXPECT_EQ(APAppPath(too_long.c_str(), buffer), nullptr);
    EXPECT_EQ(buffer[0], u'#');

    // The slash and 259 letters make 260 characters. The limit applies to the result, so an
    // absolute name is refused too, although no folder is put in front of it.
    const std::u16string absolute = u"/" + std::u16string(259, u'a');
    EXPECT_EQ(APAppPath(absolute.c_str(), buffer), nullptr) << "260 characters unchanged";
}

// The text with each "/" written as "\" and the drive C: in front: how an application
// made on Windows names the path.
std::u16string windows_form(const fs::path& path) {
    // For example, /tmp/p/Sample.app becomes C:\tmp\p\Sample.app. The path must be absolute,
    // because the drive is simply put in front of its leading slash.
    std::u16string text = u"C:" + path_text(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

// A product whose host path, application-selection INI and [Directory] section write
// every folder in the Windows form, started through VXInitialize.
class WindowsFormFoldersTest : public ::testing::Test {
protected:
    // The INI files, the Drv folder and the host path have to be in place before VXInitialize,
    // which starts from them. The two sinks are also set first, so that startup neither writes
    // trace lines nor waits on a message box.
    void SetUp() override {
        product.write_selection_ini(u"[Application]\r\nConfiguration=" +
                                    windows_form(product.application_file()) + u"\r\nDirectory=" +
                                    windows_form(product.application_folder()) + u"\r\n");
        // Each entry uses another Windows spelling: relative with "..", absolute with a drive,
        // relative with a final separator, absolute without a drive, and D:hst\old, which has a
        // drive but no leading separator. The last one counts as relative, so it ends up below the
        // product folder.
        product.write_application_file(
            ProductFolder::default_application_file() + u"[Directory]\r\nScreen=..\\screens\r\n" +
            u"Database=" + windows_form(product.root() / "data" / "db") + u"\\\r\n" +
            u"Config=config\\sub\\\r\nSecurity=\\security\\\r\nHst=D:hst\\old\r\n");
        fs::create_directory(product.root() / "Drv");
        platform::set_host_executable_path(windows_form(product.host_path()));
        previous_trace_ = SetTraceSink([](std::u16string_view) {});
        previous_boxes_ =
            platform::set_message_box_sink([](std::u16string_view, std::u16string_view, unsigned) {
                return platform::message_box_ok;
            });
        // A fatal failure here skips the test body, but TearDown still runs, so the sinks and the
        // host path are restored even when startup fails.
        ASSERT_EQ(VXInitialize(), 1);
    }

    // The runtime is shut down while the silent sinks are still set, so whatever it reports on the
    // way out stays quiet. The previous sinks come back after that.
    void TearDown() override {
        ShutdownRuntime(GetVoxtaneApp());
        SetTraceSink(previous_trace_);
        platform::set_message_box_sink(previous_boxes_);
        platform::set_host_executable_path(u"");
    }

    std::u16string root() const { return path_text(product.root()); }

    ProductFolder product;
    std::function<void(std::u16string_view)> previous_trace_;
    std::function<int(std::u16string_view, std::u16string_view, unsigned)> previous_boxes_;
};

// Each folder getter gives the folder, and each composing export the folder with the
// name "sub\page.htm" (or the name alone when it is absolute), all with "/" only.
TEST_F(WindowsFormFoldersTest, EveryPathExportHandsOutANativePath) {
    // APAppOrWebPath chooses the application folder when the file exists there. Without this file
    // the last row would give the web folder instead.
    test_support::write_bytes(product.application_folder() / "sub" / "page.htm", "x");
    using Getter = const char16_t* (*)();
    using Composer = char16_t* (*)(const char16_t*, char16_t*);
    struct PathCase {
        const char* label;
        Getter get;
        Composer compose;
        std::u16string folder;
    };
    const std::u16string app = path_text(product.application_folder()) + u"/";
    // Rows without a getter have null in that column and check composing alone. "..\screens" has
    // no final separator in the INI, yet its folder ends in a slash: startup adds one, unlike the
    // APSet... exports.
    const PathCase cases[] = {
        {"application", APGetAppPath, APAppPath, app},
        {"screen", APGetAppScreenPath, APAppScreenPath, root() + u"/../screens/"},
        {"database", APGetAppDatabasePath, APAppDatabasePath, root() + u"/data/db/"},
        {"config", APGetAppConfigPath, APAppConfigPath, root() + u"/config/sub/"},
        {"history", APGetAppHstPath, APAppHstPath, root() + u"/hst/old/"},
        {"alarm", APGetAppAlarmPath, APAppAlarmPath, app + u"alarm/"},
        {"symbol", APGetAppSymbolPath, APAppSymbolPath, app + u"symbol/"},
        {"security", nullptr, APAppSecurityPath, u"/security/"},
        {"web", nullptr, APAppWebPath, app + u"web/"},
        {"product", nullptr, APVoxTanePath, root() + u"/"},
        {"user", nullptr, APUserPath, root() + u"/"},
        {"product, local", nullptr, APVoxTanePathLocal, root() + u"/"},
        {"bin", nullptr, APVoxTaneBinPath, path_text(product.bin()) + u"/"},
        {"driver", nullptr, APVoxTaneDrvPath, root() + u"/Drv/"},
        {"application or web", nullptr, APAppOrWebPath, app},
    };
    for (const PathCase& c : cases) {
        if (c.get != nullptr) {
            EXPECT_EQ(describe(c.get()), describe(c.folder.c_str())) << c.label;
        }
        char16_t buffer[261] = {};
        EXPECT_EQ(describe(c.compose(u"sub\\page.htm", buffer)),
                  describe((c.folder + u"sub/page.htm").c_str()))
            << c.label;
        // C:\abs\page.htm must come out the same for every row, since an absolute name ignores the
        // row's folder.
        EXPECT_EQ(describe(c.compose(u"C:\\abs\\page.htm", buffer)), "/abs/page.htm") << c.label;
    }
    char16_t buffer[261] = {};
    // No other.htm exists in the application's sub folder, so the same export now falls back to
    // web/. The subfolder in the name is kept: web/sub/other.htm.
    EXPECT_EQ(describe(APAppOrWebPath(u"sub\\other.htm", buffer)),
              describe((app + u"web/sub/other.htm").c_str()));
    EXPECT_EQ(describe(APGetAppIniPath()), describe(path_text(product.application_file()).c_str()));
    EXPECT_EQ(describe(APVoxTane32INI(buffer)), describe(path_text(product.program_ini()).c_str()));
    EXPECT_EQ(describe(APVoxTane32INILocal(buffer)),
              describe(path_text(product.program_ini()).c_str()));
    EXPECT_EQ(describe(DefaultDumpFolder().c_str()), describe((app + u"web/Dump/").c_str()));
}

// The answer is 1 for a name that can be added to a folder. A leading slash or backslash gives 0,
// and so does a colon at any position, which is why both "a:b" and "x:" are refused. Null and
// empty names give 0 as well.
TEST(APIsAppendAppPathTest, RelativeNamesOnly) {
    struct NameCase {
        const char* label;
        const char16_t* name;
        int expected;
    };
    const NameCase cases[] = {
        {"a:b", u"a:b", 0},     {"\\a", u"\\a", 0},
        {"/a", u"/a", 0},       {"a\\b", u"a\\b", 1},
        {"a/b", u"a/b", 1},     {"null", nullptr, 0},
        {"empty", u"", 0},      {"C:\\x", u"C:\\x", 0},
        {"..\\x", u"..\\x", 1}, {"colon at the end", u"x:", 0},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(APIsAppendAppPath(c.name), c.expected) << c.label;
}

TEST_F(FolderExportsTest, AppOrWebPathPrefersAnExistingApplicationFile) {
    // The file's presence decides the result: page.htm is found in the application folder, while
    // other.htm is not and goes to web/ without a check that it exists there.
    test_support::write_bytes(product.application_folder() / "page.htm", "x");
    EXPECT_EQ(describe(APAppOrWebPath(u"page.htm", buffer)),
              describe((application() + u"/page.htm").c_str()));
    EXPECT_EQ(describe(APAppOrWebPath(u"other.htm", buffer)),
              describe((application() + u"/web/other.htm").c_str()))
        << "no such file in the application folder";
    // An entry of the right name is not enough. A directory called folder.htm must not be taken
    // for a page, so the name goes to web/.
    fs::create_directory(product.application_folder() / "folder.htm");
    EXPECT_EQ(describe(APAppOrWebPath(u"folder.htm", buffer)),
              describe((application() + u"/web/folder.htm").c_str()))
        << "a folder is not a file";
}

// Names that are not relative are copied in native form without looking for a file. Unlike the
// other composing exports, this one answers a null name with the empty text and returns null just
// for a null buffer.
TEST_F(FolderExportsTest, AppOrWebPathCopiesOtherNames) {
    EXPECT_EQ(describe(APAppOrWebPath(u"D:\\x.htm", buffer)), "/x.htm");
    EXPECT_EQ(describe(APAppOrWebPath(u"/abs/x.htm", buffer)), "/abs/x.htm");
    EXPECT_EQ(describe(APAppOrWebPath(nullptr, buffer)), "") << "null name: the empty text";
    EXPECT_EQ(APAppOrWebPath(u"x.htm", nullptr), nullptr);

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The name has 301 characters. Where APAppPath refuses an overlong result, this export cuts it
    // to 259 characters plus the terminator and still returns the buffer.
    const std::u16string long_name = u"/" + std::u16string(300, u'a');
    ASSERT_EQ(APAppOrWebPath(long_name.c_str(), buffer), buffer);
    EXPECT_EQ(std::u16string(buffer), long_name.substr(0, 259)) << "cut to 259 characters";
    EXPECT_EQ(buffer[260], u'#');
}

TEST_F(FolderExportsTest, ApplicationFileTextsAndIntegers) {
    use_application_file(u"[Test]\r\nText=abcdefghij\r\nNumber=42\r\nEmpty=\r\n");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The size counts the terminator: 5 leaves room for "abcd" and the zero at index 4, so index 5
    // must still hold '#'.
    EXPECT_EQ(APGetStr(u"Test", u"Text", u"", buffer, 5), buffer);
    EXPECT_EQ(describe(buffer), "abcd");
    EXPECT_EQ(buffer[5], u'#') << "the given size is honoured";

    EXPECT_EQ(describe(APGetStr(u"test", u"TEXT", u"", buffer, 260)), "abcdefghij");
    EXPECT_EQ(describe(APGetStr(u"Test", u"Missing", u"dflt", buffer, 260)), "dflt");
    // A null section, key and default together give the empty text, so the buffer is still
    // terminated for the caller.
    EXPECT_EQ(describe(APGetStr(nullptr, nullptr, nullptr, buffer, 260)), "");
    EXPECT_EQ(APGetInt(u"Test", u"Number", 5), 42);
    // An empty value counts as present and reads as 0. The default of 5 is used just when the key
    // is missing.
    EXPECT_EQ(APGetInt(u"Test", u"Empty", 5), 0);
    EXPECT_EQ(APGetInt(u"Test", u"Missing", 5), 5);

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // With size 0 there is no room even for a terminator, so the buffer is returned as it was.
    // Callers must not read it as a text in that case.
    EXPECT_EQ(APGetStr(u"Test", u"Text", u"", buffer, 0), buffer);
    EXPECT_EQ(buffer[0], u'#') << "size 0 writes nothing";
    EXPECT_EQ(APGetStr(u"Test", u"Text", u"", nullptr, 10), nullptr);

    // The new key is readable at once, so a write also reaches the content the INI cache holds for
    // this file.
    EXPECT_EQ(APSetStr(u"Test", u"New", u"value"), 1);
    EXPECT_EQ(describe(APGetStr(u"Test", u"New", u"", buffer, 260)), "value");
    EXPECT_EQ(APSetStr(nullptr, u"New", u"x"), 0);
    EXPECT_EQ(APSetStr(u"Test", nullptr, u"x"), 0);
}

// Writing this one key also updates the option in memory. The text is read as an integer and
// reduced to 0 or 1: "7" and "  -3" give 1, while "abc" and the empty text give 0.
TEST_F(FolderExportsTest, SetStrOfEnforvoDarierWebSetsTheFlag) {
    struct FlagCase {
        const char* label;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
        int expected;
    };
    const FlagCase cases[] = {
        {"1", u"Compatibility", u"EnforvoDarierWeb", u"1", 1},
        {"0", u"Compatibility", u"EnforvoDarierWeb", u"0", 0},
        {"any case", u"COMPATIBILITY", u"enforvodarierweb", u"7", 1},
        {"not a number", u"Compatibility", u"EnforvoDarierWeb", u"abc", 0},
        {"leading blanks and a sign", u"Compatibility", u"EnforvoDarierWeb", u"  -3", 1},
        {"empty", u"Compatibility", u"EnforvoDarierWeb", u"", 0},
    };
    CStartupOptions& options = GetVoxtaneApp().m_startupOptions;
    for (const FlagCase& c : cases) {
        // Starts from the opposite value, so a row passes only if the call really stored the flag.
        options.EnforvoDarierWeb = 1 - c.expected;
        EXPECT_EQ(APSetStr(c.section, c.key, c.value), 1) << c.label;
        EXPECT_EQ(options.EnforvoDarierWeb, c.expected) << c.label;
        // The file gets the text as it was passed, not the reduced flag: the row with "  -3" sets
        // the flag to 1 but reads back "  -3", blanks included.
        EXPECT_EQ(describe(APGetStr(u"Compatibility", u"EnforvoDarierWeb", u"?", buffer, 260)),
                  describe(c.value))
            << c.label << ": written to the application file";
    }
    // Set to 0 while the two writes below carry "1", so a match on the section alone or on the key
    // alone would change the flag and be seen.
    options.EnforvoDarierWeb = 0;
    EXPECT_EQ(APSetStr(u"Options", u"EnforvoDarierWeb", u"1"), 1);
    EXPECT_EQ(options.EnforvoDarierWeb, 0) << "another section leaves the flag";
    EXPECT_EQ(APSetStr(u"Compatibility", u"Other", u"1"), 1);
    EXPECT_EQ(options.EnforvoDarierWeb, 0) << "another key leaves the flag";
}

TEST_F(FolderExportsTest, ProgramIniTexts) {
    product.write_program_ini(product.default_program_ini() + u"[Period]\r\nBlinkSlow=700\r\n");
    EXPECT_EQ(describe(APVoxTane32INI(buffer)), describe(path_text(product.program_ini()).c_str()));
    EXPECT_EQ(describe(APVoxTane32INILocal(buffer)),
              describe(path_text(product.program_ini()).c_str()));
    EXPECT_EQ(describe(APVoxTaneGetStr(u"Install", u"Version", u"", buffer, 260)), "1.0");
    // Size 7 holds the six letters of "Sample" and the terminator.
    EXPECT_EQ(describe(APVoxTaneGetStrLocal(u"OEM", u"ProductName", u"", buffer, 7)), "Sample");
    EXPECT_EQ(APVoxTaneGetInt(u"Period", u"BlinkSlow", 500), 700);
    // BlinkFast is not in the file yet, so the default of 200 comes back. After the Local write,
    // the plain getter reads 250: both forms work on the same program INI.
    EXPECT_EQ(APVoxTaneGetIntLocal(u"Period", u"BlinkFast", 200), 200);
    EXPECT_EQ(APVoxTaneSetStrLocal(u"Period", u"BlinkFast", u"250"), 1);
    EXPECT_EQ(APVoxTaneGetInt(u"Period", u"BlinkFast", 200), 250);
}

TEST_F(FolderExportsTest, ProgramIniPathThatDoesNotFit) {
    // 260 characters would need 261 units with the terminator, one more than the limit, so the
    // path is refused and the buffer left alone.
    folders().program_ini_path = std::u16string(260, u'p');
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(APVoxTane32INI(buffer), nullptr);
    EXPECT_EQ(buffer[0], u'#');
    EXPECT_EQ(APVoxTane32INI(nullptr), nullptr);
}

TEST_F(FolderExportsTest, ProductIDSelectsTheFirstMatchingTarget) {
    // Rows 1 and 2 share the id 20, so the expected selection of 1 shows that the search stops at
    // the first match.
    const uint16_t product_ids[] = {10, 20, 20};
    for (int row = 0; row < 3; ++row)
        folders().targets[row].ProductID = product_ids[row];
    folders().target_count = 3;
    folders().selected_target = 0;

    EXPECT_EQ(APVoxTaneSetStr(u"Info", u"ProductID", u"20"), 1);
    EXPECT_EQ(folders().selected_target, 1);
    EXPECT_EQ(APVoxTaneGetInt(u"Info", u"ProductID", 0), 20) << "written to the program INI";

    EXPECT_EQ(APVoxTaneSetStr(u"INFO", u"productid", u"10"), 1);
    EXPECT_EQ(folders().selected_target, 0) << "section and key ignore case";

    EXPECT_EQ(APVoxTaneSetStr(u"Info", u"ProductID", u"55"), 1);
    EXPECT_EQ(folders().selected_target, 0) << "no match leaves the selection";

    EXPECT_EQ(APVoxTaneSetStr(u"Info", u"CompanyID", u"20"), 1);
    EXPECT_EQ(folders().selected_target, 0) << "another key selects nothing";

    // Row 0 is selected and 20 belongs to row 1, so a selection made by the Local form would show
    // up here.
    EXPECT_EQ(APVoxTaneSetStrLocal(u"Info", u"ProductID", u"20"), 1);
    EXPECT_EQ(folders().selected_target, 0) << "the Local form only writes";
}

TEST_F(FolderExportsTest, NoTargetRowsNoSelection) {
    folders().target_count = 0;
    folders().selected_target = 0;
    // Row 1 holds the wanted id but lies beyond target_count. The search must go by the count and
    // not by what the rows contain.
    folders().targets[1].ProductID = 20;
    EXPECT_EQ(APVoxTaneSetStr(u"Info", u"ProductID", u"20"), 1);
    EXPECT_EQ(folders().selected_target, 0);
}

TEST_F(FolderExportsTest, RefusedWritesReturnZero) {
    struct WriteCase {
        const char* label;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value;
    };
    // These characters would break the line structure of an INI file: a line break would start a
    // new line, "=" would end the key early and "]" would close the section name early.
    const WriteCase cases[] = {
        {"line feed in the value", u"Test", u"Key", u"a\nb"},
        {"carriage return in the value", u"Test", u"Key", u"a\rb"},
        {"'=' in the key", u"Test", u"a=b", u"v"},
        {"']' in the section", u"Te]st", u"Key", u"v"},
    };
    for (const WriteCase& c : cases) {
        EXPECT_EQ(APSetStr(c.section, c.key, c.value), 0) << c.label;
        EXPECT_EQ(APVoxTaneSetStr(c.section, c.key, c.value), 0) << c.label;
        EXPECT_EQ(APVoxTaneSetStrLocal(c.section, c.key, c.value), 0) << c.label;
    }
    GetVoxtaneApp().m_startupOptions.EnforvoDarierWeb = 0;
    folders().targets[0].ProductID = 5;
    folders().targets[1].ProductID = 6;
    folders().target_count = 2;
    folders().selected_target = 0;
    // Read as a number, "6\n" would match row 1. The selection staying at 0 shows that it depends
    // on the write having succeeded.
    EXPECT_EQ(APVoxTaneSetStr(u"Info", u"ProductID", u"6\n"), 0);
    EXPECT_EQ(folders().selected_target, 0) << "a refused write selects nothing";
}

// Getters hand out a pointer to a copy that belongs to the calling thread and to that getter. The
// pointers taken here must therefore survive a change made by another thread, even one to a much
// longer text.
TEST_F(FolderExportsTest, FolderTextsStayValidWhileAnotherThreadChangesThem) {
    APSetAppScreenPath(u"/first/screens/");
    const char16_t* screen = APGetAppScreenPath();
    const char16_t* database = APGetAppDatabasePath();
    std::thread other([] {
        APSetAppScreenPath(u"/second/screens/with/a/much/longer/text/than/before/");
        EXPECT_EQ(describe(APGetAppScreenPath()),
                  "/second/screens/with/a/much/longer/text/than/before/");
    });
    other.join();
    // The old pointers are checked before this thread calls APGetAppScreenPath again, because that
    // call may refresh the copy that screen points to.
    EXPECT_EQ(describe(screen), "/first/screens/") << "this thread's copy is unchanged";
    EXPECT_EQ(describe(database), describe((application() + u"/database/").c_str()))
        << "each getter has its own copy";
    EXPECT_EQ(describe(APGetAppScreenPath()),
              "/second/screens/with/a/much/longer/text/than/before/");
}

// RuntimeLock counts its enters, so two Lock calls need two releases. The probes run on another
// thread because a TryLock by the owner would succeed and prove nothing.
TEST(RuntimeLockExportsTest, LeaveRuntimeLockReleasesTheEnter) {
    CCriticalSection& lock = GetVoxtaneApp().RuntimeLock;
    lock.Lock();
    lock.Lock();
    LeaveRuntimeLock();
    bool taken_elsewhere = true;
    std::thread([&] { taken_elsewhere = lock.TryLock(); }).join();
    EXPECT_FALSE(taken_elsewhere) << "one enter is still held";
    LeaveRuntimeLock();
    // The probe that gets the lock gives it back on the same thread, since a critical section is
    // to be left by the thread that entered it.
    std::thread([&] {
        taken_elsewhere = lock.TryLock();
        if (taken_elsewhere)
            lock.Unlock();
    }).join();
    EXPECT_TRUE(taken_elsewhere);
}

// Takes the section by pointer and leaves it once, so another thread can enter it afterwards. The
// section itself stays usable, and a null pointer is accepted and does nothing.
TEST(RuntimeLockExportsTest, ReleaseScopedLockLeavesTheHoldersSection) {
    CCriticalSection section;
    section.Lock();
    ReleaseScopedLock(&section);
    bool taken_elsewhere = false;
    std::thread([&] {
        taken_elsewhere = section.TryLock();
        if (taken_elsewhere)
            section.Unlock();
    }).join();
    EXPECT_TRUE(taken_elsewhere);
    ReleaseScopedLock(nullptr);
}

// Both hook setters accept a pointer or null without effect. The variable behind the pointer keeps
// its 0, so the handler is not written to.
TEST(HookSettersTest, DoNothing) {
    int handler = 0;
    HOSetKeyboardHookHandler(&handler);
    HOSetMouseHookHandler(nullptr);
    EXPECT_EQ(handler, 0);
}

} // namespace
