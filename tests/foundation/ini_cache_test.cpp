// Tests of the cached INI engine on a cache of its own: the parse rules, the encodings
// read, the buffers filled, the byte-exact rewrite through the backup and its repair.
#include "exports/ap.h"
#include "foundation/existing_path.h"
#include "foundation/ini_cache.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::read_bytes;
using test_support::TemporaryFolder;
using test_support::TextEncoding;
using test_support::to_utf8;
using test_support::utf16le_bytes;
using test_support::write_text_file;

constexpr const char16_t* missing = u"<default>";

// The bytes of a file the engine writes: the UTF-16 mark, then the text.
std::string utf16_file(std::u16string_view text) {
    return "\xFF\xFE" + utf16le_bytes(text);
}

// Collects the trace lines (where the runtime messages and, for now, the diagnostic
// log entries go) for the life of the object.
class TraceCapture {
public:
    TraceCapture() {
        previous_ = SetTraceSink([this](std::u16string_view line) { lines.emplace_back(line); });
    }
    ~TraceCapture() { SetTraceSink(previous_); }
    bool holds(std::u16string_view text) const {
        for (const std::u16string& line : lines) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }
    std::vector<std::u16string> lines;

private:
    TraceSink previous_;
};

// Points the application's web folder at a folder of the test for the life of the
// object, so that the diagnostic log's entries land in "<folder>/web/Dump/Dump.txt".
class DiagnosticLogCapture {
public:
    explicit DiagnosticLogCapture(const fs::path& folder) : log_(folder / "web/Dump/Dump.txt") {
        fs::create_directories(log_.parent_path());
        APInitAppPath(path_text(folder).c_str());
    }
    ~DiagnosticLogCapture() { GetVoxtaneApp().m_folders = CApplicationFolders{}; }
    bool holds(std::u16string_view text) const {
        return test_support::read_utf16_text(log_).find(text) != std::u16string::npos;
    }

private:
    fs::path log_;
};

class IniCacheTest : public ::testing::Test {
protected:
    std::u16string write_file(std::string_view name, std::u16string_view text,
                              TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        write_text_file(folder / name, text, encoding);
        return path_text(folder / name);
    }
    std::u16string path_of(std::string_view name) const { return path_text(folder / name); }

    std::u16string get(const std::u16string& path, const char16_t* section, const char16_t* key,
                       const char16_t* default_text = missing) {
        char16_t buffer[2048];
        cache.GetProfileString(section, key, default_text, buffer, 2048, path.c_str());
        return buffer;
    }

    // The texts of a section list, and the result of the call.
    std::vector<std::u16string> section_list(const std::u16string& path, const char16_t* section,
                                             int* result = nullptr) {
        std::vector<char16_t> buffer(8192, u'#');
        const int length = cache.GetProfileSection(section, buffer.data(), 8192, path.c_str());
        if (result != nullptr)
            *result = length;
        std::vector<std::u16string> texts;
        for (const char16_t* text = buffer.data(); *text != 0; text += texts.back().size() + 1)
            texts.emplace_back(text);
        return texts;
    }

    int write(const std::u16string& path, const char16_t* section, const char16_t* key,
              const char16_t* value) {
        return cache.WriteProfileString(section, key, value, path.c_str());
    }

    TemporaryFolder folder;
    CProfileCache cache;
};

struct ParseCase {
    const char* name;
    std::u16string file;
    const char16_t* section;
    std::u16string key;
    std::u16string expected; // `missing` when the default comes back
};

