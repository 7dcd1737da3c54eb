// SETWEBCONFIG on real pages of the application's web folder: which lines each setting
// rewrites, which pages are touched, and the addresses and URLs refused before any page
// changes.
#include "tests/builtins/builtin_fixture.h"
#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;

// Sample page with one line for the settings the tests change. The tests compare whole pages byte
// for byte, so spacing matters: quoted values have two spaces after the equals sign, and the port
// has one space and no quotes. The lines all end in '\n', which with_line needs to find where a
// line stops.
const std::string page_text = "<script>\n"
                              "PGSymbol1.HostIPAddress =  \"1.1.1.1\"\n"
                              "PGSymbol1.SymbolPath =  \"http://old/Main.sg\"\n"
                              "PGSymbol1.ScreenDatabasePath =  \"http://old/Main.tagl\"\n"
                              "PGSymbol1.HostPort = 80\n"
                              "PGSymbol1.GatewayIPAddress1 =  \"\"\n"
                              "PGSymbol1.GatewayIPAddress2 =  \"\"\n"
                              "PGSymbol1.BackgroundPath =  \"http://old/back.bmp\"\n"
                              "</script>\n";

class WebConfigurationTest : public BuiltinFixture {
public:
    std::filesystem::path web() const { return tags.product.application_subfolder("web"); }
    // Binary mode keeps '\n' as one byte, so the exact comparisons hold on Windows too. The
    // unnamed stream closes at the end of this statement, so the page is complete on disk before a
    // call reads it.
    void write_page(const char* name, const std::string& text) const {
        std::ofstream(web() / name, std::ios::binary) << text;
    }
    // A page that can't be opened reads as empty text, so a missing page shows up as a failed
    // comparison.
    std::string page(const char* name) const {
        std::ifstream in(web() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::u16string web_text() const { return test_support::path_text(web()); }
    // The call with the web folder as its third argument.
    int32_t configure(std::u16string_view before, std::u16string_view after = u"") const {
        // The caller writes the first two arguments in before, quotes included. Anything in after
        // must start with its own comma, because it follows the folder's closing quote: after = `,
        // 8000` gives `..., "<web folder>", 8000)`.
        const std::u16string expression = u"SETWEBCONFIG(" + std::u16string(before) + u", \"" +
                                          web_text() + u"\"" + std::u16string(after) + u")";
        return evaluate(expression).integer();
    }
    // The page with one line replaced.
    static std::string with_line(const std::string& text, const std::string& start,
                                 const std::string& line) {
        // The start must occur in the text and its line must end in '\n'. Without a match both
        // positions are npos, end + 1 wraps to 0, and the result is the whole text, the new line
        // and the whole text again. The replacement has to bring its own '\n', since the old one
        // is cut away with the line.
        const size_t at = text.find(start);
        const size_t end = text.find('\n', at);
        return text.substr(0, at) + line + text.substr(end + 1);
    }
    // Looks at the top level of the folder and skips subfolders, so the count covers pages and
    // whatever else a rewrite left beside them.
    size_t files_in_web() const {
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(web()))
            count += entry.is_regular_file() ? 1 : 0;
        return count;
    }
};

TEST_F(WebConfigurationTest, TheServerAddressAloneRewritesTheHostLinesOfHtmlPages) {
    write_page("Main.html", page_text);
    write_page("Other.html", page_text);
    write_page("Old.htm", page_text);
    EXPECT_EQ(evaluate(u"SETWEBCONFIG(\"10.0.0.5\")").integer(), 0);
    const std::string expected = with_line(page_text, "PGSymbol1.HostIPAddress",
                                           "PGSymbol1.HostIPAddress =  \"10.0.0.5\"\n");
    EXPECT_EQ(page("Main.html"), expected);
    EXPECT_EQ(page("Other.html"), expected);
    // Old.htm holds the same text as the rewritten pages, so its extension is what keeps it out.
    EXPECT_EQ(page("Old.htm"), page_text);
    // No temporary file is left behind.
    EXPECT_EQ(files_in_web(), 3u);
}

TEST_F(WebConfigurationTest, TheFileLinesFollowTheBackupUrl) {
    write_page("Main.html", page_text);
    write_page("Plain.html", "PGSymbol1.SymbolPath =  \"http://old/Plain.scc\"\n"
                             "PGSymbol1.BackgroundPath =  back.bmp\n"
                             "PGSymbol1.ScreenClassPath =  \"http://old/Class.lst\"\n");
    ASSERT_EQ(configure(u"\"10.0.0.5\", \"http://new/\""), 0);
    std::string expected = with_line(page_text, "PGSymbol1.HostIPAddress",
                                     "PGSymbol1.HostIPAddress =  \"10.0.0.5\"\n");
    expected = with_line(expected, "PGSymbol1.SymbolPath",
                         "PGSymbol1.SymbolPath =  \"http://new/Main.sg\"\n");
    expected = with_line(expected, "PGSymbol1.ScreenDatabasePath",
                         "PGSymbol1.ScreenDatabasePath =  \"http://new/Main.tagl\"\n");
    expected = with_line(expected, "PGSymbol1.BackgroundPath",
                         "PGSymbol1.BackgroundPath =  \"http://new/back.bmp\"\n");
    // Comparing the whole page also shows that the port and the two empty gateway lines stay as
    // they were when their arguments are left out.
    EXPECT_EQ(page("Main.html"), expected);
    // A value without quotes keeps its line end.
    EXPECT_EQ(page("Plain.html"), "PGSymbol1.SymbolPath =  \"http://new/Plain.scc\"\n"
                                  "PGSymbol1.BackgroundPath =  \"http://new/\"\n"
                                  "PGSymbol1.ScreenClassPath =  \"http://new/class.lst\"\n");
}

TEST_F(WebConfigurationTest, GatewayUrlsCarryThePortUnlessTheAddressHasOne) {
    write_page("Main.html", page_text);
    // Counting from 1 with the folder third, 8000 is argument 4 and becomes the host port, while
    // 9090 is argument 7 and is the gateway port. Gateway "gw:8080" keeps its own port and "gw2"
    // gets 9090.
    ASSERT_EQ(configure(u"\"10.0.0.5\", \"http://new/\"", u", 8000, \"s2\", 0, 9090, \"gw:8080\", "
                                                          u"\"gw2\""),
              0);
    const std::string text = page("Main.html");
    EXPECT_NE(text.find("PGSymbol1.GatewayIPAddress1 =  "
                        "\"http://gw:8080/pelwebsvc/pelwebsvc.dll\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PGSymbol1.GatewayIPAddress2 =  "
                        "\"http://gw2:9090/pelwebsvc/pelwebsvc.dll\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("PGSymbol1.HostPort = 8000\n"), std::string::npos) << text;
}

TEST_F(WebConfigurationTest, ArgumentsRefusedBeforeAnyPageChanges) {
    write_page("Main.html", page_text);
    const CMathValue folder = text(web_text());
    const CMathValue url = text(u"http://new/");
    // The code is 2 for a refused address and 3 for a refused URL, whatever its position. The
    // argument text is what the trace must contain, counted from 1. The other arguments in a row
    // are acceptable, so the refusal can come from the named one alone.
    const struct {
        const char* label;
        std::vector<CMathValue> arguments;
        int32_t code;
        const char16_t* argument;
    } cases[] = {
        {"address with a quote", {text(u"10.0.0.5\"; evil()"), url, folder}, 2, u"argument 1"},
        {"address with <", {text(u"10.0.0.5<"), url, folder}, 2, u"argument 1"},
        {"address with a line end", {text(u"10.0.0.5\n"), url, folder}, 2, u"argument 1"},
        {"second server", {text(u"a"), url, folder, integer(80), text(u"s\"2")}, 2, u"argument 5"},
        {"first gateway",
         {text(u"a"), url, folder, integer(80), text(u"s"), integer(0), integer(90), text(u"g>")},
         2,
         u"argument 8"},
        {"second gateway",
         {text(u"a"), url, folder, integer(80), text(u"s"), integer(0), integer(90), text(u"g"),
          text(u"g\\h")},
         2,
         u"argument 9"},
        {"backup URL of another scheme",
         {text(u"a"), text(u"ftp://new/"), folder},
         3,
         u"argument 2"},
        {"backup URL with a quote", {text(u"a"), text(u"http://n\"/"), folder}, 3, u"argument 2"},
        {"symbol URL",
         {text(u"a"), url, folder, integer(80), text(u"s"), integer(0), integer(90), text(u"g"),
          text(u"g"), text(u"javascript:x")},
         3,
         u"argument 10"},
    };
    // Main.html is written once, before the loop, and is a page the function would rewrite, so
    // unchanged text means that the call stopped in time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const test_support::CBuiltinOutcome outcome = call(202, c.arguments);
        EXPECT_EQ(outcome.integer(), c.code);
        // Has to be an ASSERT, because the next line reads trace[0].
        ASSERT_EQ(outcome.trace.size(), 1u);
        EXPECT_NE(outcome.trace[0].find(c.argument), std::u16string::npos);
        EXPECT_EQ(page("Main.html"), page_text);
    }
}

// Codes 2, 3 and 4 stand for a number where the first, second or third argument should be text; 1
// is a call with no arguments.
TEST_F(WebConfigurationTest, CallCodes) {
    EXPECT_EQ(call(202, {}).integer(), 1);
    EXPECT_EQ(call(202, {integer(5)}).integer(), 2);
    EXPECT_EQ(call(202, {text(u"a"), integer(5)}).integer(), 3);
    EXPECT_EQ(call(202, {text(u"a"), text(u"http://x/"), integer(5)}).integer(), 4);
    // No page in the folder.
    EXPECT_EQ(configure(u"\"10.0.0.5\", \"http://new/\""), 5);
    write_page("Old.htm", page_text);
    // Still 5, since a folder holding just a .htm file counts as having no page.
    EXPECT_EQ(configure(u"\"10.0.0.5\", \"http://new/\""), 5);
}

} // namespace
