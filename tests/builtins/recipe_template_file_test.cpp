// The recipe template file: the header, names and item rules, the pairing of tags with
// values, storing and deleting recipes, and writing the file back in its own form.
#include "tests/builtins/recipe_fixture.h"

#include "builtins/recipe_template_file.h"
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using test_support::TextEncoding;
using test_support::to_utf8;

// The tests below share one path: a template is written to disk through the base fixture, a
// CQXRecipeFile loads it, and its lookups, edits or saved bytes are compared with expected values.
// path_of turns the fixture's file path into the UTF-16 text that Load and the selection functions
// take. Return codes are compared exactly, so changing a code in the reader or writer breaks the
// case that names it.
class RecipeTemplateFileTest : public test_support::RecipeFixture {
public:
    std::u16string path_of(std::string_view name) const {
        return test_support::path_text(template_path(name));
    }
};

using Lines = std::vector<std::u16string_view>;

// Each row is written to disk and loaded by a new object. The load code tells which rule stopped
// the reading: -6 for a wrong second header field or a blank item line, -7 for header words out of
// order or unknown, -8 for a header without a Unit, -12 for an unknown type word.
TEST_F(RecipeTemplateFileTest, TemplatesLoadByTheirRulesAndAnswerTheirLookups) {
    struct Case {
        const char* name;
        // The views point at string literals, which outlive the table. A line built at run time
        // would dangle here.
        Lines lines;
        int32_t load_code;
        // Left empty where the load code alone settles the case. It also runs after a failed load,
        // as in the blank line case, where the item read before the blank line must still be
        // there.
        std::function<void(CQXRecipeFile&)> check;
    };
    const std::vector<Case> cases = {
        {"a header of \",\" reads and keeps its separator",
         {u":IngredientName,IngredientType,Unit,Recipe", u":Names,,\"U1\",\"R1\"",
          u"\"A\",Analog,\"Spd\",1"},
         0,
         [](CQXRecipeFile& file) { EXPECT_EQ(file.Separator(), u','); }},
        {"a second header field that is not IngredientType",
         {u":IngredientName;Type;Unit;Recipe"},
         -6,
         {}},
        {"a blank line among the items",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";Analog;\"Spd\";1", u"", u"\"B\";Analog;\"Spd\";2"},
         -6,
         [](CQXRecipeFile& file) { EXPECT_EQ(file.Items().size(), 1u); }},
        {"Recipe before Unit", {u":IngredientName;IngredientType;Recipe;Unit"}, -7, {}},
        {"a header word of neither kind", {u":IngredientName;IngredientType;Unit;Rec"}, -7, {}},
        {"recipes only", {u":IngredientName;IngredientType;Recipe"}, -8, {}},
        {"the type word Number",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";Number;\"Spd\";1"},
         -12,
         {}},
        {"type words ignore case",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";analog;\"Spd\";1", u"\"B\";MESSAGE;\"Txt\";\"x\""},
         0,
         [](CQXRecipeFile& file) {
             // Matching ignores case but the text is kept as written: "analog" stays in lower case
             // and is not turned into "Analog".
             EXPECT_FALSE(file.TypeMismatch());
             EXPECT_EQ(file.Items()[0].second, u"analog");
         }},
        {"a text tag under Analog loads with the mismatch noted",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";Analog;\"Txt\";1", u"\"B\";Analog;\"\";1", u"\"C\";Analog;\"Nothing\";1"},
         0,
         [](CQXRecipeFile& file) { EXPECT_TRUE(file.TypeMismatch()); }},
        {"empty and unknown tag names never mismatch",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"B\";Discrete;\"\";1", u"\"C\";Message;\"Nothing\";1"},
         0,
         [](CQXRecipeFile& file) { EXPECT_FALSE(file.TypeMismatch()); }},
        {"items in reverse order pair each value with its ingredient's tag",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"C\";Analog;\"tC\";3", u"\"b\";Analog;\"tB\";2", u"\"A\";Analog;\"tA\";1"},
         0,
         [](CQXRecipeFile& file) {
             // The file lists C, b, A, and the answer comes back as A, b, C, so the order ignores
             // case; by character code "C" would come before "b". The point is that tags and
             // values move together: 3 must stay with tC and not with tA. The lower-case "u1" and
             // "r1" also show that this lookup ignores case in unit and recipe names.
             std::vector<std::u16string> tags;
             std::vector<std::u16string> values;
             ASSERT_EQ(file.GetRecipeValues(u"u1", u"r1", tags, values), 0);
             EXPECT_EQ(tags, (std::vector<std::u16string>{u"tA", u"tB", u"tC"}));
             EXPECT_EQ(values, (std::vector<std::u16string>{u"1", u"2", u"3"}));
         }},
        {"a recipe name twice is deleted twice",
         {u":IngredientName;IngredientType;Unit;Recipe;Recipe;Recipe",
          u":Names;;\"U1\";\"R1\";\"R2\";\"r1\"", u"\"A\";Analog;\"Spd\";1;2;3"},
         0,
         [](CQXRecipeFile& file) {
             // One call removes both columns, "R1" and "r1", because the names match without
             // regard to case. R2 between them must survive, which fails if removing the first
             // column makes the loop skip or misplace the next. The second call then finds nothing
             // and gives -18.
             EXPECT_EQ(file.DeleteRecipe(u"R1"), 0);
             ASSERT_EQ(file.Recipes().size(), 1u);
             EXPECT_EQ(file.Recipes()[0].name, u"R2");
             EXPECT_EQ(file.DeleteRecipe(u"R1"), -18);
         }},
        {"a header alone has no columns",
         {u":IngredientName;IngredientType;Unit;Recipe"},
         0,
         [](CQXRecipeFile& file) {
             // A header without a names line loads with 0 but leaves nothing to look up. When unit
             // and recipe are both missing, GetRecipeValues reports the recipe's code, -9, and not
             // the -10 that GetUnitTags gives for the unit.
             std::vector<std::u16string> tags;
             std::vector<std::u16string> values;
             EXPECT_EQ(file.GetUnitTags(u"U1", tags), -10);
             EXPECT_EQ(file.GetRecipeValues(u"U1", u"R1", tags, values), -9);
             EXPECT_EQ(file.DeleteRecipe(u"R1"), -18);
         }},
        {"discrete values other than 1 are held as 0",
         {u":IngredientName;IngredientType;Unit;Recipe;Recipe;Recipe;Recipe",
          u":Names;;\"U1\";\"R1\";\"R2\";\"R3\";\"R4\"", u"\"A\";Discrete;\"D\";1;true;2;"},
         0,
         [](CQXRecipeFile& file) {
             // Column by column: "1" stays "1", while "true", "2" and the empty last field become
             // "0". The size is asserted first because the loop indexes all four columns.
             ASSERT_EQ(file.Recipes().size(), 4u);
             for (const auto& [column, value] :
                  {std::pair{0, u"1"}, {1, u"0"}, {2, u"0"}, {3, u"0"}})
                 EXPECT_EQ(file.Recipes()[column].entries.at(0).second, value);
         }},
        {"a short names line and short item lines stay inside their columns",
         {u":IngredientName;IngredientType;Unit;Recipe;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";Analog;\"tA\";1;9", u"\"B\";Analog", u"\"C\";Analog;\"tC\""},
         0,
         [](CQXRecipeFile& file) {
             // The header has two Recipe columns but the names line names one, and the items are
             // uneven: A has a value too many (9), B has no tag, C has a tag but no value. Just
             // the complete pair, tA with 1, may come back. Storing R1 afterwards must leave it
             // with an entry for each of the three items, though B and C had brought no value.
             std::vector<std::u16string> tags;
             std::vector<std::u16string> values;
             ASSERT_EQ(file.GetRecipeValues(u"U1", u"R1", tags, values), 0);
             EXPECT_EQ(tags, std::vector<std::u16string>{u"tA"});
             EXPECT_EQ(values, std::vector<std::u16string>{u"1"});
             file.StoreRecipe(u"R1", {u"5", u"6", u"7"}, {2});
             EXPECT_EQ(file.Recipes()[0].entries.size(), 3u);
         }},
    };
    // Every case overwrites the same Case.rcp, so the cases depend on one another in no way but
    // the file name. The trace adds the case name to a failure message, which would otherwise show
    // the line alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_template("Case.rcp", c.lines);
        CQXRecipeFile file;
        // An expectation and not an assertion, so that a wrong code does not keep the check below
        // from running.
        EXPECT_EQ(file.Load(path_of("Case.rcp")), c.load_code);
        if (c.check)
            c.check(file);
    }
}