std::vector<ParseCase> parse_cases() {
    const std::u16string long_value(1100, u'x');
    return {
        {"key split at the last =", u"[S]\r\na=b=c\r\n", u"S", u"a=b", u"c"},
        {"no key before the first =", u"[S]\r\na=b=c\r\n", u"S", u"a", missing},
        {"key trimmed, leading blanks of the value kept", u"[S]\r\n  Key  =  value  \r\n", u"S",
         u"Key", u"  value"},
        {"tabs count as blanks", u"\t[S]\t\r\n\tKey\t=\tvalue\t\r\n", u"S", u"Key", u"\tvalue"},
        {"repeated section merged, first key wins",
         u"[Options]\r\nA=1\r\n[Other]\r\nX=9\r\n[options]\r\nA=2\r\nB=3\r\n", u"Options", u"A",
         u"1"},
        {"repeated section adds its new keys",
         u"[Options]\r\nA=1\r\n[Other]\r\nX=9\r\n[options]\r\nA=2\r\nB=3\r\n", u"OPTIONS", u"b",
         u"3"},
        {"repeated key in one section: first wins", u"[S]\r\nK=first\r\nk=second\r\n", u"S", u"K",
         u"first"},
        {"section without closing bracket", u"[Options\r\nA=1\r\n", u"Options", u"A", u"1"},
        {"section name trimmed", u"[  Spaced Name  ]\r\nA=1\r\n", u"spaced name", u"A", u"1"},
        {"lines before the first section ignored", u"A=0\r\n[S]\r\nB=1\r\n", u"S", u"A", missing},
        {"no comment syntax", u"[S]\r\n;x=1\r\n", u"S", u";x", u"1"},
        {"line without = skipped", u"[S]\r\nno equals here\r\nA=1\r\n", u"S", u"A", u"1"},
        {"empty value", u"[S]\r\nA=\r\n", u"S", u"A", u""},
        {"empty key", u"[S]\r\n=v\r\n", u"S", u"", u"v"},
        {"names ignore case, values keep it", u"[Options]\r\nLanguage=MixedCase\r\n", u"oPTIONS",
         u"LANGUAGE", u"MixedCase"},
        {"lines after an empty section name belong to no section", u"[S]\r\nA=1\r\n[]\r\nB=2\r\n",
         u"S", u"B", missing},
        {"LF line ends and no last line end", u"[S]\nA=1\nB=2", u"S", u"B", u"2"},
        {"CR inside a line removed", u"[S]\r\nA=x\ry\r\n", u"S", u"A", u"xy"},
        {"non-ASCII names ignore case", u"[Größe]\r\nÄrger=ü\r\n", u"GRÖßE", u"ärger", u"ü"},
        {"line cut after 1023 characters", u"[S]\r\nK=" + long_value + u"\r\n", u"S", u"K",
         std::u16string(1021, u'x')},
        {"rest of a long line read as a further line",
         u"[S]\r\n" + std::u16string(1023, u'a') + u"b=c\r\n", u"S", u"b", u"c"},
        {"line of exactly 1023 characters kept whole",
         u"[S]\r\nK=" + std::u16string(1021, u'y') + u"\r\nL=1\r\n", u"S", u"L", u"1"},
    };
}

TEST_F(IniCacheTest, ParsesLinesAsTheFileFormatSays) {
    int index = 0;
    for (const ParseCase& test : parse_cases()) {
        const std::u16string path =
            write_file("case" + std::to_string(index++) + ".ini", test.file);
        EXPECT_EQ(to_utf8(get(path, test.section, test.key.c_str())), to_utf8(test.expected))
            << test.name;
    }
}

TEST_F(IniCacheTest, ReadsEveryEncodingOfTheTextFile) {
    const std::u16string text = u"[Café]\r\nPrice=5 €\r\nName=Crème\r\n";
    const struct {
        const char* name;
        TextEncoding encoding;
    } encodings[] = {{"UTF-16 with mark", TextEncoding::utf16_with_mark},
                     {"UTF-16 without mark", TextEncoding::utf16_without_mark},
                     {"ANSI", TextEncoding::ansi},
                     {"UTF-8 with mark", TextEncoding::utf8_with_mark}};
    int index = 0;
    for (const auto& encoding : encodings) {
        const std::u16string path =
            write_file("enc" + std::to_string(index++) + ".ini", text, encoding.encoding);
        EXPECT_EQ(to_utf8(get(path, u"café", u"price")), "5 €") << encoding.name;
        EXPECT_EQ(to_utf8(get(path, u"CAFÉ", u"Name")), "Crème") << encoding.name;
    }
}

