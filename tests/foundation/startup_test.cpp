// Start-up and shut-down of the runtime against sample product folders: the early
// stops, the application selection, the application file's backups and their restore,
// the end for an incomplete application, the sibling libraries and the order of the
// shut-down.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "alarms/alarms_runtime.h"
#include "script/script_runtime.h"
#include "tags/tags_runtime.h"
#include "platform/message_box.h"
#include "platform/module_table.h"
#include "platform/process.h"
#include "platform/window_table.h"
#include "siblings/security/core_library.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::ProductFolder;
// A function pointer carries no default arguments, so a call through this name has to pass file,
// section and key.
constexpr auto read_fresh = &test_support::read_profile_fresh;
using test_support::ProductFolderOptions;
using test_support::to_u16;
using test_support::to_utf8;

namespace {

// The runtime under test is process-wide, reached through GetVoxtaneApp(), TagsRuntime() and the
// like, so what one start leaves behind is seen by the next. TearDown() therefore ends each run,
// and tests that start several products in a loop call it by hand after each round. It then runs
// once more at the test's end and has to tolerate a runtime that is already shut down.
class StartupTest : public ::testing::Test {
protected:
    // The core library's record outlives a test. Clearing it here lets a test compare the whole
    // list of calls, or expect an empty one. It is cleared once per test, not once per start().
    void SetUp() override { reset_core_library_record(); }

    // Runs start-up as the product's host program, seeing traces and message boxes.
    void start(const ProductFolder& product) {
        // The host path must be set before VXInitialize(), because start-up derives the program
        // ini's path from it: bin/vxhost gives bin/vxhost.ini.
        platform::set_host_executable_path(test_support::path_text(product.host_path()));
        // Both sinks capture this fixture, so they must be replaced before it is destroyed. The
        // sinks they displace are kept for TearDown() to put back, which is why a test of this
        // fixture has to call start().
        previous_trace_ =
            SetTraceSink([this](std::u16string_view line) { traces_.emplace_back(line); });
        previous_boxes_ = platform::set_message_box_sink(
            [this](std::u16string_view caption, std::u16string_view text, unsigned type) {
                // The views are copied into strings, because the tests read them after the call
                // has returned. Answering OK at once lets start-up go on without a user.
                boxes_.push_back({std::u16string(caption), std::u16string(text), type});
                return platform::message_box_ok;
            });
        // The result is 1 for an early stop too, as the tests with a socket failure or an embedded
        // runtime window show. Whether start-up got through has to be read from the state it left,
        // such as m_runtimeLog.
        EXPECT_EQ(VXInitialize(), 1);
    }

    // The shut-down comes first, while the sinks still collect what it reports; the hooks and the
    // host path are reset after it. At the end of a test, its local ProductFolder is already
    // destroyed when this runs, so tests that look at files written by the shut-down call
    // ShutdownRuntime() themselves.
    void TearDown() override {
        ShutdownRuntime(GetVoxtaneApp());
        SetTraceSink(previous_trace_);
        platform::set_message_box_sink(previous_boxes_);
        platform::set_process_exit_hook({});
        platform::set_socket_start_hook({});
        platform::set_host_executable_path(u"");
    }

    // Whether the product's diagnostic log holds the text.
    static bool logged(const ProductFolder& product, std::u16string_view text) {
        // The log is read from the disk on each call and searched for a part of its text, so a
        // caller need not know the whole line.
        const std::u16string log =
            test_support::read_utf16_text(product.application_subfolder("web/Dump") / "Dump.txt");
        return log.find(text) != std::u16string::npos;
    }

    // The getters may give null when start-up stopped before the folders were set. Null becomes an
    // empty string here, since building a std::u16string from a null pointer is undefined.
    static std::u16string folder(const char16_t* (*getter)()) {
        const char16_t* text = getter();
        return text != nullptr ? text : u"";
    }

