// Tests of the cached INI engine on a cache of its own: the parse rules, the encodings
// read, the parse of bytes in memory, the buffers filled, the byte-exact rewrite
// through the backup and its repair, failing system calls, the one entry of a file
// named by many texts, the file's access rights and links, and writers in other caches
// and processes.
#include "exports/ap.h"
#include "foundation/existing_path.h"
#include "foundation/ini_cache.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/fault_injection.h"
#include "platform/format.h"
#include "platform/file.h"
#include "platform/text.h"
#include "tests/support/product_folder.h"

#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace {

using test_support::TraceCapture;

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_support::path_text;
using test_support::read_bytes;
using test_support::TemporaryFolder;
using test_support::TextEncoding;
using test_support::to_utf8;
using test_support::utf16le_bytes;
using test_support::write_text_file;

// Passed as the default text, it tells an absent key from a present one with an empty value: the
// line "A=" gives an empty text, while a key that is not found gives this marker back.
constexpr const char16_t* missing = u"<default>";

// The bytes of a file the engine writes: the UTF-16 mark, then the text.
std::string utf16_file(std::u16string_view text) {
    return "\xFF\xFE" + utf16le_bytes(text);
}

// Points the application's web folder at a folder of the test for the life of the
// object, so that the diagnostic log's entries land in "<folder>/web/Dump/Dump.txt".
class DiagnosticLogCapture {
public:
    // The log's folder is made before the application path is set, so it is there when the first
    // entry is written. The application object is global, so two of these objects must not overlap
    // in time.
    explicit DiagnosticLogCapture(const fs::path& folder) : log_(folder / "web/Dump/Dump.txt") {
        fs::create_directories(log_.parent_path());
        APInitAppPath(path_text(folder).c_str());
    }
    // Puts freshly constructed folders into the global application object. A test declares this
    // object inside its body, so it is destroyed before the fixture's folder, and later tests do
    // not log into the folder of a finished one.
    ~DiagnosticLogCapture() { GetVoxtaneApp().m_folders = CApplicationFolders{}; }
    // Reads the whole log from disk on each call, so it can be asked repeatedly while a test goes
    // on.
    bool holds(std::u16string_view text) const {
        return test_support::read_utf16_text(log_).find(text) != std::u16string::npos;
    }

private:
    fs::path log_;
};

// gtest builds a new fixture for each test, so each one starts with an empty cache and a folder of
// its own. The helpers fall into two groups: write_file changes the disk behind the cache's back,
// while get, section_list and write go through the cache. Tests about stale or shared files depend
// on that difference.
class IniCacheTest : public ::testing::Test {
protected:
    // Writes straight to disk and returns the path in the form the cache calls take. A file the
    // cache has already loaded stays as it was in the cache. The default encoding is the one the
    // engine itself writes, so byte comparisons before and after a write are like for like.
    std::u16string write_file(std::string_view name, std::u16string_view text,
                              TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        write_text_file(folder / name, text, encoding);
        return path_text(folder / name);
    }
    std::u16string path_of(std::string_view name) const { return path_text(folder / name); }

    // Reads one value through the member cache. The first read of a path loads the file, so tests
    // also call this just to get a file cached. The buffer takes 2047 characters and the
    // terminator, more than the 1023 characters of a line, so no value is cut here.
    std::u16string get(const std::u16string& path, const char16_t* section, const char16_t* key,
                       const char16_t* default_text = missing) {
        char16_t buffer[2048];
        cache.GetProfileString(section, key, default_text, buffer, 2048, path.c_str());
        return buffer;
    }

    // The texts of a section list, and the result of the call.
    std::vector<std::u16string> section_list(const std::u16string& path, const char16_t* section,
                                             int* result = nullptr) {
        // The buffer is filled with a visible character, so the walk below ends only at
        // terminators the call has written itself.
        std::vector<char16_t> buffer(8192, u'#');
        const int length = cache.GetProfileSection(section, buffer.data(), 8192, path.c_str());
        if (result != nullptr)
            *result = length;
        std::vector<std::u16string> texts;
        // The list is a row of NUL-terminated texts closed by an empty one. For "First=1" and
        // "Second=two" the pointer moves on by 8 and then by 11 characters and stops at the
        // closing NUL. The step may use back() because the loop body has added a text before it
        // runs.
        for (const char16_t* text = buffer.data(); *text != 0; text += texts.back().size() + 1)
            texts.emplace_back(text);
        return texts;
    }

    // Gives the result of the engine unchanged: 1 when the value is in the file, also when it was
    // there already, and 0 when the write was refused or failed.
    int write(const std::u16string& path, const char16_t* section, const char16_t* key,
              const char16_t* value) {
        return cache.WriteProfileString(section, key, value, path.c_str());
    }

    // Declared before the cache, so it is destroyed after it: the cache still has its files on
    // disk when it goes away.
    TemporaryFolder folder;
    CProfileCache cache;
};

// One row of the parse table: the text of a file, the section and key asked for, and the value
// that must come back. The name is printed when the row fails.
struct ParseCase {
    const char* name;
    std::u16string file;
    const char16_t* section;
    std::u16string key;
    std::u16string expected; // `missing` when the default comes back
};

std::vector<ParseCase> parse_cases() {
    // "K=" and 1100 characters make a line of 1102. The first piece takes 1023 of them, so 1021
    // remain for the value. The other 79 are read as a line of their own, which has no "=" and is
    // skipped.
    const std::u16string long_value(1100, u'x');
    // The last two rows sit on the limit of 1023 characters. With 1023 letters before "b=c", the
    // first piece has no "=" and is skipped, and "b=c" is read as an entry. With "K=" and 1021
    // letters the line fits exactly, so the line end after it must not produce a further piece,
    // and "L=1" is still found.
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
        // The running number gives each row a file name of its own. The cache answers from the
        // first load of a path, so a reused name would return the contents of the row before.
        const std::u16string path =
            write_file("case" + std::to_string(index++) + ".ini", test.file);
        EXPECT_EQ(to_utf8(get(path, test.section, test.key.c_str())), to_utf8(test.expected))
            << test.name;
    }
}

TEST_F(IniCacheTest, ReadsEveryEncodingOfTheTextFile) {
    // Section name and values hold characters outside ASCII, so a wrong decoding shows up either
    // as a section that is not found or as a different value.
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
        // The section is asked for as "café" here and as "CAFÉ" below, while the file has "Café".
        // Both can match only if case is folded on decoded characters, not on the bytes of the
        // file.
        EXPECT_EQ(to_utf8(get(path, u"café", u"price")), "5 €") << encoding.name;
        EXPECT_EQ(to_utf8(get(path, u"CAFÉ", u"Name")), "Crème") << encoding.name;
    }
}