// A load followed at once by a save must give back the same bytes: separator, quoting, line ends
// and encoding all have to be remembered from the load. The one exception is UTF-16 without a
// mark, which is written with the mark FF FE in front, so that row spells out its bytes.
TEST_F(RecipeTemplateFileTest, SavingWritesTheTemplateBackInItsOwnForm) {
    struct Case {
        const char* name;
        Lines lines;
        TextEncoding encoding;
        std::string expected; // the bytes after the save; empty: as written
    };
    const Case cases[] = {
        {"ANSI with \";\"",
         {test_support::mix_template[0], test_support::mix_template[1],
          test_support::mix_template[2], u"\"Label\";Message;\"Txt\";\"a\";\"b\""},
         TextEncoding::ansi,
         {}},
        {"ANSI with \",\"",
         {u":IngredientName,IngredientType,Unit,Recipe", u":Names,,\"U1\",\"R1\"",
          u"\"A\",Analog,\"Spd\",1"},
         TextEncoding::ansi,
         {}},
        {"UTF-16 with a mark",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"Ä\";Message;\"Txt\";\"ü\""},
         TextEncoding::utf16_with_mark,
         {}},
        {"UTF-16 without a mark gains one",
         {u":IngredientName;IngredientType;Unit;Recipe", u":Names;;\"U1\";\"R1\"",
          u"\"A\";Analog;\"Spd\";1"},
         TextEncoding::utf16_without_mark,
         "\xff\xfe" + test_support::utf16le_bytes(u":IngredientName;IngredientType;Unit;Recipe\r\n"
                                                  u":Names;;\"U1\";\"R1\"\r\n"
                                                  u"\"A\";Analog;\"Spd\";1\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_template("Case.rcp", c.lines, c.encoding);
        // Read before the save, since the save replaces this file and the old bytes would be gone.
        const std::string before = template_bytes("Case.rcp");
        CQXRecipeFile file;
        ASSERT_EQ(file.Load(path_of("Case.rcp")), 0);
        EXPECT_EQ(file.Save(u""), 0);
        EXPECT_EQ(template_bytes("Case.rcp"), c.expected.empty() ? before : c.expected);
        // The save goes through a temporary file next to the template; none may be left behind
        // after success.
        EXPECT_FALSE(std::filesystem::exists(template_path("Case.rcp.tmp")));
    }
}

// Quotes inside a name or value have to be escaped on writing and unescaped on reading. Each text
// is used both in a recipe name and as a value, so both positions are covered.
TEST_F(RecipeTemplateFileTest, NamesAndValuesWithQuotesSurviveASave) {
    write_mix();
    // The doubled quotes are the hard cases: a reader that collapses them once too often turns
    // a""b into a"b, and a text made of quotes alone can be taken for an empty field.
    const std::vector<std::u16string> texts = {u"say \"hi\"", u"a\"\"b", u"\"\"", u"\""};
    CQXRecipeFile file;
    ASSERT_EQ(file.Load(path_of("Mix.rcp")), 0);
    // All four recipes go in before the single save, so a badly written quote in one column would
    // also shift the columns after it. The text is given as the third value here, yet it is read
    // back as the first below, because GetRecipeValues sorts by ingredient name.
    for (size_t at = 0; at < texts.size(); ++at)
        file.StoreRecipe(u"R" + texts[at], {u"1", u"1", texts[at]}, {});
    ASSERT_EQ(file.Save(u""), 0);

    // A second object, so that the values come from the saved bytes and not from what the first
    // one still holds in memory.
    CQXRecipeFile again;
    ASSERT_EQ(again.Load(path_of("Mix.rcp")), 0);
    for (const std::u16string& text : texts) {
        SCOPED_TRACE(to_utf8(text));
        std::vector<std::u16string> tags;
        std::vector<std::u16string> values;
        ASSERT_EQ(again.GetRecipeValues(u"U1", u"R" + text, tags, values), 0);
        ASSERT_EQ(values.size(), 3u);
        EXPECT_EQ(values[0], text); // "Label" sorts first
    }
}

// Each step of the save is made to fail in turn. Failing to make the temporary file gives -15; a
// failed write or rename gives -16. In all three cases the old template must stay byte for byte
// and the temporary file must be gone.
TEST_F(RecipeTemplateFileTest, AFailedSaveLeavesTheOldTemplate) {
    struct Case {
        const char* name;
        platform::file_operation operation;
        int32_t code;
    } cases[] = {
        {"the temporary file cannot be made", platform::file_operation::open, -15},
        {"a write fails", platform::file_operation::write, -16},
        {"the rename fails", platform::file_operation::rename, -16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_mix();
        const std::string before = template_bytes("Mix.rcp");
        CQXRecipeFile file;
        ASSERT_EQ(file.Load(path_of("Mix.rcp")), 0);
        // The added recipe makes the new contents differ from the old. Without it, a save that did
        // overwrite the template could pass the byte comparison.
        file.StoreRecipe(u"R3", {u"1", u"2", u"3"}, {});
        {
            // The fault is tied to the temporary file's name, and the inner block ends it before
            // the files are inspected.
            platform::scoped_file_fault fault(c.operation, 1, "Mix.rcp.tmp");
            EXPECT_EQ(file.Save(u""), c.code);
            // Proves that the save reached the faulted operation; otherwise the case could pass or
            // fail for an unrelated reason.
            EXPECT_TRUE(fault.fired());
        }
        EXPECT_EQ(template_bytes("Mix.rcp"), before);
        EXPECT_FALSE(std::filesystem::exists(template_path("Mix.rcp.tmp")));
    }
    // Through the function: the injected write failure is its result, with quality 0.
    platform::scoped_file_fault fault(platform::file_operation::write, 1, "Mix.rcp.tmp");
    const test_support::CBuiltinOutcome outcome =
        evaluate(u"QXRECIPESAVE(\"Mix.rcp\", \"U1\", \"R3\")");
    EXPECT_EQ(outcome.integer(), -16);
    EXPECT_EQ(outcome.quality(), 0);
}

TEST_F(RecipeTemplateFileTest, AMismatchingTagStopsLoadAndSaveButNotDelete) {
    // Item A ties an Analog ingredient to the text tag Txt, while item B is in order. The file
    // itself still loads with 0, as the end of this test shows; it is the load and save functions
    // that refuse it with -13.
    write_template("Bad.rcp", {u":IngredientName;IngredientType;Unit;Recipe;Recipe",
                               u":Names;;\"U1\";\"R1\";\"R2\"", u"\"A\";Analog;\"Txt\";1;2",
                               u"\"B\";Analog;\"Spd\";3;4"});
    const std::string before = template_bytes("Bad.rcp");
    // Known values to compare with later. A load that worked item by item would leave Spd at 3
    // from column R1, even though it stopped at Txt.
    set_text(u"Txt", u"kept");
    set_integer(u"Spd", 77);
    for (const char16_t* expression : {u"QXRECIPELOAD(\"Bad.rcp\", \"U1\", \"R1\")",
                                       u"QXRECIPESAVE(\"Bad.rcp\", \"U1\", \"R3\")"}) {
        SCOPED_TRACE(to_utf8(expression));
        const test_support::CBuiltinOutcome outcome = evaluate(expression);
        EXPECT_EQ(outcome.integer(), -13);
        EXPECT_EQ(outcome.quality(), 0);
    }
    EXPECT_EQ(tag_text(u"Txt"), u"kept");
    EXPECT_EQ(read_integer(u"Spd"), 77);
    // This comparison has to come before the delete below, which rewrites the file.
    EXPECT_EQ(template_bytes("Bad.rcp"), before);
    // Deleting works on the columns and needs no tag values, so the mismatch does not stand in its
    // way.
    EXPECT_EQ(evaluate(u"QXRECIPEDELETE(\"Bad.rcp\", \"R1\")").integer(), 0);
    CQXRecipeFile file;
    ASSERT_EQ(file.Load(path_of("Bad.rcp")), 0);
    ASSERT_EQ(file.Recipes().size(), 1u);
    EXPECT_EQ(file.Recipes()[0].name, u"R2");
}

// The third line has no item form, yet each selection gives 0, so choosing a recipe must not
// depend on the items being readable. At either end the name stays where it is instead of wrapping
// round: next after R3 is R3, previous before R1 is R1. An unknown or empty name starts at the
// first recipe for next and at the last for previous.
TEST_F(RecipeTemplateFileTest, RecipeSelectionReadsOnlyTheColumns) {
    write_template("Sel.rcp", {u":IngredientName;IngredientType;Unit;Recipe;Recipe;Recipe",
                               u":Names;;\"U1\";\"R1\";\"R2\";\"R3\"", u"not an item line"});
    struct Case {
        bool next;
        std::u16string before;
        int maximum_length;
        std::u16string after;
    } cases[] = {
        {true, u"R1", 10, u"R2"},  {true, u"R3", 10, u"R3"},  {true, u"x", 10, u"R1"},
        {true, u"r2", 10, u"R1"},  {true, u"", 10, u"R1"},    {true, u"R1", 0, u""},
        {false, u"r2", 10, u"R1"}, {false, u"R1", 10, u"R1"}, {false, u"x", 10, u"R3"},
        {false, u"", 10, u"R3"},
    };
    // The two directions treat case differently, and the table pins it: next from "r2" gives R1,
    // as for an unknown name, while previous from "r2" finds R2 and steps back to R1. A maximum
    // length of 0 still succeeds but leaves the name empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.before) + (c.next ? " next" : " previous"));
        // The functions read the current name from this argument and write the chosen one back
        // into it, so each case works on a copy.
        std::u16string name = c.before;
        const int32_t code =
            c.next ? SelectNextRecipeName(path_of("Sel.rcp"), name, c.maximum_length)
                   : SelectPreviousRecipeName(path_of("Sel.rcp"), name, c.maximum_length);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(name, c.after);
    }
    write_template("Units.rcp", {u":IngredientName;IngredientType;Unit", u":Names;;\"U1\""});
    std::u16string name = u"R1";
    // A file without recipe columns gives -9 and a file that does not exist gives -1. Neither may
    // touch the name, which is checked once after both calls.
    EXPECT_EQ(SelectNextRecipeName(path_of("Units.rcp"), name, 10), -9);
    EXPECT_EQ(SelectPreviousRecipeName(path_of("None.rcp"), name, 10), -1);
    EXPECT_EQ(name, u"R1");
}

} // namespace