    struct Box {
        std::u16string caption, text;
        unsigned type;
    };
    std::vector<std::u16string> traces_;
    std::vector<Box> boxes_;
    TraceSink previous_trace_;
    platform::MessageBoxSink previous_boxes_;
};

TEST_F(StartupTest, CompleteStartResolvesFoldersAndSettings) {
    ProductFolder product;
    start(product);
    CVoxtaneApp& app = GetVoxtaneApp();

    // Folders are stored with a final "/" and files without one, so the expected texts add it for
    // the folders alone.
    const std::u16string root = test_support::path_text(product.root()) + u"/";
    const std::u16string application = test_support::path_text(product.application_folder());
    EXPECT_EQ(app.m_folders.product_folder, root);
    EXPECT_EQ(app.m_folders.bin_folder, root + u"bin/");
    EXPECT_EQ(app.m_folders.program_ini_path, root + u"bin/vxhost.ini");
    EXPECT_EQ(folder(&APGetAppPath), application + u"/");
    EXPECT_EQ(folder(&APGetAppDatabasePath), application + u"/database/");
    EXPECT_EQ(folder(&APGetAppIniPath), test_support::path_text(product.application_file()));
    EXPECT_EQ(app.m_startupOptions.root_folder, root);
    EXPECT_EQ(app.m_localLogPath, root + u"CELog.TXT");
    EXPECT_EQ(app.m_appName, u"Sample Runtime");
    EXPECT_EQ(CrashMessageCaption(), u"Sample Runtime");
    EXPECT_EQ(app.m_dateOrder, u"DMY");
    EXPECT_EQ(app.m_dateSeparator, u"/");
    EXPECT_EQ(TagsRuntime().m_blinkSlowPeriod, 500);
    EXPECT_EQ(TagsRuntime().m_blinkFastPeriod, 200);
    EXPECT_EQ(AlarmsRuntime().m_alarms.groups.size(), 1u);
    EXPECT_EQ(AlarmsRuntime().m_alarms.groups[0].settings[0], 0x0000FFu);
    EXPECT_EQ(AlarmsRuntime().m_alarms.AlwaysUpdateMessage, 1);
    // These three objects exist only while a run is up. Other tests use a null m_runtimeLog as the
    // sign that start-up stopped early.
    EXPECT_NE(TagsRuntime().m_taskQueues, nullptr);
    EXPECT_NE(app.m_runtimeLog, nullptr);
    EXPECT_NE(ScriptRuntime().m_scratchBuffer, nullptr);
    EXPECT_TRUE(fs::is_directory(product.application_subfolder("web/Dump")));
    // [Install] Language goes to the application file.
    EXPECT_EQ(read_fresh(product.application_file(), u"Options", u"KeyboardLanguage"), u"EN");
    EXPECT_TRUE(boxes_.empty());
}

// The text of a path with "\" for every "/", as an application made on Windows writes it.
std::u16string backslashed(std::u16string text) {
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

// Every folder key, of the selection file and of the application file's [Directory],
// reads each form of a path by one rule: a drive dropped, a leading "\" or "/" absolute,
// any other text relative to the product folder.
TEST_F(StartupTest, EveryFolderKeyReadsEachPathFormAlike) {
    // One row ties a key's name to the field that must receive its path. The field is a pointer to
    // member, so one loop can check fields of the same type by table. is_folder tells whether the
    // stored path ends in "/"; of the keys here, only Configuration names a file.
    struct Key {
        const char16_t* name;
        std::u16string CApplicationFolders::*folder;
        const char16_t* target; // under the product folder
        bool is_folder;
    };
    // Configuration has to lead to the file that write_application_file() fills, or the
    // [Directory] keys below would not be read at all.
    const Key selection_keys[] = {
        {u"Configuration", &CApplicationFolders::application_file, u"Apps/Demo/Demo.app", false},
        {u"Directory", &CApplicationFolders::application_folder, u"Apps/Demo", true},
    };
    // The targets lie under Shared, outside the application folder. A default such as the
    // application's own database folder therefore cannot pass for a key that was read.
    const Key directory_keys[] = {
        {u"Screen", &CApplicationFolders::screen_folder, u"Shared/screens", true},
        {u"Database", &CApplicationFolders::database_folder, u"Shared/db", true},
        {u"Config", &CApplicationFolders::config_folder, u"Shared/config", true},
        {u"Security", &CApplicationFolders::security_folder, u"Shared/security", true},
        {u"Hst", &CApplicationFolders::history_folder, u"Shared/history", true},
        {u"Alarm", &CApplicationFolders::alarm_folder, u"Shared/alarms", true},
        {u"Symbol", &CApplicationFolders::symbol_folder, u"Shared/symbols", true},
    };
    // text writes the key the way a file may hold it, and stored gives the path that must come
    // out. Both are plain function pointers, so the lambdas in the table cannot capture and get
    // root and target as arguments.
    struct Form {
        const char* label;
        // The key's text for a target under the product folder `root` (no final "/"),
        // and the stored path it must give.
        std::u16string (*text)(const std::u16string& root, const std::u16string& target);
        std::u16string (*stored)(const std::u16string& root, const std::u16string& target);
    };
    const auto under_root = [](const std::u16string& root, const std::u16string& target) {
        return root + u"/" + target;
    };
    // The ".." is kept in the stored path, not resolved. With root /tmp/p1 and target Shared/db,
    // the key ..\p1\Shared\db gives /tmp/p1/../p1/Shared/db, and the check adds the final "/". The
    // root must not end in "/", or the name cut from it would be empty.
    const auto through_parent = [](const std::u16string& root, const std::u16string& target) {
        return root + u"/../" + root.substr(root.rfind(u'/') + 1) + u"/" + target;
    };
    const Form forms[] = {
        {"drive and backslashes",
         [](const std::u16string& root, const std::u16string& target) {
             // With root /tmp/p1 the key reads C:\tmp\p1\Shared\db. Once the drive is dropped, a
             // leading "\" remains, so the path is absolute and becomes /tmp/p1/Shared/db.
             return u"C:" + backslashed(root + u"/" + target);
         },
         under_root},
        {"leading backslash",
         [](const std::u16string& root, const std::u16string& target) {
             return backslashed(root + u"/" + target);
         },
         under_root},
        {"leading slash",
         [](const std::u16string& root, const std::u16string& target) {
             return root + u"/" + target;
         },
         under_root},
        {"relative",
         [](const std::u16string&, const std::u16string& target) { return backslashed(target); },
         under_root},
        {"drive, relative",
         [](const std::u16string&, const std::u16string& target) {
             // D:Shared\db has no separator after the drive. What remains is relative, so it goes
             // under the product folder just as it would without the drive.
             return u"D:" + backslashed(target);
         },
         under_root},
        {"relative through ..",
         [](const std::u16string& root, const std::u16string& target) {
             return u"..\\" + root.substr(root.rfind(u'/') + 1) + u"\\" + backslashed(target);
         },
         through_parent},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.label);
        ProductFolder product;
        const std::u16string root = test_support::path_text(product.root());
        std::u16string selection = u"[Application]\r\n";
        for (const Key& key : selection_keys)
            selection += std::u16string(key.name) + u"=" + form.text(root, key.target) + u"\r\n";
        product.write_selection_ini(selection);
        std::u16string directory = u"[Directory]\r\n";
        for (const Key& key : directory_keys)
            directory += std::u16string(key.name) + u"=" + form.text(root, key.target) + u"\r\n";
        // The section is added to the default file rather than replacing it, because a file
        // without its [Info] keys would fail the completeness check before the folders could be
        // compared.
        product.write_application_file(ProductFolder::default_application_file() + directory);

        start(product);
        const CApplicationFolders& folders = GetVoxtaneApp().m_folders;
        // The two tables differ in length and so in type. Copying them into vectors lets one loop
        // walk both.
        for (const auto& keys :
             {std::vector<Key>(std::begin(selection_keys), std::end(selection_keys)),
              std::vector<Key>(std::begin(directory_keys), std::end(directory_keys))}) {
            for (const Key& key : keys) {
                const std::u16string expected =
                    form.stored(root, key.target) + (key.is_folder ? u"/" : u"");
                // The member access binds first, so this reads the field of folders that
                // key.folder points to. Both sides are turned into UTF-8 so that a failure prints
                // readable text.
                EXPECT_EQ(to_utf8(folders.*key.folder), to_utf8(expected)) << to_utf8(key.name);
            }
        }
        // The run must end before the next form: VXInitialize() does not start again while a run
        // is up, and the next round would see this round's folders.
        TearDown();
    }
}

TEST_F(StartupTest, CallbacksGoToTheCoreLibraryInOrder) {
    ProductFolder product;
    start(product);
    const CoreLibraryRecord seen = core_library_record();
    // Addresses are compared, so the core library must have been given the very objects that the
    // tags runtime owns, not others like them.
    EXPECT_EQ(seen.security_callback, TagsRuntime().m_securityCallBack.get());
    EXPECT_EQ(seen.translator, TagsRuntime().m_translator.get());
    EXPECT_EQ(seen.tracer, TagsRuntime().m_tracer.get());
    // The touch scale comes with the start-up options, before the callbacks.
    const std::vector<unsigned short> expected = {63, 4, 1, 2};
    // The whole list is compared, so a missing, repeated or additional call fails the test as well
    // as a wrong order.
    EXPECT_EQ(seen.calls, expected);
    EXPECT_EQ(seen.touch_scale, 100);
}

TEST_F(StartupTest, EmbeddedRuntimeWindowStopsStartUp) {
    for (const char16_t* window_class : {u"CEOrvoClass", u"WCE_CEOrvoClass"}) {
        SCOPED_TRACE(to_utf8(window_class));
        ProductFolder product;
        // The window has to exist before start(), which looks for its class. Its procedure does
        // nothing, since the class name is what matters.
        const platform::WindowHandle window = platform::create_window(
            window_class, u"", [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; });
        start(product);
        // An empty product folder and a null log show that the stop came before the folders were
        // resolved, although VXInitialize() still returned 1.
        EXPECT_TRUE(GetVoxtaneApp().m_folders.product_folder.empty());
        EXPECT_TRUE(folder(&APGetAppPath).empty());
        EXPECT_EQ(GetVoxtaneApp().m_runtimeLog, nullptr);
        // Destroyed before the next round, so that each class name has to stop start-up by itself.
        platform::destroy_window(window);
        TearDown();
    }
}

TEST_F(StartupTest, EmptyInstallVersionStopsAfterTheProgramIni) {
    ProductFolderOptions options;
    // The options go to the ProductFolder constructor, so they have to be set before the product
    // is made.
    options.install_version = u"";
    ProductFolder product(options);
    start(product);
    CVoxtaneApp& app = GetVoxtaneApp();
    // The program ini's path is set, but nothing that follows from the ini's content is. The
    // missing _BKP file shows that the application's check, which takes the backup, was not
    // reached.
    EXPECT_EQ(app.m_folders.program_ini_path,
              test_support::path_text(product.bin() / "vxhost.ini"));
    EXPECT_TRUE(app.m_folders.product_folder.empty());
    EXPECT_EQ(app.m_runtimeLog, nullptr);
    EXPECT_FALSE(fs::exists(product.application_file().string() + "_BKP"));
}

TEST_F(StartupTest, CompanyEightyTakesTheApplicationFromQrvApp) {
    ProductFolderOptions options;
    // With this company the application is found by its name, not through VUVUZ.INI. The same
    // number must come back from VXGetCompanyID().
    options.company_id = 80;
    options.application_name = u"Special";
    ProductFolder product(options);
    // A VUVUZ.INI beside it names another application, which must not be taken.
    test_support::write_text_file(product.root() / "VUVUZ.INI",
                                  u"[Application]\r\nConfiguration=/nowhere/x.app\r\n");
    start(product);
    EXPECT_EQ(folder(&APGetAppIniPath), test_support::path_text(product.application_file()));
    EXPECT_EQ(VXGetCompanyID(), 80);
}

TEST_F(StartupTest, NoSelectionFileTakesTheDemoApplicationUnderTheProduct) {
    ProductFolderOptions options;
    options.write_selection_file = false;
    ProductFolder product(options);
    // Without a selection file, start-up falls back to Windows/Demo.app under the product root.
    // The application folder then follows from where that file lies.
    const fs::path windows = product.root() / "Windows";
    test_support::write_text_file(windows / "Demo.app", ProductFolder::default_application_file());
    start(product);
    EXPECT_EQ(folder(&APGetAppIniPath), test_support::path_text(windows) + u"/Demo.app");
    EXPECT_EQ(folder(&APGetAppPath), test_support::path_text(windows) + u"/");
}

TEST_F(StartupTest, GoodStartWritesFreshBackups) {
    ProductFolder product;
    const fs::path tag_image = product.application_subfolder("database") / "tagl.bin";
    test_support::write_bytes(tag_image, "tag image");
    // An old backup is put there first, so the test also proves that a good start overwrites it
    // and does not merely create a missing one.
    test_support::write_bytes(product.application_file().string() + "_BKP", "stale");
    // Taken before start(), because start-up itself writes to the file, for example
    // KeyboardLanguage, and its bytes afterwards need not match the backup.
    const std::string application_bytes = test_support::read_bytes(product.application_file());
    start(product);
    // The copy is taken when the file is checked, before start-up writes to it.
    EXPECT_EQ(test_support::read_bytes(product.application_file().string() + "_BKP"),
              application_bytes);
    EXPECT_EQ(test_support::read_bytes(tag_image.string() + "_BKP"), "tag image");
}

// The application file and the tag image are restored together: a fault found in the first brings
// back both from their _BKP copies, and start-up then goes on.
TEST_F(StartupTest, IncompleteApplicationIsRestoredFromItsBackup) {
    ProductFolder product;
    const fs::path tag_image = product.application_subfolder("database") / "tagl.bin";
    test_support::write_bytes(tag_image, "damaged");
    test_support::write_bytes(tag_image.string() + "_BKP", "good image");
    test_support::write_text_file(product.application_file().string() + "_BKP",
                                  ProductFolder::default_application_file());
    // CompanyID is missing here, which is enough to make the application incomplete. The backup
    // holds CompanyID=0, so finding that value later proves the restore.
    product.write_application_file(u"[Info]\r\nProductID=1\r\n");
    std::optional<int> exit_code;
    // The hook takes the place of the real process end, which would take the test program with it.
    // The optional tells "not called" apart from "called with 0".
    platform::set_process_exit_hook([&](int code) { exit_code = code; });

    start(product);
    EXPECT_FALSE(exit_code.has_value());
    EXPECT_EQ(read_fresh(product.application_file(), u"Info", u"CompanyID"), u"0");
    EXPECT_EQ(test_support::read_bytes(tag_image), "good image");
    EXPECT_TRUE(logged(product, u"App Backup was recovered. Application file: " +
                                    test_support::path_text(product.application_file())));
    EXPECT_NE(GetVoxtaneApp().m_runtimeLog, nullptr);
}

TEST_F(StartupTest, IncompleteApplicationWithoutBackupEndsTheProcess) {
    ProductFolder product;
    // This time ProductID is the missing key. Together with the restore test, this shows that
    // either key alone is not enough.
    product.write_application_file(
        u"[Info]\r\nCompanyID=1\r\nAuthor=Ann\r\nRevision=r7\r\nNotes=n\r\n");
    std::optional<int> exit_code;
    platform::set_process_exit_hook([&](int code) { exit_code = code; });

    start(product);
    // These are ASSERTs because the next lines read the optional and the first box, which is
    // undefined when they are empty. The exit code is 0 even though start-up failed.
    ASSERT_TRUE(exit_code.has_value());
    EXPECT_EQ(*exit_code, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"Incomplete application files!");
    EXPECT_EQ(boxes_[0].type, 0x10u);
    EXPECT_EQ(boxes_[0].caption, u"Sample Runtime");
    const fs::path app_info = product.application_subfolder("web/Dump") / "appinfo.ini";
    // Author, Revision and Notes of [Info] come back with the prefix "App-", and Started carries
    // the same text as the message box.
    const std::vector<std::u16string> expected = {
        u"ExecutionMode=", u"Application=" + test_support::path_text(product.application_file()),
        u"App-Author=Ann", u"App-Revision=r7",
        u"App-Notes=n",    u"Started=Fail: Incomplete application files!",
    };
    EXPECT_EQ(test_support::read_section_fresh(app_info, u"Info"), expected)
        << "every key, in the order written";
    // Nothing after the check ran.
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog, nullptr);
}

