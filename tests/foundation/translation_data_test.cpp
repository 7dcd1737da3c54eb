// CPelTranslationData on real "Translation.trn" files: the header lines, the version 0
// and version 1 descriptors, font blocks, data lines, the encodings, the merge of
// additional files, the file list and the numbered lookup tables.
#include "foundation/translation_data.h"
#include "foundation/voxtane_app.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::TemporaryFolder;
using test_support::TextEncoding;
using test_support::to_utf8;

namespace {

using test_support::crlf_lines;

// A version-0 file with English as source and German and French translations.
const std::u16string three_languages = crlf_lines({
    u"Version\t0",
    u"Source\t1033",
    u"Default\t1031",
    u"Languages\t1033,English,MDY,/\t1031,German,DMY,.\t1036,French,DMY,/",
    u"Start\tStart\tStarten\tDémarrer",
    u"Stop\tStop\tHalt\tArrêt",
    u"Pump\tPump\t\tPompe",
});

// Gives each test a temporary folder of its own. The tests make their own CPelTranslationData and
// read files from there, without starting the runtime.
class TranslationDataTest : public ::testing::Test {
protected:
    // Writes the file and gives its path as the runtime names it.
    std::u16string write(std::string_view name, std::u16string_view text,
                         TextEncoding encoding = TextEncoding::utf16_with_mark) {
        // Writing a name again replaces the file, which the tests with case tables rely on when
        // they use one name for each case.
        const fs::path path = folder_ / name;
        test_support::write_text_file(path, text, encoding);
        return path_text(path);
    }

    // The LCIDs of the data's languages, in order.
    static std::vector<int32_t> lcids(const CPelTranslationData& data) {
        // The order is part of what is checked, because it decides which column of a data line
        // belongs to which language.
        std::vector<int32_t> result;
        for (const auto& language : data.languages())
            result.push_back(language->m_lcid);
        return result;
    }

    // The state of new data and of data after a failed read: one language with LCID 0, no source
    // texts and the three header LCIDs at 0. Clear() leaves another state, with no language at
    // all.
    static void expect_empty(const CPelTranslationData& data) {
        EXPECT_EQ(lcids(data), std::vector<int32_t>{0});
        EXPECT_TRUE(data.source_texts().empty());
        EXPECT_EQ(data.source_lcid(), 0);
        EXPECT_EQ(data.default_lcid(), 0);
        EXPECT_EQ(data.third_lcid(), 0);
    }

    // Removed with the fixture, so files of one test do not reach the next.
    TemporaryFolder folder_;
};

// Even new data has a first language, so languages().front() may be used on it. Its date settings
// are the defaults "MDY" and '/'.
TEST_F(TranslationDataTest, NewDataHoldsOneLanguageWithLcidZero) {
    CPelTranslationData data;
    expect_empty(data);
    const CPelTranslationLanguage& language = *data.languages().front();
    EXPECT_EQ(language.m_dateOrder, u"MDY");
    EXPECT_EQ(language.m_dateSeparator, u'/');
    EXPECT_EQ(language.m_number, 0);
    EXPECT_STREQ(language.GetRuntimeClass(), "CPelTranslationLanguage");
}

// The first four lines give the version, the source LCID, the default LCID and one descriptor per
// language: LCID, name, date order, separator. In a data line the first field is the key and the
// following fields go to the languages in descriptor order: in "Stop\tStop\tHalt\tArrêt" the third
// field, "Halt", belongs to the second language, 1031.
TEST_F(TranslationDataTest, VersionZeroReadsHeaderDescriptorsAndData) {
    CPelTranslationData data;
    const std::u16string path = write("Translation.trn", three_languages);
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);