TEST_F(IniCacheTest, SectionLookupAgreesWithTheCaseBlindComparison) {
    // Characters whose case partners are ASCII, and pairs that fold alike.
    const std::u16string names[] = {u"k",      u"K",      u"\u212A", u"s",      u"S",
                                    u"\u017F", u"i",      u"I",      u"\u0130", u"\u0131",
                                    u"\u03C3", u"\u03C2", u"\u03A3", u"\u00B5", u"\u03BC",
                                    u"\u039C", u"Ä",      u"ä",      u"straße", u"STRASSE"};
    CProfileItem profile(u"names.ini");
    for (const std::u16string& name : names)
        profile.FindOrAddSection(name);
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            const CSectionItem* found = profile.FindSection(b);
            ASSERT_NE(found, nullptr) << to_utf8(b);
            EXPECT_EQ(found == profile.FindSection(a), platform::equal_ignoring_case(a, b))
                << to_utf8(a) << " / " << to_utf8(b);
        }
    }
}

TEST_F(IniCacheTest, ManyKeysStayUniqueAndFindable) {
    std::u16string text = u"[Big]\r\n";
    for (int key = 0; key < 5000; ++key)
        text +=
            test_support::to_u16("Key" + std::to_string(key) + "=" + std::to_string(key)) + u"\r\n";
    for (int key = 0; key < 5000; key += 7) // repeated in other case: ignored
        text += test_support::to_u16("KEY" + std::to_string(key) + "=again") + u"\r\n";
    const std::u16string path = write_file("big.ini", text);
    const CProfileItem* profile = cache.LoadProfile(path);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->GetSections().size(), 1u);
    EXPECT_EQ(profile->GetSections().front()->GetEntries().size(), 5000u);
    for (int key = 0; key < 5000; key += 13) {
        const std::u16string name = test_support::to_u16("kEy" + std::to_string(key));
        EXPECT_EQ(to_utf8(get(path, u"big", name.c_str())), std::to_string(key));
    }
}

TEST_F(IniCacheTest, UnopenableFilesGiveDefaultsAndAreNotCached) {
    fs::create_directory(folder / "folder.ini");
    const std::u16string missing_file = path_of("missing.ini");
    const std::u16string folder_file = path_of("folder.ini");
    EXPECT_EQ(get(missing_file, u"S", u"K", u"fallback"), u"fallback");
    EXPECT_EQ(get(folder_file, u"S", u"K", u"fallback"), u"fallback");
    EXPECT_EQ(cache.GetProfileInt(u"S", u"K", 42, folder_file.c_str()), 42);
    EXPECT_EQ(cache.LoadProfile(missing_file), nullptr);
    EXPECT_TRUE(cache.GetProfiles().empty());

    // Nothing was cached, so the next call sees the file once it is there.
    write_file("missing.ini", u"[S]\r\nK=now\r\n");
    EXPECT_EQ(get(missing_file, u"S", u"K"), u"now");
}

// A file that another holder keeps open exclusively cannot be opened for reading (a
// lock stops every user, root included, where file permissions would not).
TEST_F(IniCacheTest, UnreadableFileGivesDefaults) {
    const std::u16string path = write_file("locked.ini", u"[S]\r\nK=1\r\n");
    {
        CFile holder;
        ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareExclusive));
        EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"fallback");
        EXPECT_TRUE(cache.GetProfiles().empty());
    }
    EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"1") << "nothing was cached meanwhile";
}

TEST_F(IniCacheTest, CacheMatchesPathsIgnoringCaseAndKeepsFirstLoadOrder) {
    const std::u16string b = write_file("b.ini", u"[S]\r\nK=b\r\n");
    const std::u16string a = write_file("a.ini", u"[S]\r\nK=a\r\n");
    CProfileItem* first = cache.LoadProfile(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(cache.LoadProfile(a), nullptr);
    std::u16string upper = b;
    platform::make_upper(upper);
    EXPECT_EQ(cache.LoadProfile(upper), first);
    // Another text for the same file is another entry.
    const std::u16string dotted = path_text(folder.path() / "." / "b.ini");
    EXPECT_NE(cache.LoadProfile(dotted), first);

    ASSERT_EQ(cache.GetProfiles().size(), 3u);
    EXPECT_EQ(cache.GetProfiles()[0]->GetPath(), b);
    EXPECT_EQ(cache.GetProfiles()[1]->GetPath(), a);
    EXPECT_EQ(cache.GetProfiles()[2]->GetPath(), dotted);
}

TEST_F(IniCacheTest, CachedFileIgnoresDiskChangesUntilDropAll) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=old\r\n");
    EXPECT_EQ(get(path, u"S", u"K"), u"old");
    write_file("app.ini", u"[S]\r\nK=new\r\n");
    EXPECT_EQ(get(path, u"S", u"K"), u"old");
    cache.DropAll();
    EXPECT_TRUE(cache.GetProfiles().empty());
    EXPECT_EQ(get(path, u"S", u"K"), u"new");
}