TEST_F(StartupTest, BlindDeviceLogsTheMessageInsteadOfABox) {
    ProductFolder product;
    product.write_program_ini(product.default_program_ini() + u"[OEM]\r\nBlindDevice=1\r\n");
    product.write_application_file(u"[Info]\r\n");
    // The application is incomplete and has no backup, so this start ends the process too. The
    // empty hook keeps the test alive.
    platform::set_process_exit_hook([](int) {});
    start(product);
    EXPECT_TRUE(boxes_.empty());
    // The log line gives the box type in decimal: 16 is the 0x10 that the test with a box expects.
    EXPECT_TRUE(logged(product, u"CEMessageBox (16) - Incomplete application files!"));
}

TEST_F(StartupTest, SocketFailureStopsWithItsMessage) {
    ProductFolder product;
    platform::set_socket_start_hook([] { return false; });
    start(product);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"Windows sockets initialization failed.");
    // The sockets are started before the folders are resolved, so a failure leaves the product
    // folder empty.
    EXPECT_TRUE(GetVoxtaneApp().m_folders.product_folder.empty());
}

TEST_F(StartupTest, SecondInitializeDoesNotStartAgain) {
    ProductFolder product;
    start(product);
    CLogDebug* first_log = GetVoxtaneApp().m_runtimeLog.get();
    // An empty Version would stop a real second start early, so this change would show if the ini
    // were read again. The same log object and the unchanged four core library calls show that
    // nothing ran twice.
    product.write_program_ini(u"[Install]\r\nVersion=\r\n");
    EXPECT_EQ(VXInitialize(), 1);
    EXPECT_EQ(GetVoxtaneApp().m_runtimeLog.get(), first_log);
    EXPECT_EQ(core_library_record().calls.size(), 4u);
}

