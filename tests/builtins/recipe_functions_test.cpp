// The recipe functions on templates of the application's Recipes folder: loading into a
// unit's tags, saving and deleting recipes, stepping a recipe name, the selection
// requests to the viewer, and the messages of the codes.
#include "tests/builtins/recipe_fixture.h"
#include "tests/builtins/test_viewer.h"

#include "builtins/recipe_functions.h"
#include "exports/vx.h"
#include "platform/window_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using test_support::CBuiltinOutcome;
using test_support::CTestViewer;
using test_support::to_utf8;

class RecipeFunctionsTest : public test_support::RecipeFixture {
public:
    // For functions that return a recipe code: 0 goes with quality 192 and any other code with
    // quality 0. It does not fit the selection requests, whose -2 comes with good quality.
    static void expect_code(const char16_t* expression, int32_t code) {
        // Names the expression in every failure reported below. An ASSERT here leaves only this
        // helper, and the calling test goes on.
        SCOPED_TRACE(to_utf8(expression));
        const CBuiltinOutcome outcome = evaluate(expression);
        ASSERT_EQ(outcome.compile_error, 0);
        EXPECT_EQ(outcome.type(), 1);
        EXPECT_EQ(outcome.integer(), code);
        EXPECT_EQ(outcome.quality(), code == 0 ? 192 : 0);
    }
    std::u16string mix_path() const { return test_support::path_text(template_path("Mix.rcp")); }
};

TEST_F(RecipeFunctionsTest, ARecipeLoadsSavesAndDeletesBackToTheSameBytes) {
    write_mix();
    const std::string original = template_bytes("Mix.rcp");
    set_integer(u"Spd", 5);
    // Starts at 1 so that the 0 expected after loading can only come from a write: the template's
    // word true loads into RunFlag as 0.
    set_integer(u"RunFlag", 1);
    expect_code(u"QXRECIPELOAD(\"Mix.rcp\", \"U1\", \"R2\")", 0);
    EXPECT_EQ(read_integer(u"Spd"), 20);
    EXPECT_EQ(read_integer(u"RunFlag"), 0);
    EXPECT_EQ(tag_text(u"Txt"), u"b");

    set_integer(u"Spd", 33);
    expect_code(u"QXRECIPESAVE(\"Mix.rcp\", \"U1\", \"R3\")", 0);
    // Saving an unknown recipe name appends a column filled from the unit's tags. The other cells
    // are rewritten too, which turns R2's true into 0.
    EXPECT_EQ(template_bytes("Mix.rcp"),
              ":IngredientName;IngredientType;Unit;Recipe;Recipe;Recipe\r\n"
              ":Names;;\"U1\";\"R1\";\"R2\";\"R3\"\r\n"
              "\"Speed\";Analog;\"Spd\";10;20;33\r\n"
              "\"Run\";Discrete;\"RunFlag\";1;0;0\r\n"
              "\"Label\";Message;\"Txt\";\"a\";\"b\";\"b\"\r\n");

    expect_code(u"QXRECIPEDELETE(\"Mix.rcp\", \"R3\")", 0);
    std::string expected = original;
    // Deleting R3 restores the template except for that one cell, so the expected text is the
    // original with the four letters of true replaced by 0.
    expected.replace(expected.find("true"), 4, "0");
    EXPECT_EQ(template_bytes("Mix.rcp"), expected);
    // The codes tell the causes apart: -18 for deleting a recipe that is gone, -9 for an unknown
    // recipe, -10 for an unknown unit and -1 for a missing template.
    expect_code(u"QXRECIPEDELETE(\"Mix.rcp\", \"R3\")", -18);
    expect_code(u"QXRECIPELOAD(\"Mix.rcp\", \"U1\", \"R9\")", -9);
    expect_code(u"QXRECIPELOAD(\"Mix.rcp\", \"U9\", \"R1\")", -10);
    expect_code(u"QXRECIPELOAD(\"None.rcp\", \"U1\", \"R1\")", -1);
}

