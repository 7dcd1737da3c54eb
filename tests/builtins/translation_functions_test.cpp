// The translation and language functions on real files of the web folder: the legacy
// translation file and the column the viewer is told, the files of the translation data,
// its lookup tables, and the language switched locally or through the viewer.
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/window_table.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/test_viewer.h"
#include "tests/builtins/viewer_fixture.h"
#include "tests/support/product_folder.h"
#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CExpected;
using test_support::CTestViewer;
using test_support::expect_outcome;

// English source texts with German and French translations.
const std::u16string three_languages = test_support::crlf_lines({
    u"Version\t0",
    u"Source\t1033",
    u"Default\t1031",
    u"Languages\t1033,English,MDY,/\t1031,German,DMY,.\t1036,French,DMY,/",
    u"Start\tStart\tStarten\tDémarrer",
    u"Stop\tStop\tHalt\tArrêt",
});

// The date order, the separator and the start-up column are settings of the runtime that outlive a
// test. They are saved before each test and put back afterwards, so a language switched in one
// test does not affect the next. The helpers write files into the web folder, where the functions
// look for them by bare name.
class TranslationFunctionsTest : public BuiltinFixture {
public:
    void SetUp() override {
        BuiltinFixture::SetUp();
        VXGetOrderDateAndSeparator(saved_order, saved_separator, 16);
        VXGetStartupColumnTranslate(saved_column, 261);
    }
    void TearDown() override {
        VXSetOrderDateAndSeparator(saved_order, saved_separator, 0);
        VXSetStartupColumnTranslate(saved_column);
    }

    void write_web(std::string_view name, std::u16string_view text) const {
        test_support::write_text_file(tags.product.application_subfolder("web") / name, text,
                                      test_support::TextEncoding::utf16_with_mark);
    }
    // An entry is the file name and its position in the list, for example "extra.trn:1" for a file
    // loaded second.
    static std::vector<std::u16string> file_list() {
        CTextArray files;
        VXGetTranslationFileList(files);
        return files;
    }
    // Shows what the runtime itself translates at this moment, independently of the lookup tables
    // and of what a viewer was told.
    static std::u16string translated(const char16_t* text) {
        char16_t out[64] = {};
        VXTranslate(text, out, 64);
        return out;
    }

    char16_t saved_order[16] = {};
    char16_t saved_separator[16] = {};
    char16_t saved_column[261] = {};
};

