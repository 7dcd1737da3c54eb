// The built-in functions that ask the screen viewer: what each gives without a viewer,
// the exact request a test viewer receives, and the object access through named memory.
#include "builtins/viewer_request.h"
#include "exports/ap.h"
#include "platform/display.h"
#include "platform/named_memory.h"
#include "platform/process.h"
#include "platform/format.h"

#include "tests/builtins/test_viewer.h"
#include "tests/builtins/viewer_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using test_support::CExpected;
using test_support::CTestViewer;
using test_support::expect_outcome;

using ViewerRequestsTest = test_support::ViewerFixture;

// Evaluates viewer functions as scripts and looks at both ends: the outcome the script gets and
// the requests a CTestViewer recorded. A test that needs a viewer declares it before it evaluates,
// sets a reply or an answer callback, then reads the requests list, which grows while the same
// viewer lives. XGET, XSET and XRUN pass their text in a named memory block, and XGET and XRUN
// also read their answer from it; the other functions send a kind number with a text or with no
// data.
TEST_F(ViewerRequestsTest, WithoutAViewerEachFunctionGivesItsOwnAnswer) {
    // There is no shared fallback value: OPEN and CLOSE give 1, ISSCREENOPEN 0, KEYPAD -10000 and
    // SECUREVIEWERRELOAD -3. Quality varies on its own: SETVIEWERINFOCUS gives 0 with quality 0,
    // but ISVIEWERINFOCUS gives 0 with quality 192.
    const CExpected cases[] = {
        {u"CLOSE(\"Main\")", 1, 1, nullptr, 192},
        {u"ISSCREENOPEN(\"Main\")", 1, 0, nullptr, 192},
        {u"PRINTSETUP()", 1, -1, nullptr, 192},
        {u"OPENPREVIOUS()", 1, 0, nullptr, 192},
        {u"SHOWMESSAGEBOX(\"x\")", 1, 0, nullptr, 192},
        {u"KEYPAD(\"Level\",0,2.5)", 1, -10000, nullptr, 192},
        {u"SETVIEWERINFOCUS()", 1, 0, nullptr, 0},
        {u"ISVIEWERINFOCUS()", 1, 0, nullptr, 192},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5,7)", 1, 1, nullptr, 192},
        {u"POSTKEY(1,2,3)", 1, 0, nullptr, 192},
        {u"XGET(\"o\",\"p\")", 3, 0, u"", 0},
        {u"GETPERFORMANCEMETRIC(1)", 1, 0, nullptr, 192},
        {u"SECUREVIEWERRELOAD(\"x\")", 1, -3, nullptr, 0},
        {u"OPEN(\"Main\")", 1, 1, nullptr, 192},
        {u"PRINTWINDOW(\"Main\")", 1, 0, nullptr, 192},
        {u"GETCURSORX()", 1, -1, nullptr, 192},
        {u"GETCURSORY()", 1, -1, nullptr, 192},
        {u"GETDISPLAYHORIZONTALRESOLUTION()", 1, -1, nullptr, 0},
        {u"GETDISPLAYVERTICALRESOLUTION()", 1, -1, nullptr, 0},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
}

TEST_F(ViewerRequestsTest, UnusableFirstArgumentsSendNothing) {
    CTestViewer viewer;
    viewer.reply = 5;
    // The rows cover a name of the wrong type, an empty name, a message number that is not whole
    // (1030.5), and object calls with too few arguments. All are refused with quality 0.
    const CExpected cases[] = {
        {u"CLOSE(3)", 1, 0, nullptr, 0},
        {u"ISSCREENOPEN(\"\")", 1, 0, nullptr, 0},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030.5,5,7)", 1, 0, nullptr, 0},
        {u"VIEWERPOSTMESSAGE(\"\",1030,5,7)", 1, 0, nullptr, 0},
        {u"OPEN(\"\")", 1, 0, nullptr, 0},
        {u"OPEN(4)", 1, 0, nullptr, 0},
        {u"XGET(\"o\")", 3, 0, u"", 0},
        {u"XSET(\"o\",\"p\")", 3, 0, u"", 0},
        {u"XRUN(1,\"m\")", 3, 0, u"", 0},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    // The results alone would not prove the refusal, since 0 could also be the answer to a
    // request; one check after the loop covers all rows.
    EXPECT_TRUE(viewer.requests.empty());
}

struct CRequestCase {
    const char16_t* expression;
    int kind;
    const char16_t* text;
    int32_t result; // the viewer replies 9
};

