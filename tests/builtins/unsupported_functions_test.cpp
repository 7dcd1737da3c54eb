// The functions this runtime keeps in the catalogue but does not carry out: each row's
// result, type, quality and trace line, whatever arguments it is given.
#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using UnsupportedFunctionsTest = test_support::BuiltinFixture;

// Checks the constant answers of stub built-ins by two routes: straight by catalogue number
// through call, and by name inside a script through evaluate. A row of the first route holds
// everything expected of one number, and the loop reads from it only the value field that fits the
// row's type. The second route shows what a table row cannot: each call in one expression leaves
// its own trace line, and quality 0 reaches the final result. Both routes compare trace lines
// whole, so wording and count matter.
struct CStubAnswer {
    int number;
    // The code picks the value check: 1 compares integer, 2 compares with 0.0, and whatever else
    // compares text. A row with another code therefore needs a non-null text, because a string
    // cannot be compared with a null pointer.
    int32_t type;
    int32_t integer;      // for an integer result (a real result is 0.0)
    const char16_t* text; // for a text result
    // Must be given for each row, since it follows from neither the type nor the trace: 263 and
    // 265 are both silent integers, yet the first expects 192 and the second 0.
    uint16_t quality;
    // A null pointer is an expectation too: the loop turns it into an empty list, so a row such as
    // 254 fails if its function traces a line.
    const char16_t* trace; // the one line traced, or none
};