    EXPECT_EQ(data.source_lcid(), 1033);
    EXPECT_EQ(data.default_lcid(), 1031);
    EXPECT_EQ(data.third_lcid(), 1031);
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031, 1036}));
    // Checked with ASSERT before use, because FindLanguage gives null for an LCID the file does
    // not name.
    CPelTranslationLanguage* german = data.FindLanguage(1031);
    ASSERT_NE(german, nullptr);
    EXPECT_EQ(german->m_dateOrder, u"DMY");
    EXPECT_EQ(german->m_dateSeparator, u'.');
    EXPECT_EQ(german->Translate(u"Stop"), u"Halt");
    EXPECT_EQ(data.FindLanguage(1036)->Translate(u"Start"), u"Démarrer");
    // An empty field stores an empty translation, which reads as none.
    EXPECT_EQ(german->m_translations.count(u"Pump"), 1u);
    // Translate gives the same empty text for a stored empty field and for an unknown key; only
    // the count in m_translations tells them apart.
    EXPECT_EQ(german->Translate(u"Pump"), u"");
    EXPECT_EQ(german->Translate(u"Unknown"), u"");
    EXPECT_EQ(data.source_texts().size(), 3u);
    EXPECT_EQ(data.FindLanguage(2052), nullptr);
}

// Version 0 wants exactly the four subfields. "1036,x,DMY" has three, so that language is left out
// while the rest of the file is read. The first field of a header line may be any word, here a
// single letter.
TEST_F(TranslationDataTest, DescriptorsWithTheWrongCountAreSkipped) {
    CPelTranslationData data;
    const std::u16string path = write("v0.trn", crlf_lines({
                                                    u"V\t0",
                                                    u"S\t1033",
                                                    u"D\t1033",
                                                    u"L\t1033,x,MDY,/\t1031,x,DMY,.\t1036,x,DMY",
                                                    u"Start\tStart\tStarten\tDémarrer",
                                                }));
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031}));
    // Column 3 has no language: it is ignored.
    EXPECT_EQ(data.FindLanguage(1031)->Translate(u"Start"), u"Starten");
    EXPECT_EQ(data.FindLanguage(1036), nullptr);
}

// Version 1 wants five subfields, the last being the number kept in m_number. A descriptor with
// four is passed over without making the file unreadable.
TEST_F(TranslationDataTest, VersionOneDescriptorsCarryANumber) {
    CPelTranslationData data;
    const std::u16string path =
        write("v1.trn", crlf_lines({
                            u"V\t1",
                            u"S\t1033",
                            u"D\t1031",
                            // The second descriptor has the version-0 form and is skipped.
                            u"L\t1033,x,MDY,/,7\t1036,x,DMY,/\t1031,x,YMD,,12",
                            u"Start\tStart\tStarten",
                        }));
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031}));
    EXPECT_EQ(data.FindLanguage(1033)->m_number, 7);
    const CPelTranslationLanguage* german = data.FindLanguage(1031);
    EXPECT_EQ(german->m_number, 12);
    EXPECT_EQ(german->m_dateOrder, u"YMD");
    // An empty separator subfield gives '/'.
    EXPECT_EQ(german->m_dateSeparator, u'/');
    // A skipped descriptor takes no column with it. The accepted languages are 1033 and 1031, so
    // the third field, "Starten", goes to 1031 although its descriptor was the third in the line.
    EXPECT_EQ(german->Translate(u"Start"), u"Starten");
}

// A negative version does not hold descriptors to one count: four and six subfields are both
// accepted in one line. The fifth subfield is not read as a number then, so m_number stays 0 and
// not 5.
TEST_F(TranslationDataTest, NegativeVersionTakesEveryDescriptor) {
    CPelTranslationData data;
    const std::u16string path = write("negative.trn", crlf_lines({
                                                          u"V\t-3",
                                                          u"S\t1033",
                                                          u"D\t1033",
                                                          u"L\t1033,x,MDY,/\t1031,x,DMY,.,5,6",
                                                      }));
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031}));
    EXPECT_EQ(data.FindLanguage(1031)->m_number, 0);
}