TEST_F(StartupTest, TargetListReadsAtMostThirtyTwoRows) {
    ProductFolder product;
    std::u16string ini = product.default_program_ini() + u"[Target]\r\nCount=40\r\n";
    for (int i = 1; i <= 40; ++i) {
        const std::u16string n = to_u16(std::to_string(i));
        // Each section carries its own number in Name and ProductID, so a row that landed in the
        // wrong place can be told from its values.
        ini += u"[Target" + n + u"]\r\nName=T" + n + u"\r\nForCE=true\r\nProductID=" + n + u"\r\n";
    }
    product.write_program_ini(ini);
    start(product);
    const CApplicationFolders& folders = GetVoxtaneApp().m_folders;
    // Count asks for 40 and is cut to 32. Sections count from 1 and rows from 0, so the last row,
    // targets[31], holds [Target32].
    EXPECT_EQ(folders.target_count, 32);
    EXPECT_EQ(folders.targets[31].Name, u"T32");
    EXPECT_EQ(folders.targets[31].ProductID, 32);
    EXPECT_EQ(folders.targets[0].ForCE, 1);
}

// A [TargetN] section with an empty Name leaves its row as it was (its other keys are
// not read) and the rows after it keep their own places.
TEST_F(StartupTest, TargetRowWithAnEmptyNameIsLeftUntouched) {
    ProductFolder product;
    product.write_program_ini(
        product.default_program_ini() + u"[Target]\r\nCount=3\r\n" +
        u"[Target1]\r\nName=Panel\r\nForCE=True\r\nCompanyID=4\r\nProductID=9\r\n" +
        u"[Target2]\r\nName=\r\nForCE=TRUE\r\nCompanyID=5\r\nProductID=6\r\n" +
        u"[Target3]\r\nName=Station\r\nForCE=yes\r\nProductID=3\r\n");
    start(product);
    const CApplicationFolders& folders = GetVoxtaneApp().m_folders;
    EXPECT_EQ(folders.target_count, 3);
    // ForCE is 1 for "True" in any of the cases tried here, while "yes" gives 0. Station has no
    // CompanyID, which reads as 0. The second row stays all zero although its section holds 5 and
    // 6.
    const struct {
        const char16_t* name;
        int for_ce;
        int company;
        int product;
    } expected[] = {{u"Panel", 1, 4, 9}, {u"", 0, 0, 0}, {u"Station", 0, 0, 3}};
    for (size_t row = 0; row < std::size(expected); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(folders.targets[row].Name, expected[row].name);
        EXPECT_EQ(folders.targets[row].ForCE, expected[row].for_ce);
        EXPECT_EQ(folders.targets[row].CompanyID, expected[row].company);
        EXPECT_EQ(folders.targets[row].ProductID, expected[row].product);
    }
}