TEST_F(ViewerRequestsTest, EachRequestCarriesItsExactText) {
    // In a VIEWERPOSTMESSAGE text a letter marks the fourth argument: N7 for the number 7, Sabc
    // for a string, Z when it is absent. A negative last number becomes 0, as in CLOSE with -2.
    // KEYPAD drops the argument IF(0,1), which yields no value. POSTKEY uses its first argument to
    // choose kind 12 or 11 and sends only the other two. OPENPREVIOUS sends an empty text for
    // three numbers but all of them for four. OPEN fills four absent numbers with -2147483648, the
    // smallest 32-bit integer.
    const CRequestCase cases[] = {
        {u"KEYPAD(\"Level\",0,2.5)", 26, u"KeyPad(\"Level\",0,2.5)", 9},
        {u"KEYPAD(\"Level\",0,IF(0,1))", 26, u"KeyPad(\"Level\",0)", 9},
        {u"SHOWINPLACEINPUT(\"Level\")", 26, u"ShowInplaceInput(\"Level\")", 9},
        {u"RDFILEN(\"a\",\"b\",1)", 26, u"RDFileN(\"a\",\"b\",1)", 9},
        {u"SAVESCREENSHOT(\"shot.bmp\")", 26, u"SaveScreenShot(\"shot.bmp\")", 9},
        {u"SHOWMESSAGEBOX(\"x\",\"y\",4)", 26, u"ShowMessageBox(\"x\",\"y\",4)", 9},
        {u"GETPERFORMANCEMETRIC(1,\"I\")", 26, u"GetPerformanceMetric(1,\"I\")", 9},
        {u"GETPERFORMANCEMETRIC()", 26, u"GetPerformanceMetric()", 9},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5,7)", 9, u"Main\t1030\t5\tN7\t0", 1},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5,\"abc\")", 9, u"Main\t1030\t5\tSabc\t0", 1},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5)", 9, u"Main\t1030\t5\tZ\t0", 1},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030)", 9, u"Main\t1030\t0\tZ\t0", 1},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5,7,-3)", 9, u"Main\t1030\t5\tN7\t0", 1},
        {u"VIEWERPOSTMESSAGE(\"Main\",1030,5,7,2)", 9, u"Main\t1030\t5\tN7\t2", 1},
        {u"OPENPREVIOUS(1,2,3)", 16, u"", 9},
        {u"OPENPREVIOUS(1,2,3,4)", 16, u"|1 2 3 4", 9},
        {u"POSTKEY(1,2,3)", 12, u"2 3", 1},
        {u"POSTKEY(0,2,3)", 11, u"2 3", 1},
        {u"CLOSE(\"Main\")", 4, u"Main", 9},
        {u"CLOSE(\"Main\",-2)", 4, u"Main\t0", 9},
        {u"CLOSE(\"Main\",3)", 4, u"Main\t3", 9},
        {u"ISSCREENOPEN(\"Main\")", 5, u"Main\t0", 9},
        {u"ISSCREENOPEN2(\"Main\")", 5, u"Main\t0", 9},
        {u"ISSCREENOPEN(\"Main\",3)", 5, u"Main\t3", 9},
        {u"SETKEYBOARDLANGUAGE(\"DE\")", 21, u"DE", 9},
        {u"SETDECIMALPOINTS(100,1)", 19, u"1.000000e+02\t1\t", 9},
        {u"OPEN(\"Main\")", 3, u"Main|-2147483648 -2147483648 -2147483648 -2147483648\t0\t0\t", 9},
    };
    for (const CRequestCase& expected : cases) {
        const std::u16string name(expected.expression);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // A new viewer for each row starts with an empty request list, so the one request at index
        // 0 belongs to this expression.
        CTestViewer viewer;
        viewer.reply = 9;
        const test_support::CBuiltinOutcome outcome = evaluate(expected.expression);
        EXPECT_EQ(outcome.integer(), expected.result);
        EXPECT_TRUE(outcome.trace.empty()); // a request text is never traced
        ASSERT_EQ(viewer.requests.size(), 1u);
        EXPECT_EQ(viewer.requests[0].kind, expected.kind);
        // Text and byte size are checked apart, because only the size shows that the closing zero
        // was sent: Main, a tab and 0 are 6 characters, so 2 * 6 + 2 = 14 bytes.
        // OPENPREVIOUS(1,2,3) still sends 2 bytes for its empty text.
        EXPECT_EQ(viewer.requests[0].text, expected.text);
        // The terminator is sent.
        EXPECT_EQ(viewer.requests[0].size, 2 * std::u16string_view(expected.text).size() + 2);
    }
}