TEST_F(IniCacheTest, IntegerReadsLikeTheCLibrary) {
    const std::u16string path = write_file(
        "numbers.ini", u"[N]\r\nEmpty=\r\nTrailing=12abc\r\nHex=0x10\r\nBlank=  -7\r\nPlus=+3\r\n"
                       u"Word=abc\r\nHuge=99999999999\r\n");
    const struct {
        const char16_t* key;
        int expected;
    } cases[] = {{u"Empty", 0}, {u"Trailing", 12}, {u"Hex", 0},           {u"Blank", -7},
                 {u"Plus", 3},  {u"Word", 0},      {u"Huge", 2147483647}, {u"Missing", 5}};
    for (const auto& test : cases)
        EXPECT_EQ(cache.GetProfileInt(u"N", test.key, 5, path.c_str()), test.expected)
            << to_utf8(test.key);
    EXPECT_EQ(cache.GetProfileInt(u"N", u"Missing", -12, path.c_str()), -12);
}

TEST_F(IniCacheTest, StringBufferHoldsAtMostSizeLessOneCharacters) {
    const std::u16string path = write_file("text.ini", u"[S]\r\nK=abcd\r\n");
    const struct {
        int size;
        const char16_t* key;
        const char16_t* expected;
        int result;
    } cases[] = {{1, u"K", u"", 0},     {4, u"K", u"abc", 3},   {5, u"K", u"abcd", 4},
                 {6, u"K", u"abcd", 4}, {3, u"None", u"de", 2}, {9, u"None", u"default", 7}};
    for (const auto& test : cases) {
        std::u16string buffer(12, u'#');
        const int result = cache.GetProfileString(u"S", test.key, u"default", buffer.data(),
                                                  test.size, path.c_str());
        EXPECT_EQ(result, test.result) << "size " << test.size;
        EXPECT_EQ(std::u16string(buffer.c_str()), test.expected) << "size " << test.size;
        EXPECT_EQ(buffer.substr(test.size), std::u16string(12 - test.size, u'#'))
            << "written past size " << test.size;
    }
    char16_t untouched[2] = {u'#', u'#'};
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", untouched, 0, path.c_str()), 0);
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", untouched, -5, path.c_str()), 0);
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", nullptr, 10, path.c_str()), 0);
}

TEST_F(IniCacheTest, SectionListsEntriesInFileOrder) {
    const std::u16string path =
        write_file("list.ini", u"[S]\r\nFirst=1\r\n[T]\r\nX=0\r\n[s]\r\nSecond=two\r\nfirst=9\r\n");
    int result = -1;
    EXPECT_EQ(section_list(path, u"s", &result),
              (std::vector<std::u16string>{u"First=1", u"Second=two"}));
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(section_list(path, u"Missing", &result).empty());
    EXPECT_EQ(result, 0);
    write_file("empty.ini", u"[Empty]\r\n[Other]\r\nA=1\r\n");
    EXPECT_TRUE(section_list(path_of("empty.ini"), u"Empty", &result).empty());
    EXPECT_EQ(result, 0);
}

