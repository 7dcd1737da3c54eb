// The users and security functions: log-on, user lists, changes and the export of the
// security system on our own security core, and their arguments, viewer requests and
// answer tables against a scripted core.
#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/scripted_security_core.h"
#include "tests/builtins/test_viewer.h"

#include "builtins/security_functions.h"
#include "exports/ap.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using test_support::CBuiltinOutcome;
using test_support::CScriptedSecurityCore;
using test_support::CTestViewer;

// Checks the user and security functions on two levels. Two tests run on our own core, where
// accounts, passwords and an exported file really change from step to step; the others put a
// CScriptedSecurityCore in its place to see which arguments reach the core and how its answers
// become results. Nearly every check goes through expect_integer or a table of cases. A scripted
// core has to be created before the first expression, and its calls are cleared where a count
// follows.
std::string to_utf8(std::u16string_view text) {
    return platform::utf16_to_utf8(text);
}

// By the tag lines, Users and Groups have elements 0 to 10 and Pair only 0 to 2, which makes Pair
// the array that is too short for five names.
class SecurityFunctionsTest : public test_support::BuiltinFixture {
public:
    SecurityFunctionsTest()
        : BuiltinFixture(u"#9|Users|10|3|-|Users\r\n#10|Pair|2|3|-|Pair\r\n"
                         u"#11|Groups|10|3|-|Groups\r\n") {}

    // Evaluates the tag's name as an expression, so an array element such as Users[0] can be read
    // the same way.
    static std::u16string tag_text(const char16_t* name) { return evaluate(name).text(); }

    // The integer an expression gives, with its quality.
    static void expect_integer(const char16_t* expression, int32_t value, uint16_t quality = 192) {
        SCOPED_TRACE(to_utf8(expression));
        const CBuiltinOutcome outcome = evaluate(expression);
        // A failed assertion here leaves only this helper; the test itself goes on with its next
        // step.
        ASSERT_EQ(outcome.compile_error, 0);
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), value);
        EXPECT_EQ(outcome.quality(), quality);
    }

    std::filesystem::path security_folder() const {
        return tags.product.application_subfolder("database");
    }
};

// One account goes through its whole life, and each step depends on the state the earlier ones
// left.
TEST_F(SecurityFunctionsTest, UsersMadeByAScriptLogOnAndOffAndCanBeBlocked) {
    expect_integer(u"CREATEUSER(\"ann\", \"Operators;Maintenance\", \"pw\", \"Ann Smith\")", 0);
    // User names are compared without regard to case, so ANN counts as the existing ann and gives
    // 3.
    expect_integer(u"CREATEUSER(\"ANN\", \"Operators\", \"x\", \"\")", 3); // exists
    expect_integer(u"LOGON(\"ann\", \"pw\")", 1);
    // The failed attempt does not end the earlier log-on: ann still cannot be removed further
    // down, and the first LOGOFF still gives 1.
    expect_integer(u"LOGON(\"ann\", \"wrong\")", 0);
    expect_integer(u"GETUSERFULLNAME(\"ann\", \"T\")", 1);
    EXPECT_EQ(tag_text(u"T"), u"Ann Smith");
    expect_integer(u"REMOVEUSER(\"ann\")", 6); // logged on
    expect_integer(u"LOGOFF()", 1);
    expect_integer(u"LOGOFF()", 0); // nobody but the default user
    expect_integer(u"BLOCKUSER(\"ann\")", 0);
    expect_integer(u"BLOCKUSER(\"ann\")", 6); // blocked already
    expect_integer(u"GETUSERSTATE(\"ann\")", 1);
    // The password is right, but a blocked user is turned away.
    expect_integer(u"LOGON(\"ann\", \"pw\")", 0);
    // Selector 2 lists the blocked users, and ann is the only one at this point.
    expect_integer(u"GETUSERNAMES(\"Users\", 2)", 1);
    EXPECT_EQ(tag_text(u"Users[0]"), u"ann");
    expect_integer(u"UNBLOCKUSER(\"ann\")", 0);
    // A wrong old password gives 9 and a confirmation that differs from the new password gives 8;
    // neither changes the password.
    expect_integer(u"SETPASSWORD(\"ann\", \"new\", \"new\", \"wrong\")", 9);
    expect_integer(u"SETPASSWORD(\"ann\", \"new\", \"other\")", 8);
    expect_integer(u"SETPASSWORD(\"ann\", \"new\", \"new\", \"pw\")", 0);
    // Proves that the change took effect, since the user was created with another password.
    expect_integer(u"LOGON(\"ann\", \"new\")", 1);
    expect_integer(u"LOGOFF()", 1);
    expect_integer(u"GETUSERNAMES(\"Users\", 0, \"Groups\")", 1);
    EXPECT_EQ(tag_text(u"Groups[0]"), u"Operators;Maintenance");
    expect_integer(u"REMOVEUSER(\"ann\")", 0);
    // After the removal the state query gives -3 and BLOCKUSER gives 3 for the unknown name.
    expect_integer(u"GETUSERSTATE(\"ann\")", -3);
    expect_integer(u"BLOCKUSER(\"ann\")", 3);
}