TEST_F(RecipeFunctionsTest, MessagesAreCutToTheMaximumLength) {
    // The last argument limits the characters written, so 9 leaves "Type of t" and 0 leaves
    // nothing. Codes without a message of their own, such as 5 and -21, share one text and still
    // count as success.
    struct Case {
        const char16_t* expression;
        std::u16string message;
    } cases[] = {
        {u"QXRECIPEGETMESSAGE(5, \"Msg\", 100)", u"Unknown recipe error"},
        {u"QXRECIPEGETMESSAGE(-13, \"Msg\", 9)", u"Type of t"},
        {u"QXRECIPEGETMESSAGE(-13, \"Msg\", 200)",
         u"Type of tagname mismatches \"Analog\", \"Discrete\" or \"Message\""},
        {u"QXRECIPEGETMESSAGE(0, \"Msg\", 100)", u"SUCCESS"},
        {u"QXRECIPEGETMESSAGE(-20, \"Msg\", 100)",
         u"App running on server, no file access possible"},
        {u"QXRECIPEGETMESSAGE(-21, \"Msg\", 100)", u"Unknown recipe error"},
        {u"QXRECIPEGETMESSAGE(-1, \"Msg\", 0)", u""},
    };
    for (const Case& c : cases) {
        // The old text makes an empty message visible as a write and not as a tag left alone.
        set_text(u"Msg", u"old");
        expect_code(c.expression, 0);
        EXPECT_EQ(tag_text(u"Msg"), c.message) << to_utf8(c.expression);
    }
    // A missing tag gives the value 0 with quality 0, a pair expect_code would reject, so the
    // fields are checked one by one.
    const CBuiltinOutcome missing = evaluate(u"QXRECIPEGETMESSAGE(0, \"Nothing\", 100)");
    EXPECT_EQ(missing.type(), 1);
    EXPECT_EQ(missing.integer(), 0);
    EXPECT_EQ(missing.quality(), 0);
}

TEST_F(RecipeFunctionsTest, TheFileArgumentNamesATemplateOfTheRecipesFolderOrAPathAsItStands) {
    write_mix();
    // A drive path keeps only its file name and is looked up in the Recipes folder. A relative
    // path with a folder and a server path stay unchanged.
    EXPECT_EQ(RecipeTemplatePath(u"C:\\x\\Mix.rcp"), mix_path());
    EXPECT_EQ(RecipeTemplatePath(u"Mix.rcp"), mix_path());
    EXPECT_EQ(RecipeTemplatePath(u"sub\\Mix.rcp"), u"sub\\Mix.rcp");
    EXPECT_EQ(RecipeTemplatePath(u"\\\\server\\share\\Mix.rcp"), u"\\\\server\\share\\Mix.rcp");
    expect_code(u"QXRECIPELOAD(\"C:\\x\\Mix.rcp\", \"U1\", \"R1\")", 0);
    EXPECT_EQ(read_integer(u"Spd"), 10);
    // An empty name is the folder itself, which is no template.
    EXPECT_NE(evaluate(u"QXRECIPELOAD(\"\", \"U1\", \"R1\")").integer(), 0);

    // A relative path with a folder opens from the current folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back right after the call and
    // before any check.
    std::filesystem::current_path(tags.product.root());
    std::filesystem::create_directories("sub");
    std::filesystem::copy_file(template_path("Mix.rcp"), "sub/Mix.rcp");
    // Clears the 10 loaded above, so the 20 below proves that the copy in sub was read.
    set_integer(u"Spd", 0);
    const CBuiltinOutcome relative = evaluate(u"QXRECIPELOAD(\"sub\\Mix.rcp\", \"U1\", \"R2\")");
    std::filesystem::current_path(previous);
    EXPECT_EQ(relative.integer(), 0);
    EXPECT_EQ(read_integer(u"Spd"), 20);
}