TEST_F(IniCacheTest, SectionListStaysInsideItsBuffer) {
    const std::u16string path = write_file("cut.ini", u"[S]\r\nA=1\r\nBB=22\r\n");
    // The full list "A=1\0BB=22\0\0" takes 11 characters.
    const struct {
        int size;
        std::u16string expected;
        int result;
    } cases[] = {
        {1, std::u16string(1, u'\0'), 0},
        {2, std::u16string(2, u'\0'), 0},
        {3, std::u16string(u"A\0\0", 3), 1},
        {5, std::u16string(u"A=1\0\0", 5), 3},
        {6, std::u16string(u"A=1\0\0\0", 6), 3},
        {7, std::u16string(u"A=1\0B\0\0", 7), 3},
        {10, std::u16string(u"A=1\0BB=2\0\0", 10), 3},
        {11, std::u16string(u"A=1\0BB=22\0\0", 11), 3},
        {12, std::u16string(u"A=1\0BB=22\0\0", 11), 3},
    };
    for (const auto& test : cases) {
        std::u16string buffer(16, u'#');
        const int result = cache.GetProfileSection(u"S", buffer.data(), test.size, path.c_str());
        EXPECT_EQ(result, test.result) << "size " << test.size;
        EXPECT_EQ(to_utf8(buffer.substr(0, test.expected.size())), to_utf8(test.expected))
            << "size " << test.size;
        EXPECT_EQ(buffer[test.size - 1], u'\0') << "size " << test.size;
        if (test.size >= 2) {
            EXPECT_EQ(buffer[test.size - 2], u'\0') << "size " << test.size;
        }
        EXPECT_EQ(buffer.substr(test.size), std::u16string(16 - test.size, u'#'))
            << "written past size " << test.size;
    }
    char16_t untouched = u'#';
    EXPECT_EQ(cache.GetProfileSection(u"S", &untouched, 0, path.c_str()), 0);
    EXPECT_EQ(untouched, u'#');
    EXPECT_EQ(cache.GetProfileSection(u"S", nullptr, 10, path.c_str()), 0);
}

TEST_F(IniCacheTest, RewriteLaysOutTheFileExactly) {
    const std::u16string path =
        write_file("app.ini", u"junk before\r\n[First]\r\nA=1\r\n\r\n\r\n[Second]\r\n  B = 2\r\n");
    EXPECT_EQ(write(path, u"Second", u"C", u"3"), 1);
    EXPECT_EQ(read_bytes(folder / "app.ini"),
              utf16_file(u"[First]\r\nA=1\r\n\r\n[Second]\r\nB= 2\r\nC=3\r\n\r\n"
                         u"[FileBackUpControl]\r\nValid=1"));
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));

    // A changed value keeps its place and its stored key; a new section goes last.
    EXPECT_EQ(write(path, u"FIRST", u"a", u"one"), 1);
    EXPECT_EQ(write(path, u"Third", u"NewKey", u"x"), 1);
    EXPECT_EQ(read_bytes(folder / "app.ini"),
              utf16_file(u"[First]\r\nA=one\r\n\r\n[Second]\r\nB= 2\r\nC=3\r\n\r\n"
                         u"[Third]\r\nNewKey=x\r\n\r\n[FileBackUpControl]\r\nValid=1"));
    EXPECT_EQ(get(path, u"third", u"newkey"), u"x");
}

TEST_F(IniCacheTest, RewriteConvertsAnAnsiFileToUtf16) {
    const std::u16string path =
        write_file("ansi.ini", u"[S]\r\nName=Crème\r\n", TextEncoding::ansi);
    EXPECT_EQ(write(path, u"S", u"Other", u"é"), 1);
    EXPECT_EQ(read_bytes(folder / "ansi.ini"),
              utf16_file(u"[S]\r\nName=Crème\r\nOther=é\r\n\r\n[FileBackUpControl]\r\nValid=1"));
}

TEST_F(IniCacheTest, OwnBackupControlSectionIsWrittenOnce) {
    const std::u16string path = write_file(
        "own.ini", u"[A]\r\nK=1\r\n[FileBackUpControl]\r\nValid=0\r\nOther=x\r\n[B]\r\nL=2\r\n");
    EXPECT_EQ(write(path, u"A", u"K", u"2"), 1);
    EXPECT_EQ(read_bytes(folder / "own.ini"),
              utf16_file(u"[A]\r\nK=2\r\n\r\n[B]\r\nL=2\r\n\r\n[FileBackUpControl]\r\nValid=1"));
}