// With exactly four fields the last one is the third LCID, here 1036. With two, three or five
// fields the default LCID, 1031, is used, even when 1036 stands in the line.
TEST_F(TranslationDataTest, ThirdLcidComesOnlyFromALineOfFourFields) {
    struct Case {
        const char* name;
        std::u16string line3;
        int32_t third;
    };
    const Case cases[] = {
        {"two fields", u"D\t1031", 1031},
        {"three fields", u"D\t1031\tx", 1031},
        {"four fields", u"D\t1031\tx\t1036", 1036},
        {"five fields", u"D\t1031\tx\t1036\ty", 1031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelTranslationData data;
        const std::u16string path =
            write("third.trn", crlf_lines({u"V\t0", u"S\t1033", c.line3, u"L\t1033,x,MDY,/"}));
        ASSERT_EQ(data.ReadFile(path.c_str()), 1);
        EXPECT_EQ(data.default_lcid(), 1031);
        EXPECT_EQ(data.third_lcid(), c.third);
    }
}

// A read that fails returns 0 and also drops what an earlier read had stored, so a caller cannot
// go on with the old languages after a failure.
TEST_F(TranslationDataTest, UnreadableFilesLeaveTheEmptyState) {
    struct Case {
        const char* name;
        std::u16string text;
    };
    // All four header lines must be present, and each of the first three needs a second field. The
    // last case differs from version 0: there a descriptor with three subfields is skipped, but
    // under a negative version it makes the whole file unreadable.
    const Case cases[] = {
        {"version 2", crlf_lines({u"V\t2", u"S\t1033", u"D\t1033", u"L\t1033,x,MDY,/"})},
        {"line 4 missing", crlf_lines({u"V\t0", u"S\t1033", u"D\t1033"})},
        {"empty file", u""},
        {"line 1 of one field", crlf_lines({u"V", u"S\t1033", u"D\t1033", u"L\t1033,x,MDY,/"})},
        {"line 2 of one field", crlf_lines({u"V\t0", u"S", u"D\t1033", u"L\t1033,x,MDY,/"})},
        {"line 3 of one field", crlf_lines({u"V\t0", u"S\t1033", u"D", u"L\t1033,x,MDY,/"})},
        {"negative version, short descriptor",
         crlf_lines({u"V\t-1", u"S\t1033", u"D\t1033", u"L\t1033,x,MDY,/\t1031,x,DMY"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelTranslationData data;
        // A good read first, so the failed one has something to clear.
        const std::u16string good = write("good.trn", three_languages);
        ASSERT_EQ(data.ReadFile(good.c_str()), 1);
        const std::u16string path = write("bad.trn", c.text);
        EXPECT_EQ(data.ReadFile(path.c_str()), 0);
        expect_empty(data);
    }
    // A file that cannot be opened ends in the same empty state as one with a bad header.
    CPelTranslationData data;
    const std::u16string missing = path_text(folder_ / "missing.trn");
    EXPECT_EQ(data.ReadFile(missing.c_str()), 0);
    expect_empty(data);
}

TEST_F(TranslationDataTest, FontBlocksBelongToTheirLanguage) {
    CPelTranslationData data;
    const std::u16string path = write("fonts.trn", crlf_lines({
                                                       u"V\t0",
                                                       u"S\t1033",
                                                       u"D\t1033",
                                                       u"L\t1033,x,MDY,/\t1031,x,DMY,.\t31,x,DMY,.",
                                                       u"#BEGINFONT 1031",
                                                       u"Arial\t10",
                                                       u"",
                                                       u"#BEGINFONT 1033",
                                                       u"#ENDFONT",
                                                       u"#ENDFONT",
                                                       u"#BEGINFONT 9999",
                                                       u"Close\tClose\tSchließen",
                                                       u"#BEGINFONT1031",
                                                       u"Tahoma",
                                                       u"#ENDFONT",
                                                       u"",
                                                       u"Open\tOpen\tÖffnen",
                                                   }));
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);
    // Empty lines are skipped inside a block too; "#BEGINFONT" inside a block is a line.
    EXPECT_EQ(data.FindLanguage(1031)->m_fontLines,
              (std::vector<std::u16string>{u"Arial\t10", u"#BEGINFONT 1033"}));
    // The line "#BEGINFONT 1033" stood inside the block for 1031, so it opened nothing for 1033.
    EXPECT_TRUE(data.FindLanguage(1033)->m_fontLines.empty());
    // "#BEGINFONT1031" skips the "1" after the keyword: LCID 31.
    EXPECT_EQ(data.FindLanguage(31)->m_fontLines, std::vector<std::u16string>{u"Tahoma"});
    // After a block for an unknown LCID the lines are data; a stray "#ENDFONT" is ignored.
    EXPECT_EQ(data.FindLanguage(1031)->Translate(u"Close"), u"Schließen");
    EXPECT_EQ(data.FindLanguage(1031)->Translate(u"Open"), u"Öffnen");
    // Font keywords do not become source texts, even where they open or close no block. That
    // leaves "Close" and "Open", the two entries counted below.
    EXPECT_EQ(data.source_texts().count(u"#ENDFONT"), 0u);
    EXPECT_EQ(data.source_texts().count(u"#BEGINFONT 9999"), 0u);
    EXPECT_EQ(data.source_texts().size(), 2u);
}

// A tab inside quotes belongs to the field, and a doubled quote inside quotes gives one quote. The
// source language 1033 has no descriptor here, so the field right after the key already belongs to
// German.
TEST_F(TranslationDataTest, DataLinesQuoteReplaceAndIgnoreExtraColumns) {
    CPelTranslationData data;
    const std::u16string path =
        write("data.trn", crlf_lines({
                              u"V\t0",
                              u"S\t1033",
                              u"D\t1031",
                              u"L\t1031,x,DMY,.\t1036,x,DMY,/",
                              u"\"Tab\there\"\t\"Tab\tda\"\t\"Say \"\"hi\"\"\"",
                              u"Start\tStarten\tDémarrer\textra",
                              u"Start\tLos",
                              u"\tleer",
                          }));
    ASSERT_EQ(data.ReadFile(path.c_str()), 1);
    const CPelTranslationLanguage& german = *data.FindLanguage(1031);
    const CPelTranslationLanguage& french = *data.FindLanguage(1036);
    EXPECT_EQ(german.Translate(u"Tab\there"), u"Tab\tda");
    EXPECT_EQ(french.Translate(u"Tab\there"), u"Say \"hi\"");
    // The later line replaces the column it has and keeps the other.
    EXPECT_EQ(german.Translate(u"Start"), u"Los");
    // The second "Start" line ends after the German field. A missing field leaves the stored text
    // alone, so French keeps "Démarrer" from the earlier line.
    EXPECT_EQ(french.Translate(u"Start"), u"Démarrer");
    // A line with an empty key is kept under the empty source text. With "Tab\there" and "Start",
    // entered once though it has two lines, that makes three.
    EXPECT_EQ(data.source_texts().count(u""), 1u);
    EXPECT_EQ(data.source_texts().size(), 3u);
}

// The same text is written in each encoding and must give the same data. The check on "Arrêt"
// matters most, since a wrong decoding would show in the letter outside ASCII.
TEST_F(TranslationDataTest, EveryEncodingLoads) {
    for (const auto& c : test_support::every_text_encoding) {
        SCOPED_TRACE(c.name);
        CPelTranslationData data;
        const std::u16string path = write("encoded.trn", three_languages, c.encoding);
        ASSERT_EQ(data.ReadFile(path.c_str()), 1);
        EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031, 1036}));
        EXPECT_EQ(data.FindLanguage(1036)->Translate(u"Stop"), u"Arrêt");
    }
}