// The sections and entries of a profile as one text, for comparing two parses.
std::u16string profile_dump(const CProfileItem& profile) {
    // Sections and entries are written in their stored order, so two dumps are equal only if the
    // order agrees as well. Key and value are parted by the character 1 instead of "=", as a key
    // may contain "=": key "a=b" with value "c" would otherwise look like key "a" with value
    // "b=c".
    std::u16string dump;
    for (const auto& section : profile.GetSections()) {
        dump += u"[" + section->GetName() + u"]\n";
        for (const CEntryItem& entry : section->GetEntries())
            dump += entry.m_strKey + u"\x01" + entry.m_strValue + u"\n";
    }
    return dump;
}

std::u16string parsed_bytes(std::string_view bytes) {
    // The text "memory" is only the name of the profile. No file of that name is read, as the
    // contents come from the bytes passed to the parse.
    CProfileItem profile(u"memory");
    ParseProfileBytes(bytes, profile);
    return profile_dump(profile);
}

// Bytes made of the pieces the parser and the decoders care about.
std::string random_ini_bytes(std::mt19937& random) {
    // Besides brackets, blanks and line ends there are whole marks, complete and cut UTF-8
    // sequences, halves of UTF-16 units and a high surrogate without its partner. Pieces with a
    // NUL byte are built with a length or the "s" suffix, since a plain literal would end at the
    // NUL.
    static const std::string pieces[] = {"[",
                                         "]",
                                         "=",
                                         "\r",
                                         "\n",
                                         " ",
                                         "\t",
                                         std::string(1, '\0'),
                                         "a",
                                         "Key",
                                         "[S]",
                                         "\xFF\xFE",
                                         "\xEF\xBB\xBF",
                                         "\xC3\xA9",
                                         "\xC3",
                                         "\x80",
                                         "\xE2\x82\xAC",
                                         "\xF0\x9F\x98\x80",
                                         "\x00["s,
                                         "\x00="s,
                                         "\x00\n"s,
                                         "\xD8",
                                         "\x3D\xD8"};
    std::string bytes;
    // Gives 0 to 119 pieces, so an empty input can come up too.
    const size_t count = random() % 120;
    for (size_t piece = 0; piece < count; ++piece)
        bytes += pieces[random() % std::size(pieces)];
    // About one input in eight gets a run of 1100 to 2199 letters, longer than the 1023 characters
    // taken as one line when read as single bytes. Adding 1 to the size allows the run to go at
    // the very end and keeps the remainder defined for an empty text.
    if (random() % 8 == 0)
        bytes.insert(random() % (bytes.size() + 1), std::string(1100 + random() % 1100, 'x'));
    return bytes;
}

// The parse of bytes in memory gives what the parse of a file of these bytes gives.
TEST_F(IniCacheTest, BytesParseAsAFileOfThemDoes) {
    // The inputs are kept as std::string with explicit lengths, because several contain NUL bytes.
    // The fixed rows aim at places where a reader working in pieces could differ from one that
    // sees the whole text: an odd last byte, a sequence cut by a line feed or by the end, and
    // lines longer than one piece.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"one byte", "["},
        {"one NUL byte", "\0"s},
        {"UTF-16 with mark", "\xFF\xFE" + test_support::utf16le_bytes(u"[Café]\r\nK=€\r\n")},
        {"UTF-16 without mark, odd last byte", test_support::utf16le_bytes(u"[S]\nK=v\n") + "\x41"},
        {"UTF-16 with a lone surrogate",
         "\xFF\xFE" + test_support::utf16le_bytes(u"[S]\nK=\xD800x")},
        {"UTF-8 with mark and bad bytes",
         "\xEF\xBB\xBF[S]\r\nK=\xC3\xA9\xC3(\x80\xF0\x9F\r\nL=\xE2\x82"},
        {"UTF-8 sequence cut by a line feed", "\xEF\xBB\xBF[S]\nK=\xE2\n\x82\xAC=1\n"},
        {"ANSI with high bytes", "[S]\r\nK=\x80\x81\xE9\xFF\r\n"},
        {"big-endian mark reads as ANSI", "\xFE\xFF\x00[\x00S\x00]"s},
        {"NUL inside a line", "[S]\nK=a\0b\nL\0=1\n"s},
        {"CR without LF", "[S]\rK=1\rL=2\r"},
        {"long lines",
         "[S]\n" + std::string(3000, 'a') + "=b\n[" + std::string(2100, 's') + "]\nK=1"},
    };
    // The seed is fixed, so the same program makes the same 300 inputs on the next run, and the
    // number in the name of a failing one finds it again.
    std::mt19937 random(20240612);
    for (int input = 0; input < 300; ++input)
        cases.emplace_back("random input " + std::to_string(input), random_ini_bytes(random));
    int index = 0;
    for (const auto& [name, bytes] : cases) {
        const fs::path file = folder / ("bytes" + std::to_string(index++) + ".ini");
        test_support::write_bytes(file, bytes);
        // A new cache per input keeps the loaded profiles from piling up in the fixture's cache.
        // The profile belongs to this cache, so the pointer is used only while it lives.
        CProfileCache files;
        const CProfileItem* from_file = files.LoadProfile(path_text(file));
        ASSERT_NE(from_file, nullptr) << name;
        // The file's parse is the expected side here. This shows that both ways agree, not that
        // the result is right; the rules themselves are pinned by the table of parse cases.
        EXPECT_EQ(parsed_bytes(bytes), profile_dump(*from_file)) << name;
    }
}

