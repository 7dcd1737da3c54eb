// Legacy translation files on a started runtime: bar files ("Original|Translation"
// lines) and CSV files with a header naming the columns, read by the export and by
// start-up from [Options] TranslationFile, then used by VXTranslate.
#include "exports/vx.h"
#include "foundation/legacy_translation.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::TextEncoding;
using test_support::to_utf8;

namespace {

// The result is made from the pointer VXTranslate returns, not from the buffer, so that pointer
// must not be null.
std::u16string translate(const char16_t* text) {
    char16_t buffer[256] = {};
    return VXTranslate(text, buffer, 256);
}

struct TranslationInfo {
    std::u16string path;
    std::u16string column;
    // Both flags start at -1, which no test expects, so a flag that VXGetTranslationInfo leaves
    // unwritten makes the comparison fail.
    int trim = -1;
    int keep = -1;
};

TranslationInfo translation_info() {
    char16_t path[300] = {};
    char16_t column[300] = {};
    TranslationInfo info;
    EXPECT_EQ(VXGetTranslationInfo(path, 300, column, 300, &info.trim, &info.keep), 1);
    info.path = path;
    info.column = column;
    return info;
}

// The "Stop" row is separated by TABs and the others by commas, so a reader that knows only one
// separator loses a row. The accented letters show whether the encoding was read correctly.
const std::u16string csv_file = u"Original,German,French\r\n"
                                u"Start,Starten,Démarrer\r\n"
                                u"Stop\tHalt\tArrêt\r\n";

class LegacyTranslationTest : public ::testing::Test {
protected:
    // The sink collects the trace lines for the traced method. It captures this fixture, so the
    // previous sink is kept and TearDown puts it back. The lock lets lines arrive from a thread
    // other than the test's.
    void SetUp() override {
        previous_trace_ = SetTraceSink([this](std::u16string_view line) {
            std::lock_guard hold(trace_lock_);
            traces_.emplace_back(line);
        });
    }

    // ASSERT_EQ leaves only this helper when start-up fails, so the test itself goes on. started_
    // then stays false and TearDown skips the shutdown.
    void start() {
        platform::set_host_executable_path(path_text(product_.host_path()));
        ASSERT_EQ(VXInitialize(), 1);
        started_ = true;
    }

    // The runtime is shut down first, so that nothing uses the map or the trace sink while they
    // are reset. The rest undoes settings that outlive the fixture: a map entry or a trim flag
    // left behind would change the results of the next test.
    void TearDown() override {
        if (started_)
            ShutdownRuntime(GetVoxtaneApp());
        {
            CVoxtaneApp& app = GetVoxtaneApp();
            // The block ends the lock before the calls below, so none of them runs while this
            // function holds it.
            CSingleLock hold(app.RuntimeLock);
            app.RuntimeTranslationMap.clear();
        }
        VXSetIgnoreSpaceTranslate(0);
        VXSetKeepOriginalTranslate(0);
        VXSetStartupColumnTranslate(nullptr);
        SetTraceSink(previous_trace_);
        platform::set_host_executable_path(u"");
    }

    // Writes a file of the web folder and gives its path.
    std::u16string write_web(std::string_view name, std::u16string_view text,
                             TextEncoding encoding = TextEncoding::utf16_with_mark) const {
        const fs::path path = product_.application_subfolder("web") / name;
        test_support::write_text_file(path, text, encoding);
        return path_text(path);
    }

    // Returns a copy made under the lock, so a test can compare it at leisure without holding
    // RuntimeLock.
    static CTextMap live_map() {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(app.RuntimeLock);
        return app.RuntimeTranslationMap;
    }

    // Looks for the text anywhere in a line, so a test need not know what else the trace line
    // holds.
    bool traced(std::u16string_view text) {
        std::lock_guard hold(trace_lock_);
        for (const std::u16string& line : traces_) {
            if (line.find(text) != std::u16string::npos)
                return true;
        }
        return false;
    }