TEST_F(ViewerRequestsTest, RequestsWithoutDataGiveTheReply) {
    // PRINTWINDOW is the odd row: its request arrives, but the result is 0 and not the reply 4,
    // and its arguments are not sent.
    const struct {
        const char16_t* expression;
        int kind;
        int32_t result; // the viewer replies 4
    } cases[] = {
        {u"ISVIEWERINFOCUS()", 1, 4},
        {u"SETVIEWERINFOCUS()", 2, 4},
        {u"PRINTWINDOW(\"Main\",1,2,\"x\")", 13, 0},
        {u"PRINTSETUP()", 17, 4},
        {u"RESETDECIMALPOINTSTABLE()", 20, 4},
    };
    for (const auto& expected : cases) {
        const std::u16string name(expected.expression);
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        CTestViewer viewer;
        viewer.reply = 4;
        EXPECT_EQ(evaluate(expected.expression).integer(), expected.result);
        ASSERT_EQ(viewer.requests.size(), 1u);
        EXPECT_EQ(viewer.requests[0].kind, expected.kind);
        // Size 0 means no data at all, unlike an empty text, which would still bring 2 bytes of
        // terminator.
        EXPECT_EQ(viewer.requests[0].size, 0u);
    }
}

TEST_F(ViewerRequestsTest, AViewerReplyOfTheNoViewerCodeGivesShowMessageBoxZero) {
    CTestViewer viewer;
    // The same number KEYPAD gives with no viewer. SHOWMESSAGEBOX turns it into 0 even when a
    // viewer replied it, while KEYPAD hands it on, so a KEYPAD caller cannot tell the two cases
    // apart.
    viewer.reply = -10000;
    EXPECT_EQ(evaluate(u"SHOWMESSAGEBOX(\"x\")").integer(), 0);
    EXPECT_EQ(evaluate(u"KEYPAD(\"x\")").integer(), -10000);
}

TEST_F(ViewerRequestsTest, TheWebEnforcedViewerTakesTheFocusDirectly) {
    CTestViewer viewer;
    CTestViewer web_viewer(u"PGViewerClass");
    viewer.reply = 7;
    // Off: the request window answers.
    EXPECT_EQ(evaluate(u"SETVIEWERINFOCUS()").integer(), 7);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(platform::foreground_window(), 0u);

    ASSERT_EQ(APSetStr(u"Compatibility", u"EnforvoDarierWeb", u"1"), 1);
    // Still 0, because nothing has raised the web viewer yet; the same call gives 1 once it is in
    // the foreground.
    EXPECT_EQ(evaluate(u"ISVIEWERINFOCUS()").integer(), 0);
    const test_support::CBuiltinOutcome raised = evaluate(u"SETVIEWERINFOCUS()");
    EXPECT_EQ(raised.integer(), 1);
    EXPECT_EQ(raised.quality(), 192);
    EXPECT_EQ(platform::foreground_window(), web_viewer.window);
    EXPECT_EQ(evaluate(u"ISVIEWERINFOCUS()").integer(), 1);
    // The one request dates from before the setting; the three calls since then sent none.
    EXPECT_EQ(viewer.requests.size(), 1u);
    EXPECT_TRUE(web_viewer.requests.empty());
}

TEST_F(ViewerRequestsTest, XGetSendsTheBlockAndReadsTheReplyFromNamedMemory) {
    CTestViewer viewer;
    viewer.reply = 1;
    viewer.memory_reply = std::u16string(2000, u'r');
    const test_support::CBuiltinOutcome outcome = evaluate(u"XGET(\"Obj\",\"Prop\",5)");
    ASSERT_EQ(viewer.requests.size(), 1u);
    const test_support::CViewerRequestSeen& request = viewer.requests[0];
    EXPECT_EQ(request.kind, 6);
    EXPECT_EQ(request.size, 140u);
    EXPECT_EQ(request.operation, 1u);
    EXPECT_EQ(request.memory_size, 131070u);
    EXPECT_EQ(request.memory_name,
              platform::Format(u"_Viewer_OCX_MapName_%u", platform::current_thread_id()));
    // Each of the three arguments is followed by a tab, the last one too.
    EXPECT_EQ(request.memory_text, u"Obj\tProp\t5\t");
    EXPECT_EQ(outcome.text(), std::u16string(1025, u'r'));
    EXPECT_EQ(outcome.quality(), 192);
    // The block is gone with the request: its name can be taken again.
    EXPECT_TRUE(platform::create_named_memory(request.memory_name, 16));
}