TEST_F(RecipeFunctionsTest, UnitTagsAreFollowedThroughIndirectTagsAndUnknownOnesSkipped) {
    // Four ways to name a tag: A through the indirect tag Ptr, B with an empty name, C with an
    // unknown name and D directly.
    write_template("Unit.rcp",
                   {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
                    u"\"A\";Analog;\"Ptr\";7", u"\"B\";Analog;\"\";8",
                    u"\"C\";Analog;\"Nothing\";9", u"\"D\";Analog;\"Spd\";10"});
    set_text(u"Ptr", u"I");
    set_integer(u"I", 0);
    expect_code(u"QXRECIPELOAD(\"Unit.rcp\", \"U1\", \"R1\")", 0);
    EXPECT_EQ(read_integer(u"I"), 7);
    EXPECT_EQ(tag_text(u"Ptr"), u"I");
    // Row D stands after the two unresolved rows, so its value shows that they are passed over
    // without ending the load.
    EXPECT_EQ(read_integer(u"Spd"), 10);

    // Unresolved rows keep an existing recipe's values and are empty in a new one.
    set_integer(u"I", 70);
    set_integer(u"Spd", 100);
    // R1 exists already: rows A and D take the new tag values 70 and 100, while B and C keep 8 and
    // 9.
    expect_code(u"QXRECIPESAVE(\"Unit.rcp\", \"U1\", \"R1\")", 0);
    // The blanks around R4 are kept in the written name, yet a name of nothing but blanks is
    // refused with -18.
    expect_code(u"QXRECIPESAVE(\"Unit.rcp\", \"U1\", \" R4 \")", 0);
    expect_code(u"QXRECIPESAVE(\"Unit.rcp\", \"U1\", \"   \")", -18);
    EXPECT_EQ(template_bytes("Unit.rcp"), ":IngredientName;IngredientType;Unit;Recipe;Recipe\r\n"
                                          ":Names;;\"U1\";\"R1\";\" R4 \"\r\n"
                                          "\"A\";Analog;\"Ptr\";70;70\r\n"
                                          "\"B\";Analog;\"\";8;\r\n"
                                          "\"C\";Analog;\"Nothing\";9;\r\n"
                                          "\"D\";Analog;\"Spd\";100;100\r\n");
}

TEST_F(RecipeFunctionsTest, SteppingTheRecipeNameWritesTheNextOrPreviousRecipe) {
    write_mix();
    // Each row gives the name before the call, the code and the name after it. Stepping from an
    // empty name starts at the near end: next gives R1, previous gives R2. Previous finds r2
    // despite its case, and at the first recipe it leaves r1 as spelled, while next answers r1
    // with R1. The last argument cuts the written name, so 1 leaves "R", and a failed call leaves
    // the tag alone.
    struct Case {
        const char16_t* expression;
        const char16_t* before;
        int32_t code;
        const char16_t* after;
    } cases[] = {
        {u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Name\", 20)", u"R1", 0, u"R2"},
        {u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Name\", 20)", u"", 0, u"R1"},
        {u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Name\", 20)", u"r1", 0, u"R1"},
        {u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Name\", 1)", u"R1", 0, u"R"},
        {u"QXRECIPESELECTPREVIOUSRECIPE(\"Mix.rcp\", \"Name\", 20)", u"r2", 0, u"R1"},
        {u"QXRECIPESELECTPREVIOUSRECIPE(\"Mix.rcp\", \"Name\", 20)", u"r1", 0, u"r1"},
        {u"QXRECIPESELECTPREVIOUSRECIPE(\"Mix.rcp\", \"Name\", 20)", u"", 0, u"R2"},
        {u"QXRECIPESELECTNEXTRECIPE(\"None.rcp\", \"Name\", 20)", u"R1", -1, u"R1"},
        {u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Nothing\", 20)", u"R1", -100, u"R1"},
    };
    for (const Case& c : cases) {
        set_text(u"Name", c.before);
        expect_code(c.expression, c.code);
        EXPECT_EQ(tag_text(u"Name"), c.after) << to_utf8(c.expression);
    }

    // At the last recipe the name stays, and is written again: the write gives the tag
    // good quality.
    const CVar name = var(u"Name");
    // The third argument sets quality 0, so the 192 read back below can only come from the
    // function's own write.
    VXWriteStringEx(&name, u"R2", 0, nullptr, -1);
    expect_code(u"QXRECIPESELECTNEXTRECIPE(\"Mix.rcp\", \"Name\", 20)", 0);
    char16_t text[16] = {};
    unsigned short quality = 0;
    VXReadStringExt(&name, text, 15, &quality, nullptr);
    EXPECT_EQ(std::u16string(text), u"R2");
    EXPECT_EQ(quality, 192);
}

