// Language set-up: the user's default locale from the environment, [Language]
// CultureName of "CEOrvo.ini", the culture that start-up hands to the core library
// before any other INI file is read, the development environment's setter, and the
// two language exports.
#include "exports/vx.h"
#include "foundation/language_setup.h"
#include "foundation/startup.h"
#include "foundation/voxtane_app.h"
#include "platform/module_table.h"
#include "platform/process.h"
#include "siblings/security/core_library.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::TemporaryFolder;
using test_support::to_u16;
using test_support::to_utf8;
using test_support::write_text_file;

namespace {

// The locale variables as a test sets them; null leaves a variable unset.
struct Locale {
    // The tests fill these fields by position, in the order LC_ALL, LC_MESSAGES, LANG, so
    // {nullptr, nullptr, "C"} sets only LANG. Changing the order of the fields would silently
    // change what every such row tests.
    const char* lc_all = nullptr;
    const char* lc_messages = nullptr;
    const char* lang = nullptr;
};

// Saves the three locale variables and puts them back afterwards.
class LocaleEnvironment {
public:
    // Each value is copied into a string of its own, because the pointer from getenv need not stay
    // valid once setenv or unsetenv changes the variable. A variable that is not set leaves its
    // optional empty, which differs from one set to the empty text.
    LocaleEnvironment() {
        for (size_t i = 0; i < std::size(names_); ++i) {
            if (const char* value = std::getenv(names_[i]))
                saved_[i] = value;
        }
    }
    // An empty optional becomes a null pointer here, and assign then removes the variable. So a
    // variable that was unset before the test is unset again, not left as an empty text.
    ~LocaleEnvironment() {
        for (size_t i = 0; i < std::size(names_); ++i)
            assign(names_[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    // All three variables are assigned on every call, also the null ones, so a value from the
    // previous row or from the shell that runs the tests cannot decide the result.
    void set(const Locale& locale) const {
        assign("LC_ALL", locale.lc_all);
        assign("LC_MESSAGES", locale.lc_messages);
        assign("LANG", locale.lang);
    }

private:
    // Null and "" differ here: null removes the variable, while "" keeps it in the environment
    // with an empty value. The row about an empty LC_ALL depends on this difference.
    static void assign(const char* name, const char* value) {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* names_[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // Runs parallel to names_: saved_[i] belongs to names_[i], so both need the same length.
    std::optional<std::string> saved_[3];
};

// The paths come in the order the application's cache holds its profiles. The tests use this list
// as evidence of which INI files have been read so far.
std::vector<std::u16string> cached_files() {
    std::vector<std::u16string> paths;
    for (const auto& profile : GetVoxtaneApp().m_profileCache.GetProfiles())
        paths.push_back(profile->GetPath());
    return paths;
}

// The buffer starts full of 'x', so any position ReadCultureName leaves alone shows up in the
// checks below. That proves the whole buffer is written, not just the name and one terminator.
std::u16string read_culture(const char16_t* ini_path) {
    char16_t buffer[culture_name_size];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    EXPECT_EQ(ReadCultureName(ini_path, buffer), buffer);
    EXPECT_EQ(buffer[culture_name_size - 1], u'\0');
    const std::u16string name(buffer);
    // Everything behind the name is cleared.
    for (size_t i = name.size(); i < std::size(buffer); ++i)
        EXPECT_EQ(buffer[i], u'\0') << "position " << i;
    return name;
}

TEST(UserDefaultLcid, ComesFromTheLocaleOfTheEnvironment) {
    // Restores the variables at the end of the test, after the last row has changed them.
    const LocaleEnvironment environment;
    const struct {
        const char* what;
        Locale locale;
        uint32_t lcid;
    } cases[] = {
        {"nothing set", {}, 0x0409},
        {"LANG", {nullptr, nullptr, "de_DE.UTF-8"}, 0x0407},
        {"LANG without code set", {nullptr, nullptr, "fr_CH"}, 0x100C},
        {"LANG with modifier", {nullptr, nullptr, "de_AT@euro"}, 0x0C07},
        {"LC_MESSAGES before LANG", {nullptr, "it_IT.UTF-8", "de_DE.UTF-8"}, 0x0410},
        {"LC_ALL before both", {"es_ES.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8"}, 0x040A},
        {"an empty LC_ALL counts as unset", {"", nullptr, "nb_NO.UTF-8"}, 0x0414},
        {"C locale", {nullptr, nullptr, "C"}, 0x0409},
        {"C locale with code set", {nullptr, nullptr, "C.UTF-8"}, 0x0409},
        {"POSIX locale", {nullptr, nullptr, "POSIX"}, 0x0409},
        {"region outside the table: the neutral culture", {nullptr, nullptr, "de_BE"}, 0x0007},
        {"Serbian of Serbia: neutral Serbian", {nullptr, nullptr, "sr_RS@latin"}, 0x7C1A},
        {"unlisted language", {nullptr, nullptr, "xx_YY.UTF-8"}, 0x0409},
        {"language only", {nullptr, nullptr, "ja"}, 0x0011},
    };
    // The rows follow one lookup: the first of LC_ALL, LC_MESSAGES and LANG that is not empty
    // decides, and what follows "." or "@" does not count. For example, "de_AT@euro" gives the
    // value for de_AT, 0x0C07. With an unlisted region only the language part is left: de_DE gives
    // 0x0407 and de_BE gives 0x0007, its low ten bits.
    for (const auto& c : cases) {
        environment.set(c.locale);
        EXPECT_EQ(user_default_lcid(), c.lcid) << c.what;
    }
}

class CultureNameTest : public ::testing::Test {
protected:
    // The cache belongs to the application object and outlives each test, so a profile left by an
    // earlier test has to go before cached_files can prove anything. The German locale set here is
    // what the rows expecting "de-DE" fall back to.
    void SetUp() override {
        GetVoxtaneApp().m_profileCache.DropAll();
        environment_.set({nullptr, nullptr, "de_DE.UTF-8"});
    }
    void TearDown() override { GetVoxtaneApp().m_profileCache.DropAll(); }

    std::u16string write_ini(const char* name, std::u16string_view text) const {
        write_text_file(folder_ / name, text);
        return path_text(folder_ / name);
    }

    // As a member it saves the locale before SetUp changes it and puts it back only after TearDown
    // has run.
    LocaleEnvironment environment_;
    TemporaryFolder folder_;
};

TEST_F(CultureNameTest, ReadsCultureNameOrFallsBackToTheUserLocale) {
    // Longer than the limit, so that the last row can show the cut: of 300 characters the first
    // 254 come back.
    const std::u16string long_name(300, u'q');
    const struct {
        const char* what;
        std::optional<std::u16string> file; // none: the file does not exist
        std::u16string expected;
    } cases[] = {
        {"missing file", std::nullopt, u"de-DE"},
        {"no [Language] section", u"[Other]\r\nCultureName=fr-FR\r\n", u"de-DE"},
        {"no CultureName key", u"[Language]\r\nName=fr-FR\r\n", u"de-DE"},
        {"empty CultureName", u"[Language]\r\nCultureName=\r\n", u"de-DE"},
        {"a listed name", u"[Language]\r\nCultureName=de-CH\r\n", u"de-CH"},
        {"an unlisted name is not checked", u"[Language]\r\nCultureName=xx-Nowhere\r\n",
         u"xx-Nowhere"},
        {"the value is not trimmed", u"[Language]\r\nCultureName=  fr-FR\r\n", u"  fr-FR"},
        {"the case is kept", u"[language]\r\nculturename=EN-gb\r\n", u"EN-gb"},
        {"a long value keeps 254 characters", u"[Language]\r\nCultureName=" + long_name + u"\r\n",
         long_name.substr(0, 254)},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every row gets its own file name (case0.ini, case1.ini and so on), so no row can be
        // answered from a profile cached for an earlier one. For the missing file the path is
        // formed but nothing is written.
        const std::string name = "case" + std::to_string(index++) + ".ini";
        const std::u16string path =
            c.file ? write_ini(name.c_str(), *c.file) : path_text(folder_ / name);
        EXPECT_EQ(to_utf8(read_culture(path.c_str())), to_utf8(c.expected));
    }
}

TEST_F(CultureNameTest, WithoutAPathTheUserLocaleDecides) {
    EXPECT_EQ(read_culture(nullptr), u"de-DE") << "null path";
    EXPECT_EQ(read_culture(u""), u"de-DE") << "empty path";
    environment_.set({nullptr, nullptr, "es_ES.UTF-8"});
    EXPECT_EQ(read_culture(nullptr), u"es-ES");
    // The calls above had no path to load, so they must not have put a profile into the cache
    // either.
    EXPECT_TRUE(cached_files().empty());
    EXPECT_EQ(ReadCultureName(u"", nullptr), nullptr) << "null buffer";
}

TEST(CultureIniPath, IsBesideTheLibraryUnlessATestMovesIt) {
    // Only the address of this variable matters: it is passed as the module to both
    // GetModuleFolder and culture_ini_path, so the two must arrive at the same folder.
    int module = 0;
    char16_t folder[260] = {};
    ASSERT_NE(std::u16string(GetModuleFolder(folder, &module)), u"");
    // The file name is appended with no separator, so the folder text has to end in one already.
    EXPECT_EQ(culture_ini_path(&module), std::u16string(folder) + u"CEOrvo.ini");

    set_language_ini_folder(u"/opt/product/bin");
    EXPECT_EQ(culture_ini_path(&module), u"/opt/product/bin/CEOrvo.ini");
    // A separator is added only where the folder lacks one, so this gives the same path as the
    // call without the final slash.
    set_language_ini_folder(u"/opt/product/bin/");
    EXPECT_EQ(culture_ini_path(&module), u"/opt/product/bin/CEOrvo.ini");
    // The empty text takes the override away. Besides being checked here, this keeps the moved
    // folder from reaching later tests, since the setting outlives this one.
    set_language_ini_folder(u"");
    EXPECT_EQ(culture_ini_path(&module), std::u16string(folder) + u"CEOrvo.ini");
}

// Start-up on a product folder, with "CEOrvo.ini" looked for in a folder of the test.
class LanguageStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_core_library_record();
        GetVoxtaneApp().m_profileCache.DropAll();
        set_language_ini_folder(path_text(library_folder_.path()));
        // The snapshot is taken inside the call that hands over the culture, because start-up goes
        // on to read more INI files and the order could not be seen afterwards. The observer
        // captures this fixture, so TearDown has to remove it before the fixture is destroyed.
        set_core_language_observer([this](std::u16string_view) { seen_at_call_ = cached_files(); });
    }
    // Shutdown comes first, while the product's paths are still set. The start-up test also calls
    // this by hand, and the framework calls it once more after the last row, so it has to work
    // when no runtime is started.
    void TearDown() override {
        ShutdownRuntime(GetVoxtaneApp());
        set_core_language_observer({});
        set_language_ini_folder(u"");
        platform::set_host_executable_path(u"");
    }

    // The host path must be set before VXInitialize, as it is the only thing here that tells
    // start-up which product folder to use.
    void start(const ProductFolder& product) {
        platform::set_host_executable_path(path_text(product.host_path()));
        EXPECT_EQ(VXInitialize(), 1);
    }

    std::u16string culture_ini() const { return path_text(library_folder_ / "CEOrvo.ini"); }

    LocaleEnvironment environment_;
    TemporaryFolder library_folder_;
    std::vector<std::u16string> seen_at_call_;
};

TEST_F(LanguageStartupTest, HandsTheCultureToTheCoreLibraryBeforeAnyOtherIniIsRead) {
    const struct {
        const char* what;
        std::optional<std::u16string> culture_ini; // none: no "CEOrvo.ini"
        Locale locale;
        std::u16string expected;
    } cases[] = {
        {"CultureName of CEOrvo.ini",
         u"[Language]\r\nCultureName=de-CH\r\n",
         {nullptr, nullptr, "fr_FR.UTF-8"},
         u"de-CH"},
        {"no CEOrvo.ini: the locale", std::nullopt, {nullptr, nullptr, "de_DE.UTF-8"}, u"de-DE"},
        {"no [Language] section: the locale",
         u"[Other]\r\nKey=1\r\n",
         {"it_CH.UTF-8", nullptr, "de_DE.UTF-8"},
         u"it-CH"},
        {"empty CultureName, no locale: English", u"[Language]\r\nCultureName=\r\n", {}, u"en-US"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // Takes away the file of the previous row, so that a row without text really runs with no
        // "CEOrvo.ini".
        fs::remove(library_folder_ / "CEOrvo.ini", ignored);
        if (c.culture_ini)
            write_text_file(library_folder_ / "CEOrvo.ini", *c.culture_ini);
        environment_.set(c.locale);
        reset_core_library_record();
        // A marker that no real snapshot can equal. The row without "CEOrvo.ini" expects an empty
        // list, and without the marker it would also pass if the observer were never called.
        seen_at_call_ = {u"<not called>"};

        ProductFolder product;
        start(product);

        const CoreLibraryRecord seen = core_library_record();
        EXPECT_EQ(seen.culture_calls, 1);
        EXPECT_EQ(to_utf8(seen.culture), to_utf8(c.expected));
        // When the core library gets the culture, the INI cache holds at most the one
        // file the culture came from; the product's files come later.
        const std::vector<std::u16string> expected_cache =
            c.culture_ini ? std::vector<std::u16string>{culture_ini()}
                          : std::vector<std::u16string>{};
        // The file counts as read even when it gives no culture: the row with only [Other] expects
        // its path in the cache although the culture comes from LC_ALL. Only the row without the
        // file expects an empty cache.
        EXPECT_EQ(seen_at_call_, expected_cache);
        EXPECT_GT(cached_files().size(), expected_cache.size()) << "start-up read its files";
        // Each row needs a fresh runtime and an empty cache, so the fixture is cycled by hand. It
        // happens before the product goes out of scope, so the runtime is shut down while its
        // folder still exists.
        TearDown();
        SetUp();
    }
}

// The development environment's library and its setter, registered by each test.
class DevelopmentEnvironmentTest : public ::testing::Test {
protected:
    // Static because the setter is registered as a plain function pointer and cannot reach a
    // fixture object. The list therefore outlives a test, and SetUp has to empty it.
    static inline std::vector<HalvetSetLanguageEntry*> setter_calls;
    // Records the pointer it is given and does not call it, so the tests can compare it with the
    // core library's entry.
    static void localized_setter(HalvetSetLanguageEntry* set_language) {
        setter_calls.push_back(set_language);
    }

    void SetUp() override {
        setter_calls.clear();
        reset_core_library_record();
        // The setter once found is remembered beyond a test. Without this call a test would get
        // the remembered one, and hiding the library or its entry would have no effect.
        forget_localized_language_setter();
        platform::register_module(u"VoxTane.dll", {{"_HalvetSetLocalizedLanguage@4", 0,
                                                    platform::to_entry_point(&localized_setter)}});
        // TearDown hides the library and some tests hide the entry, and these flags last beyond a
        // test, so both are made visible again here.
        platform::set_module_hidden(u"VoxTane.dll", false);
        platform::set_entry_point_hidden(u"VoxTane.dll", "_HalvetSetLocalizedLanguage@4", false);
        // The culture file exists in every test of this class. So when the cache stays empty, the
        // file was not looked at; it was not merely missing.
        write_text_file(library_folder_ / "CEOrvo.ini", u"[Language]\r\nCultureName=de-CH\r\n");
        set_language_ini_folder(path_text(library_folder_.path()));
        GetVoxtaneApp().m_profileCache.DropAll();
    }
    void TearDown() override {
        forget_localized_language_setter();
        // Hides the library from the tests that follow, which must not find a development
        // environment by chance.
        platform::set_module_hidden(u"VoxTane.dll", true);
        set_language_ini_folder(u"");
        platform::set_host_executable_path(u"");
        GetVoxtaneApp().m_profileCache.DropAll();
    }

    // Finds the expected entry by name. The load is paired with a free, so the lookup leaves the
    // module's reference count as it was; the pointer is used only for comparison.
    static HalvetSetLanguageEntry* core_entry() {
        const platform::ModuleHandle core = platform::load_module(u"vkern.dll");
        const platform::EntryPoint entry = platform::get_entry_point(core, "__HalvetSetLanguage__");
        platform::free_module(core);
        return platform::from_entry_point<HalvetSetLanguageEntry>(entry);
    }

    TemporaryFolder library_folder_;
    // Serves only through its address, which SetUpLanguage takes as the module.
    int module_ = 0;
};

TEST_F(DevelopmentEnvironmentTest, SetterGetsTheCoreEntryAndNoIniIsRead) {
    platform::set_host_executable_path(u"/opt/Halvet/bin/Halvet Manager.exe");
    SetUpLanguage(&module_);
    ASSERT_NE(core_entry(), nullptr);
    // Comparing the whole list checks two things at once: the setter was called exactly once, and
    // it was given the core library's own entry.
    EXPECT_EQ(setter_calls, std::vector<HalvetSetLanguageEntry*>{core_entry()});
    EXPECT_EQ(core_library_record().culture_calls, 0) << "no culture is chosen here";
    EXPECT_TRUE(cached_files().empty()) << "no INI file is read";
}

TEST_F(DevelopmentEnvironmentTest, SetterIsLookedUpOnceAndKept) {
    // The host's name is part of a folder name here and the file itself is called "host", so a
    // check of the file name alone would miss it.
    platform::set_host_executable_path(u"C:\\Halvet Manager.exe.d\\host");
    SetUpLanguage(&module_);
    ASSERT_EQ(setter_calls.size(), 1u) << "the name may stand anywhere in the path";
    const platform::ModuleHandle library = platform::load_module(u"VoxTane.dll");
    EXPECT_EQ(platform::module_reference_count(library), 2) << "kept loaded, plus this load";
    platform::free_module(library);

    // A later call reuses what the first one found, even when the entry is gone by now.
    platform::set_entry_point_hidden(u"VoxTane.dll", "_HalvetSetLocalizedLanguage@4", true);
    // With the entry hidden a new lookup would find nothing, so the second recorded call can come
    // only from the remembered setter.
    SetUpLanguage(&module_);
    EXPECT_EQ(setter_calls.size(), 2u);
    EXPECT_EQ(FindLocalizedLanguageSetter(), &localized_setter);
}

TEST_F(DevelopmentEnvironmentTest, MissingSetterOrOtherHostNames) {
    const struct {
        const char* what;
        const char16_t* host;
        bool hide_library, hide_entry;
        size_t setter_calls;
        int culture_calls;
    } cases[] = {
        {"library without the entry", u"/opt/bin/Halvet Manager.exe", false, true, 0, 0},
        {"no library", u"/opt/bin/Halvet Manager.exe", true, false, 0, 0},
        {"host name in lower case", u"/opt/bin/halvet manager.exe", false, false, 0, 1},
        {"other host", u"/opt/bin/vxhost", false, false, 0, 1},
    };
    // In the first two rows the host is the development environment but the setter cannot be
    // found: nothing is called, and there is no fallback to the culture file. The name is compared
    // with regard to case, so "halvet manager.exe" counts as any other host and gets "de-CH" from
    // the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs again for each row, although the framework has already called it once, because the
        // hidden flags, the remembered setter and the call records of the previous row must not
        // carry over.
        SetUp();
        platform::set_module_hidden(u"VoxTane.dll", c.hide_library);
        platform::set_entry_point_hidden(u"VoxTane.dll", "_HalvetSetLocalizedLanguage@4",
                                         c.hide_entry);
        platform::set_host_executable_path(c.host);
        SetUpLanguage(&module_);
        EXPECT_EQ(setter_calls.size(), c.setter_calls);
        const CoreLibraryRecord seen = core_library_record();
        EXPECT_EQ(seen.culture_calls, c.culture_calls);
        if (c.culture_calls == 1)
            EXPECT_EQ(seen.culture, u"de-CH");
        else
            EXPECT_TRUE(cached_files().empty()) << "no INI file is read";
        TearDown();
    }
}

class FileLanguageTest : public ::testing::Test {
protected:
    void TearDown() override {
        ShutdownRuntime(GetVoxtaneApp());
        platform::set_host_executable_path(u"");
    }

    // Starts the runtime on the product with the application file's [International].
    void start(const std::u16string& international) {
        // The section is appended to the default application file, so an empty text leaves the
        // default language in force. The file has to be written before VXInitialize, which reads
        // it.
        product_.write_application_file(ProductFolder::default_application_file() + international);
        platform::set_host_executable_path(path_text(product_.host_path()));
        EXPECT_EQ(VXInitialize(), 1);
    }

    // Builds the expected path from the requested spelling, not from the file on disk: with
    // "enviewer.dll" present the result still ends in "ENViewer.DLL".
    std::u16string language_path(const char* file) const {
        return path_text(product_.root()) + u"/LANGUAGE/" + to_u16(file);
    }

    ProductFolder product_;
};

TEST_F(FileLanguageTest, ComposesTheResourceLibraryPathAndLooksForIt) {
    const struct {
        const char* what;
        std::u16string international;
        const char* existing; // a file of LANGUAGE/, or null
        bool existing_is_folder;
        const char16_t* name;
        const char* composed;
        bool found;
    } cases[] = {
        {"FR in blanks, present", u"[International]\r\nLanguage=  \tFR\r\n", "FRViewer.DLL", false,
         u"Viewer", "FRViewer.DLL", true},
        {"FR in blanks, missing", u"[International]\r\nLanguage=  FR\r\n", nullptr, false,
         u"Viewer", "FRViewer.DLL", false},
        {"default EN", u"", "ENViewer.DLL", false, u"Viewer", "ENViewer.DLL", true},
        {"file name in another case", u"", "enviewer.dll", false, u"Viewer", "ENViewer.DLL", true},
        {"a folder of that name", u"", "ENViewer.DLL", true, u"Viewer", "ENViewer.DLL", false},
        {"null name", u"[International]\r\nLanguage=DE\r\n", "DE.DLL", false, nullptr, "DE.DLL",
         true},
    };
    // The path is made of the language without its blanks, the name and ".DLL": "  \tFR" and
    // "Viewer" give "FRViewer.DLL". A null name adds nothing, so DE gives "DE.DLL".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        // The whole folder is removed, so a library of the previous row cannot be found. It is
        // then created again even for the row that expects no file.
        fs::remove_all(product_.root() / "LANGUAGE", ignored);
        fs::create_directories(product_.root() / "LANGUAGE");
        if (c.existing != nullptr && c.existing_is_folder)
            fs::create_directories(product_.root() / "LANGUAGE" / c.existing);
        else if (c.existing != nullptr)
            test_support::write_bytes(product_.root() / "LANGUAGE" / c.existing, "MZ");
        start(c.international);

        char16_t buffer[260];
        std::fill(std::begin(buffer), std::end(buffer), u'x');
        char16_t* result = VXGetFileLanguage(c.name, buffer, nullptr);
        // The return value tells whether a file of that name exists; a folder does not count. The
        // buffer is checked separately because it receives the path in both cases.
        EXPECT_EQ(result, c.found ? buffer : nullptr);
        EXPECT_EQ(to_utf8(buffer), to_utf8(language_path(c.composed)))
            << "the buffer holds the path";
        TearDown();
    }
}

TEST_F(FileLanguageTest, BadArgumentsAndPathsThatCannotBeComposed) {
    char16_t buffer[260];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // This call has to stay before start: it shows that without a runtime the result is null and
    // the buffer is emptied.
    EXPECT_EQ(VXGetFileLanguage(u"Viewer", buffer, nullptr), nullptr) << "not started";
    EXPECT_EQ(buffer[0], u'\0');

    start(u"");
    EXPECT_EQ(VXGetFileLanguage(u"Viewer", nullptr, nullptr), nullptr) << "null buffer";
    // The name alone, at 300 characters, is longer than the 260 characters of the buffer, so no
    // path can be composed whatever the product folder is.
    const std::u16string long_name(300, u'n');
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    EXPECT_EQ(VXGetFileLanguage(long_name.c_str(), buffer, nullptr), nullptr) << "too long";
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'x') << "nothing written beyond the empty text";
}

TEST(CurrentLanguage, IsTheEmptyText) {
    char16_t buffer[4] = {u'a', u'b', u'c', u'\0'};
    EXPECT_EQ(VXGetCurrentLanguage(buffer, 0), nullptr) << "size 0";
    EXPECT_EQ(VXGetCurrentLanguage(buffer, -1), nullptr) << "negative size";
    EXPECT_EQ(std::u16string(buffer), u"abc") << "untouched";
    EXPECT_EQ(VXGetCurrentLanguage(nullptr, 4), nullptr) << "null buffer";
    // A size of 1 is enough, because the empty text needs room only for its terminator.
    EXPECT_EQ(VXGetCurrentLanguage(buffer, 1), buffer);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'b') << "only the terminator is written";
}

} // namespace