TEST_F(IniCacheTest, SectionLookupAgreesWithTheCaseBlindComparison) {
    // Characters whose case partners are ASCII, and pairs that fold alike.
    const std::u16string names[] = {u"k",      u"K",      u"\u212A", u"s",      u"S",
                                    u"\u017F", u"i",      u"I",      u"\u0130", u"\u0131",
                                    u"\u03C3", u"\u03C2", u"\u03A3", u"\u00B5", u"\u03BC",
                                    u"\u039C", u"Ä",      u"ä",      u"straße", u"STRASSE"};
    // The profile is filled by hand and has no file, so the name is just a label.
    CProfileItem profile(u"names.ini");
    // A name that matches a section already added creates no new one. Names that count as alike
    // therefore end up sharing one section, which the pairs below rely on.
    for (const std::u16string& name : names)
        profile.FindOrAddSection(name);
    for (const std::u16string& a : names) {
        for (const std::u16string& b : names) {
            const CSectionItem* found = profile.FindSection(b);
            ASSERT_NE(found, nullptr) << to_utf8(b);
            // Both lookups must lead to the same section object exactly when the comparison calls
            // the two names equal. A lookup that folds case by a rule of its own, for example one
            // that maps the Kelvin sign U+212A to "k" when the comparison does not, would fail for
            // that pair.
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
    // The file now has 5000 different keys, followed by 715 repeats in capitals at every seventh
    // number.
    const std::u16string path = write_file("big.ini", text);
    const CProfileItem* profile = cache.LoadProfile(path);
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->GetSections().size(), 1u);
    // Exactly 5000 entries means that none of the repeats was added as a second entry and no
    // distinct key was lost.
    EXPECT_EQ(profile->GetSections().front()->GetEntries().size(), 5000u);
    // Steps of 13 also meet repeated keys, for instance 0 and 91. For 91 the answer must be "91"
    // from the first line, not "again" from the later one.
    for (int key = 0; key < 5000; key += 13) {
        const std::u16string name = test_support::to_u16("kEy" + std::to_string(key));
        EXPECT_EQ(to_utf8(get(path, u"big", name.c_str())), std::to_string(key));
    }
}

TEST_F(IniCacheTest, UnopenableFilesGiveDefaultsAndAreNotCached) {
    // A folder with the name of an INI file exists but cannot be read as one, so it has to be
    // treated like a missing file.
    fs::create_directory(folder / "folder.ini");
    const std::u16string missing_file = path_of("missing.ini");
    const std::u16string folder_file = path_of("folder.ini");
    EXPECT_EQ(get(missing_file, u"S", u"K", u"fallback"), u"fallback");
    EXPECT_EQ(get(folder_file, u"S", u"K", u"fallback"), u"fallback");
    EXPECT_EQ(cache.GetProfileInt(u"S", u"K", 42, folder_file.c_str()), 42);
    EXPECT_EQ(cache.LoadProfile(missing_file), nullptr);
    // A failed load must leave no empty profile behind. If it did, the file written below would
    // stay hidden until DropAll.
    EXPECT_TRUE(cache.GetProfiles().empty());

    // Nothing was cached, so the next call sees the file once it is there.
    write_file("missing.ini", u"[S]\r\nK=now\r\n");
    EXPECT_EQ(get(missing_file, u"S", u"K"), u"now");
}

TEST_F(IniCacheTest, FileThatCannotBeOpenedOrReadGivesDefaults) {
    using platform::file_operation;
    const struct {
        const char* name;
        file_operation operation;
        // Counts the calls of this operation on the file. The first read looks at the start of the
        // file, the second one fetches the lines, so the same operation stands for two different
        // failures.
        int nth;
        // Only a failure after the file has been recognised is reported; the two earlier ones
        // count as a file that cannot be opened and stay silent.
        bool reported; // "Error reading file" shown and logged
    } cases[] = {
        {"open fails", file_operation::open, 1, false},
        {"the look at the first bytes fails", file_operation::read, 1, false},
        {"reading the lines fails", file_operation::read, 2, true},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string name = "locked" + std::to_string(index++) + ".ini";
        const std::u16string path = write_file(name, u"[S]\r\nK=1\r\n");
        TraceCapture trace;
        {
            // The name limits the fault to this one file. The fault ends with the block, so the
            // read further down reaches the disk undisturbed.
            const platform::scoped_file_fault fault(test.operation, test.nth, name);
            EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"fallback") << test.name;
            // Confirms that the planned call took place, so the default text is really the answer
            // to the failure.
            EXPECT_TRUE(fault.fired()) << test.name;
        }
        EXPECT_TRUE(cache.GetProfiles().empty()) << test.name;
        // Compared with the flag instead of just expected, so an unwanted message fails the test
        // as much as a missing one.
        EXPECT_EQ(trace.holds(u"Error reading file " + path + u": (hardware I/O error)"),
                  test.reported)
            << test.name;
        // Nothing was cached, so the next call reads the file.
        EXPECT_EQ(get(path, u"S", u"K"), u"1") << test.name;
        // The next round expects an empty cache after its failed read, so the profile loaded just
        // now has to go.
        cache.DropAll();
    }
}

// A file that another holder keeps open exclusively cannot be opened for reading (a
// lock stops every user, root included, where file permissions would not).
TEST_F(IniCacheTest, FileHeldExclusivelyGivesDefaults) {
    const std::u16string path = write_file("locked.ini", u"[S]\r\nK=1\r\n");
    {
        // The block sets how long the file is held: the destructor of the holder closes it, and
        // the read after the block can open it.
        CFile holder;
        ASSERT_TRUE(holder.Open(path, CFile::modeRead | CFile::shareExclusive));
        EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"fallback");
        EXPECT_TRUE(cache.GetProfiles().empty());
    }
    EXPECT_EQ(get(path, u"S", u"K", u"fallback"), u"1") << "nothing was cached meanwhile";
}