// Two files that disagree wherever the merge has to choose: the German "Start", the date order,
// the separator and the default LCID. German is the second language in the main file and the first
// in the other, so the merge can only come out right when it goes by LCID and not by column.
class TranslationMergeTest : public TranslationDataTest {
protected:
    void SetUp() override {
        // German has no text for "Pump", and neither "Valve" nor the language 1040 occurs; these
        // are the gaps for the second file to fill.
        main_ = write("main.trn", crlf_lines({
                                      u"V\t0",
                                      u"S\t1033",
                                      u"D\t1031",
                                      u"L\t1033,x,MDY,/\t1031,x,DMY,.",
                                      u"Start\tStart\tStarten",
                                      u"Pump\tPump\t",
                                  }));
        extra_ = write("extra.trn", crlf_lines({
                                        u"V\t0",
                                        u"S\t1033",
                                        u"D\t1033",
                                        u"L\t1031,x,YMD,-\t1040,x,DMY,:",
                                        u"Start\tLos\tAvvio",
                                        u"Pump\tPumpe\tPompa",
                                        u"Valve\tVentil\tValvola",
                                    }));
    }

    std::u16string main_;
    std::u16string extra_;
};

// With the flag false the added file only fills gaps. "Start" has a German text and stays
// "Starten"; the empty "Pump" counts as a gap and becomes "Pumpe"; the date settings of a language
// already present are kept.
TEST_F(TranslationMergeTest, WithoutOverwriteTheMainFileKeepsItsTranslations) {
    CPelTranslationData data;
    // AddFile comes before Load, because Load is what reads the main file and then merges the
    // files added so far.
    data.AddFile(extra_, false);
    ASSERT_EQ(data.Load(main_.c_str()), 1);
    // Taken after Load, which builds the languages anew.
    const CPelTranslationLanguage& german = *data.FindLanguage(1031);
    EXPECT_EQ(german.Translate(u"Start"), u"Starten");
    // The main file leaves Pump empty: the additional file fills it.
    EXPECT_EQ(german.Translate(u"Pump"), u"Pumpe");
    EXPECT_EQ(german.Translate(u"Valve"), u"Ventil");
    EXPECT_EQ(german.m_dateOrder, u"DMY");
    EXPECT_EQ(german.m_dateSeparator, u'.');
    // A language the main file lacks is appended, with the file's date settings.
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1033, 1031, 1040}));
    const CPelTranslationLanguage& italian = *data.FindLanguage(1040);
    EXPECT_EQ(italian.Translate(u"Valve"), u"Valvola");
    EXPECT_EQ(italian.m_dateSeparator, u':');
    EXPECT_EQ(data.source_texts().count(u"Valve"), 1u);
    // The header values stay those of the main file.
    EXPECT_EQ(data.default_lcid(), 1031);
}