TEST_F(ViewerRequestsTest, AReplyWithoutTerminatorIsReadWithinTheBlock) {
    CTestViewer viewer;
    viewer.reply = 1;
    viewer.memory_reply = u"abc";
    viewer.terminate_memory_reply = false; // the rest of the block is filled, no terminator
    for (const char16_t* expression : {u"XGET(\"Obj\",\"Prop\")", u"XRUN(\"Obj\",\"Go\")"}) {
        const test_support::CBuiltinOutcome outcome = evaluate(expression);
        // The read stops at 1025 characters when no terminator comes: 3 of abc and 1022 of filler.
        // Without a limit it would run past the end of the block.
        EXPECT_EQ(outcome.text(), u"abc" + std::u16string(1022, u'x'));
    }
    ASSERT_EQ(viewer.requests.size(), 2u);
    EXPECT_EQ(viewer.requests[1].operation, 3u);
}

TEST_F(ViewerRequestsTest, XSetGivesOneForAnyReplyButZero) {
    CTestViewer viewer;
    // Set so that a stray copy of the block would show: XSET takes its result from the reply
    // alone.
    viewer.memory_reply = u"ignored";
    const struct {
        int32_t reply;
        const char16_t* text;
    } cases[] = {{5, u"1"}, {-1, u"1"}, {0, u""}};
    for (const auto& expected : cases) {
        viewer.reply = expected.reply;
        const test_support::CBuiltinOutcome outcome = evaluate(u"XSET(\"Obj\",\"Prop\",2.5)");
        EXPECT_EQ(outcome.type(), 3);
        EXPECT_EQ(outcome.text(), expected.text) << expected.reply;
        EXPECT_EQ(outcome.quality(), 192) << expected.reply;
    }
    EXPECT_EQ(viewer.requests.back().operation, 2u);
    EXPECT_EQ(viewer.requests.back().memory_text, u"Obj\tProp\t2.5\t");
    // The viewer still offers its memory text, yet XGET gives an empty text: a reply of 0 keeps it
    // from using the block.
    viewer.reply = 0;
    EXPECT_EQ(evaluate(u"XGET(\"Obj\",\"Prop\")").text(), u"");
}

TEST_F(ViewerRequestsTest, ObjectAccessWithoutItsNamedMemorySendsNothing) {
    CTestViewer viewer;
    viewer.reply = 1;
    // The thread's block name is taken: no block can be made for the request.
    const platform::CNamedMemory taken = platform::create_named_memory(
        platform::Format(u"_Viewer_OCX_MapName_%u", platform::current_thread_id()), 16);
    // The block made above must outlive the call below, since it is what keeps the name occupied.
    ASSERT_TRUE(taken);
    const test_support::CBuiltinOutcome outcome = evaluate(u"XGET(\"Obj\",\"Prop\")");
    EXPECT_EQ(outcome.type(), 3);
    EXPECT_EQ(outcome.text(), u"");
    // A call with missing arguments also gives an empty text, but with quality 0.
    EXPECT_EQ(outcome.quality(), 192);
    EXPECT_TRUE(viewer.requests.empty());
}

TEST_F(ViewerRequestsTest, GetScrInfoWritesTheFourKindsIntoTheArray) {
    CTestViewer viewer;
    // Kind k of the request text answers k * 10.
    viewer.answer = [](const test_support::CViewerRequestSeen& request) {
        // The kind is the last character of the text, so '3' - '0' gives 3 and the reply is 30.
        // Distinct replies show which kind went into which element.
        return (request.text.back() - u'0') * 10;
    };
    const test_support::CBuiltinOutcome outcome = evaluate(u"GETSCRINFO(\"Main\",\"Info[2]\")");
    EXPECT_EQ(outcome.integer(), 0);
    EXPECT_EQ(outcome.quality(), 0);
    ASSERT_EQ(viewer.requests.size(), 4u);
    for (int kind = 1; kind <= 4; ++kind) {
        EXPECT_EQ(viewer.requests[kind - 1].kind, 18);
        EXPECT_EQ(viewer.requests[kind - 1].text, platform::Format(u"0\tMain\t%d", kind));
    }
    // Elements 2 to 5 take kinds 1 to 4, and their neighbours 1 and 6 must stay empty, which
    // catches a start that is off by one.
    EXPECT_EQ(text_of(u"Info[1]"), u"");
    EXPECT_EQ(text_of(u"Info[2]"), u"10");
    EXPECT_EQ(text_of(u"Info[3]"), u"20");
    EXPECT_EQ(text_of(u"Info[4]"), u"30");
    EXPECT_EQ(text_of(u"Info[5]"), u"40");
    EXPECT_EQ(text_of(u"Info[6]"), u"");

    // The last start whose four elements fit: 7 to 10.
    EXPECT_EQ(evaluate(u"GETSCRINFO(\"Main\",\"Info[7]\",0,2)").integer(), 0);
    // The fourth argument leads the text, here 2, and counts as 0 when left out. The third, 0,
    // asks for all four kinds, so the last request is for kind 4.
    EXPECT_EQ(viewer.requests.back().text, u"2\tMain\t4");
    EXPECT_EQ(text_of(u"Info[10]"), u"40");
}

