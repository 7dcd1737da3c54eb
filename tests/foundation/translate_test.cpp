// The translation interface on a started runtime: VXTranslate line by line with the
// placeholder groups of expanded fields, VXTranslateEx, VXReadTranslationFile into a
// text map, the file list, the translation options and the order of the two locks.
#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/translation_data.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using test_support::path_text;
using test_support::ProductFolder;
using test_support::to_utf8;

namespace {

using test_support::crlf_lines;

// English source, German default, French; a German font block.
const std::u16string translation_file = crlf_lines({
    u"Version\t0",
    u"Source\t1033",
    u"Default\t1031",
    u"Languages\t1033,English,MDY,/\t1031,German,DMY,.\t1036,French,DMY,-",
    u"Start\tStart\tStarten\tDémarrer",
    u"Stop\tStop\tHalt\tArrêt",
    u" Pump \t Pump \t\tPompe",
    u"\tempty source",
    u"#BEGINFONT 1031",
    u"Arial,12",
    u"#ENDFONT",
});

// The buffer starts out full of '#', so a call that wrote nothing could not pass for one that gave
// the empty text. A size of at least 1 is needed here, because the result is read back up to its
// terminator.
std::u16string translate(const char16_t* text, int size = 1024) {
    std::vector<char16_t> buffer(static_cast<size_t>(size), u'#');
    EXPECT_EQ(VXTranslate(text, buffer.data(), size), buffer.data());
    return buffer.data();
}

// Expects 0 for each use, also for an unknown language and after shut-down, so those cases show
// themselves in the returned text alone.
std::u16string translate_ex(int lcid, const char16_t* text, int size = 1024) {
    std::vector<char16_t> buffer(static_cast<size_t>(size), u'#');
    EXPECT_EQ(VXTranslateEx(lcid, text, buffer.data(), size), 0);
    return buffer.data();
}

class TranslateTest : public ::testing::Test {
protected:
    // Silences the trace and keeps the earlier sink for TearDown. The runtime is not started here,
    // because some tests work without it and one has to write the application file before the
    // start.
    void SetUp() override {
        previous_trace_ = SetTraceSink([](std::u16string_view) {});
    }

    // Starts the runtime on the product folder; the map starts empty in every test.
    void start() {
        // The host path comes before VXInitialize, so that the runtime starts on this test's
        // product folder. If the ASSERT fails, start() returns with started_ still false and
        // stop() then shuts nothing down.
        platform::set_host_executable_path(path_text(product_.host_path()));
        ASSERT_EQ(VXInitialize(), 1);
        started_ = true;
        set_map({});
    }

    // May be called twice: tests that look at the state after shut-down call it themselves, and
    // TearDown calls it again. The flag makes the second call do nothing.
    void stop() {
        if (started_)
            ShutdownRuntime(GetVoxtaneApp());
        started_ = false;
    }

    // The map, the options, the startup column, the trace sink and the host path belong to the
    // process and not to the fixture, so each is put back or a test would depend on those run
    // before it. The shut-down comes first, while the silent sink is still in place.
    void TearDown() override {
        stop();
        set_map({});
        // The four setters have the same signature, so their addresses form one list and the loop
        // sets each option to 0.
        for (auto set : {&VXSetIgnoreSpaceTranslate, &VXSetKeepOriginalTranslate,
                         &VXSetResolveOrderTranslate, &VXSetAlrResolveOrderTranslate})
            set(0);
        VXSetStartupColumnTranslate(nullptr);
        SetTraceSink(previous_trace_);
        platform::set_host_executable_path(u"");
    }

    // Swaps the map under RuntimeLock, the lock the exports take as well. The argument is passed
    // by value, so the new map is built before the lock is taken.
    static void set_map(CTextMap map) {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(app.RuntimeLock);
        app.RuntimeTranslationMap = std::move(map);
    }

    // Returns a copy and not a reference. The copy is complete before hold is destroyed, so the
    // caller can compare it without the lock.
    static CTextMap live_map() {
        CVoxtaneApp& app = GetVoxtaneApp();
        CSingleLock hold(app.RuntimeLock);
        return app.RuntimeTranslationMap;
    }

    // The folder in which the translation file is looked for when a call names no path; tests put
    // their "Translation.trn" here.
    fs::path web(std::string_view name) const {
        return product_.application_subfolder("web") / name;
    }

