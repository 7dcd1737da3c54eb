// Tests of the settings getters: counts without a database, the sizes and flags of the
// application object, the real database size, the mail client's settings, the root
// folder, the previous screen and the fixed answers.
#include "builtins/builtin_seams.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "tags/tags_runtime.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using test_support::path_text;
using test_support::ProductFolder;
using test_support::to_utf8;

// The getters read process-wide objects, so the fixture saves those objects, lets a test change
// them freely and puts them back. A test that changes another global has to restore it itself.
class SettingsExportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_folders = GetVoxtaneApp().m_folders;
        saved_options = GetVoxtaneApp().m_startupOptions;
        saved_smtp = SmtpClientSettings();
        // Points the application object at this fixture's own sample file, so getters that read
        // the file do not depend on an earlier test.
        GetVoxtaneApp().m_folders.application_file = path_text(product.application_file());
        GetVoxtaneApp().m_startupOptions = CStartupOptions();
        // The filler shows which characters a getter wrote: a '#' that is still there was not
        // touched.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
    }
    // Runs after a failed assertion as well, so a broken test does not pass its settings on to the
    // next one.
    void TearDown() override {
        GetVoxtaneApp().m_folders = saved_folders;
        GetVoxtaneApp().m_startupOptions = saved_options;
        TagsRuntime().m_counts = saved_counts;
        SmtpClientSettings() = saved_smtp;
    }

    // Returns a reference to the live counts, so an assignment through it is what the getters see.
    static CTagDatabaseCounts& sizes() { return TagsRuntime().m_counts; }

    ProductFolder product;
    CApplicationFolders saved_folders;
    CStartupOptions saved_options;
    // Copied while the fixture is constructed, which is before SetUp and the test body, so it
    // holds the counts from before any change.
    CTagDatabaseCounts saved_counts = TagsRuntime().m_counts;
    CSmtpClientSettings saved_smtp;
    // Larger than the 260 characters of the folder test, so a refusal there comes from the
    // getter's own limit and not from this array.
    char16_t buffer[300];
};