TEST_F(SecurityFunctionsTest, LogOnChecksItsArgumentsAndAsksTheViewerWithoutThem) {
    CScriptedSecurityCore core;
    // 19 is the core answer that LOGON turns into 1; the 2 set further down becomes 0.
    core.answers[39] = 19;
    expect_integer(u"LOGON(\"ann\", \"pw\")", 1);
    ASSERT_EQ(core.calls.size(), 1u);
    EXPECT_EQ(core.calls[0].texts[0], u"ann");
    EXPECT_EQ(core.calls[0].texts[1], u"pw");
    expect_integer(u"LOGON(\"ann\")", 1);
    // A missing password reaches the core as an empty text, not as a null address.
    EXPECT_EQ(core.calls.back().texts[1], u"");
    core.answers[39] = 2;
    expect_integer(u"LOGON(\"ann\", \"pw\")", 0);
    core.calls.clear();
    // A user name that is no text, or a third argument, gives 0 with quality 0 and does not reach
    // the core.
    expect_integer(u"LOGON(5)", 0, 0);
    expect_integer(u"LOGON(\"a\", \"b\", \"c\")", 0, 0);
    EXPECT_TRUE(core.calls.empty());

    // LOGON without arguments is a matter for the viewer: -10000 when there is none, otherwise the
    // viewer's reply. The core is not asked in either case.
    expect_integer(u"LOGON()", -10000);
    CTestViewer viewer;
    viewer.reply = 7;
    expect_integer(u"LOGON()", 7);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].text, u"Logon()");
    EXPECT_TRUE(core.calls.empty());

    // Only 20 counts as success here. 19, the good answer for a log-on, gives 0 for a log-off.
    for (const int answer : {20, 19, 21, 0}) {
        core.answers[38] = answer;
        expect_integer(u"LOGOFF()", answer == 20 ? 1 : 0);
    }
}

TEST_F(SecurityFunctionsTest, UserNamesFillTheArrayFromItsNamedElementAndStopAtItsEnd) {
    CScriptedSecurityCore core;
    // The core gives names in quotes, one to a line. list_a holds all users and list_b the blocked
    // ones, here in another case to show how the two are matched.
    core.list_a = u"\"Ann\"\n\"Bob\"\n\"Cid\"\n\"Dan\"\n\"Eve\"";
    core.list_b = u"\"BOB\"";
    core.groups[u"Ann"] = u"\"Operators\"\n\"Maintenance\"";

    // Selector 1 leaves out the users that are also in list_b. Bob matches BOB, so four names
    // remain and close up: Cid moves to element 1 and Eve to element 3.
    expect_integer(u"GETUSERNAMES(\"Users\", 1)", 4);
    EXPECT_EQ(tag_text(u"Users[0]"), u"Ann");
    EXPECT_EQ(tag_text(u"Users[1]"), u"Cid");
    EXPECT_EQ(tag_text(u"Users[3]"), u"Eve");
    EXPECT_EQ(tag_text(u"Users[4]"), u"");

    // Selector 2 gives list_b as it is written. The index in the tag name sets the first element
    // to fill, and those before it stay as they were.
    expect_integer(u"GETUSERNAMES(\"Groups[3]\", 2)", 1);
    EXPECT_EQ(tag_text(u"Groups[2]"), u"");
    EXPECT_EQ(tag_text(u"Groups[3]"), u"BOB");

    // Elements 0..2 of Pair take three of the five names; nothing is written over the last.
    expect_integer(u"GETUSERNAMES(\"Pair\", 0)", 3);
    EXPECT_EQ(tag_text(u"Pair[2]"), u"Cid");

    core.calls.clear();
    // The arguments are checked before the core is asked: -3 for a selector out of range, -2 for
    // an unknown array, -4 for an unknown group array and -1 for no arguments.
    expect_integer(u"GETUSERNAMES(\"T\", 5)", -3);
    expect_integer(u"GETUSERNAMES(\"Missing\", 1)", -2);
    expect_integer(u"GETUSERNAMES(\"Users\", 1, \"Missing\")", -4);
    expect_integer(u"GETUSERNAMES()", -1);
    EXPECT_TRUE(core.calls.empty());
    EXPECT_EQ(tag_text(u"T"), u"");

    set_text(u"Users[0]", u"");
    expect_integer(u"GETUSERNAMES(\"Users[0]\", 0, \"Groups\")", 5);
    // The user's groups come from the core as quoted lines and are joined with semicolons. Bob has
    // no entry in groups, so element 1 is empty.
    EXPECT_EQ(tag_text(u"Groups[0]"), u"Operators;Maintenance");
    EXPECT_EQ(tag_text(u"Groups[1]"), u"");
}