// A program window registered as "VIEWER" that records the texts of message 1344,
// releases them as a receiver does, and answers `reply`.
struct CViewerProgram {
    // The window's callback captures this, so the object must stay at its address until the
    // destructor has destroyed the window.
    explicit CViewerProgram(std::function<intptr_t()> on_request) : handler(std::move(on_request)) {
        window = platform::create_window(u"ViewerProgram", u"",
                                         [this](uint32_t message, uintptr_t, intptr_t lparam) {
                                             if (message != 1344)
                                                 return intptr_t{0};
                                             auto* text = reinterpret_cast<char16_t*>(lparam);
                                             // The message hands the text over to the receiver, so
                                             // it is copied before being freed and must not be
                                             // touched afterwards.
                                             texts.emplace_back(text);
                                             VXFree(text);
                                             return handler();
                                         });
        // The 7 identifies the registration, and the destructor passes the same number to
        // VXExeEnd.
        registered = VXExeInit(u"VIEWER", reinterpret_cast<void*>(window), 7, 0, 1);
    }
    ~CViewerProgram() {
        // The registration ends before the window goes, so the name VIEWER never leads to a
        // destroyed window.
        VXExeEnd(7);
        platform::destroy_window(window);
    }
    platform::WindowHandle window = 0;
    int registered = 0;
    std::function<intptr_t()> handler;
    std::vector<std::u16string> texts;
};

TEST_F(RecipeFunctionsTest, SelectionRequestsGoToTheViewerProgramOrTheRequestWindow) {
    write_mix();
    for (const char16_t* expression : {u"QXRECIPESELECTRECIPE(\"Mix.rcp\", \"R1\", 0)",
                                       u"QXRECIPESELECTUNIT(\"Mix.rcp\", \"U1\", 0)"}) {
        // With no viewer present the answer is -2 at good quality, so it is an ordinary result and
        // not a failed call.
        const CBuiltinOutcome outcome = evaluate(expression);
        EXPECT_EQ(outcome.integer(), -2);
        EXPECT_EQ(outcome.quality(), 192);
    }
    {
        // The block ends this viewer's life before the program window below is registered, so the
        // two never compete for a request.
        CTestViewer viewer;
        viewer.reply = 11;
        EXPECT_EQ(evaluate(u"QXRECIPESELECTRECIPE(\"Mix.rcp\", \"R1\", 0)").integer(), 11);
        EXPECT_EQ(evaluate(u"QXRECIPESELECTUNIT(\"Mix.rcp\", \"U1\", 0)").integer(), 11);
        ASSERT_EQ(viewer.requests.size(), 2u);
        EXPECT_EQ(viewer.requests[0].kind, 23);
        EXPECT_EQ(viewer.requests[0].text, mix_path() + u"|R1");
        // The size is in bytes and includes the terminator: "|R1" adds 3 characters and the
        // terminator 1, each of them 2 bytes.
        EXPECT_EQ(viewer.requests[0].size, (mix_path().size() + 4) * 2);
        // The kind is what separates the two requests, 23 for a recipe and 24 for a unit, as their
        // texts have the same form.
        EXPECT_EQ(viewer.requests[1].kind, 24);
        EXPECT_EQ(viewer.requests[1].text, mix_path() + u"|U1");
    }

    // Asked again from inside the viewer's handling, the same request gives 0 with
    // quality 0, and the outer request still gets the viewer's answer.
    CBuiltinOutcome inner;
    // The handler runs while the outer request is still waiting for its answer, so this evaluation
    // is nested in it. inner is declared before program because the handler writes to it by
    // reference.
    CViewerProgram program([&inner] {
        inner = evaluate(u"QXRECIPESELECTRECIPE(\"Mix.rcp\", \"R2\", 0)");
        return intptr_t{6};
    });
    ASSERT_EQ(program.registered, 1);
    const CBuiltinOutcome outer = evaluate(u"QXRECIPESELECTRECIPE(\"Mix.rcp\", \"R1\", 0)");
    EXPECT_EQ(outer.integer(), 6);
    EXPECT_EQ(outer.quality(), 192);
    EXPECT_EQ(inner.type(), 1);
    EXPECT_EQ(inner.integer(), 0);
    EXPECT_EQ(inner.quality(), 0);
    // Only the outer request reached the window. This is checked before the next evaluation, which
    // adds a text and overwrites inner.
    EXPECT_EQ(program.texts, std::vector<std::u16string>{mix_path() + u"|R1"});
    // The flag is free again once the request is answered.
    EXPECT_EQ(evaluate(u"QXRECIPESELECTRECIPE(\"Mix.rcp\", \"R2\", 0)").integer(), 6);
}

} // namespace