TEST_F(ViewerRequestsTest, GetScrInfoRefusesResultTagsThatCannotHoldItsAnswers) {
    CTestViewer viewer;
    viewer.reply = 3;
    const CExpected cases[] = {
        {u"GETSCRINFO(\"Main\")", 1, -1, nullptr, 0},
        {u"GETSCRINFO(1,\"Info\")", 1, -1, nullptr, 0},
        {u"GETSCRINFO(\"Main\",\"I\")", 1, -3, nullptr, 0},
        // Elements 8 to 11: the last lies beyond the array.
        {u"GETSCRINFO(\"Main\",\"Info[8]\")", 1, -3, nullptr, 0},
        {u"GETSCRINFO(\"Main\",\"NoTag\")", 1, -4, nullptr, 0},
        {u"GETSCRINFO(\"Main\",\"NoTag\",2)", 1, -4, nullptr, 0},
        {u"GETSCRINFO(\"Main\",1,2)", 1, -3, nullptr, 0},
    };
    for (const CExpected& expected : cases)
        expect_outcome(expected, evaluate(expected.expression));
    EXPECT_TRUE(viewer.requests.empty());
    // Element 8 exists and could have taken the first value, so its emptiness shows that the whole
    // range is checked before anything is written.
    EXPECT_EQ(text_of(u"Info[8]"), u"");
}

TEST_F(ViewerRequestsTest, GetScrInfoOfOneKind) {
    CTestViewer viewer;
    viewer.reply = 77;
    // Number form: 1 asks for kind 2 and the reply is the result, still of quality 0.
    const test_support::CBuiltinOutcome number_form = evaluate(u"GETSCRINFO(\"Main\",1)");
    EXPECT_EQ(number_form.integer(), 77);
    EXPECT_EQ(number_form.quality(), 0);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].text, u"0\tMain\t2");
    // Tag form of one kind: the reply goes to the named element, the result stays 0.
    const test_support::CBuiltinOutcome tag_form = evaluate(u"GETSCRINFO(\"Main\",\"I\",3,1)");
    EXPECT_EQ(tag_form.integer(), 0);
    // The number form above shifts its argument, 1 to kind 2, but the third argument here is the
    // kind as it stands, 3.
    EXPECT_EQ(viewer.requests.back().text, u"1\tMain\t3");
    EXPECT_EQ(read_integer(u"I"), 77);
}

TEST_F(ViewerRequestsTest, GetPerformanceMetricChecksItsArgumentsFirst) {
    CTestViewer viewer;
    viewer.reply = 42;
    // Refusals come back as reals: -1 for too many arguments, -2 for a first argument that is not
    // an integer, -4 for an unknown tag. The accepted call at the end gives an integer, so a
    // caller has to expect both types.
    const struct {
        const char16_t* expression;
        double real;
    } refused[] = {{u"GETPERFORMANCEMETRIC(1,\"I\",3)", -1.0},
                   {u"GETPERFORMANCEMETRIC(1.5)", -2.0},
                   {u"GETPERFORMANCEMETRIC(\"1\")", -2.0},
                   {u"GETPERFORMANCEMETRIC(1,\"NoTag\")", -4.0}};
    for (const auto& expected : refused) {
        const test_support::CBuiltinOutcome outcome = evaluate(expected.expression);
        EXPECT_EQ(outcome.type(), 2);
        EXPECT_EQ(outcome.real(), expected.real);
    }
    EXPECT_TRUE(viewer.requests.empty());
    EXPECT_EQ(evaluate(u"GETPERFORMANCEMETRIC(1)").integer(), 42);
}

TEST_F(ViewerRequestsTest, TheCursorComesFromTheDisplayProvider) {
    // The provider is set outside this fixture's own state, so the old one is kept and put back at
    // the end; otherwise later tests would see the cursor at 12, 34.
    const platform::CDisplayProvider previous =
        platform::set_display_provider({{}, [] {
                                            return std::optional<platform::CScreenPoint>({12, 34});
                                        }});
    EXPECT_EQ(evaluate(u"GETCURSORX()").integer(), 12);
    EXPECT_EQ(evaluate(u"GETCURSORY()").integer(), 34);
    platform::set_display_provider(previous);
}

} // namespace