// With the flag true, the added file replaces the texts and also the date order and separator of a
// language that both files have.
TEST_F(TranslationMergeTest, WithOverwriteTheAdditionalFileWins) {
    CPelTranslationData data;
    data.AddFile(extra_, true);
    ASSERT_EQ(data.Load(main_.c_str()), 1);
    const CPelTranslationLanguage& german = *data.FindLanguage(1031);
    EXPECT_EQ(german.Translate(u"Start"), u"Los");
    EXPECT_EQ(german.m_dateOrder, u"YMD");
    EXPECT_EQ(german.m_dateSeparator, u'-');
}

// Load gives 1 as soon as one file could be read, and 0 when none could.
TEST_F(TranslationMergeTest, UnreadableFilesAndTheResultOfLoad) {
    const std::u16string missing = path_text(folder_ / "missing.trn");
    {
        SCOPED_TRACE("main unreadable, no additional file");
        CPelTranslationData data;
        EXPECT_EQ(data.Load(missing.c_str()), 0);
        expect_empty(data);
    }
    {
        SCOPED_TRACE("main unreadable, an additional file");
        CPelTranslationData data;
        data.AddFile(extra_, false);
        EXPECT_EQ(data.Load(missing.c_str()), 1);
        // The failed main file leaves the empty state with its one language of LCID 0. The merge
        // appends to that list, so 0 stays in front of 1031 and 1040.
        EXPECT_EQ(lcids(data), (std::vector<int32_t>{0, 1031, 1040}));
        EXPECT_EQ(data.FindLanguage(1031)->Translate(u"Start"), u"Los");
    }
    {
        SCOPED_TRACE("a missing additional file is skipped");
        CPelTranslationData data;
        // The missing file is added first, to show that it does not keep the file after it from
        // being merged.
        data.AddFile(missing, true);
        data.AddFile(extra_, false);
        EXPECT_EQ(data.Load(main_.c_str()), 1);
        EXPECT_EQ(data.FindLanguage(1031)->Translate(u"Valve"), u"Ventil");
    }
}

// A second Load takes nothing over from the first: 1033 was a language of the main file and is
// gone after the other file is read as the main one.
TEST_F(TranslationMergeTest, ReloadReplacesEverythingButFilesPathAndTables) {
    CPelTranslationData data;
    ASSERT_EQ(data.Load(main_.c_str()), 1);
    // Opened before the reload. The loaded German text for "Start" is "Los" afterwards, but the
    // table goes on answering "Starten", as it holds its own copy of the texts.
    const int table = data.OpenLookupTable(1033, 1031);
    ASSERT_EQ(table, 0);
    ASSERT_EQ(data.Load(extra_.c_str()), 1);
    EXPECT_EQ(lcids(data), (std::vector<int32_t>{1031, 1040}));
    EXPECT_EQ(data.default_lcid(), 1033);
    EXPECT_EQ(data.source_texts().count(u"Valve"), 1u);
    // The table keeps the texts it was built from.
    EXPECT_EQ(data.LookupText(table, u"Start"), u"Starten");
    // Clear() removes the languages altogether, unlike a failed read, which leaves the one with
    // LCID 0. Open tables outlive this too.
    data.Clear();
    EXPECT_TRUE(data.languages().empty());
    EXPECT_EQ(data.LookupText(table, u"Start"), u"Starten");
}