TEST_F(UnsupportedFunctionsTest, EachFunctionGivesItsFixedAnswer) {
    // Rows stand in groups of like answers, not in numeric order: 78 follows 199, and 47 follows
    // 48. Search the whole table for a number before adding it. In rows 216, 217 and 208 the same
    // sentence is expected twice, once as the text result and once as the trace line, so a change
    // of wording has to be made in both places.
    const CStubAnswer cases[] = {
        {49, 1, 0, nullptr, 0, u"User1 function: unsupported."},
        {50, 1, 0, nullptr, 0, u"User2 function: unsupported."},
        {51, 1, 0, nullptr, 0, u"User3 function: unsupported."},
        {52, 1, 0, nullptr, 0, u"User4 function: unsupported."},
        {53, 1, 0, nullptr, 0, u"User5 function: unsupported."},
        {54, 1, 0, nullptr, 0, u"User6 function: unsupported."},
        {55, 1, 0, nullptr, 0, u"User7 function: unsupported."},
        {56, 1, 0, nullptr, 0, u"User8 function: unsupported."},
        {72, 1, 0, nullptr, 0, u"AppSendKeys function: unsupported."},
        {86, 1, 0, nullptr, 0, u"BeginCriticalSection function: unsupported."},
        {87, 1, 0, nullptr, 0, u"EndCriticalSection function: unsupported."},
        {89, 1, 0, nullptr, 0, u"SetAppPath function: unsupported."},
        {99, 1, 0, nullptr, 0, u"DisableMath function: unsupported."},
        {100, 1, 0, nullptr, 0, u"EnableMath function: unsupported."},
        {102, 1, 0, nullptr, 0, u"CleanReadQueue function: unsupported."},
        {104, 1, 0, nullptr, 0, u"ExitWindows function: unsupported."},
        {110, 1, 0, nullptr, 0, u"ODBCOpen function: unsupported."},
        {111, 1, 0, nullptr, 0, u"ODBCClose function: unsupported."},
        {112, 1, 0, nullptr, 0, u"ODBCBindCol function: unsupported."},
        {113, 1, 0, nullptr, 0, u"ODBCUnbindCol function: unsupported."},
        {114, 1, 0, nullptr, 0, u"ODBCSetFilter function: unsupported."},
        {115, 1, 0, nullptr, 0, u"ODBCSetSort function: unsupported."},
        {116, 1, 0, nullptr, 0, u"ODBCQuery function: unsupported."},
        {117, 1, 0, nullptr, 0, u"ODBCInsert function: unsupported."},
        {118, 1, 0, nullptr, 0, u"ODBCDelete function: unsupported."},
        {119, 1, 0, nullptr, 0, u"ODBCUpdate function: unsupported."},
        {120, 1, 0, nullptr, 0, u"ODBCMove function: unsupported."},
        {121, 1, 0, nullptr, 0, u"ODBCMoveFirst function: unsupported."},
        {122, 1, 0, nullptr, 0, u"ODBCMoveLast function: unsupported."},
        {123, 1, 0, nullptr, 0, u"ODBCMoveNext function: unsupported."},
        {124, 1, 0, nullptr, 0, u"ODBCMovePrev function: unsupported."},
        {125, 1, 0, nullptr, 0, u"ODBCCanAppend function: unsupported."},
        {126, 1, 0, nullptr, 0, u"ODBCCanTransact function: unsupported."},
        {127, 1, 0, nullptr, 0, u"ODBCCanUpdate function: unsupported."},
        {128, 1, 0, nullptr, 0, u"ODBCIsBOF function: unsupported."},
        {129, 1, 0, nullptr, 0, u"ODBCIsEOF function: unsupported."},
        {130, 1, 0, nullptr, 0, u"ODBCIsDeleted function: unsupported."},
        {131, 1, 0, nullptr, 0, u"ODBCBeginTrans function: unsupported."},
        {132, 1, 0, nullptr, 0, u"ODBCCommitTrans function: unsupported."},
        {133, 1, 0, nullptr, 0, u"ODBCRollback function: unsupported."},
        {134, 1, 0, nullptr, 0, u"ODBCExecuteSQL function: unsupported."},
        {135, 1, 0, nullptr, 0, u"ODBCIsFieldNull function: unsupported."},
        {136, 1, 0, nullptr, 0, u"ODBCIsFieldNullable function: unsupported."},
        {137, 1, 0, nullptr, 0, u"ODBCSetFieldNull function: unsupported."},
        {138, 1, 0, nullptr, 0, u"CloseSplashWindow function: unsupported."},
        {170, 1, 0, nullptr, 0, u"SendKeyObject function: unsupported."},
        {172, 1, 0, nullptr, 0, u"SetViewerPos function: unsupported."},
        {185, 1, 0, nullptr, 0, u"DialUpToCE function: unsupported."},
        {193, 1, 0, nullptr, 0, u"DialGetServerIP function: unsupported."},
        {195, 1, 0, nullptr, 0, u"PhoneDialUp function: unsupported."},
        {196, 1, 0, nullptr, 0, u"PhoneHangUp function: unsupported."},
        {197, 1, 0, nullptr, 0, u"PhoneStatus function: unsupported."},
        {198, 1, 0, nullptr, 0, u"PhoneEnableListen function: unsupported."},
        {199, 1, 0, nullptr, 0, u"PhoneDisableListen function: unsupported."},
        {78, 2, 0, nullptr, 0, u"InfoDiskFree function: unsupported."},
        {204, 1, 1, nullptr, 192, u"ZltSetChannelAlarm function is not available for CE"},
        {266, 1, 1, nullptr, 192, u"ZltChannelSet function is not available for CE"},
        {267, 1, 1, nullptr, 192, u"ZltModuleSet function is not available for CE"},
        {268, 1, 1, nullptr, 192, u"ZltInstSet function is not available for CE"},
        {273, 1, 1, nullptr, 192, u"ZltInstGet function is not available for CE"},
        {48, 1, 1, nullptr, 192, u"ZltGetLabelUnit function is not available for CE"},
        {47, 1, 1, nullptr, 192, u"ZltGetType function is not available for CE"},
        {205, 1, 1, nullptr, 192, u"ZltStartScan function is not available for CE"},
        {206, 1, 1, nullptr, 192, u"ZltStopScan function is not available for CE"},
        {207, 1, 1, nullptr, 192, u"ZltFormatPCCard function is not available for CE"},
        {270, 1, 1, nullptr, 192, u"Pdf function is not available for CE"},
        {292, 1, 1, nullptr, 192, u"ZltExport function is not available for CE"},
        {216, 3, 0, u"fZltGetDeviceStatus function is not available for CE", 192,
         u"fZltGetDeviceStatus function is not available for CE"},
        {217, 3, 0, u"fZltResetDeviceStatus function is not available for CE", 192,
         u"fZltResetDeviceStatus function is not available for CE"},
        {208, 3, 0, u"ZltGetErrorString function is not available for CE", 192,
         u"ZltGetErrorString function is not available for CE"},
        {254, 2, 0, nullptr, 192, nullptr},
        {255, 1, 0, nullptr, 192, nullptr},
        {357, 1, 0, nullptr, 192, nullptr},
        {308, 1, 0, nullptr, 192, nullptr},
        {309, 1, 0, nullptr, 192, nullptr},
        {310, 1, 0, nullptr, 192, nullptr},
        {311, 1, 0, nullptr, 192, nullptr},
        {312, 1, 0, nullptr, 192, nullptr},
        {313, 1, 0, nullptr, 192, nullptr},
        {314, 1, 0, nullptr, 192, nullptr},
        {315, 1, 0, nullptr, 192, nullptr},
        {316, 1, 0, nullptr, 192, nullptr},
        {317, 1, 0, nullptr, 192, nullptr},
        {318, 1, 0, nullptr, 192, nullptr},
        {263, 1, -5, nullptr, 192, nullptr},
        {265, 1, -9, nullptr, 0, nullptr},
        {322, 1, -9, nullptr, 0, nullptr},
        {302, 1, 0, nullptr, 0, nullptr},
        {303, 1, 0, nullptr, 0, nullptr},
        {353, 1, -1, nullptr, 192, nullptr},
        {354, 1, -1, nullptr, 192, nullptr},
        {355, 1, -1, nullptr, 192, nullptr},
        {356, 1, -1, nullptr, 192, nullptr},
        {358, 1, -1, nullptr, 192, nullptr},
        {359, 1, -1, nullptr, 192, nullptr},
        {360, 1, -1, nullptr, 192, nullptr},
        {361, 1, -1, nullptr, 192, nullptr},
        {362, 1, -1, nullptr, 192, nullptr},
        {363, 1, -1, nullptr, 192, nullptr},
        {364, 1, -1, nullptr, 192, nullptr},
        {365, 1, -1, nullptr, 192, nullptr},
        {366, 1, -1, nullptr, 192, nullptr},
        {367, 1, -1, nullptr, 192, nullptr},
        {368, 1, -1, nullptr, 192, nullptr},
        {369, 1, -1, nullptr, 192, nullptr},
        {370, 1, -1, nullptr, 192, nullptr},
        {371, 1, -1, nullptr, 192, nullptr},
        {372, 1, -1, nullptr, 192, nullptr},
        {373, 1, -1, nullptr, 192, nullptr},
        {374, 1, -1, nullptr, 192, nullptr},
        {375, 1, -1, nullptr, 192, nullptr},
        {376, 1, -1, nullptr, 192, nullptr},
        {377, 1, -1, nullptr, 192, nullptr},
        {378, 1, -1, nullptr, 192, nullptr},
        {379, 1, -1, nullptr, 192, nullptr},
        {381, 1, -1, nullptr, 192, nullptr},
        {382, 1, -1, nullptr, 192, nullptr},
        {151, 1, 0, nullptr, 0, u"GetAppHorizontalResolution function: unsupported."},
        {152, 1, 0, nullptr, 0, u"GetAppVerticalResolution function: unsupported."},
    };
    for (const CStubAnswer& expected : cases) {
        // All rows share the same check lines, so without the number in the failure message nobody
        // could tell which function went wrong.
        SCOPED_TRACE(expected.number);
        // Arguments are not read: any number of any kind.
        const test_support::CBuiltinOutcome outcome =
            call(expected.number, {integer(1), text(u"x"), real(2.5)});
        // A wrong type ends the whole test here, leaving later rows unchecked, because the value
        // check below reads the outcome through the accessor of the expected type and would mean
        // nothing for another one.
        ASSERT_EQ(outcome.type(), expected.type);
        if (expected.type == 1)
            EXPECT_EQ(outcome.integer(), expected.integer);
        else if (expected.type == 2)
            EXPECT_EQ(outcome.real(), 0.0);
        else
            EXPECT_EQ(outcome.text(), expected.text);
        EXPECT_EQ(outcome.quality(), expected.quality);
        // Both arms spell out the vector type so that the conditional has one type. Row 49 becomes
        // a list of one line, row 255 an empty list.
        const std::vector<std::u16string> trace = expected.trace
                                                      ? std::vector<std::u16string>{expected.trace}
                                                      : std::vector<std::u16string>{};
        // Comparing the full list catches a missing line, a different wording and a line traced
        // twice alike.
        EXPECT_EQ(outcome.trace, trace);
    }
}

