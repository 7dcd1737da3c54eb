// Opening screens (the open text and its delivery), display units, decimal points,
// AUTOFORMAT, the display's resolution and the keyboard language.
#include "builtins/screen_functions.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/display.h"
#include "platform/window_table.h"

#include "tests/builtins/test_viewer.h"
#include "tests/builtins/viewer_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::CExpected;
using test_support::CTestViewer;
using test_support::expect_outcome;
using ScreenFunctionsTest = test_support::ViewerFixture;

// Evaluates built-in expressions through the fixture and checks both what they return and what
// they leave behind: the request a CTestViewer received, the stored unit or the line in the
// application file. Most tests create the viewer first, choose its reply and then evaluate,
// because the reply becomes the function's value and the viewer collects the requests for
// inspection. Refusals are checked by their negative codes. The decimal points table and the
// display provider outlive a single expression, so the order of the steps matters there, and the
// provider is put back at the end.
std::string narrow(std::u16string_view text) {
    return std::string(text.begin(), text.end());
}

// The text has the form name|left, top, width and height, then two numbers and the mnemonics, each
// followed by a tab, and last the style fields. Without further arguments the four position
// numbers are the smallest int, -2147483648; when a mnemonic text follows the name they are -1
// instead.
TEST_F(ScreenFunctionsTest, OpenSendsTheScreenOpenText) {
    // The style fields stand in the order Style, Border, EnableTitleBar, SystemMenu, Maximize,
    // Minimize and the title; -1 marks one that was not given or not recognised. So
    // "Style:Popup;Maximize:Disable" gives 1;-1;-1;-1;0;-1; and "Style:Big" leaves all six at -1.
    // Keys and values match in either case, and blanks around them are dropped. With no style part
    // at all, nothing follows the last tab. A negative second number is sent as 0, as the cases
    // with -2 and -5 show.
    const struct {
        const char16_t* expression;
        const char16_t* text;
    } cases[] = {
        {u"OPEN(\"Main;Style:Popup;Maximize:Disable\",0,0,400,300)",
         u"Main|0 0 400 300\t0\t0\t1;-1;-1;-1;0;-1;"},
        {u"OPEN(\"Main\")", u"Main|-2147483648 -2147483648 -2147483648 -2147483648\t0\t0\t"},
        {u"OPEN(\"Main\",\"#Tag1:Level\")", u"Main|-1 -1 -1 -1\t0\t0\t#Tag1:Level\t"},
        {u"OPEN(\"Main\",2,\"#A:1\")", u"Main|-1 -1 -1 -1\t0\t2\t#A:1\t"},
        {u"OPEN(\"Main\",-2,\"#A:1\")", u"Main|-1 -1 -1 -1\t0\t0\t#A:1\t"},
        {u"OPEN(\"Main\",\"\")", u"Main|-1 -1 -1 -1\t0\t0\t"},
        {u"OPEN(\"Main\",1,2)", u"Main|1 2 -2147483648 -2147483648\t0\t0\t"},
        {u"OPEN(\"Main\",1,2,3,4,1,5,\"#M:2\")", u"Main|1 2 3 4\t1\t5\t#M:2\t"},
        {u"OPEN(\"Main\",1,2,3,4,0,-5)", u"Main|1 2 3 4\t0\t0\t"},
        {u"OPEN(\"Main; Border : Thin ;TitleBar:Hello\")",
         u"Main|-2147483648 -2147483648 -2147483648 -2147483648\t0\t0\t-1;1;-1;-1;-1;-1;Hello"},
        {u"OPEN(\"Main;Border:Thin;TitleBar:Hello\",0,0,1,1)",
         u"Main|0 0 1 1\t0\t0\t-1;1;-1;-1;-1;-1;Hello"},
        {u"OPEN(\"Main;Style:Big\",0,0,1,1)", u"Main|0 0 1 1\t0\t0\t-1;-1;-1;-1;-1;-1;"},
        {u"OPEN(\"Main;Minimize:Enable\",0,0,1,1)", u"Main|0 0 1 1\t0\t0\t-1;-1;-1;-1;-1;1;"},
        {u"OPEN(\"Main;style:DIALOG;Style:Overlapped;border;SystemMenu:enable\",0,0,1,1)",
         u"Main|0 0 1 1\t0\t0\t0;-1;-1;1;-1;-1;"},
        {u"OPEN(\"Main;EnableTitleBar:Disable;Border:Dialog\",0,0,1,1)",
         u"Main|0 0 1 1\t0\t0\t-1;3;0;-1;-1;-1;"},
        // A ";" that begins the text is part of the screen name.
        {u"OPEN(\";Main\",0,0,1,1)", u";Main|0 0 1 1\t0\t0\t"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(narrow(expected.expression));
        // A new viewer for each case keeps the request count at exactly one.
        CTestViewer viewer;
        // The reply 6 differs from the usual 0 and 1, so the check below proves that OPEN hands
        // back the viewer's answer.
        viewer.reply = 6;
        EXPECT_EQ(evaluate(expected.expression).integer(), 6);
        ASSERT_EQ(viewer.requests.size(), 1u);
        EXPECT_EQ(viewer.requests[0].kind, 3);
        EXPECT_EQ(viewer.requests[0].text, expected.text);
    }
}

// A name without an extension is looked up as a .mne file in the web folder, while "Other.txt" is
// taken as written. The lines of the file are joined by a blank. A missing file does not stop
// OPEN: the request is still sent, with an empty mnemonic field that keeps its tab.
TEST_F(ScreenFunctionsTest, AMnemonicFileOfTheWebFolderGivesItsLines) {
    test_support::write_text_file(tags.product.application_subfolder("web") / "Units.mne",
                                  test_support::crlf_lines({u"Speed:rpm", u"Flow:l/s"}));
    test_support::write_text_file(tags.product.application_subfolder("web") / "Other.txt",
                                  test_support::crlf_lines({u"A:1"}));
    const struct {
        const char16_t* expression;
        const char16_t* text;
    } cases[] = {
        {u"OPEN(\"Main\",\"Units\")", u"Main|-1 -1 -1 -1\t0\t0\tSpeed:rpm Flow:l/s\t"},
        {u"OPEN(\"Main\",\"Other.txt\")", u"Main|-1 -1 -1 -1\t0\t0\tA:1\t"},
        {u"OPEN(\"Main\",\"Missing\")", u"Main|-1 -1 -1 -1\t0\t0\t\t"},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(narrow(expected.expression));
        CTestViewer viewer;
        evaluate(expected.expression);
        ASSERT_EQ(viewer.requests.size(), 1u);
        EXPECT_EQ(viewer.requests[0].text, expected.text);
    }
}

// Once a program is registered as VIEWER, the open text is posted to its window instead of going
// out as a request, and OPEN gives 1. Two windows exist here, so the test can tell which way the
// text went.
TEST_F(ScreenFunctionsTest, TheRegisteredViewerProgramReceivesTheOpenText) {
    CTestViewer request_window;
    CTestViewer program(u"ViewerProgram");
    ASSERT_EQ(VXExeInit(u"VIEWER", reinterpret_cast<void*>(program.window), 7, 0, 1), 1);
    const test_support::CBuiltinOutcome outcome = evaluate(u"OPEN(\"Main\",\"#A:1\")");
    EXPECT_EQ(outcome.integer(), 1);
    EXPECT_TRUE(request_window.requests.empty());
    // The receiver takes the text over and releases it.
    EXPECT_EQ(program.take_posted_texts(),
              std::vector<std::u16string>{u"Main|-1 -1 -1 -1\t0\t0\t#A:1\t"});
    // Ends the registration made above with the same number 7, while the program's window still
    // exists.
    VXExeEnd(7);
}

TEST_F(ScreenFunctionsTest, AnOpenTextThatCannotBePostedIsReleasedHere) {
    // The program's window is gone: the post fails, and the text does not leak.
    const platform::WindowHandle gone = platform::create_window(
        u"ViewerProgram", u"", [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; });
    // The handle is kept after the window is destroyed, so the post below meets a window that no
    // longer exists.
    platform::destroy_window(gone);
    EXPECT_FALSE(post_screen_open_text(gone, u"Main|-1 -1 -1 -1\t0\t0\t"));
    // The same call with a live window shows the other outcome: true, and the text now belongs to
    // the receiver, which take_posted_texts empties.
    CTestViewer program(u"ViewerProgram");
    EXPECT_TRUE(post_screen_open_text(program.window, u"Main"));
    EXPECT_EQ(program.take_posted_texts(), std::vector<std::u16string>{u"Main"});
}

// Covers the refusals, the trimming and cutting of the unit, the stored conversion and the request
// sent to the viewer, in that order, on the one tag Level.
TEST_F(ScreenFunctionsTest, SetTagDisplayUnitChangesTheTagsConversion) {
    // After the expression come the expected type, integer, text and quality. An unknown tag or a
    // blank unit name gives -2; a divisor of 0 with a unit that is not empty gives -3.
    const CExpected refused[] = {
        {u"SETTAGDISPLAYUNIT(\"NoTag\",\"m\",1,0)", 1, -2, nullptr, 192},
        {u"SETTAGDISPLAYUNIT(\"Level\",\"m\",0,0)", 1, -3, nullptr, 192},
        {u"SETDISPLAYUNIT(\"   \",\"x\",1,0)", 1, -2, nullptr, 192},
        {u"SETDISPLAYUNIT(\"degC\",\"F\",0,32)", 1, -3, nullptr, 192},
    };
    for (const CExpected& expected : refused)
        expect_outcome(expected, evaluate(expected.expression));
    const CVar level = var(u"Level");
    CUnitInfo info{};
    // Reads the tag back to show that the refused calls stored nothing.
    VXGetVarDisplayUnitInfo(&level, &info);
    EXPECT_EQ(std::u16string(info.unit), u"");

    CTestViewer viewer;
    viewer.reply = 3;
    EXPECT_EQ(evaluate(u"SETTAGDISPLAYUNIT(\"Level\",\" millimetres \",2,0.5)").integer(), 3);
    VXGetVarDisplayUnitInfo(&level, &info);
    // The blanks around the unit are trimmed first and the rest is cut to seven characters, so "
    // millimetres " becomes "millime".
    EXPECT_EQ(std::u16string(info.unit), u"millime");
    EXPECT_EQ(info.divisor, 2.0);
    EXPECT_EQ(info.addend, 0.5);
    EXPECT_EQ(evaluate(u"SETTAGDISPLAYUNIT(\"Level\",\"m\",2,0)").integer(), 3);
    ASSERT_EQ(viewer.requests.size(), 2u);
    EXPECT_EQ(viewer.requests[1].kind, 14);
    // The request carries tag, unit, divisor and addend, each closed by a tab, with six decimals
    // for the numbers.
    EXPECT_EQ(viewer.requests[1].text, u"Level\tm\t2.000000\t0.000000\t");
    // An empty unit removes the conversion, whatever the divisor.
    EXPECT_EQ(evaluate(u"SETTAGDISPLAYUNIT(\"Level\",\"\",0,0)").integer(), 3);
    VXGetVarDisplayUnitInfo(&level, &info);
    EXPECT_EQ(std::u16string(info.unit), u"");
    // The divisor given was 0, yet 1.0 is stored and sent, so that the cleared entry converts a
    // value to itself.
    EXPECT_EQ(info.divisor, 1.0);
    EXPECT_EQ(info.addend, 0.0);
    EXPECT_EQ(viewer.requests.back().text, u"Level\t\t1.000000\t0.000000\t");
}

TEST_F(ScreenFunctionsTest, SetDisplayUnitChangesTheSharedConversion) {
    // Without a viewer the function gives 0, but the conversion is stored all the same. The blanks
    // around degC are trimmed, which is why the lookup below finds it under the plain name.
    EXPECT_EQ(evaluate(u"SETDISPLAYUNIT(\" degC \",\"F\",0.5,32)").integer(), 0);
    CUnitInfo info{};
    ASSERT_EQ(VXGetDisplayUnitInfo(u"degC", &info), 1);
    EXPECT_EQ(std::u16string(info.unit), u"F");
    EXPECT_EQ(info.divisor, 0.5);
    EXPECT_EQ(info.addend, 32.0);
    CTestViewer viewer;
    // Setting the same unit again sends the new target unit and numbers to the viewer, this time
    // as kind 15 rather than the 14 of the tag form.
    evaluate(u"SETDISPLAYUNIT(\"degC\",\"K\",1,273.15)");
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].kind, 15);
    EXPECT_EQ(viewer.requests[0].text, u"degC\tK\t1.000000\t273.150000\t");
    // Calls the function by its number with three arguments instead of four, which gives -1.
    const test_support::CBuiltinOutcome too_few =
        call(298, {text(u"degC"), text(u"K"), integer(1)});
    EXPECT_EQ(too_few.integer(), -1);
}