// The third path differs from the first in case alone, so it adds no entry. The first entry keeps
// its place at index 1 and its spelling "Extra.trn", and takes the new flag, true.
TEST_F(TranslationDataTest, AddFileKeepsOneEntryPerNameIgnoringCase) {
    CPelTranslationData data;
    data.AddFile(u"/data/Extra.trn", false);
    data.AddFile(u"/data/Other.trn", true);
    data.AddFile(u"/DATA/extra.TRN", true);
    EXPECT_EQ(data.additional_file_count(), 2u);
    std::u16string entry;
    ASSERT_TRUE(data.GetFileListEntry(1, entry));
    EXPECT_EQ(entry, u"Extra.trn:1");
    data.ClearFiles();
    EXPECT_EQ(data.additional_file_count(), 0u);
    // Index 1 is where the added files begin, and after ClearFiles there are none left.
    EXPECT_FALSE(data.GetFileListEntry(1, entry));
}

// Index 0 is the main file, which is listed even when nothing was set or loaded; the added files
// start at 1. With three of them the last valid index is 3, so -1 and 4 are refused. The name is
// what follows the last separator, be it a slash or a backslash.
TEST_F(TranslationDataTest, FileListEntriesAreNamesWithTheirFlag) {
    CPelTranslationData data;
    data.AddFile(u"C:\\Apps\\Demo\\web\\Extra.trn", true);
    data.AddFile(u"/apps/demo/web/Other.trn", false);
    data.AddFile(u"Plain.trn", false);
    struct Case {
        int index;
        bool found;
        std::u16string entry;
    };
    const Case cases[] = {
        {-1, false, u""},          {0, true, u"Translation.trn:0"}, {1, true, u"Extra.trn:1"},
        {2, true, u"Other.trn:0"}, {3, true, u"Plain.trn:0"},       {4, false, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::u16string entry;
        const bool found = data.GetFileListEntry(c.index, entry);
        EXPECT_EQ(found, c.found);
        // The text is compared only when the entry was found, so what a refused call leaves in it
        // is left open.
        EXPECT_EQ(found ? entry : std::u16string(), c.entry);
    }
    CTextArray entries;
    data.GetFileList(entries);
    EXPECT_EQ(entries,
              (CTextArray{u"Translation.trn:0", u"Extra.trn:1", u"Other.trn:0", u"Plain.trn:0"}));
}

// The application's web folder for the life of the object.
class WebFolderScope {
public:
    // saved_ is initialised before the body runs, so it holds the old folder when the new one is
    // assigned.
    explicit WebFolderScope(std::u16string folder) : saved_(web_folder()) {
        web_folder() = std::move(folder);
    }
    // Puts the folder back also when a failed ASSERT leaves the test early; the folder belongs to
    // the shared application object and would otherwise carry over to later tests.
    ~WebFolderScope() { web_folder() = saved_; }
    // Not copyable, since a second object would put the folder back a second time, at the wrong
    // moment.
    WebFolderScope(const WebFolderScope&) = delete;
    WebFolderScope& operator=(const WebFolderScope&) = delete;

private:
    // Returns a reference into the application object, so that assigning to the result changes the
    // real folder.
    static std::u16string& web_folder() { return GetVoxtaneApp().m_folders.web_folder; }
    std::u16string saved_;
};

// A path passed to GetFilePath comes back as it is, without the web folder and whatever was set.
// Null picks the path from SetFilePath, and Load(nullptr) reads that same file.
TEST_F(TranslationDataTest, FilePathChoosesTheFileRead) {
    const WebFolderScope web(path_text(folder_.path()) + u"/web/");
    CPelTranslationData data;
    const std::u16string path = write("chosen.trn", three_languages);
    EXPECT_EQ(data.GetFilePath(u"explicit.trn"), u"explicit.trn");
    data.SetFilePath(path.c_str());
    EXPECT_EQ(data.GetFilePath(nullptr), path);
    ASSERT_EQ(data.Load(nullptr), 1);
    EXPECT_EQ(data.default_lcid(), 1031);
    std::u16string entry;
    ASSERT_TRUE(data.GetFileListEntry(0, entry));
    // The list shows the name of the chosen file in place of the default one.
    EXPECT_EQ(entry, u"chosen.trn:0");
}

// A bare name is joined to the web folder, which must bring its own slash at the end.
TEST_F(TranslationDataTest, FilePathOfANameInTheWebFolder) {
    const std::u16string web_folder = path_text(folder_.path()) + u"/web/";
    const WebFolderScope web(web_folder);
    CPelTranslationData data;
    data.SetFilePath(u"chosen.trn");
    EXPECT_EQ(data.GetFilePath(nullptr), web_folder + u"chosen.trn");
    data.SetFilePath(u"C:\\other\\chosen.trn");
    // A path with a drive counts as absolute: the web folder is not put before it, the drive is
    // dropped and the backslashes become slashes.
    EXPECT_EQ(data.GetFilePath(nullptr), u"/other/chosen.trn");
    data.SetFilePath(nullptr);
    // Null goes back to the default name in the web folder.
    EXPECT_EQ(data.GetFilePath(nullptr), web_folder + u"Translation.trn");
}

// A name that cannot be composed with the web folder leaves the empty path, so the
// default file is read, never the name opened against the working folder.
TEST_F(TranslationDataTest, NamesThatCannotBeComposedGiveTheEmptyPath) {
    const std::u16string web_folder = path_text(folder_.path()) + u"/web/";
    struct Case {
        const char* label;
        std::u16string web;
        std::u16string name;
    };
    // Each case stops the path from being built in another way. The last one shows that the length
    // is checked for absolute paths too, which need no web folder: the slash and 300 letters make
    // 301 units.
    const Case cases[] = {
        {"no web folder", u"", u"chosen.trn"},
        {"empty name", web_folder, u""},
        {"too long for a path", web_folder, std::u16string(300, u'n') + u".trn"},
        {"absolute but too long", web_folder, u"/" + std::u16string(300, u'n')},
    };
    for (const Case& c : cases) {
        const WebFolderScope web(c.web);
        // Taken from new data under the same web folder, so the comparison also holds for the case
        // in which that folder is empty.
        const std::u16string default_path = CPelTranslationData().GetFilePath(nullptr);
        CPelTranslationData data;
        // A usable path is set first, so that the refused name has something to clear. If
        // SetFilePath merely returned on failure, this earlier path would still be in use.
        data.SetFilePath(u"/earlier/chosen.trn");
        data.SetFilePath(c.name.c_str());
        // Compared as UTF-8, so that a failure prints readable paths.
        EXPECT_EQ(to_utf8(data.GetFilePath(nullptr)), to_utf8(default_path)) << c.label;
    }
}

// Starts each test with the three languages loaded and no table open, so the first table opened
// gets the number 0.
class LookupTableTest : public TranslationDataTest {
protected:
    void SetUp() override {
        const std::u16string path = write("lookup.trn", three_languages);
        ASSERT_EQ(data_.ReadFile(path.c_str()), 1);
    }
    CPelTranslationData data_;
};

// A table maps the texts of its first language to those of its second, and neither needs to be the
// source. "Starten" leads to "Démarrer" because both stand in the line of "Start". Each new table
// takes the lowest free number.
TEST_F(LookupTableTest, TablesGoBetweenAnyTwoLanguages) {
    const int to_german = data_.OpenLookupTable(1033, 1031);
    const int to_source = data_.OpenLookupTable(1036, 1033);
    const int across = data_.OpenLookupTable(1031, 1036);
    EXPECT_EQ(to_german, 0);
    EXPECT_EQ(to_source, 1);
    EXPECT_EQ(across, 2);
    EXPECT_EQ(data_.LookupText(to_german, u"Stop"), u"Halt");
    EXPECT_EQ(data_.LookupText(to_source, u"Arrêt"), u"Stop");
    EXPECT_EQ(data_.LookupText(across, u"Starten"), u"Démarrer");
    // Without a non-empty value the text comes back.
    EXPECT_EQ(data_.LookupText(to_german, u"Pump"), u"Pump");
    EXPECT_EQ(data_.LookupText(to_german, u"Valve"), u"Valve");
}

// A table needs two different languages that are both loaded. A refused call uses up no number,
// which is why the first table after three refusals is still 0.
TEST_F(LookupTableTest, NumbersAndRefusals) {
    EXPECT_EQ(data_.OpenLookupTable(1031, 1031), CPelTranslationData::no_such_language);
    EXPECT_EQ(data_.OpenLookupTable(1033, 2052), CPelTranslationData::no_such_language);
    EXPECT_EQ(data_.OpenLookupTable(2052, 1033), CPelTranslationData::no_such_language);
    const int first = data_.OpenLookupTable(1033, 1031);
    const int second = data_.OpenLookupTable(1033, 1036);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(data_.CloseLookupTable(first));
    // Closing a number that is not open is reported with false, and a lookup in it gives the text
    // back unchanged.
    EXPECT_FALSE(data_.CloseLookupTable(first));
    EXPECT_EQ(data_.LookupText(first, u"Stop"), u"Stop");
    // The closed number is the lowest free one again.
    EXPECT_EQ(data_.OpenLookupTable(1033, 1036), first);
    // -1 and 300 lie outside the range of table numbers; 255 is a valid number whose table is not
    // open. A lookup treats them alike.
    for (int number : {-1, 300, 255})
        EXPECT_EQ(data_.LookupText(number, u"Stop"), u"Stop") << number;
    EXPECT_FALSE(data_.CloseLookupTable(300));
    // Clear() takes the languages away, so a pair that could be opened before is refused now.
    data_.Clear();
    EXPECT_EQ(data_.OpenLookupTable(1033, 1031), CPelTranslationData::no_such_language);
}

// Opens every table, and the numbers must come in order without a gap.
TEST_F(LookupTableTest, AllNumbersInUseComesBeforeAnyOtherTest) {
    for (int i = 0; i < CPelTranslationData::lookup_table_count; ++i)
        ASSERT_EQ(data_.OpenLookupTable(1033, 1031), i);
    EXPECT_EQ(data_.OpenLookupTable(1033, 1031), CPelTranslationData::all_tables_in_use);
    // Equal languages would be refused as no_such_language while a number is free. The full table
    // list is tested first, so that result comes back instead.
    EXPECT_EQ(data_.OpenLookupTable(1031, 1031), CPelTranslationData::all_tables_in_use);
    // The same number gave the text back unchanged while its table was closed; now it is open and
    // translates.
    EXPECT_EQ(data_.LookupText(255, u"Stop"), u"Halt");
    EXPECT_TRUE(data_.CloseLookupTable(200));
    // 200 is the one free number, so the new table must get it.
    EXPECT_EQ(data_.OpenLookupTable(1033, 1036), 200);
}

// Scripts open, read and close tables on their own threads while the data is read
// again; every lookup holds the data lock, so none sees a table or a language half
// changed.
TEST_F(LookupTableTest, LookupsRunBesideReloads) {
    // The file is written with the same contents as in SetUp, so each reload gives equal data and
    // "Halt" is right at any moment.
    const std::u16string path = write("lookup.trn", three_languages);
    std::thread reader([&] {
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(data_.Load(path.c_str()), 1);
    });
    std::vector<std::thread> scripts;
    // Each thread holds at most one table, so three at most are open and a number is free for each
    // call. Which number a thread gets depends on the others, so it is checked only for not being
    // negative.
    for (int t = 0; t < 3; ++t) {
        scripts.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                // Would fail if it could run while a reload has dropped the old languages and not
                // yet read the new ones.
                const int table = data_.OpenLookupTable(1033, 1031);
                EXPECT_GE(table, 0);
                EXPECT_EQ(data_.LookupText(table, u"Stop"), u"Halt");
                // Must succeed, because a number stays with the thread that opened it until that
                // thread closes it.
                EXPECT_TRUE(data_.CloseLookupTable(table));
            }
        });
    }
    // All threads are joined before the test ends: they use path and data_ by reference, and
    // destroying a std::thread that is still joinable ends the program.
    reader.join();
    for (std::thread& script : scripts)
        script.join();
}

} // namespace