TEST_F(StartupTest, SettingsOfTheApplicationFile) {
    ProductFolder product;
    product.write_application_file(ProductFolder::default_application_file() +
                                   u"[Alarm]\r\nAlwaysUpdateMessage=2\r\n"
                                   u"[Options]\r\nDriverAndOpcBufferSize=9\r\n");
    // This replaces the whole program ini, so the default's [OEM] section is gone; the caption
    // check at the end relies on that.
    product.write_program_ini(u"[Install]\r\nVersion=2\r\n[International]\r\nOrder=ymd\r\n"
                              u"Separator=-\r\n");
    start(product);
    CVoxtaneApp& app = GetVoxtaneApp();
    // The value 2 ends up as 0, whereas the default application gives 1, so a non-zero number does
    // not by itself switch this on.
    EXPECT_EQ(AlarmsRuntime().m_alarms.AlwaysUpdateMessage, 0);
    EXPECT_EQ(TagsRuntime().m_driverAndOpcBufferSize, 9);
    // The order is stored in capitals: ymd becomes YMD.
    EXPECT_EQ(app.m_dateOrder, u"YMD");
    EXPECT_EQ(app.m_dateSeparator, u"-");
    // Without [OEM] ProductName the crash caption is empty.
    EXPECT_EQ(CrashMessageCaption(), u"");
}