TEST_F(IniCacheTest, UnchangedValueWritesNothing) {
    const std::u16string path = write_file("same.ini", u"[S]\r\nK=Value\r\n");
    const fs::path file = folder / "same.ini";
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(file, old_time);
    const std::string before = read_bytes(file);

    EXPECT_EQ(write(path, u"s", u"k", u"Value"), 1);
    EXPECT_EQ(fs::last_write_time(file), old_time);
    EXPECT_EQ(read_bytes(file), before);
    EXPECT_FALSE(fs::exists(folder / "same.ini_BACK_"));

    // Case counts in values: this one is a change.
    EXPECT_EQ(write(path, u"S", u"K", u"VALUE"), 1);
    EXPECT_NE(fs::last_write_time(file), old_time);
    EXPECT_EQ(get(path, u"S", u"K"), u"VALUE");
}

TEST_F(IniCacheTest, WriteCreatesAMissingFileWithTwoLines) {
    const std::u16string path = path_of("new.ini");
    EXPECT_EQ(write(path, u"Section", u"Key", u"Value"), 1);
    EXPECT_EQ(read_bytes(folder / "new.ini"), utf16_file(u"[Section]\r\nKey=Value\r\n"));
    EXPECT_TRUE(cache.GetProfiles().empty()); // the next read loads it
    EXPECT_EQ(get(path, u"section", u"key"), u"Value");
    EXPECT_EQ(cache.GetProfiles().size(), 1u);

    EXPECT_EQ(write(path_of("no/such/folder/new.ini"), u"S", u"K", u"V"), 0);
}

TEST_F(IniCacheTest, LongEntriesAreWrittenWhole) {
    const std::u16string path = write_file("long.ini", u"[S]\r\nA=1\r\n");
    const std::u16string value(1500, u'v');
    EXPECT_EQ(write(path, u"S", u"Long", value.c_str()), 1);
    EXPECT_EQ(
        read_bytes(folder / "long.ini"),
        utf16_file(u"[S]\r\nA=1\r\nLong=" + value + u"\r\n\r\n[FileBackUpControl]\r\nValid=1"));
    EXPECT_EQ(get(path, u"S", u"Long"), value); // the cache holds it whole too
    // Read back from the file, the line is cut by the line reader after 1023 characters.
    cache.DropAll();
    EXPECT_EQ(get(path, u"S", u"Long"), value.substr(0, 1023 - 5));
}

TEST_F(IniCacheTest, LockedExistingFileIsNotWritten) {
    const std::u16string path = write_file("locked.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "locked.ini");
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
    DiagnosticLogCapture log(folder.path());
    EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
    EXPECT_TRUE(log.holds(u"Cannot write profile string :: file " + path));
    holder.Close();
    EXPECT_EQ(read_bytes(folder / "locked.ini"), before);
    EXPECT_EQ(get(path, u"S", u"K"), u"1");
}

TEST_F(IniCacheTest, BackupThatCannotBeCreatedFailsTheWrite) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "app.ini");
    fs::create_directory(folder / "app.ini_BACK_");
    EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
    EXPECT_EQ(read_bytes(folder / "app.ini"), before);
    EXPECT_EQ(get(path, u"S", u"K"), u"2"); // the cache holds the new value
}

TEST_F(IniCacheTest, FailedRenameKeepsTheBackupForTheRepair) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    fs::remove(folder / "app.ini");
    fs::create_directory(folder / "app.ini"); // the rename cannot replace a folder
    {
        DiagnosticLogCapture log(folder.path());
        EXPECT_EQ(write(path, u"S", u"K", u"2"), 1);
        EXPECT_TRUE(log.holds(u"CopyFile failed (VXWritePrivateProfileString), File '" + path +
                              u"', Error code: 0x"));
    }
    const std::string backup = read_bytes(folder / "app.ini_BACK_");
    EXPECT_EQ(backup, utf16_file(u"[S]\r\nK=2\r\n\r\n[FileBackUpControl]\r\nValid=1"));
    {
        DiagnosticLogCapture log(folder.path());
        section_list(path, u"S");
        EXPECT_TRUE(log.holds(u"CopyFile failed (VXGetPrivateProfileSection), File '" + path +
                              u"', Error code: 0x"));
        EXPECT_TRUE(fs::exists(folder / "app.ini_BACK_"));
    }
    fs::remove(folder / "app.ini");
    section_list(path, u"S");
    EXPECT_EQ(read_bytes(folder / "app.ini"), backup);
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));
}