// Forward slashes of a native path turned into the separators of Windows.
std::u16string with_backslashes(const fs::path& path) {
    std::u16string text = path_text(path);
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

TEST_F(IniCacheTest, PathTextsOfOneFileShareOneEntry) {
    // The folders and the file have mixed case, and one link is absolute while the other is
    // relative to its own folder. That covers both ways a link can be resolved.
    fs::create_directories(folder / "Apps/Demo");
    const std::u16string path = write_file("Apps/Demo/Demo.app", u"[S]\r\nK=1\r\n");
    fs::create_symlink(folder / "Apps/Demo/Demo.app", folder / "link.app");
    fs::create_symlink("Apps", folder / "folder-link");
    const std::u16string root = path_text(folder.path());
    const std::u16string windows = with_backslashes(folder.path());
    // Each text names the file written above in another way, so resolving it must end at the same
    // file. For the drive letter this means that "C:" before a native absolute path is dropped.
    const struct {
        const char* name;
        std::u16string text;
    } texts[] = {
        {"Windows separators", windows + u"\\Apps\\Demo\\Demo.app"},
        {"mixed separators", windows + u"\\Apps\\Demo/Demo.app"},
        {"doubled separators", root + u"//Apps\\\\Demo//Demo.app"},
        {"drive letter", u"C:" + windows + u"\\Apps\\Demo\\Demo.app"},
        {"other letter case", root + u"/APPS/demo/DEMO.APP"},
        {"dot", root + u"/Apps/./Demo/./Demo.app"},
        {"dot dot", root + u"/Apps/Demo/../Demo/Demo.app"},
        {"link to the file", root + u"/link.app"},
        {"link to a folder", root + u"/folder-link/Demo/Demo.app"},
    };
    // The first load creates the entry. The pointer is compared from here on, since equal contents
    // could also come from a second entry for the same file.
    CProfileItem* first = cache.LoadProfile(path);
    ASSERT_NE(first, nullptr);
    for (const auto& test : texts)
        EXPECT_EQ(cache.LoadProfile(test.text), first) << test.name;
    EXPECT_EQ(cache.GetProfiles().size(), 1u);
    EXPECT_EQ(first->GetPath(), path); // the text of the first caller
}

TEST_F(IniCacheTest, CacheKeepsTheOrderOfFirstLoading) {
    // The file that sorts last is loaded first, so an order by name would be told apart from the
    // order of loading.
    const std::u16string b = write_file("b.ini", u"[S]\r\nK=b\r\n");
    const std::u16string a = write_file("a.ini", u"[S]\r\nK=a\r\n");
    CProfileItem* first = cache.LoadProfile(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(cache.LoadProfile(a), nullptr);
    std::u16string upper = b;
    // Turns the whole path into capitals, the parent folders included, so the match has to ignore
    // case in every part of it, not just in the file name.
    platform::make_upper(upper);
    EXPECT_EQ(cache.LoadProfile(upper), first);
    // Still two: the load through the text in capitals was answered by the existing entry and
    // added nothing.
    ASSERT_EQ(cache.GetProfiles().size(), 2u);
    EXPECT_EQ(cache.GetProfiles()[0]->GetPath(), b);
    EXPECT_EQ(cache.GetProfiles()[1]->GetPath(), a);
    EXPECT_EQ(get(a, u"S", u"K"), u"a");
    EXPECT_EQ(get(upper, u"S", u"K"), u"b");
}

// Two texts naming one file were two entries, each rewriting the file from its own
// keys, so the keys written through one text vanished from the disk.
TEST_F(IniCacheTest, WritersThroughTwoTextsOfOneFileKeepEachOthersKeys) {
    fs::create_directories(folder / "Apps/Demo");
    write_file("Apps/Demo/Demo.app", u"[S]\r\n");
    const std::u16string windows = with_backslashes(folder.path()) + u"\\Apps\\Demo\\Demo.app";
    const std::u16string mixed = with_backslashes(folder.path()) + u"\\Apps\\Demo/Demo.app";
    EXPECT_EQ(write(windows, u"S", u"First", u"1"), 1);
    EXPECT_EQ(write(mixed, u"S", u"Second", u"2"), 1);
    EXPECT_EQ(write(windows, u"S", u"Third", u"3"), 1);
    EXPECT_EQ(read_bytes(folder / "Apps/Demo/Demo.app"),
              utf16_file(u"[S]\r\nFirst=1\r\nSecond=2\r\nThird=3\r\n\r\n"
                         u"[FileBackUpControl]\r\nValid=1"));
}

TEST_F(IniCacheTest, CachedFileIgnoresDiskChangesUntilDropAll) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=old\r\n");
    EXPECT_EQ(get(path, u"S", u"K"), u"old");
    write_file("app.ini", u"[S]\r\nK=new\r\n");
    // The new contents are on disk by now, yet the answer is the old one: a plain read does not
    // look at the file again once it is cached.
    EXPECT_EQ(get(path, u"S", u"K"), u"old");
    cache.DropAll();
    EXPECT_TRUE(cache.GetProfiles().empty());
    EXPECT_EQ(get(path, u"S", u"K"), u"new");
}

TEST_F(IniCacheTest, IntegerReadsLikeTheCLibrary) {
    // The key and the blanks after "=" matter here. The parser keeps leading blanks of a value, so
    // "  -7" reaches the conversion with them and the conversion has to skip them.
    const std::u16string path = write_file(
        "numbers.ini", u"[N]\r\nEmpty=\r\nTrailing=12abc\r\nHex=0x10\r\nBlank=  -7\r\nPlus=+3\r\n"
                       u"Word=abc\r\nHuge=99999999999\r\n");
    // Conversion stops at the first character that is no decimal digit: "12abc" gives 12 and
    // "0x10" gives 0. A number too large ends at the greatest int. "Empty" and "Word" give 0 and
    // not the default 5, because the default stands for an absent key, not for an unreadable
    // value.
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
    // The size includes the terminator. With size 4, "abcd" becomes "abc" and the result is 3;
    // with size 5 it fits. The default text is cut by the same rule: size 3 leaves "de" of
    // "default" and gives 2.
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
        // From index size onwards the buffer must still have its filling, which shows that the
        // terminator was put inside the given size.
        EXPECT_EQ(buffer.substr(test.size), std::u16string(12 - test.size, u'#'))
            << "written past size " << test.size;
    }
    // With a size of zero or below there is no room even for a terminator, so the buffer must stay
    // as it is. A null buffer also gives 0, whatever size is claimed.
    char16_t untouched[2] = {u'#', u'#'};
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", untouched, 0, path.c_str()), 0);
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", untouched, -5, path.c_str()), 0);
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_EQ(cache.GetProfileString(u"S", u"K", u"d", nullptr, 10, path.c_str()), 0);
}

TEST_F(IniCacheTest, SectionListsEntriesInFileOrder) {
    const std::u16string path =
        write_file("list.ini", u"[S]\r\nFirst=1\r\n[T]\r\nX=0\r\n[s]\r\nSecond=two\r\nfirst=9\r\n");
    // Starts at a value the call does not return here, so the check below proves that it was set.
    int result = -1;
    EXPECT_EQ(section_list(path, u"s", &result),
              (std::vector<std::u16string>{u"First=1", u"Second=two"}));
    // The result is the length of the first text, "First=1", and not of the whole list.
    EXPECT_EQ(result, 7);
    // An unknown section and, further down, a section without entries look the same to the caller:
    // an empty list and the result 0.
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
        // Two places are kept for the closing NULs, so at most size less two characters of the
        // list are copied. Size 7 takes five of them, "A=1", its NUL and "B", then closes with two
        // NULs. Size 2 leaves room for the NULs alone, and size 1 for a single one.
        int size;
        // Built with a length, as the expected contents have NULs in the middle and would end at
        // the first one otherwise.
        std::u16string expected;
        // Counts up to the first NUL: 1 when just "A" fits, 3 as soon as "A=1" fits, however much
        // follows.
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
        // The last place must be a NUL for each size, and the one before it too from size 2 on. A
        // caller walking the list thus finds its end inside the buffer, also when the list was
        // cut.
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
    // The input has things the rewrite does not keep: a line before the first section, doubled
    // empty lines and blanks around a key. The file is rebuilt from the parsed entries, so they
    // are gone afterwards.
    const std::u16string path =
        write_file("app.ini", u"junk before\r\n[First]\r\nA=1\r\n\r\n\r\n[Second]\r\n  B = 2\r\n");
    EXPECT_EQ(write(path, u"Second", u"C", u"3"), 1);
    // "  B = 2" comes back as "B= 2": the key is trimmed, the blank before the value belongs to
    // the value. An empty line closes each section, and the marker section ends the file without a
    // line end.
    EXPECT_EQ(read_bytes(folder / "app.ini"),
              utf16_file(u"[First]\r\nA=1\r\n\r\n[Second]\r\nB= 2\r\nC=3\r\n\r\n"
                         u"[FileBackUpControl]\r\nValid=1"));
    // The finished backup has taken the place of the file, so nothing remains under its name.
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
    // The old entry changes its encoding together with the new one. Adding UTF-16 text to the ANSI
    // bytes would leave a file that neither decoding reads properly.
    EXPECT_EQ(read_bytes(folder / "ansi.ini"),
              utf16_file(u"[S]\r\nName=Crème\r\nOther=é\r\n\r\n[FileBackUpControl]\r\nValid=1"));
}

