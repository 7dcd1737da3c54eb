// Recipe template files: a delimited text file that lists the ingredients of a process
// with their types, one column of tag names per unit and one column of values per recipe.
// CQXRecipeFile reads one into memory, answers the recipe functions' questions, changes
// it and writes it back; each recipe call builds its own, so every call sees the file as
// it is on disk.
//
//   CQXRecipeFile file;
//   if (file.Load(path) == recipe_success && file.DeleteRecipe(u"R3") == recipe_success)
//       file.Save(u"");
//
// The file (RecipeTemplateFile), read and written through CPELStdioFile (UTF-16 with or
// without a byte-order mark, or ANSI; written lines end in CR LF):
//   :IngredientName;IngredientType;Unit...;Recipe...        the header
//   :Names;;"unit name"...;"recipe name"...                 the column names
//   "ingredient";Analog|Discrete|Message;"tag"...;value...  one line per item
// Values are in double quotes for Message items. Reading splits every line at ";" and ","
// (quotes protect them; a doubled quote is one); the header's character after
// ":IngredientName" is the separator written back. Writing doubles a quote inside a name
// or value, so such texts survive a save.
#pragma once

#include "builtins/recipe_code.h"
#include "exports/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The program's growable array of values.
template <class T> class CMyArray : public std::vector<T> {
public:
    using std::vector<T>::vector;
    virtual ~CMyArray() = default;
};

// An ingredient name and a second text: the type word in the item list, the tag name in
// a unit column, the value in a recipe column. Ordered by the name, ignoring case.
struct CQXRecipeItem {
    std::u16string first;
    std::u16string second;
};

inline constexpr int32_t recipe_column_unit = 1;
inline constexpr int32_t recipe_column_recipe = 2;

// One unit or recipe column: one entry per item line that had a field for it, in file
// order.
struct CQXRecipeColumn {
    int32_t kind = recipe_column_unit;
    std::u16string name;
    CMyArray<CQXRecipeItem> entries;
};

class CQXRecipeFile {
public:
    CQXRecipeFile() = default;
    virtual ~CQXRecipeFile() = default;

    // Reads the whole template; 0 or the code of the open failure or of the first line
    // that does not parse (what the lines before it added stays).
    int32_t Load(std::u16string_view path);
    // Reads only the header and the names line into the two arrays; 0 or a code.
    static int32_t LoadColumns(std::u16string_view path, CMyArray<CQXRecipeColumn>& units,
                               CMyArray<CQXRecipeColumn>& recipes);
    // Parses one item line into the items and columns; 0, -6 or -12.
    int32_t ParseItemLine(std::u16string_view line);

    // The tag names of the first unit of that name (ignoring case), in file order; 0 or
    // -10.
    int32_t GetUnitTags(std::u16string_view unit, std::vector<std::u16string>& tags) const;
    // The unit's tag names paired with the recipe's values: both columns sorted by
    // ingredient, paired by position where both columns hold one; 0, -9 or -10.
    int32_t GetRecipeValues(std::u16string_view unit, std::u16string_view recipe,
                            std::vector<std::u16string>& tags,
                            std::vector<std::u16string>& values) const;
    // As GetRecipeValues, with the reference each tag's type check resolved for writing
    // (an indirect tag's target) in `targets`; tag 0 where the check resolved none.
    int32_t GetRecipeValues(std::u16string_view unit, std::u16string_view recipe,
                            std::vector<std::u16string>& tags, std::vector<std::u16string>& values,
                            std::vector<CVar>& targets) const;
    // Stores one value per item (item order) as the recipe; `skipped` (ascending) are the
    // rows whose value could not be read, which keep an existing recipe's old values.
    void StoreRecipe(std::u16string_view recipe, const std::vector<std::u16string>& values,
                     const std::vector<int>& skipped);
    // Removes every recipe of that name (ignoring case); 0 or -18.
    int32_t DeleteRecipe(std::u16string_view recipe);
    // Writes the template to a temporary file beside the target and renames it over the
    // target, so a failed save leaves the old file: an empty path is the file loaded (in
    // its encoding), another path is written as UTF-16. 0, the open failure's code for
    // the target, -15 when the temporary file cannot be made, -16 for a failed write.
    int32_t Save(std::u16string_view path);

    bool TypeMismatch() const { return m_typeMismatch; }
    const CMyArray<CQXRecipeItem>& Items() const { return m_items; }
    const CMyArray<CQXRecipeColumn>& Units() const { return m_units; }
    const CMyArray<CQXRecipeColumn>& Recipes() const { return m_recipes; }
    char16_t Separator() const { return m_separator; }
    int32_t ReadAsAnsi() const { return m_readAsAnsi; }

private:
    std::u16string build_text() const;
    int32_t pair_recipe_values(std::u16string_view unit, std::u16string_view recipe,
                               std::vector<std::u16string>& tags,
                               std::vector<std::u16string>& values,
                               std::vector<CVar>* targets) const;

    std::u16string m_path;
    CMyArray<CQXRecipeItem> m_items;
    CMyArray<CQXRecipeColumn> m_units;
    CMyArray<CQXRecipeColumn> m_recipes;
    // Per unit column, per entry: the reference its type check resolved (tag 0 none).
    std::vector<std::vector<CVar>> m_unitTargets;
    // The fields of the item line being parsed.
    std::vector<std::u16string> m_lineFields;
    int32_t m_unitCount = -1;
    int32_t m_recipeCount = -1;
    int32_t m_unitEnd = -1;
    int32_t m_recipeEnd = -1;
    bool m_typeMismatch = false;
    char16_t m_separator = u';';
    int32_t m_readAsAnsi = 2;
};

// The header: counts, the end indexes and the separator; 0, -6, -7 or -8.
int32_t ParseRecipeHeader(std::u16string_view line, int32_t& unit_count, int32_t& unit_end,
                          int32_t& recipe_count, int32_t& recipe_end, char16_t& separator);
// Appends the columns the names line names.
void ParseRecipeNames(std::u16string_view line, CMyArray<CQXRecipeColumn>& units, int32_t unit_end,
                      int32_t recipe_end, CMyArray<CQXRecipeColumn>& recipes);
// Whether the tag fits the type word: boolean Discrete, integer and real Analog, text
// Message; a name that is empty or does not resolve passes, an indirect tag is checked on
// the tag it names.
bool CheckRecipeTagType(std::u16string_view tag_name, std::u16string_view type_word);
// The same, giving in `target` the reference the tag is written through (the tag, or an
// indirect tag's target through "@"), or tag 0 when the check resolved none.
bool CheckRecipeTagType(std::u16string_view tag_name, std::u16string_view type_word, CVar& target);
// The name of the recipe after (before) the named one in the template at the path, cut to
// `maximum_length` characters: the first (last) for an empty or unknown name, the same
// at the last (first). Next compares names exactly, previous ignoring case. 0, -9 when
// the template has no recipe, or the code of reading its columns.
int32_t SelectNextRecipeName(std::u16string_view path, std::u16string& name, int maximum_length);
int32_t SelectPreviousRecipeName(std::u16string_view path, std::u16string& name,
                                 int maximum_length);