TEST_F(IniCacheTest, SectionReadRepairsAnInterruptedRewrite) {
    const std::u16string file_text = u"[S]\r\nK=file\r\n";
    const struct {
        const char* name;
        bool file_exists;
        std::u16string backup;
        bool restored; // the backup replaces the file; else it is deleted
    } cases[] = {
        {"complete backup beside the file", true,
         u"[S]\r\nK=backup\r\n\r\n[FileBackUpControl]\r\nValid=1", true},
        {"backup without marker beside the file", true, u"[S]\r\nK=backup\r\n", false},
        {"backup with another marker value", true,
         u"[S]\r\nK=backup\r\n[FileBackUpControl]\r\nValid=2", false},
        {"backup without marker and no file", false, u"[S]\r\nK=backup\r\n", true},
        {"complete backup and no file", false, u"[S]\r\nK=backup\r\n[FileBackUpControl]\r\nValid=1",
         true},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string name = "repair" + std::to_string(index++) + ".ini";
        const std::u16string path = path_of(name);
        if (test.file_exists)
            write_file(name, file_text);
        write_file(name + "_BACK_", test.backup);
        const std::string backup_bytes = read_bytes(folder / (name + "_BACK_"));
        const std::string file_bytes = test.file_exists ? read_bytes(folder / name) : "";

        const std::vector<std::u16string> list = section_list(path, u"S");
        EXPECT_FALSE(fs::exists(folder / (name + "_BACK_"))) << test.name;
        EXPECT_EQ(read_bytes(folder / name), test.restored ? backup_bytes : file_bytes)
            << test.name;
        EXPECT_EQ(list, std::vector<std::u16string>{test.restored ? u"K=backup" : u"K=file"})
            << test.name;
    }
}

TEST_F(IniCacheTest, RepairReadsTheBackupFromDiskAndKeepsCachedFiles) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=cached\r\n");
    EXPECT_EQ(get(path, u"S", u"K"), u"cached");
    // The backup was seen through the cache while incomplete; the repair reads it anew.
    const std::u16string backup = write_file("app.ini_BACK_", u"[S]\r\nK=backup\r\n");
    EXPECT_EQ(get(backup, u"FileBackUpControl", u"Valid"), missing);
    write_file("app.ini_BACK_", u"[S]\r\nK=backup\r\n[FileBackUpControl]\r\nValid=1");

    EXPECT_EQ(section_list(path, u"S"), std::vector<std::u16string>{u"K=cached"});
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));
    cache.DropAll();
    EXPECT_EQ(get(path, u"S", u"K"), u"backup");
}

TEST_F(IniCacheTest, WriteErrorIsReportedAndTheCacheKeepsTheValue) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    // In a child process, a file size limit makes writing the backup fail.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        TraceCapture trace;
        const std::u16string value(200, u'z');
        const int result = write(path, u"S", u"K", value.c_str());
        int failures = 0;
        failures += result != 0;
        failures += !trace.holds(u"Error updating file " + path + u": (");
        failures += get(path, u"S", u"K") != value;
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_bytes(folder / "app.ini"), utf16_file(u"[S]\r\nK=1\r\n"));
}

TEST_F(IniCacheTest, FolderExistenceTest) {
    fs::create_directory(folder / "Config");
    write_file("file.ini", u"[S]\r\n");
    const struct {
        const char* name;
        std::u16string path;
        int folder;
        int file;
    } cases[] = {
        {"folder", path_of("Config"), 1, 0},
        {"folder in other case", path_of("CONFIG"), 1, 0},
        {"file", path_of("file.ini"), 0, 1},
        {"missing", path_of("nothing"), 0, 0},
        {"pattern of a folder", path_of("Con*"), 1, 0},
        {"pattern of a file", path_of("fi?e.ini"), 0, 1},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(IsExistingFolder(test.path.c_str()), test.folder) << test.name;
        EXPECT_EQ(IsExistingFile(test.path.c_str()), test.file) << test.name;
    }
    EXPECT_EQ(IsExistingFolder(nullptr), 0);
}

} // namespace