TEST_F(TranslationFunctionsTest, SetTranslationFileCodes) {
    write_web("t.csv", u"Original,EN,FR\r\nStart,Go,Allez\r\n");
    // The failures are told apart by argument: 1 for too many, 2 for a file that is not text, 3
    // for a file that does not exist and 4 for a column that is not text. The successful case
    // stands last, so the translation checked afterwards comes from its FR column.
    const CExpected cases[] = {
        {u"SETTRANSLATIONFILE(\"t.csv\", \"EN\", 1)", 1, 1, nullptr, 192},
        {u"SETTRANSLATIONFILE(5)", 1, 2, nullptr, 192},
        {u"SETTRANSLATIONFILE(\"t.csv\", 5)", 1, 4, nullptr, 192},
        {u"SETTRANSLATIONFILE(\"missing.csv\", \"EN\")", 1, 3, nullptr, 192},
        {u"SETTRANSLATIONFILE(\"t.csv\", \"FR\")", 1, 0, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    EXPECT_EQ(translated(u"Start"), u"Allez");
}

TEST_F(TranslationFunctionsTest, TheViewerIsToldTheFileAndTheColumnReadWith) {
    write_web("t.csv", u"Original,EN,FR\r\nStart,Go,Allez\r\n");
    CTestViewer viewer;
    // A reply unlike the function's own codes shows that the viewer's answer is what gets
    // returned.
    viewer.reply = 9;
    EXPECT_EQ(evaluate(u"SETTRANSLATIONFILE(\"t.csv\", \"EN\")").integer(), 9);
    // With the file alone, the start-up column is read with and sent.
    VXSetStartupColumnTranslate(u"EN");
    EXPECT_EQ(evaluate(u"SETTRANSLATIONFILE(\"t.csv\")").integer(), 9);
    // The runtime reads the file too, even though a viewer is connected.
    EXPECT_EQ(translated(u"Start"), u"Go");
    ASSERT_EQ(viewer.requests.size(), 2u);
    // The second call named no column, yet both requests carry "EN": the column actually used is
    // sent, not the arguments as written.
    for (const test_support::CViewerRequestSeen& request : viewer.requests) {
        EXPECT_EQ(request.kind, 7);
        EXPECT_EQ(request.text, u"t.csv|EN");
    }
}

TEST_F(TranslationFunctionsTest, TranslationLoadModes) {
    write_web("Translation.trn", three_languages);
    write_web("extra.trn", three_languages);
    // Taken before the refused calls, to show that they leave the loaded files untouched.
    const std::vector<std::u16string> before = file_list();
    // Mode 4 gives -1 with an existing file but -2 with a missing one, so the file is looked for
    // before the mode is judged.
    const CExpected refused[] = {
        {u"TRANSLATIONLOAD(\"extra.trn\", 4)", 1, -1, nullptr, 192},
        {u"TRANSLATIONLOAD(\"missing.trn\", 4)", 1, -2, nullptr, 192},
        {u"TRANSLATIONLOAD(\"missing.trn\", 1)", 1, -2, nullptr, 192},
        {u"TRANSLATIONLOAD(\"missing.trn\", 0)", 1, -2, nullptr, 192},
    };
    for (const CExpected& expected : refused)
        expect_outcome(expected, evaluate(expected.expression));
    EXPECT_EQ(file_list(), before);

    // Mode 2 adds the file behind the one already loaded.
    EXPECT_EQ(evaluate(u"TRANSLATIONLOAD(\"extra.trn\", 2)").integer(), 0);
    EXPECT_EQ(file_list(), (std::vector<std::u16string>{u"Translation.trn:0", u"extra.trn:1"}));
    // Mode 3 needs no file: back to the default file alone.
    EXPECT_EQ(evaluate(u"TRANSLATIONLOAD(\"missing.trn\", 3)").integer(), 0);
    EXPECT_EQ(file_list(), std::vector<std::u16string>{u"Translation.trn:0"});
    // Mode 0 drops the loaded files and makes this one the first, hence position 0 again.
    EXPECT_EQ(evaluate(u"TRANSLATIONLOAD(\"extra.trn\", 0)").integer(), 0);
    EXPECT_EQ(file_list(), std::vector<std::u16string>{u"extra.trn:0"});
}

TEST_F(TranslationFunctionsTest, LookupTablesOpenReadAndClose) {
    const std::u16string long_text(1500, u'L');
    // The added row fills the columns in the order source, 1033, 1031 and 1036: the long text is
    // the German entry and the French one is empty.
    write_web("Translation.trn", three_languages + u"Long\tLong\t" + long_text + u"\t\r\n");
    // The file has just been rewritten, so it must be loaded again before a table can be built
    // from the new row.
    ASSERT_EQ(evaluate(u"TRANSLATIONLOAD(\"Translation.trn\", 0)").integer(), 0);
    // The table translates from 1033 to 1031. Its id is known at run time alone, so the later
    // expressions are assembled around it.
    const test_support::CBuiltinOutcome opened = evaluate(u"TRANSLATIONLOOKUPLOAD(1033, 1031)");
    ASSERT_EQ(opened.type(), 1);
    ASSERT_GE(opened.integer(), 0);
    const std::string digits = std::to_string(opened.integer());
    // The digits are plain ASCII, so widening them one by one gives valid UTF-16.
    const std::u16string id(digits.begin(), digits.end());
    const auto expression = [&](std::u16string_view before, std::u16string_view after) {
        return std::u16string(before) + id + std::u16string(after);
    };

    // -4 covers both a pair of equal languages and 2052, which the file does not list. -2 stands
    // for an argument of the wrong type.
    const CExpected cases[] = {
        {u"TRANSLATIONLOOKUPLOAD(1033, 1033)", 1, -4, nullptr, 192},
        {u"TRANSLATIONLOOKUPLOAD(1033, 2052)", 1, -4, nullptr, 192},
        {u"TRANSLATIONLOOKUPGET(1.5, \"a\")", 1, -2, nullptr, 192},
        {u"TRANSLATIONLOOKUPCLOSE(\"0\")", 1, -2, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    // A real is no lookup id or language, even of a whole value.
    EXPECT_EQ(call(390, {real(1033.0), integer(1031)}).integer(), -2);
    EXPECT_EQ(call(391, {real(opened.integer()), text(u"Stop")}).integer(), -2);
    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPGET(", u", \"Stop\")").c_str()).text(),
              u"Halt");
    // A text missing from the table comes back unchanged instead of as an error.
    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPGET(", u", \"Other\")").c_str()).text(),
              u"Other");
    // The entry has 1500 characters, and the lookup returns its first 1025.
    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPGET(", u", \"Long\")").c_str()).text(),
              long_text.substr(0, 1025));

    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPCLOSE(", u")").c_str()).integer(), 0);
    // The id is invalid after the first close, so closing it again gives -3.
    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPCLOSE(", u")").c_str()).integer(), -3);
    // A closed id still yields the text that was asked for, so a caller has something to show.
    EXPECT_EQ(evaluate(expression(u"TRANSLATIONLOOKUPGET(", u", \"a\")").c_str()).text(), u"a");
}