TEST_F(SecurityFunctionsTest, CoreAnswersAndArgumentsTranslateByEachFunctionsTable) {
    CScriptedSecurityCore core;
    // An ordinal of 0 marks a call that must be refused before it reaches the core. The same core
    // answer can mean different results: 30 becomes -1 for CREATEUSER and 8 for BLOCKUSER, which
    // is why the cases are listed by function.
    struct Case {
        const char16_t* expression;
        uint16_t ordinal;
        int answer;
        int32_t result;
    } cases[] = {
        {u"CREATEUSER(\"ann\", \"Operators\", \"pw\", \"Ann\")", 32, 12, 3},
        {u"CREATEUSER(\"ann\")", 32, 30, -1},
        {u"CREATEUSER(\"a\", \"b\", \"c\", \"d\", \"e\")", 0, 0, 1},
        {u"REMOVEUSER(\"ann\")", 33, 28, 4},
        {u"REMOVEUSER(5)", 0, 0, 2},
        {u"BLOCKUSER(\"ann\")", 36, 30, 8},
        {u"UNBLOCKUSER(\"ann\")", 36, 27, 6},
        {u"SETPASSWORD(\"ann\", \"n\", \"n\", \"o\")", 35, 26, -1},
        {u"SETPASSWORD(\"ann\", \"n\", \"n\", \"o\")", 35, 1, 12},
        {u"SETPASSWORD(\"ann\", \"n\", \"n\", \"o\")", 35, 25, 14},
        {u"SETPASSWORD(\"a\", \"b\", \"c\", \"d\", \"e\")", 0, 0, 1},
        {u"SETPASSWORD(\"ann\", 5)", 0, 0, 2},
        {u"CHECKSECURITYLEVEL(1, 2, 3)", 0, 0, -1},
        {u"CHECKSECURITYLEVEL(70000)", 14, 1, 1},
        {u"GETSECURITYSYSTEMSTATUS(\"1\")", 0, 0, 3},
        {u"GETSECURITYSYSTEMSTATUS(1, 2)", 0, 0, 2},
        {u"GETSECURITYSYSTEMSTATUS(4)", 62, 9, 9},
        {u"GETLASTESIGNUSER()", 68, 1, 0},
        {u"EXPORTSECURITYSYSTEM(\"a\", \"b\", \"c\")", 0, 0, -1},
        {u"IMPORTSECURITYSYSTEM(\"a\", 2)", 0, 0, -2},
        {u"GETUSERSTATE(5)", 0, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.expression));
        core.calls.clear();
        // For ordinal 0 this sets an entry that no registered function reads.
        core.answers[c.ordinal] = c.answer;
        const CBuiltinOutcome outcome = evaluate(c.expression);
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), c.result);
        EXPECT_EQ(outcome.quality(), 192);
        if (c.ordinal == 0) {
            EXPECT_TRUE(core.calls.empty());
        } else {
            ASSERT_EQ(core.calls.size(), 1u);
            // BLOCKUSER and UNBLOCKUSER both go to ordinal 36, so this check alone does not tell
            // them apart.
            EXPECT_EQ(core.calls[0].ordinal, c.ordinal);
        }
    }
    // Arguments no expression of this form writes: a real 5.0, a quote inside a text, an
    // argument to a function of none.
    struct DirectCase {
        const char* name;
        int number;
        std::vector<CMathValue> arguments;
        int32_t result;
    } direct_cases[] = {
        {"CHECKSECURITYLEVEL(5.0)", 344, {real(5.0)}, -2},
        {"SETPASSWORD with a quote", 214, {text(u"ann"), text(u"a\"b"), text(u"a\"b")}, 2},
        {"GETLASTESIGNUSER(1)", 393, {integer(1)}, -1},
    };
    // These go through call with the function's number, and in each case the core must hear
    // nothing.
    for (const DirectCase& c : direct_cases) {
        SCOPED_TRACE(c.name);
        core.calls.clear();
        const CBuiltinOutcome outcome = call(c.number, c.arguments);
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), c.result);
        EXPECT_EQ(outcome.quality(), 192);
        EXPECT_TRUE(core.calls.empty());
    }

    evaluate(u"CHECKSECURITYLEVEL(70000)");
    ASSERT_EQ(core.calls_of(14).size(), 1u);
    // Only the low 16 bits of the level reach the core: 70000 - 65536 = 4464. The second number is
    // 0 when the argument is left out.
    EXPECT_EQ(core.calls_of(14).back().numbers, (std::vector<int>{4464, 0}));

    evaluate(u"SETPASSWORD(\"ann\", \"n\", \"n\")");
    ASSERT_FALSE(core.calls_of(35).empty());
    const test_support::CScriptedCoreCall three = core.calls_of(35).back();
    EXPECT_EQ(three.texts[2], u"n");
    // With three arguments the old password reaches the core as a null address, which differs from
    // the empty text that LOGON passes for a missing password.
    EXPECT_EQ(three.texts[3], std::nullopt);

    // A quote inside a text is refused before the viewer hears of it.
    CTestViewer viewer;
    viewer.reply = 4;
    EXPECT_EQ(call(214, {text(u"ann"), text(u"a\"b"), text(u"a\"b")}).integer(), 2);
    EXPECT_TRUE(viewer.requests.empty());
    // With two arguments there is no confirmation, so the viewer is asked with the call written
    // out as text, and its reply is the result.
    EXPECT_EQ(evaluate(u"SETPASSWORD(\"ann\", \"n\")").integer(), 4);
    ASSERT_EQ(viewer.requests.size(), 1u);
    EXPECT_EQ(viewer.requests[0].text, u"SetPassword(\"ann\",\"n\")");

    // The answer 1 for ordinal 68 is still set from the table above. With a signer present the
    // function now gives the name, where it gave 0 before.
    core.signer = u"Ann";
    EXPECT_EQ(evaluate(u"GETLASTESIGNUSER()").text(), u"Ann");
}