TEST_F(StartupTest, SiblingLibrariesAreBoundWhenRegisteredAndSkippedWhenHidden) {
    // The + turns each lambda into a plain function pointer, which the module table can hold and
    // entry() can be compared with.
    auto send_mail = +[]() {};
    auto status = +[]() {};
    platform::register_module(u"PelMail.dll",
                              {{"SendMail", 0, send_mail}, {"GetLastStatus", 0, status}});
    // Two kinds of absence are set up. PelMail.dll loads but lacks one entry, so its handle stays
    // valid and only that entry is null. PelHst.dll is hidden as a whole, so its handle is 0 and
    // its entries are null.
    platform::set_entry_point_hidden(u"PelMail.dll", "GetLastStatus", true);
    platform::register_module(u"PelHst.dll", {{"Hst2Txt", 0, status}});
    platform::set_module_hidden(u"PelHst.dll", true);

    ProductFolder product;
    start(product);
    const CSiblingLibraries& libraries = GetVoxtaneApp().m_libraries;
    EXPECT_NE(libraries.mail.handle(), 0u);
    EXPECT_EQ(libraries.mail.entry("SendMail"), send_mail);
    EXPECT_EQ(libraries.mail.entry("GetLastStatus"), nullptr);
    EXPECT_EQ(libraries.history.handle(), 0u);
    EXPECT_EQ(libraries.history.entry("Hst2Txt"), nullptr);
    EXPECT_EQ(libraries.dial_up.handle(), 0u);
    // The handle is copied now because the count is asked for again after the shut-down has
    // released the library. A count of 1 means start-up loaded it once, and 0 afterwards means it
    // gave that load back.
    const platform::ModuleHandle mail = libraries.mail.handle();
    EXPECT_EQ(platform::module_reference_count(mail), 1);

    ShutdownRuntime(GetVoxtaneApp());
    EXPECT_EQ(platform::module_reference_count(mail), 0);
    // The hidden marks belong to the platform's table, not to this run, so they are taken back for
    // the tests that follow.
    platform::set_entry_point_hidden(u"PelMail.dll", "GetLastStatus", false);
    platform::set_module_hidden(u"PelHst.dll", false);
}