TEST_F(SettingsExportsTest, DatabaseCountsAreZeroWithoutAnOpenDatabase) {
    struct CountCase {
        const char* label;
        int (*getter)();
    };
    // The getters share one signature, so a table of function pointers can call them in turn, and
    // the label names the one that failed.
    const CountCase cases[] = {
        {"VXGetTotalCount", VXGetTotalCount},       {"VXGetAppCount", VXGetAppCount},
        {"VXGetInternalCount", VXGetInternalCount}, {"VXGetSoftPLCCount", VXGetSoftPLCCount},
        {"VXGetBaseAppCount", VXGetBaseAppCount},   {"VXGetVersion", VXGetVersion},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(c.getter(), 0) << c.label;
}

TEST_F(SettingsExportsTest, SizesAndFlagsOfTheApplicationObject) {
    // The cell and alarm counts all differ, so a getter that reads its neighbour's field gives a
    // wrong number and fails.
    sizes().internal_cells = 11;
    sizes().soft_plc_cells = 22;
    sizes().base_cells = 33;
    sizes().application_cells = 44;
    sizes().alarm_info_count = 55;
    sizes().alarm_type_count = 66;
    sizes().soft_plc_enabled = 1;
    sizes().base_tags_enabled = 1;
    struct SizeCase {
        const char* label;
        int (*getter)();
        int expected;
    };
    // The last two rows expect 16384 although nothing above sets such a value: they do not follow
    // the counts.
    const SizeCase cases[] = {
        {"VXGetInternalDatabaseSize", VXGetInternalDatabaseSize, 11},
        {"VXGetSoftPLCDatabaseSize", VXGetSoftPLCDatabaseSize, 22},
        {"VXGetBaseDatabaseSize", VXGetBaseDatabaseSize, 33},
        {"VXGetAppDatabaseSize", VXGetAppDatabaseSize, 44},
        {"VXGetNumAlarmInfo", VXGetNumAlarmInfo, 55},
        {"VXGetNumAlarmType", VXGetNumAlarmType, 66},
        {"VXIsEnabledSoftPLC", VXIsEnabledSoftPLC, 1},
        {"VXIsBaseTagsEnabled", VXIsBaseTagsEnabled, 1},
        {"VXGetMaxArray", VXGetMaxArray, 16384},
        {"VXGetMaxNumClass", VXGetMaxNumClass, 16384},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(c.getter(), c.expected) << c.label;
}

TEST_F(SettingsExportsTest, RealDatabaseSize) {
    // The three sizes add up to a different total for each combination, so the result tells which
    // parts were counted: 103 is 100 + 3, and 123 is 100 + 20 + 3.
    sizes().application_cells = 100;
    sizes().base_cells = 20;
    sizes().soft_plc_cells = 3;
    struct RealCase {
        const char* label;
        int base_tags;
        std::u16string soft_plc_section;
        int expected;
    };
    // The base cells count when their flag is set. The soft-PLC cells count when DLLName is userdb
    // in upper or lower case; "userdb.dll" is another name, so that row gives 100 + 20 = 120.
    const RealCase cases[] = {
        {"application only", 0, u"", 100},
        {"with base tags", 1, u"", 120},
        {"userdb soft-PLC", 0, u"[SoftPLC]\r\nDLLName=userdb\r\n", 103},
        {"userdb in another case, base tags", 1, u"[SoftPLC]\r\nDLLName=UserDB\r\n", 123},
        {"another soft-PLC library", 1, u"[SoftPLC]\r\nDLLName=userdb.dll\r\n", 120},
    };
    for (const RealCase& c : cases) {
        // A new folder for each row gives the file a new path, because the INI cache keeps what it
        // parsed of a path.
        ProductFolder fresh;
        GetVoxtaneApp().m_folders.application_file = path_text(fresh.application_file());
        // The row's section goes behind the default content, so the rest of the file stays the
        // same from row to row.
        fresh.write_application_file(ProductFolder::default_application_file() +
                                     c.soft_plc_section);
        sizes().base_tags_enabled = c.base_tags;
        EXPECT_EQ(VXGetRealDatabaseSize(), c.expected) << c.label;
    }
}

TEST_F(SettingsExportsTest, CompanyIDIsUnsigned16Bit) {
    // All 16 bits set would read as -1 through a signed 16-bit type; the getter has to give 65535.
    GetVoxtaneApp().m_startupOptions.company_id = 0xFFFF;
    EXPECT_EQ(VXGetCompanyID(), 65535);
    GetVoxtaneApp().m_startupOptions.company_id = 80;
    EXPECT_EQ(VXGetCompanyID(), 80);
}

TEST_F(SettingsExportsTest, NoVolatileFolder) {
    GetVoxtaneApp().m_startupOptions.root_folder = u"/opt/product/";
    // Success returns the caller's own pointer, and a null buffer gives null back.
    EXPECT_EQ(VXGetNoVolatileFolder(buffer), buffer);
    EXPECT_EQ(to_utf8(buffer), "/opt/product/");
    EXPECT_EQ(VXGetNoVolatileFolder(nullptr), nullptr);

    // 260 characters leave no room for a terminator in 260 places. The getter refuses such a
    // folder instead of cutting it, and leaves the buffer as it was.
    GetVoxtaneApp().m_startupOptions.root_folder = std::u16string(260, u'r');
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(VXGetNoVolatileFolder(buffer), nullptr) << "a folder that does not fit";
    EXPECT_EQ(buffer[0], u'#');
}

TEST_F(SettingsExportsTest, SmtpServerIsCutToTheBuffer) {
    SmtpClientSettings().server = "mail.example.company"; // 20 characters
    SmtpClientSettings().port = 587;
    // The size includes the terminator: 5 gives the four characters "mail" and a null at index 4,
    // so index 5 keeps its filler.
    VXGetSmtpServer(buffer, 5);
    EXPECT_EQ(to_utf8(buffer), "mail");
    EXPECT_EQ(buffer[5], u'#');

    // With enough room the port follows the server name behind a colon.
    VXGetSmtpServer(buffer, 300);
    EXPECT_EQ(to_utf8(buffer), "mail.example.company:587");

    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Size 0 has no room even for a terminator, so nothing is written. Size 1 holds just the
    // terminator.
    VXGetSmtpServer(buffer, 0);
    EXPECT_EQ(buffer[0], u'#') << "size 0 writes nothing";
    VXGetSmtpServer(buffer, 1);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'#');
    // There is no result to compare; the test passes when the call returns.
    VXGetSmtpServer(nullptr, 10);
}

// Without a server name the colon and the default port 25 still come out, so callers cannot take
// an empty text as the sign of missing settings.
TEST_F(SettingsExportsTest, DefaultSmtpServer) {
    SmtpClientSettings() = CSmtpClientSettings();
    VXGetSmtpServer(buffer, 300);
    EXPECT_EQ(to_utf8(buffer), ":25");
    EXPECT_EQ(VXGetAuthTypeFromSmtpServer(), 0);
}

TEST_F(SettingsExportsTest, MailTextsCopyBytesToCharacters) {
    CSmtpClientSettings& settings = SmtpClientSettings();
    // The bytes 80 and E9 are not valid UTF-8 together. Each becomes the character with the same
    // number, U+0080 and U+00E9, so the text keeps its length.
    settings.sender = "ops\x80\xE9@example.com";
    settings.user = "operator";
    settings.password = "s3cret";
    settings.auth_type = 1;
    struct TextCase {
        const char* label;
        void (*getter)(char16_t*, int);
        std::u16string expected;
    };
    const TextCase cases[] = {
        {"sender", VXGetMyAddressFromSmtpServer, u"ops\u0080\u00E9@example.com"},
        {"user", VXGetSMTPUserFromSmtpServer, u"operator"},
        {"password", VXGetSMTPPassFromSmtpServer, u"s3cret"},
    };
    for (const TextCase& c : cases) {
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        c.getter(buffer, 300);
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.label;

        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // Size 4 leaves three characters and the terminator, for example "ops" of the sender, and
        // index 4 must keep its filler.
        c.getter(buffer, 4);
        EXPECT_EQ(std::u16string(buffer), c.expected.substr(0, 3)) << c.label << ": size 4";
        EXPECT_EQ(buffer[4], u'#') << c.label;

        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // A size of 0 or less writes nothing, not even a terminator. One refill serves both calls
        // because neither may touch the buffer.
        c.getter(buffer, 0);
        EXPECT_EQ(buffer[0], u'#') << c.label << ": size 0";
        c.getter(buffer, -3);
        EXPECT_EQ(buffer[0], u'#') << c.label << ": negative size";
        // A null buffer with a positive size must also return without writing.
        c.getter(nullptr, 10);
    }
    EXPECT_EQ(VXGetAuthTypeFromSmtpServer(), 1);
}

TEST_F(SettingsExportsTest, PreviousScreenDropsItsArguments) {
    struct ScreenCase {
        const char* label;
        const char16_t* name;
        std::u16string stored;
    };
    // The cut is at the last '?', not the first: "a.scr?b?c" is stored as "a.scr?b". A name that
    // is nothing but arguments is stored as an empty text.
    const ScreenCase cases[] = {
        {"arguments", u"main.scr?x=1", u"main.scr"},
        {"the last '?' counts", u"a.scr?b?c", u"a.scr?b"},
        {"no arguments", u"plain.scr", u"plain.scr"},
        {"only arguments", u"?x", u""},
        {"null changes nothing", nullptr, u""},
    };
    for (const ScreenCase& c : cases) {
        // Clears the text of the row before, so the null row is seen to add nothing.
        TagsRuntime().m_previousScreen = u"";
        VXSetPreviousScreen(c.name);
        EXPECT_EQ(to_utf8(TagsRuntime().m_previousScreen), to_utf8(c.stored)) << c.label;
    }
    // The null row in the table starts from an empty text and could not tell keeping from
    // clearing. A text that is already there can.
    TagsRuntime().m_previousScreen = u"kept.scr";
    VXSetPreviousScreen(nullptr);
    EXPECT_EQ(TagsRuntime().m_previousScreen, u"kept.scr");
}

// Needs no fixture, since the test sets up nothing that these answers could depend on.
TEST(FixedAnswersTest, EmbeddedBuild) {
    EXPECT_EQ(VXIsService(), 0);
    EXPECT_EQ(VXIsServiceRunning(), 0);
    EXPECT_EQ(VXIsAppForCE(), 1);
}

} // namespace