    ProductFolder product_;
    bool started_ = false;
    std::mutex trace_lock_;
    std::vector<std::u16string> traces_;
    TraceSink previous_trace_;
};

TEST_F(LegacyTranslationTest, BarFileDropsItsHeaderRow) {
    start();
    write_web("texts.txt", u"Original|Translation\r\nStart|Démarrer\r\nStop|Arrêt\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"texts.txt", u"", 0, 0), 1);
    EXPECT_EQ(live_map(), (CTextMap{{u"Start", u"Démarrer"}, {u"Stop", u"Arrêt"}}));
    // The map has no entry for the two lines together. Each line is looked up by itself and the
    // line break between them is kept.
    EXPECT_EQ(translate(u"Start\r\nStop"), u"Démarrer\r\nArrêt");

    // The header row counts only in its exact case.
    write_web("lower.txt", u"original|translation\r\nStart|Démarrer\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"lower.txt", u"", 0, 0), 1);
    // "Stop" from the first file is gone: a successful read replaces the map and does not add to
    // it.
    EXPECT_EQ(live_map(), (CTextMap{{u"original", u"translation"}, {u"Start", u"Démarrer"}}));
}

TEST_F(LegacyTranslationTest, BarRowsQuotesEmptyLinesAndShortLines) {
    start();
    write_web("rows.txt", u"\"A|B\"|\"C|D\"\r\n\r\nLonely\r\nStart|Los|extra\r\nStart|Starten\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"rows.txt", nullptr, 0, 0), 1);
    // An empty line is a row with an empty source text; a line without "|" has an
    // empty translation; the later row of a source text wins.
    EXPECT_EQ(live_map(),
              (CTextMap{{u"A|B", u"C|D"}, {u"", u""}, {u"Lonely", u""}, {u"Start", u"Starten"}}));
    // An entry with an empty translation gives the empty text.
    EXPECT_EQ(translate(u"Lonely"), u"");
}

TEST_F(LegacyTranslationTest, CsvHeaderChoosesTheTranslationColumn) {
    start();
    write_web("texts.csv", csv_file);
    struct Case {
        const char* name;
        const char16_t* column;
        std::u16string start;
        bool header_is_entry;
    };
    const Case cases[] = {
        {"column named ignoring case", u"french", u"Démarrer", false},
        {"column not in the header", u"Spanish", u"Starten", false},
        {"blanks count in the name", u" French", u"Starten", false},
        {"the source column", u"Original", u"Start", false},
        {"no column: no header", u"", u"Starten", true},
        {"blank column: no header", u"  ", u"Starten", true},
        {"null column: no header", nullptr, u"Starten", true},
    };
    // A column name that is not blank means the file has a header, which is dropped even when the
    // name is not in it; the second column, German, then serves. A blank or null name means there
    // is no header, so the first row becomes the entry "Original" with the translation "German".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VXReadLegacyTranslationFile(u"texts.csv", c.column, 0, 0), 1);
        const CTextMap map = live_map();
        EXPECT_EQ(translate(u"Start"), c.start);
        EXPECT_EQ(map.count(u"Original"), c.header_is_entry ? 1u : 0u);
        EXPECT_EQ(map.count(u"Stop"), 1u);
    }
    // TAB separates CSV fields too.
    ASSERT_EQ(VXReadLegacyTranslationFile(u"texts.csv", u"FRENCH", 0, 0), 1);
    EXPECT_EQ(translate(u"Stop"), u"Arrêt");
}

TEST_F(LegacyTranslationTest, KeepOriginalAndTrim) {
    start();
    write_web("keep.txt", u"Stop|\r\n Start | Los \r\n");
    struct Case {
        const char* name;
        int trim;
        int keep;
        CTextMap expected;
    };
    const Case cases[] = {
        {"neither", 0, 0, {{u"Stop", u""}, {u" Start ", u" Los "}}},
        {"keep", 0, 1, {{u"Stop", u"Stop"}, {u" Start ", u" Los "}}},
        {"trim", 1, 0, {{u"Stop", u""}, {u"Start", u"Los"}}},
        {"both", 1, 1, {{u"Stop", u"Stop"}, {u"Start", u"Los"}}},
    };
    // Keep fills in the source text only where the translation is empty, so "Stop|" becomes Stop
    // for Stop while " Los " is left alone. Trim works on both sides of a row. Each read replaces
    // the map, so the rows do not affect each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(VXReadLegacyTranslationFile(u"keep.txt", u"", c.trim, c.keep), 1);
        EXPECT_EQ(live_map(), c.expected);
    }
}

TEST_F(LegacyTranslationTest, ShortPathsAndMissingFilesChangeNothing) {
    start();
    write_web("good.txt", u"Start|Los\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"good.txt", u"col", 1, 0), 1);
    const std::u16string good_path = path_text(product_.application_subfolder("web") / "good.txt");

    // These paths are refused before anything is recorded: "a.t" has only three characters. The
    // info must therefore still describe good.txt, with its column and flags, and not the
    // arguments of the failed call.
    for (const char16_t* path : {static_cast<const char16_t*>(nullptr), u"", u"a.t"}) {
        SCOPED_TRACE(path != nullptr ? to_utf8(path) : "null");
        EXPECT_EQ(VXReadLegacyTranslationFile(path, u"other", 0, 1), 0);
        const TranslationInfo info = translation_info();
        EXPECT_EQ(info.path, good_path);
        EXPECT_EQ(info.column, u"col");
        EXPECT_EQ(info.trim, 1);
        EXPECT_EQ(info.keep, 0);
    }
    // A missing file is recorded but changes no map.
    EXPECT_EQ(VXReadLegacyTranslationFile(u"missing.txt", u"other", 0, 1), 0);
    EXPECT_TRUE(traced(u"Error opening file"));
    const TranslationInfo info = translation_info();
    EXPECT_EQ(info.path, path_text(product_.application_subfolder("web") / "missing.txt"));
    EXPECT_EQ(info.column, u"other");
    EXPECT_EQ(info.keep, 1);
    EXPECT_EQ(live_map(), (CTextMap{{u"Start", u"Los"}}));

    // A CSV file without its header line is not read; an empty bar file empties the map.
    write_web("empty.csv", u"");
    // The two empty files differ in their result: the CSV read fails with 0 and leaves the old
    // entry in place, while the bar read succeeds with 1 and leaves no entries.
    EXPECT_EQ(VXReadLegacyTranslationFile(u"empty.csv", u"German", 0, 0), 0);
    EXPECT_EQ(live_map(), (CTextMap{{u"Start", u"Los"}}));
    write_web("empty.txt", u"");
    EXPECT_EQ(VXReadLegacyTranslationFile(u"empty.txt", u"", 0, 0), 1);
    EXPECT_TRUE(live_map().empty());
}

TEST_F(LegacyTranslationTest, InfoCutsItsTextsToTheBuffers) {
    start();
    write_web("good.txt", u"Start|Los\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"good.txt", u"German", 0, 1), 1);
    // One element longer than the size passed below, so the last '#' shows a write past the given
    // size. A size of 4 holds three characters and the terminator, which is why "German" comes
    // back as "Ger".
    char16_t path[5] = {u'#', u'#', u'#', u'#', u'#'};
    char16_t column[4] = {u'#', u'#', u'#', u'#'};
    int keep = -1;
    EXPECT_EQ(VXGetTranslationInfo(path, 4, column, 4, nullptr, &keep), 1);
    EXPECT_EQ(std::u16string(path), path_text(product_.root()).substr(0, 3));
    EXPECT_EQ(path[4], u'#');
    EXPECT_EQ(std::u16string(column), u"Ger");
    EXPECT_EQ(keep, 1);
    // A null text, a size of 0 and null flags are simply skipped: the call still returns 1 and the
    // column keeps its earlier content.
    EXPECT_EQ(VXGetTranslationInfo(nullptr, 10, column, 0, nullptr, nullptr), 1);
    EXPECT_EQ(std::u16string(column), u"Ger");
}

TEST_F(LegacyTranslationTest, TheApplicationFolderComesBeforeTheWebFolder) {
    start();
    write_web("texts.txt", u"Start|Web\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"texts.txt", u"", 0, 0), 1);
    EXPECT_EQ(translate(u"Start"), u"Web");
    // The file is added while the runtime is running, so the second read shows that the folders
    // are searched anew on each call.
    test_support::write_text_file(product_.application_folder() / "texts.txt", u"Start|App\r\n");
    ASSERT_EQ(VXReadLegacyTranslationFile(u"texts.txt", u"", 0, 0), 1);
    EXPECT_EQ(translate(u"Start"), u"App");
    EXPECT_EQ(translation_info().path, path_text(product_.application_folder() / "texts.txt"));
}

TEST_F(LegacyTranslationTest, EveryEncodingLoads) {
    start();
    // Every round overwrites the same file with the same text, so only the encoding differs. As
    // the expected map never changes, the ASSERT on the return value is what catches a read that
    // fails and leaves the previous round's map.
    for (const auto& c : test_support::every_text_encoding) {
        SCOPED_TRACE(c.name);
        write_web("encoded.csv", csv_file, c.encoding);
        ASSERT_EQ(VXReadLegacyTranslationFile(u"encoded.csv", u"French", 0, 0), 1);
        EXPECT_EQ(live_map(), (CTextMap{{u"Start", u"Démarrer"}, {u"Stop", u"Arrêt"}}));
    }
}

TEST_F(LegacyTranslationTest, CommonReaderFillsAnyMapInEitherMode) {
    start();
    const std::u16string path = write_web("texts.txt", csv_file);
    // The old entry must be gone after the read, which shows that the reader replaces the caller's
    // map as well. The application's own map stays empty, yet the path is recorded for
    // VXGetTranslationInfo.
    CTextMap map{{u"old", u"entry"}};
    ASSERT_EQ(VXReadLegacyTranslationFileCommon(path.c_str(), u"German", 0, 0, 1, map), 1);
    EXPECT_EQ(map, (CTextMap{{u"Start", u"Starten"}, {u"Stop", u"Halt"}}));
    EXPECT_TRUE(live_map().empty());
    EXPECT_EQ(translation_info().path, path);
    EXPECT_FALSE(IsCsvTranslationPath(u"texts.txt"));
    EXPECT_TRUE(IsCsvTranslationPath(u"TEXTS.Csv"));
    // Only the last three letters decide, ignoring case, so no dot is needed before them.
    EXPECT_TRUE(IsCsvTranslationPath(u"notcsv"));
}

TEST_F(LegacyTranslationTest, StartupReadsTheApplicationsTranslationFile) {
    product_.write_application_file(u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n"
                                    u"[Options]\r\nLocalLog=FALSE\r\nTranslationFile=texts.csv\r\n"
                                    u"StartupColumnTranslate=French\r\nIgnoreSpaceTranslate=1\r\n"
                                    u"KeepOriginalTranslate=1\r\n");
    // The French field of this row is empty, so with keep on, the source text takes its place, and
    // trim has already made it "Pump". Both files have to exist before start, because start-up is
    // what reads them here.
    write_web("texts.csv", csv_file + u" Pump ,Pumpe,\r\n");
    start();
    EXPECT_EQ(translate(u"Start\nStop"), u"Démarrer\nArrêt");
    // Trim and keep came from the options: " Pump " is "Pump", kept as its own translation.
    EXPECT_EQ(translate(u"  Pump"), u"Pump");
    const TranslationInfo info = translation_info();
    EXPECT_EQ(info.path, path_text(product_.application_subfolder("web") / "texts.csv"));
    EXPECT_EQ(info.column, u"French");
    EXPECT_EQ(info.trim, 1);
    EXPECT_EQ(info.keep, 1);
}

} // namespace