TEST_F(StartupTest, MissingCoreLibraryDoesNotStopStartUp) {
    // Hidden before start-up looks for the library, and shown again right after it, so that later
    // tests find it. The callback objects are still created; they are just not handed over.
    platform::set_module_hidden(u"vkern.dll", true);
    ProductFolder product;
    start(product);
    platform::set_module_hidden(u"vkern.dll", false);
    EXPECT_TRUE(core_library_record().calls.empty());
    EXPECT_NE(TagsRuntime().m_translator, nullptr);
}

// The file's value is the opposite of the flag at shut-down, so only the write-back
// can bring the expected text.
TEST_F(StartupTest, ShutDownWritesLocalLogAndFreesTheRun) {
    const struct {
        const char16_t* in_file;
        int flag_at_shutdown;
        const char16_t* written;
    } cases[] = {{u"FALSE", 1, u"TRUE"}, {u"TRUE", 0, u"FALSE"}};
    // Each round starts from the opposite flag: a file with FALSE must give local_log 0 before
    // VXEnableLocalLog(1) changes it. That proves the file was read as well as written.
    for (const auto& c : cases) {
        SCOPED_TRACE(to_utf8(c.written));
        ProductFolder product;
        product.write_application_file(u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n"
                                       u"[Options]\r\nLocalLog=" +
                                       std::u16string(c.in_file) + u"\r\n");
        start(product);
        // The reference stays good after ShutdownRuntime(), which empties the application object
        // but does not destroy it.
        CVoxtaneApp& app = GetVoxtaneApp();
        EXPECT_EQ(app.m_startupOptions.local_log, 1 - c.flag_at_shutdown);
        VXEnableLocalLog(c.flag_at_shutdown);
        ShutdownRuntime(app);
        EXPECT_EQ(app.m_runtimeLog, nullptr);
        EXPECT_EQ(TagsRuntime().m_taskQueues, nullptr);
        EXPECT_TRUE(AlarmsRuntime().m_alarms.groups.empty());
        EXPECT_EQ(TagsRuntime().m_translator, nullptr);
        EXPECT_EQ(app.m_folders.target_count, 0);
        EXPECT_EQ(read_fresh(product.application_file(), u"Options", u"LocalLog"), c.written);

        // Without a runtime log (start-up stopped early) the file is not touched.
        app.m_startupOptions.local_log = 1 - c.flag_at_shutdown;
        // The flag was just turned back to the file's first value. In the first case a write here
        // would put FALSE over TRUE, so the unchanged text proves that nothing was written.
        ShutdownRuntime(app);
        EXPECT_EQ(read_fresh(product.application_file(), u"Options", u"LocalLog"), c.written);
        TearDown();
    }
}