TEST_F(TranslationFunctionsTest, WithoutTranslationDataEveryFunctionSaysSo) {
    CVoxtaneApp& app = GetVoxtaneApp();
    // Holds the data while the application has none, and keeps it alive to be put back at the end.
    std::unique_ptr<CPelTranslationData> data;
    {
        // The inner scope releases the lock before the expressions are evaluated. It protects the
        // exchange of the pointer, not the calls that follow.
        CSingleLock hold(app.RuntimeLock);
        data = std::move(app.m_translationData);
    }
    // Mode 3 needs no file, so its -4 comes from the absent data. The lookup returns the integer
    // -1 here, not its text as it does for a closed id.
    const CExpected cases[] = {
        {u"TRANSLATIONLOAD(\"x.trn\", 3)", 1, -4, nullptr, 192},
        {u"TRANSLATIONLOOKUPLOAD(1033, 1031)", 1, -1, nullptr, 192},
        {u"TRANSLATIONLOOKUPGET(0, \"a\")", 1, -1, nullptr, 192},
        {u"TRANSLATIONLOOKUPCLOSE(0)", 1, -1, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    // The data goes back under the same lock, since later tests rely on the application having it.
    CSingleLock hold(app.RuntimeLock);
    app.m_translationData = std::move(data);
}

TEST_F(TranslationFunctionsTest, SetLanguageWithoutViewerReloadsLocally) {
    write_web("Translation.trn", three_languages);
    // Without a viewer the switch happens in this process. Language 1031 selects the German column
    // and takes DMY and the dot from its entry in the Languages row.
    EXPECT_EQ(evaluate(u"SETLANGUAGE(1031)").integer(), 0);
    EXPECT_EQ(translated(u"Stop"), u"Halt");
    char16_t order[16] = {};
    char16_t separator[16] = {};
    VXGetOrderDateAndSeparator(order, separator, 16);
    EXPECT_EQ(std::u16string(order), u"DMY");
    EXPECT_EQ(std::u16string(separator), u".");
    EXPECT_EQ(evaluate(u"SETLANGUAGE(1036)").integer(), 0);
    EXPECT_EQ(translated(u"Stop"), u"Arrêt");
    // The file has no language 2052. The refusal must leave the previous language in force, so the
    // French text is still returned.
    EXPECT_EQ(evaluate(u"SETLANGUAGE(2052)").integer(), -1);
    EXPECT_EQ(translated(u"Stop"), u"Arrêt");
}

TEST_F(TranslationFunctionsTest, SetLanguageAsksTheViewerAndTellsTheViewerProgram) {
    write_web("Translation.trn", three_languages);
    CTestViewer viewer;
    // The reply is distinct from 0 and -1, the results of a local switch.
    viewer.reply = 5;
    std::vector<std::pair<uint32_t, uintptr_t>> posted;
    // The window stands in for the viewer program and records the messages it receives, leaving
    // out the third parameter.
    const platform::WindowHandle program = platform::create_window(
        u"ViewerProgram", u"", [&posted](uint32_t message, uintptr_t wparam, intptr_t) {
            posted.emplace_back(message, wparam);
            return intptr_t{0};
        });
    // Registers the window under the id 7, which VXExeEnd uses again below to remove it.
    ASSERT_EQ(VXExeInit(u"VIEWER", reinterpret_cast<void*>(program), 7, 0, 1), 1);
    // Taken before the switch, because the text depends on the language loaded at that time.
    const std::u16string stop_before = translated(u"Stop");

    EXPECT_EQ(evaluate(u"SETLANGUAGE(1031)").integer(), 5);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].kind, 26);
    EXPECT_EQ(viewer.requests[0].text, u"SetLanguageSyncViewerInternalUse(1031)");
    // The message is queued for the window, so `posted` is filled when the queue is pumped.
    platform::pump_window_messages(program);
    EXPECT_EQ(posted, (std::vector<std::pair<uint32_t, uintptr_t>>{{1363, 1}}));
    // The viewer answered: the runtime's own translations are left alone.
    EXPECT_EQ(translated(u"Stop"), stop_before);

    // The program is removed from the runtime before its window is destroyed, so the runtime does
    // not keep a handle to a window that has gone.
    VXExeEnd(7);
    platform::destroy_window(program);
}

} // namespace