// The cases share one decimal points table and must run in this order. After
// SETDECIMALPOINTS(100,1) the value 150.26 is rounded to one decimal, 150.3, while 1.5 lies below
// 100 and keeps its six decimals. The reset brings 150.260000 back. A text passes through
// unchanged.
TEST_F(ScreenFunctionsTest, AutoFormatFollowsTheDecimalPointsTable) {
    const CExpected cases[] = {
        {u"AUTOFORMAT(\"abc\")", 3, 0, u"abc", 192},
        {u"AUTOFORMAT(1.5)", 3, 0, u"1.500000", 192},
        {u"SETDECIMALPOINTS(100,1)", 1, 0, nullptr, 192},
        {u"AUTOFORMAT(150.26)", 3, 0, u"150.3", 192},
        {u"AUTOFORMAT(1.5)", 3, 0, u"1.500000", 192},
        {u"RESETDECIMALPOINTSTABLE()", 1, 0, nullptr, 192},
        {u"AUTOFORMAT(150.26)", 3, 0, u"150.260000", 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ScreenFunctionsTest, SetKeyboardLanguageStoresOneLineInTheApplicationFile) {
    EXPECT_EQ(evaluate(u"SETKEYBOARDLANGUAGE(\"DE\")").integer(), 0);
    const std::filesystem::path application_file = tags.product.application_file();
    EXPECT_EQ(test_support::read_profile_fresh(application_file, u"Options", u"KeyboardLanguage"),
              u"DE");
    // A line end would begin lines of their own in the file: the value is refused there.
    CTestViewer viewer;
    viewer.reply = 2;
    // Called by number so that the text can hold real line ends. The function still asks the
    // viewer and returns its reply, 2; only the write to the file is left out, so the reply alone
    // does not tell whether the value was stored.
    EXPECT_EQ(call(220, {text(u"FR\r\n[Security]\r\nDefaultUser=x")}).integer(), 2);
    EXPECT_EQ(test_support::read_profile_fresh(application_file, u"Options", u"KeyboardLanguage"),
              u"DE");
    EXPECT_EQ(test_support::read_profile_fresh(application_file, u"Security", u"DefaultUser"),
              u"<missing>");
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].kind, 21);
}

// Replaces the display provider with one that reports 1024 by 768 and has no second function;
// GETCURSORX then gives -1.
TEST_F(ScreenFunctionsTest, TheResolutionsComeFromTheDisplayProvider) {
    const platform::CDisplayProvider previous = platform::set_display_provider(
        {[] {
             return std::optional<platform::CDisplaySize>({1024, 768});
         },
         {}});
    const CExpected cases[] = {
        {u"GETDISPLAYHORIZONTALRESOLUTION()", 1, 1024, nullptr, 192},
        {u"GETDISPLAYVERTICALRESOLUTION()", 1, 768, nullptr, 192},
        {u"GETCURSORX()", 1, -1, nullptr, 192},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    // Puts the former provider back, so that later tests do not see this display size.
    platform::set_display_provider(previous);
}

} // namespace