// Exports one user, removes it and brings it back, to show that the file alone restores the
// account and that both the password and the unchanged content are needed.
TEST_F(SecurityFunctionsTest, AnExportIsImportedOnlyWithItsFilePassword) {
    ASSERT_EQ(evaluate(u"CREATEUSER(\"ann\", \"Operators\", \"pw\", \"Ann Smith\")").integer(), 0);
    const std::filesystem::path file = security_folder() / "users.exp";
    const std::u16string path = file.u16string();
    const std::u16string export_call = u"EXPORTSECURITYSYSTEM(\"" + path + u"\", \"file-secret\")";
    expect_integer(export_call.c_str(), 1);

    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // The file may be read and written by its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Neither the file password nor the user's own password stands in the file as plain text,
    // while the user name and groups can be read. The last part of the test depends on that,
    // because it edits a group name.
    EXPECT_EQ(bytes.find("file-secret"), std::string::npos);
    EXPECT_EQ(bytes.find("pw\t"), std::string::npos);
    EXPECT_NE(bytes.find("ann\tOperators"), std::string::npos);

    expect_integer(u"REMOVEUSER(\"ann\")", 0);
    expect_integer((u"IMPORTSECURITYSYSTEM(\"\", \"" + path + u"\", \"other\")").c_str(), 0);
    // The refused import added nothing; the removed user is still unknown.
    expect_integer(u"GETUSERSTATE(\"ann\")", -3);
    expect_integer((u"IMPORTSECURITYSYSTEM(\"\", \"" + path + u"\", \"file-secret\")").c_str(), 1);
    expect_integer(u"GETUSERSTATE(\"ann\")", 0);
    // The import restores the password too, not just the name and the groups.
    expect_integer(u"LOGON(\"ann\", \"pw\")", 1);

    // A changed file is refused even with its password.
    std::string changed = bytes;
    // Both words have nine letters, so the length of the file and the position of everything after
    // them stay the same, and only the content differs.
    changed.replace(changed.find("Operators"), 9, "Engineers");
    std::filesystem::remove(file);
    // The temporary stream is closed at the end of this statement, so the whole file is written
    // before the import reads it.
    std::ofstream(file, std::ios::binary) << changed;
    expect_integer((u"IMPORTSECURITYSYSTEM(\"\", \"" + path + u"\", \"file-secret\")").c_str(), 0);
}

} // namespace