    // Built anew for each test with the fixture and destroyed after TearDown, so the folder is
    // still there while the runtime shuts down.
    ProductFolder product_;
    bool started_ = false;
    TraceSink previous_trace_;
};

// The text is cut at each LF, and a CR directly before it counts as part of the line end. Each
// line is looked up by itself: "Start\r\nStop\nStart" makes three lookups, of which "Stop" finds
// nothing and stays as it is. A CR alone does not end a line, so "Start\rStart" is one key without
// an entry.
TEST_F(TranslateTest, EachLineIsTranslatedAndKeepsItsLineEnd) {
    start();
    set_map({{u"Start", u"Démarrer"}});
    struct Case {
        const char* name;
        const char16_t* text;
        std::u16string expected;
    };
    const Case cases[] = {
        {"CR LF and LF", u"Start\r\nStop\nStart", u"Démarrer\r\nStop\nDémarrer"},
        {"final LF", u"Start\n", u"Démarrer\n"},
        {"final CR LF", u"Start\r\n", u"Démarrer\r\n"},
        {"empty lines", u"\n\r\n\n", u"\n\r\n\n"},
        {"CR without LF stays in the line", u"Start\rStart", u"Start\rStart"},
        {"one line", u"Start", u"Démarrer"},
        {"empty text", u"", u""},
        {"null text", nullptr, u""},
        {"no entry", u"Stop", u"Stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate(c.text), c.expected);
    }
}

// "Start\n" is two lines, "Start" and an empty one, and both go through the map. An entry with the
// empty key therefore adds its text after the last line end, and also answers an empty text.
TEST_F(TranslateTest, TheEmptyLastLineIsLookedUpToo) {
    start();
    set_map({{u"Start", u"Démarrer"}, {u"", u"(empty)"}});
    EXPECT_EQ(translate(u"Start\n"), u"Démarrer\n(empty)");
    EXPECT_EQ(translate(u""), u"(empty)");
}

// With the option off, the blanks are part of the key and "  Start " finds nothing. With it on,
// the key is "Start" and the map's value is given as it stands, without the blanks of the input.
TEST_F(TranslateTest, IgnoreSpacesTrimsTheKeyOnly) {
    start();
    set_map({{u"Start", u"Démarrer"}, {u"Level {tank} high", u"Niveau {tank} haut"}});
    EXPECT_EQ(translate(u"  Start "), u"  Start ");
    VXSetIgnoreSpaceTranslate(1);
    EXPECT_EQ(translate(u"  Start "), u"Démarrer");
    // The ends are trimmed on a line with a placeholder group too, and the single blanks inside
    // stay: the key is "Level {tank} high".
    EXPECT_EQ(translate(u"  Level {$$$tank:T-1$$$} high "), u"Niveau T-1 haut");
    // Only blanks are trimmed.
    EXPECT_EQ(translate(u"\tStart"), u"\tStart");
}

// A group {$$$name:value$$$} is shortened to {name} for the lookup, and afterwards {name} is
// replaced by the value. "Level {$$$tank:T-101$$$} high" is looked up as "Level {tank} high",
// gives "Niveau {tank} haut" and ends as "Niveau T-101 haut". The translation may thus move the
// values to other places in the line.
TEST_F(TranslateTest, PlaceholderValuesArePutBackAfterTheLookup) {
    start();
    set_map({{u"Level {tank} high", u"Niveau {tank} haut"}, {u"{a} and {b}", u"{b} und {a}"}});
    struct Case {
        const char* name;
        const char16_t* text;
        std::u16string expected;
    };
    // Values come back even when no entry matches. Two groups of one name both go to each place of
    // that name, so 1 and 2 give "12" twice. A value put in is not searched again: {a} becomes the
    // text "{b}" and stays so, although a group b exists. A malformed group leaves its own line
    // alone and does not disturb the next one.
    const Case cases[] = {
        {"translated", u"Level {$$$tank:T-101$$$} high", u"Niveau T-101 haut"},
        {"name in other case: no entry, value back", u"Level {$$$TANK:T-101$$$} high",
         u"Level T-101 high"},
        {"no colon", u"Level {$$$tank high", u"Level {$$$tank high"},
        {"no end marker", u"Level {$$$tank:T-101 high", u"Level {$$$tank:T-101 high"},
        {"same name twice", u"{$$$a:1$$$} and {$$$a:2$$$}", u"12 and 12"},
        {"value holds another group's name", u"{$$$a:{b}$$$} and {$$$b:2$$$}", u"2 und {b}"},
        {"value holds its own name", u"{$$$a:{a}$$$} x", u"{a} x"},
        {"empty value", u"Level {$$$tank:$$$} high", u"Niveau  haut"},
        {"line by line", u"Level {$$$tank:T-1$$$} high\r\nLevel {$$$tank:T-2$$$} high",
         u"Niveau T-1 haut\r\nNiveau T-2 haut"},
        {"malformed line beside a good one", u"{$$$a\nLevel {$$$tank:T-3$$$} high",
         u"{$$$a\nNiveau T-3 haut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(translate(c.text), c.expected);
    }
}

// The size counts the terminator: "Démarrer" has eight units and needs 9, while a size of 8 gives
// "Démarre" and a size of 1 only the terminator.
TEST_F(TranslateTest, ResultsAreCutToTheBuffer) {
    start();
    set_map({{u"Start", u"Démarrer"}, {u"L {v}", u"Wert {v}"}});
    struct Case {
        const char16_t* text;
        int size;
        std::u16string expected;
    };
    // The cut applies to the finished text over all lines: size 11 holds "Démarrer", the LF, one
    // "D" and the terminator. Placeholder values are already in place by then, so "Wert 12345" in
    // 8 units becomes "Wert 12".
    const Case cases[] = {
        {u"Start", 1, u""},
        {u"Start", 4, u"Dém"},
        {u"Start", 8, u"Démarre"},
        {u"Start", 9, u"Démarrer"},
        {u"Start", 10, u"Démarrer"},
        {u"Start\nStart", 11, u"Démarrer\nD"},
        {u"L {$$$v:12345$$$}", 8, u"Wert 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.expected) + " in " + std::to_string(c.size));
        // Four units more than the call is told of; they must still be '#' afterwards.
        std::vector<char16_t> buffer(static_cast<size_t>(c.size) + 4, u'#');
        VXTranslate(c.text, buffer.data(), c.size);
        EXPECT_EQ(std::u16string(buffer.data()), c.expected);
        // Nothing is written beyond the buffer's size.
        EXPECT_TRUE(std::all_of(buffer.begin() + c.size, buffer.end(),
                                [](char16_t ch) { return ch == u'#'; }));
    }
    // With size 0 there is no room even for a terminator, so the buffer keeps its text and its
    // pointer is returned. A null buffer gives null back.
    char16_t untouched[4] = {u'x', u'y', u'z', u'\0'};
    EXPECT_EQ(VXTranslate(u"Start", untouched, 0), untouched);
    EXPECT_EQ(std::u16string(untouched), u"xyz");
    EXPECT_EQ(VXTranslate(u"Start", nullptr, 10), nullptr);
}

// The answers here come from the loaded translation data and not from the live map, which start()
// has left empty.
TEST_F(TranslateTest, TranslateExUsesTheTranslationData) {
    start();
    // Used only before stop(), because the translation data is gone after shut-down.
    CPelTranslationData& data = *GetVoxtaneApp().m_translationData;
    test_support::write_text_file(web("Translation.trn"), translation_file);
    ASSERT_EQ(data.Load(nullptr), 1);
    EXPECT_EQ(translate_ex(1031, u"Stop"), u"Halt");
    EXPECT_EQ(translate_ex(1036, u"Start", 4), u"Dém");
    // A language without a translation gives the empty text; an unknown one the text.
    EXPECT_EQ(translate_ex(1031, u"Valve"), u"");
    // The text that comes back for an unknown language is cut to the buffer like a translation:
    // size 3 leaves "Va".
    EXPECT_EQ(translate_ex(2052, u"Valve"), u"Valve");
    EXPECT_EQ(translate_ex(2052, u"Valve", 3), u"Va");
    stop();
    // No translation data after shut-down: the empty text.
    EXPECT_EQ(translate_ex(1031, u"Stop"), u"");
}

// The call replaces what the map and the font list held, so "old" and "old font" must be gone.
// With both flags 0 the key " Pump " keeps its blanks and the missing German text is stored as
// empty.
TEST_F(TranslateTest, ReadTranslationFileCopiesOneLanguage) {
    start();
    test_support::write_text_file(web("Translation.trn"), translation_file);
    CTextMap map{{u"old", u"entry"}};
    char16_t date_order[4] = {};
    char16_t separator[2] = {};
    CTextArray fonts{u"old font"};
    // LCID 0 is the default LCID of line 3, German.
    ASSERT_EQ(VXReadTranslationFile(nullptr, 0, 0, 0, map, date_order, separator, &fonts), 1);
    EXPECT_EQ(map, (CTextMap{{u"Start", u"Starten"}, {u"Stop", u"Halt"}, {u" Pump ", u""}}));
    EXPECT_EQ(std::u16string(date_order), u"DMY");
    EXPECT_EQ(std::u16string(separator), u".");
    EXPECT_EQ(fonts, CTextArray{u"Arial,12"});

    // With both flags 1 the key is trimmed to "Pump" and the empty translation gives way to the
    // source text. Null is accepted for the date order, the separator and the fonts.
    ASSERT_EQ(VXReadTranslationFile(nullptr, 1031, 1, 1, map, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(map, (CTextMap{{u"Start", u"Starten"}, {u"Stop", u"Halt"}, {u"Pump", u"Pump"}}));

    // Kept in a named string, because the pointer from c_str() has to stay valid during the call.
    const std::u16string path = path_text(web("Translation.trn"));
    ASSERT_EQ(VXReadTranslationFile(path.c_str(), 1036, 0, 0, map, date_order, separator, nullptr),
              1);
    EXPECT_EQ(map.at(u"Start"), u"Démarrer");
    EXPECT_EQ(std::u16string(separator), u"-");
}

// A failed call returns 0 and changes none of its outputs: the map that was passed in and the date
// order both keep what they held.
TEST_F(TranslateTest, ReadTranslationFileWithAnUnknownLcidKeepsTheLiveMap) {
    start();
    test_support::write_text_file(web("Translation.trn"), translation_file);
    set_map({{u"Start", u"Démarrer"}});
    {
        CVoxtaneApp& app = GetVoxtaneApp();
        // The export takes RuntimeLock itself, so this thread takes it twice; that works only
        // while the lock may be entered again by its owner. Holding it is needed, since the live
        // map itself is passed by reference.
        CSingleLock hold(app.RuntimeLock);
        char16_t date_order[4] = u"abc";
        EXPECT_EQ(VXReadTranslationFile(nullptr, 2052, 0, 0, app.RuntimeTranslationMap, date_order,
                                        nullptr, nullptr),
                  0);
        EXPECT_EQ(std::u16string(date_order), u"abc");
    }
    EXPECT_EQ(live_map(), (CTextMap{{u"Start", u"Démarrer"}}));
    EXPECT_EQ(translate(u"Start"), u"Démarrer");
    stop();
    CTextMap map{{u"kept", u"entry"}};
    EXPECT_EQ(VXReadTranslationFile(nullptr, 1031, 0, 0, map, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(map.size(), 1u);
}

// The main file has index 0 and the flag 0, and the added files follow in the order of their
// AddFile calls, each cut to its file name. The flag passed as true shows as ":1".
TEST_F(TranslateTest, FileListNamesTheMainFileFirst) {
    start();
    CPelTranslationData& data = *GetVoxtaneApp().m_translationData;
    data.AddFile(path_text(web("Extra.trn")), true);
    data.AddFile(u"C:\\Texts\\More.trn", false);
    CTextArray files{u"old"};
    ASSERT_EQ(VXGetTranslationFileList(files), 1);
    EXPECT_EQ(files, (CTextArray{u"Translation.trn:0", u"Extra.trn:1", u"More.trn:0"}));
    EXPECT_EQ(data.GetFilePath(nullptr), path_text(web("Translation.trn")));
    // A bare name is taken to lie in the web folder, as the next check shows.
    data.SetFilePath(u"Other.trn");
    EXPECT_EQ(data.GetFilePath(nullptr), path_text(web("Other.trn")));
    stop();
    EXPECT_EQ(VXGetTranslationFileList(files), 0);
}

// Runs without start(): the startup column can be set and read with no runtime. "French" has six
// units, so 7 is the first size that holds it whole.
TEST_F(TranslateTest, StartupColumnIsCutToTheBuffer) {
    VXSetStartupColumnTranslate(u"French");
    struct Case {
        int size;
        std::u16string expected;
    };
    const Case cases[] = {{1, u""}, {5, u"Fren"}, {6, u"Frenc"}, {7, u"French"}, {8, u"French"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char16_t> buffer(16, u'#');
        EXPECT_EQ(VXGetStartupColumnTranslate(buffer.data(), c.size), buffer.data());
        EXPECT_EQ(std::u16string(buffer.data()), c.expected);
        EXPECT_TRUE(std::all_of(buffer.begin() + c.size, buffer.end(),
                                [](char16_t ch) { return ch == u'#'; }));
    }
    char16_t untouched[2] = {u'x', u'\0'};
    VXGetStartupColumnTranslate(untouched, 0);
    EXPECT_EQ(untouched[0], u'x');
    // Null sets the empty text, so the read after it overwrites the 'x' with a terminator.
    VXSetStartupColumnTranslate(nullptr);
    VXGetStartupColumnTranslate(untouched, 2);
    EXPECT_EQ(std::u16string(untouched), u"");
}

// The options are read when the runtime starts, so the file is written before start(). The value 2
// reads back as 1 and -1 as 0, and the option that the file lacks is 0. The setters then change
// the running values.
TEST_F(TranslateTest, OptionsComeFromTheApplicationFileAndTheExports) {
    product_.write_application_file(u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n"
                                    u"[Options]\r\nLocalLog=FALSE\r\nIgnoreSpaceTranslate=2\r\n"
                                    u"KeepOriginalTranslate=-1\r\nResolveOrderTranslate=1\r\n"
                                    u"StartupColumnTranslate=German\r\n");
    start();
    EXPECT_EQ(VXGetIgnoreSpaceTranslate(), 1);
    EXPECT_EQ(VXGetKeepOriginalTranslate(), 0);
    EXPECT_EQ(VXGetResolveOrderTranslate(), 1);
    EXPECT_EQ(VXGetAlrResolveOrderTranslate(), 0);
    char16_t column[16] = {};
    EXPECT_EQ(std::u16string(VXGetStartupColumnTranslate(column, 16)), u"German");
    VXSetKeepOriginalTranslate(1);
    VXSetAlrResolveOrderTranslate(1);
    EXPECT_EQ(VXGetKeepOriginalTranslate(), 1);
    EXPECT_EQ(VXGetAlrResolveOrderTranslate(), 1);
}

// Each character of the last argument is a separator, and inside quotes a separator is plain text.
// An empty line gives one empty field and not an empty list. The runtime is not needed.
TEST_F(TranslateTest, ColumnsFromLine) {
    CTextArray fields{u"old"};
    EXPECT_EQ(VXGetColumnsFromLine(u"a,\"b,c\";d", fields, u",;"), 1);
    EXPECT_EQ(fields, (CTextArray{u"a", u"b,c", u"d"}));
    EXPECT_EQ(VXGetColumnsFromLine(u"", fields, u","), 1);
    EXPECT_EQ(fields, CTextArray{u""});
}

// The exports take RuntimeLock and then the data lock; the script functions take the
// data lock alone, and ask for the web folder before it. Both run at once here: with
// the locks taken in the other order by either side this would hang.
TEST_F(TranslateTest, ExportsAndScriptCallsRunTogether) {
    start();
    test_support::write_text_file(web("Translation.trn"), translation_file);
    CPelTranslationData& data = *GetVoxtaneApp().m_translationData;
    // The test does not load the data before the threads start; each thread reads the file itself
    // before its first lookup. The map is local to the loop, so this side needs no lock of its
    // own.
    std::thread exports([&] {
        for (int i = 0; i < 100; ++i) {
            CTextMap map;
            EXPECT_EQ(VXReadTranslationFile(nullptr, 1031, 0, 0, map, nullptr, nullptr, nullptr),
                      1);
            EXPECT_EQ(translate_ex(1031, u"Stop"), u"Halt");
        }
    });
    std::thread script([&] {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(data.Load(nullptr), 1);
            // The table number is closed again in each pass, so this thread holds at most one. The
            // checks are EXPECT, since a failed ASSERT would only leave the lambda.
            const int table = data.OpenLookupTable(1033, 1036);
            EXPECT_GE(table, 0);
            EXPECT_EQ(data.LookupText(table, u"Stop"), u"Arrêt");
            data.CloseLookupTable(table);
            CTextArray files;
            data.GetFileList(files);
            data.SetFilePath(nullptr);
        }
    });
    exports.join();
    script.join();
}

} // namespace