TEST_F(IniCacheTest, OwnBackupControlSectionIsWrittenOnce) {
    const std::u16string path = write_file(
        "own.ini", u"[A]\r\nK=1\r\n[FileBackUpControl]\r\nValid=0\r\nOther=x\r\n[B]\r\nL=2\r\n");
    EXPECT_EQ(write(path, u"A", u"K", u"2"), 1);
    // The section from the file is dropped with its extra key "Other" and its old "Valid=0", and a
    // new one is written after the last section. Without that a file would gain a second marker
    // section with each rewrite.
    EXPECT_EQ(read_bytes(folder / "own.ini"),
              utf16_file(u"[A]\r\nK=2\r\n\r\n[B]\r\nL=2\r\n\r\n[FileBackUpControl]\r\nValid=1"));
}

TEST_F(IniCacheTest, UnchangedValueWritesNothing) {
    const std::u16string path = write_file("same.ini", u"[S]\r\nK=Value\r\n");
    const fs::path file = folder / "same.ini";
    // The time is set 400 days back, so a rewrite of the file would show plainly, even where file
    // times have a coarse resolution.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(file, old_time);
    const std::string before = read_bytes(file);

    // Section and key differ in case from the file and must still lead to the existing entry. As
    // the value is equal there, the call reports success without touching the disk.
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
    // A new file has no marker section and no empty line, unlike a rewritten one. It gets them
    // with the first rewrite.
    EXPECT_EQ(read_bytes(folder / "new.ini"), utf16_file(u"[Section]\r\nKey=Value\r\n"));
    EXPECT_TRUE(cache.GetProfiles().empty()); // the next read loads it
    EXPECT_EQ(get(path, u"section", u"key"), u"Value");
    EXPECT_EQ(cache.GetProfiles().size(), 1u);

    // Missing parent folders are not created, so the write fails.
    EXPECT_EQ(write(path_of("no/such/folder/new.ini"), u"S", u"K", u"V"), 0);
}

// A line is read in pieces of at most 1023 characters; the rest of a longer one would
// read back as a line of its own, so a value could add a section or a key.
TEST_F(IniCacheTest, LinesLongerThanTheReaderTakesAreRefused) {
    // The limit covers the whole line. "Name=" takes 5 characters, so a value of 1018 gives 1023
    // and fits, while 1019 is one too many. The brackets take 2, so a section name may have 1021
    // characters. A key of 1023 already needs 1024 with its "=", even with an empty value.
    const struct {
        const char* name;
        std::u16string section;
        std::u16string key;
        std::u16string value;
        bool written;
    } cases[] = {
        {"entry line of 1023 characters", u"S", u"Name", std::u16string(1018, u'v'), true},
        {"entry line of 1024 characters", u"S", u"Name", std::u16string(1019, u'v'), false},
        {"value whose rest is a section line", u"S", u"Name",
         std::u16string(1018, u'x') + u"[Injected]", false},
        {"value whose rest is an entry line", u"S", u"Name",
         std::u16string(1018, u'x') + u"Level=0", false},
        {"long key", u"S", std::u16string(1023, u'k'), u"", false},
        {"section line of 1023 characters", std::u16string(1021, u's'), u"K", u"1", true},
        {"section line of 1024 characters", std::u16string(1022, u's'), u"K", u"1", false},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string name = "long" + std::to_string(index++) + ".ini";
        const std::u16string path = write_file(name, u"[S]\r\nA=1\r\n");
        // Loads the file first, so the write under test works on a cached profile.
        ASSERT_EQ(get(path, u"S", u"A"), u"1");
        TraceCapture trace;
        EXPECT_EQ(write(path, test.section.c_str(), test.key.c_str(), test.value.c_str()),
                  test.written ? 1 : 0)
            << test.name;
        // A further write rewrites the file from the cache. If a refused text had been left in the
        // profile, this write would carry it to the disk after all.
        EXPECT_EQ(write(path, u"S", u"After", u"2"), 1) << test.name;
        // The checks below must see what the file says, not what the cache remembers.
        cache.DropAll();
        if (test.written) {
            EXPECT_EQ(get(path, test.section.c_str(), test.key.c_str()), test.value) << test.name;
        } else {
            EXPECT_TRUE(trace.holds(u"Profile string not written, it would not read back as "
                                    u"written :: file " +
                                    path))
                << test.name;
            EXPECT_EQ(get(path, test.section.c_str(), test.key.c_str()), missing) << test.name;
        }
        const CProfileItem* profile = cache.LoadProfile(path);
        ASSERT_NE(profile, nullptr);
        // The file has [S] and the marker section, which makes two. A third is right only where
        // the row wrote into a section of its own; one more elsewhere would mean that part of a
        // value was read as a section.
        EXPECT_EQ(profile->GetSections().size(), test.written && test.section != u"S" ? 3u : 2u)
            << test.name;
        // "A" and "After" make two entries, and the key of the row is the third if it was written
        // into [S].
        EXPECT_EQ(section_list(path, u"S").size(), test.written && test.section == u"S" ? 3u : 2u)
            << test.name;
    }
}

// The rewrite leaves the section "FileBackUpControl" out, so a value written into it
// would be gone from the file.
TEST_F(IniCacheTest, WriteIntoTheBackupControlSectionIsRefused) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "app.ini");
    TraceCapture trace;
    // The name must be recognised in other case and with blanks around it, because the parser
    // trims and folds section names: all three spellings would read back as the reserved section.
    for (const char16_t* section :
         {u"FileBackUpControl", u"filebackupcontrol", u"  FILEBACKUPCONTROL "}) {
        EXPECT_EQ(write(path, section, u"Valid", u"0"), 0) << to_utf8(section);
        EXPECT_EQ(write(path, section, u"Other", u"x"), 0) << to_utf8(section);
        // The refusal also holds on the path that creates a new file, which does not go through
        // the rewrite.
        EXPECT_EQ(write(path_of("new.ini"), section, u"Other", u"x"), 0) << to_utf8(section);
    }
    EXPECT_TRUE(trace.holds(u"Profile string not written, it would not read back as written :: "
                            u"file " +
                            path + u", [FileBackUpControl] Valid"));
    EXPECT_EQ(read_bytes(folder / "app.ini"), before);
    EXPECT_FALSE(fs::exists(folder / "new.ini"));
    // The cache has not taken the value either; otherwise a read would show something that can't
    // get to the disk.
    EXPECT_EQ(get(path, u"FileBackUpControl", u"Other"), missing);
}