TEST_F(UnsupportedFunctionsTest, AScriptCallTracesOncePerCall) {
    // The two calls differ in argument count, two against none, and both must compile and give 0.
    // Joining them in one expression puts both trace lines into a single outcome.
    const test_support::CBuiltinOutcome outcome = evaluate(u"USER3(1,2) + USER3()");
    EXPECT_EQ(outcome.integer(), 0);
    // Both operands have quality 0 and the sum keeps it; the addition does not raise it to 192.
    EXPECT_EQ(outcome.quality(), 0);
    // Two equal lines are expected: repeats are neither merged nor dropped. They carry the
    // spelling User3 although the script wrote USER3, so the line does not echo the script.
    EXPECT_EQ(outcome.trace, (std::vector<std::u16string>{u"User3 function: unsupported.",
                                                          u"User3 function: unsupported."}));
    // A text-valued stub through the same route. The script name has no leading f while the answer
    // does, so the sentence cannot simply be built from the called name.
    const test_support::CBuiltinOutcome status = evaluate(u"ZLTGETDEVICESTATUS(1)");
    EXPECT_EQ(status.text(), u"fZltGetDeviceStatus function is not available for CE");
    // Unlike the sum above, this answer has quality 192 although the function is not carried out,
    // so quality alone does not tell a caller that a function did nothing.
    EXPECT_EQ(status.quality(), 192);
}

} // namespace