TEST(ProgramIniPath, ReplacesOnlyTheFileNamesExtension) {
    // The extension is looked for after the last separator, "/" or "\". In /opt/p.d/bin/vxhost the
    // last dot belongs to a folder, and cutting there would give /opt/p.ini. Without an extension
    // .ini is added, and of a.b.c only the last part is replaced.
    const struct {
        const char16_t* host;
        const char16_t* ini;
    } cases[] = {
        {u"/opt/p/bin/vxhost", u"/opt/p/bin/vxhost.ini"},
        {u"/opt/p/bin/vxhost.exe", u"/opt/p/bin/vxhost.ini"},
        {u"/opt/p.d/bin/vxhost", u"/opt/p.d/bin/vxhost.ini"},
        {u"C:\\P.1\\BIN\\HOST.EXE", u"C:\\P.1\\BIN\\HOST.ini"},
        {u"/opt/p/bin/a.b.c", u"/opt/p/bin/a.b.ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgramIniPathOf(c.host), c.ini) << to_utf8(c.host);
}

TEST(ModuleFolder, GivesTheFolderOfHostAndLibrary) {
    char16_t buffer[260];
    platform::set_host_executable_path(u"/opt/product/bin/vxhost");
    // A null address asks for the host's folder. The result is copied into a string at once, since
    // the next call is given the same buffer.
    EXPECT_EQ(std::u16string(GetModuleFolder(buffer, nullptr)), u"/opt/product/bin/");
    // Clearing the host path takes away the first answer, so the next one has to come from the
    // address passed. It also leaves no path behind for other tests, as there is no fixture here
    // to reset it.
    platform::set_host_executable_path(u"");
    int marker = 0;
    const std::u16string own = GetModuleFolder(buffer, &marker);
    EXPECT_FALSE(own.empty());
    EXPECT_EQ(own.back(), u'/');
    // Without a buffer there is nowhere to put the folder, and the result is null.
    EXPECT_EQ(GetModuleFolder(nullptr, nullptr), nullptr);
}

} // namespace