TEST_F(IniCacheTest, LockedExistingFileIsNotWritten) {
    const std::u16string path = write_file("locked.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "locked.ini");
    CFile holder;
    // Opened for reading and writing with no sharing, so the engine cannot lock the file for its
    // rewrite while the holder is open.
    ASSERT_TRUE(holder.Open(path, CFile::modeReadWrite | CFile::shareExclusive));
    DiagnosticLogCapture log(folder.path());
    EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
    EXPECT_TRUE(log.holds(u"Cannot write profile string :: file " + path));
    // Released before the checks, as the read through the cache at the end has to open the file.
    holder.Close();
    EXPECT_EQ(read_bytes(folder / "locked.ini"), before);
    // The lock comes before the change in the cache: a write that could not get it leaves the old
    // value in both places.
    EXPECT_EQ(get(path, u"S", u"K"), u"1");
}

TEST_F(IniCacheTest, BackupThatCannotBeCreatedFailsTheWrite) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "app.ini");
    // A folder under the name of the backup makes opening the backup fail, without any injected
    // fault and also for root.
    fs::create_directory(folder / "app.ini_BACK_");
    EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
    EXPECT_EQ(read_bytes(folder / "app.ini"), before);
    EXPECT_EQ(get(path, u"S", u"K"), u"2"); // the cache holds the new value
}

// A rename that fails leaves the complete backup for the repair; the write reports the
// failure, as the file on disk does not hold the value yet.
TEST_F(IniCacheTest, FailedRenameKeepsTheBackupForTheRepair) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    const std::string before = read_bytes(folder / "app.ini");
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    {
        DiagnosticLogCapture log(folder.path());
        // The error number is chosen, so the log can be checked for it: EBUSY is 16 and appears as
        // 0x10. It differs from the 0x5 that the fault below gives without a number.
        const platform::scoped_file_fault fault(platform::file_operation::rename, 1, "app.ini",
                                                EBUSY);
        EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
        EXPECT_TRUE(log.holds(u"CopyFile failed (VXWritePrivateProfileString), File '" + path +
                              u"', Error code: 0x10"));
    }
    EXPECT_EQ(read_bytes(folder / "app.ini"), before);
    const std::string backup = read_bytes(folder / "app.ini_BACK_");
    // The backup is complete, with its marker at the end. That marker is what lets a later repair
    // prefer it to the file.
    EXPECT_EQ(backup, utf16_file(u"[S]\r\nK=2\r\n\r\n[FileBackUpControl]\r\nValid=1"));
    {
        DiagnosticLogCapture log(folder.path());
        // The repair fails at the same step. It must then leave the backup in place for another
        // try, while the section is still answered from the cache.
        const platform::scoped_file_fault fault(platform::file_operation::rename, 1, "app.ini");
        EXPECT_EQ(section_list(path, u"S"), std::vector<std::u16string>{u"K=2"}); // cached
        EXPECT_TRUE(log.holds(u"CopyFile failed (VXGetPrivateProfileSection), File '" + path +
                              u"', Error code: 0x5"));
        EXPECT_TRUE(fs::exists(folder / "app.ini_BACK_"));
    }
    // Called for its side effect: with the fault gone, reading a section moves the backup into
    // place. The list itself comes from the cache and is not looked at.
    section_list(path, u"S");
    EXPECT_EQ(read_bytes(folder / "app.ini"), backup);
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));
}

// Every failing step of the rewrite leaves the old file complete, and the write says 0.
TEST_F(IniCacheTest, FailedRewriteLeavesTheFileComplete) {
    using platform::file_operation;
    const struct {
        const char* name;
        // The rows follow the order of the rewrite: lock the file, create the backup, write the
        // mark, write the text, flush, rename. The file itself is replaced in the last step, which
        // is why a failure before it leaves the old contents whole.
        file_operation operation;
        const char* file; // the calls counted: those on the backup, or on both files
        std::u16string message;
        bool cached;      // the cache holds the new value
        bool backup_left; // complete, for the repair
        // Counts from 1. The second write on the backup is the one of its text, as the first one
        // writes the mark.
        int nth = 1;
    } cases[] = {
        {"the file cannot be opened to lock it", file_operation::open, ".ini",
         u"Cannot write profile string :: file ", false, false},
        {"the backup cannot be created", file_operation::open, ".ini_BACK_", u"Error opening file ",
         true, false},
        {"writing the backup's mark fails", file_operation::write, ".ini_BACK_",
         u"Error opening file ", true, false},
        {"writing the backup's text fails", file_operation::write, ".ini_BACK_",
         u"Error updating file ", true, false, 2},
        {"flushing the backup fails", file_operation::fsync, ".ini_BACK_", u"Error updating file ",
         true, false},
        {"the rename fails", file_operation::rename, ".ini_BACK_", u"CopyFile failed ", true, true},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string name = "fail" + std::to_string(index++);
        const std::u16string path = write_file(name + ".ini", u"[S]\r\nK=1\r\n");
        // With the file loaded beforehand, the first open that counts for the fault is the one
        // made by the write, not one made by loading.
        ASSERT_EQ(get(path, u"S", u"K"), u"1");
        const std::string before = read_bytes(folder / (name + ".ini"));
        TraceCapture trace;
        DiagnosticLogCapture log(folder.path());
        {
            const platform::scoped_file_fault fault(test.operation, test.nth, name + test.file);
            EXPECT_EQ(write(path, u"S", u"K", u"2"), 0) << test.name;
            EXPECT_TRUE(fault.fired()) << test.name;
        }
        // The steps report in two different places, some to the trace and some to the diagnostic
        // log, so either one will do.
        EXPECT_TRUE(trace.holds(test.message) || log.holds(test.message)) << test.name;
        EXPECT_EQ(read_bytes(folder / (name + ".ini")), before) << test.name;
        EXPECT_EQ(fs::exists(folder / (name + ".ini_BACK_")), test.backup_left) << test.name;
        EXPECT_EQ(get(path, u"S", u"K"), test.cached ? u"2" : u"1") << test.name;
        // The next write goes through and writes what the cache holds.
        EXPECT_EQ(write(path, u"S", u"L", u"3"), 1) << test.name;
        // A cache of its own reads the file from disk, where the fixture's cache would just repeat
        // what it holds.
        CProfileCache fresh;
        char16_t value[8];
        fresh.GetProfileString(u"S", u"K", u"", value, 8, path.c_str());
        // Where the new value was already in the cache when the step failed, the write of "L"
        // brings "K=2" to the disk as well. After a failed lock the cache was not changed, so
        // "K=1" remains.
        EXPECT_EQ(std::u16string(value), test.cached ? u"2" : u"1") << test.name;
        EXPECT_FALSE(fs::exists(folder / (name + ".ini_BACK_"))) << test.name;
    }
}

// The file is replaced by a folder behind the cache's back: nothing to lock, no write.
TEST_F(IniCacheTest, FileReplacedByAFolderIsNotWritten) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    fs::remove(folder / "app.ini");
    fs::create_directory(folder / "app.ini");
    DiagnosticLogCapture log(folder.path());
    EXPECT_EQ(write(path, u"S", u"K", u"2"), 0);
    EXPECT_TRUE(log.holds(u"Cannot write profile string :: file " + path));
    // The folder must still be there: the rewrite may not put a file in its place.
    EXPECT_TRUE(fs::is_directory(folder / "app.ini"));
    EXPECT_FALSE(fs::exists(folder / "app.ini_BACK_"));
}

TEST_F(IniCacheTest, RewriteKeepsTheFilesModeAndOwner) {
    // The modes are 0600, 0640 and 0664. Having several shows that the mode is taken from the old
    // file, as a fixed mode for new files could match just one of them.
    const fs::perms modes[] = {
        fs::perms::owner_read | fs::perms::owner_write,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
            fs::perms::group_write | fs::perms::others_read};
    int index = 0;
    for (const fs::perms mode : modes) {
        const std::string name = "mode" + std::to_string(index++) + ".ini";
        const std::u16string path = write_file(name, u"[S]\r\nK=1\r\n");
        fs::permissions(folder / name, mode);
        // Another owner where this process may give one; the same owner stays otherwise.
        [[maybe_unused]] const int changed = chown((folder / name).c_str(), 1234, 1234);
        struct stat before = {};
        ASSERT_EQ(stat((folder / name).c_str(), &before), 0);
        EXPECT_EQ(write(path, u"S", u"K", u"2"), 1);
        struct stat after = {};
        ASSERT_EQ(stat((folder / name).c_str(), &after), 0);
        // The backup is created while the old file still exists, so it has another inode number
        // and brings it along in the rename. Because it is a new file, mode and owner have to be
        // carried over explicitly.
        EXPECT_NE(after.st_ino, before.st_ino) << name << ": a new file took the place";
        // The mask keeps the permission bits with set-user, set-group and sticky, and drops the
        // file type that st_mode also contains.
        EXPECT_EQ(after.st_mode & 07777, static_cast<unsigned>(mode)) << name;
        EXPECT_EQ(after.st_uid, before.st_uid) << name;
        EXPECT_EQ(after.st_gid, before.st_gid) << name;
    }
}

TEST_F(IniCacheTest, WriteThroughALinkUpdatesItsTarget) {
    fs::create_directory(folder / "real");
    write_file("real/app.ini", u"[S]\r\nK=1\r\n");
    fs::create_symlink("real/app.ini", folder / "link.ini");
    const std::u16string link = path_of("link.ini");
    // A rename onto the path of the link would replace the link by a plain file and leave the
    // target unchanged. The link therefore has to be resolved before the backup is made.
    EXPECT_EQ(write(link, u"S", u"K", u"2"), 1);
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    EXPECT_EQ(fs::read_symlink(folder / "link.ini"), "real/app.ini");
    EXPECT_EQ(read_bytes(folder / "real/app.ini"),
              utf16_file(u"[S]\r\nK=2\r\n\r\n[FileBackUpControl]\r\nValid=1"));
    // No backup remains beside the link or beside the target. The target's folder is the place
    // where the next step puts one for the repair.
    EXPECT_FALSE(fs::exists(folder / "link.ini_BACK_"));
    EXPECT_FALSE(fs::exists(folder / "real/app.ini_BACK_"));

    // A backup left beside the target is found by a section read through the link.
    write_file("real/app.ini_BACK_", u"[S]\r\nK=3\r\n[FileBackUpControl]\r\nValid=1");
    section_list(link, u"S");
    EXPECT_FALSE(fs::exists(folder / "real/app.ini_BACK_"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.ini"));
    // The repair changes the disk and leaves the cached profile alone, so the restored value is
    // visible only after a new load.
    cache.DropAll();
    EXPECT_EQ(get(link, u"S", u"K"), u"3");
}

// Another writer (another process: here another cache, or an editor) changes the file
// after this cache has read it; the next rewrite here parses the file again first.
TEST_F(IniCacheTest, RewriteTakesInWhatAnotherWriterChanged) {
    // A day back, so the changed file looks older than the one this cache has read.
    const auto older = fs::file_time_type::clock::now() - std::chrono::hours(24);
    const struct {
        const char* name;
        std::function<void(const fs::path&, const std::u16string&)> change;
    } writers[] = {
        {"another cache renamed its rewrite into place",
         [](const fs::path&, const std::u16string& path) {
             CProfileCache other;
             // These writes go through the same rewrite, so the file gets a new inode number
             // although its path stays the same.
             other.WriteProfileString(u"S", u"K", u"2", path.c_str());
             other.WriteProfileString(u"S", u"Other", u"x", path.c_str());
         }},
        {"an editor changed it in place, to another size",
         [](const fs::path& file, const std::u16string&) {
             // One character more in "Other" makes the file larger.
             write_text_file(file, u"[S]\r\nK=2\r\nOther=xx\r\n");
         }},
        {"an editor changed it in place, to the same size and an older time",
         [older](const fs::path& file, const std::u16string&) {
             // The text is as long as the original one, so the size tells nothing, and the time
             // set below is older than before. A check for a newer time would miss this change;
             // the time has to be compared for being different.
             write_text_file(file, u"[S]\r\nK=2\r\nOther=z\r\n");
             fs::last_write_time(file, older);
         }},
    };
    int index = 0;
    for (const auto& writer : writers) {
        const std::string name = "shared" + std::to_string(index++) + ".ini";
        const std::u16string path = write_file(name, u"[S]\r\nK=1\r\nOther=y\r\n");
        ASSERT_EQ(get(path, u"S", u"K"), u"1");
        writer.change(folder / name, path);
        EXPECT_EQ(get(path, u"S", u"K"), u"1") << writer.name << ": reads stay cached";
        // This write has to parse the file again before adding its key. Rebuilding from the cached
        // "K=1" and "Other=y" would undo what the other writer did.
        EXPECT_EQ(write(path, u"S", u"Mine", u"m"), 1) << writer.name;
        CProfileCache fresh;
        const CProfileItem* profile = fresh.LoadProfile(path);
        ASSERT_NE(profile, nullptr);
        const CSectionItem* section = profile->FindSection(u"S");
        ASSERT_NE(section, nullptr);
        // Exactly "K", "Other" and "Mine": nothing lost and nothing doubled when the two states
        // came together.
        EXPECT_EQ(section->GetEntries().size(), 3u) << writer.name;
        // The cache of this process has taken over the new value too, so reads after the write
        // agree with the file.
        EXPECT_EQ(get(path, u"S", u"K"), u"2") << writer.name;
        EXPECT_EQ(get(path, u"S", u"Mine"), u"m") << writer.name;
    }
}

// The value this cache holds is no longer the file's when another writer changed it,
// so writing it again is a change.
TEST_F(IniCacheTest, CachedValueIsWrittenAgainOverAnotherWritersValue) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=1\r\n");
    ASSERT_EQ(get(path, u"S", u"K"), u"1");
    CProfileCache other;
    ASSERT_EQ(other.WriteProfileString(u"S", u"K", u"2", path.c_str()), 1);
    EXPECT_EQ(write(path, u"S", u"K", u"1"), 1);
    CProfileCache fresh;
    char16_t value[8];
    fresh.GetProfileString(u"S", u"K", u"", value, 8, path.c_str());
    EXPECT_EQ(std::u16string(value), u"1");
}

// Two processes that both cached the file write keys of their own at the same time.
TEST_F(IniCacheTest, TwoProcessesWritingOneFileKeepAllTheirKeys) {
    constexpr int keys_per_writer = 25;
    const std::u16string path = write_file("shared.ini", u"[S]\r\nStart=1\r\n");
    ASSERT_EQ(get(path, u"S", u"Start"), u"1"); // both children start from this cached copy
    std::vector<pid_t> children;
    for (int writer = 0; writer < 2; ++writer) {
        // The child gets a copy of the fixture with its cache. From then on the two writers share
        // nothing but the files on disk.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Failures are counted instead of asserted: a failed ASSERT would return from the test
            // body, and the child would go on running the rest of the test program. The count is
            // at most 25 and so fits into the 8 bits of an exit status.
            int failures = 0;
            for (int key = 0; key < keys_per_writer; ++key) {
                const std::u16string name = platform::Format(u"W%dK%02d", writer, key);
                failures += write(path, u"S", name.c_str(), u"x") != 1;
            }
            // Leaves without destructors or exit handlers, so the child does not run the fixture's
            // cleanup on the folder that the parent and the other child still use.
            _exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // False when a signal ended the child, in which case the exit status below would mean
        // nothing.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    CProfileCache fresh;
    const CProfileItem* profile = fresh.LoadProfile(path);
    ASSERT_NE(profile, nullptr);
    const CSectionItem* section = profile->FindSection(u"S");
    ASSERT_NE(section, nullptr);
    // The starting entry and 25 keys from each writer make 51. If one writer rebuilt the file from
    // an old copy without parsing it again under the lock, keys of the other would be missing
    // here.
    EXPECT_EQ(section->GetEntries().size(), 1u + 2 * keys_per_writer);
    EXPECT_FALSE(fs::exists(folder / "shared.ini_BACK_"));
}

TEST_F(IniCacheTest, SectionReadRepairsAnInterruptedRewrite) {
    const std::u16string file_text = u"[S]\r\nK=file\r\n";
    const struct {
        const char* name;
        bool file_exists;
        std::u16string backup;
        // Without a marker the backup may be half written, so an existing file wins over it. With
        // no file left the backup is the sole copy and is taken even without the marker. The
        // marker counts only with the value 1.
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
        // Read before the section is listed, since the repair removes the backup.
        const std::string backup_bytes = read_bytes(folder / (name + "_BACK_"));
        const std::string file_bytes = test.file_exists ? read_bytes(folder / name) : "";

        const std::vector<std::u16string> list = section_list(path, u"S");
        EXPECT_FALSE(fs::exists(folder / (name + "_BACK_"))) << test.name;
        // Compared byte for byte: the backup becomes the file as it is, with its marker section,
        // and a file that stays is not rewritten.
        EXPECT_EQ(read_bytes(folder / name), test.restored ? backup_bytes : file_bytes)
            << test.name;
        // The repair comes before the file is loaded, so this very call already gives the restored
        // value.
        EXPECT_EQ(list, std::vector<std::u16string>{test.restored ? u"K=backup" : u"K=file"})
            << test.name;
    }
}

TEST_F(IniCacheTest, RepairReadsTheBackupFromDiskAndKeepsCachedFiles) {
    const std::u16string path = write_file("app.ini", u"[S]\r\nK=cached\r\n");
    EXPECT_EQ(get(path, u"S", u"K"), u"cached");
    // The backup was seen through the cache while incomplete; the repair reads it anew.
    const std::u16string backup = write_file("app.ini_BACK_", u"[S]\r\nK=backup\r\n");
    // This read puts the incomplete backup into the cache. A repair that asked the cache for the
    // marker would find none and delete the backup, although the one on disk is complete by then.
    EXPECT_EQ(get(backup, u"FileBackUpControl", u"Valid"), missing);
    write_file("app.ini_BACK_", u"[S]\r\nK=backup\r\n[FileBackUpControl]\r\nValid=1");

    // The file is replaced on disk, but a profile already cached keeps its values until DropAll.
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
        // Going over the size limit raises a signal that ends the process by default. With the
        // signal ignored, the write call fails with an error instead, and the engine has to deal
        // with it.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes are far too few, as the value alone takes 400 in UTF-16. The limit holds for
        // the whole process, so it is set in the child and does not touch the tests that follow.
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Trace and cache of the child are copies in its own memory, so they are checked here and
        // just the number of failures goes back to the parent.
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
    // Checked in the parent, where no limit applies: the failed backup did not reach the file, so
    // the old bytes stand.
    EXPECT_EQ(read_bytes(folder / "app.ini"), utf16_file(u"[S]\r\nK=1\r\n"));
}

TEST_F(IniCacheTest, FolderExistenceTest) {
    fs::create_directory(folder / "Config");
    write_file("file.ini", u"[S]\r\n");
    const struct {
        const char* name;
        std::u16string path;
        // The two results exclude each other: what exists as a folder is not reported as a file,
        // nor the other way round.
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
    // The patterns go through the same calls: "Con*" finds the folder "Config" and "fi?e.ini"
    // finds "file.ini", where "?" stands for one character. The kind of the match decides which of
    // the two calls gives 1.
    for (const auto& test : cases) {
        EXPECT_EQ(IsExistingFolder(test.path.c_str()), test.folder) << test.name;
        EXPECT_EQ(IsExistingFile(test.path.c_str()), test.file) << test.name;
    }
    // A null path is answered with 0 like a missing one.
    EXPECT_EQ(IsExistingFolder(nullptr), 0);
}

} // namespace
