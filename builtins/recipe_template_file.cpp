// The recipe template file: reading, the operations on its columns, and writing it back.
#include "builtins/recipe_template_file.h"

#include "builtins/builtin_helpers.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <numeric>

namespace {

// Parses a template into columns and rebuilds the text from them. A load reads the header first,
// because its counts fix which fields of the later lines belong to units and which to recipes; the
// names line then makes the columns, and each valid item line adds a row to m_items and an entry
// to the columns it reaches. Unit entries hold tag names, recipe entries hold values. The
// operations work on these arrays in memory, and a change reaches the disk only through Save,
// which uses the path, separator and encoding kept from the load.
constexpr std::u16string_view field_delimiters = u";,";
constexpr std::u16string_view ingredient_name_word = u":IngredientName";
constexpr std::u16string_view ingredient_type_word = u"IngredientType";
constexpr std::u16string_view unit_word = u"Unit";
constexpr std::u16string_view recipe_word = u"Recipe";
constexpr std::u16string_view names_word = u":Names";
constexpr std::u16string_view analog_word = u"Analog";
constexpr std::u16string_view discrete_word = u"Discrete";
constexpr std::u16string_view message_word = u"Message";
// ":IngredientName" fills positions 0 to 14, so 15 is where the delimiter after it stands.
constexpr size_t separator_index = 15;
constexpr int tag_text_max = 1024;

std::vector<std::u16string> split_fields(std::u16string_view line) {
    std::vector<std::u16string> fields;
    SplitQuotedFields(line, fields, field_delimiters);
    return fields;
}

bool same_word(std::u16string_view a, std::u16string_view b) {
    return platform::equal_ignoring_case(a, b);
}

// The recipe code of a failed open.
int32_t open_failure_code(const CFileException& error) {
    switch (error.m_cause) {
    case CFileException::fileNotFound:
    case CFileException::badPath:
    case CFileException::invalidFile:
        return recipe_no_template;
    case CFileException::lockViolation:
        return recipe_template_in_use;
    default:
        return recipe_unknown_error;
    }
}

// Opens the template for reading, denying other readers; 0 or the mapped code.
int32_t open_for_reading(CPELStdioFile& file, std::u16string_view path) {
    CFileException error;
    if (file.Open(path, CFile::modeRead | CFile::shareDenyRead, &error))
        return recipe_success;
    return open_failure_code(error);
}

// The text in double quotes, each quote inside doubled.
std::u16string quoted(std::u16string_view text) {
    std::u16string out = u"\"";
    for (const char16_t character : text) {
        out += character;
        if (character == u'"')
            out += u'"';
    }
    out += u'"';
    return out;
}

// A bare value with each quote doubled, so that reading gives it back.
std::u16string bare(std::u16string_view text) {
    // No quotes surround the result: 5" becomes 5"", where quoted would give "5""".
    std::u16string out;
    for (const char16_t character : text) {
        out += character;
        if (character == u'"')
            out += u'"';
    }
    return out;
}

// The second text of entry `row` of the column; empty for a row the column does not hold.
std::u16string_view entry_text(const CQXRecipeColumn& column, size_t row) {
    return row < column.entries.size() ? std::u16string_view(column.entries[row].second)
                                       : std::u16string_view();
}

// Takes the first column whose name matches ignoring case, so a later duplicate is not reached.
// The pointer goes into the array and must not be used once a column has been added or removed.
const CQXRecipeColumn* find_column(const CMyArray<CQXRecipeColumn>& columns,
                                   std::u16string_view name) {
    for (const CQXRecipeColumn& column : columns)
        if (platform::equal_ignoring_case(column.name, name))
            return &column;
    return nullptr;
}

// The positions of the column's entries in the order of their ingredient names compared
// ignoring case (equal names keep their file order). Each name is folded once.
std::vector<size_t> sorted_positions(const CQXRecipeColumn& column) {
    // Positions are sorted rather than entries, because the same position also finds the tag
    // reference in m_unitTargets. Rows Water, flour, Sugar give the order 1, 2, 0.
    std::vector<std::u16string> keys;
    keys.reserve(column.entries.size());
    for (const CQXRecipeItem& entry : column.entries) {
        std::u16string key = entry.first;
        for (char16_t& character : key)
            character = platform::fold_case(character);
        keys.push_back(std::move(key));
    }
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    return order;
}

// Whether both columns list the same ingredients in the same order, as every column of a
// consistent template does: one sort then serves both.
bool same_ingredients(const CQXRecipeColumn& a, const CQXRecipeColumn& b) {
    return std::equal(
        a.entries.begin(), a.entries.end(), b.entries.begin(), b.entries.end(),
        [](const CQXRecipeItem& x, const CQXRecipeItem& y) { return x.first == y.first; });
}

// Writes the text through a new file beside `target` that then replaces it.
int32_t write_through_temporary_file(std::u16string_view target, const std::u16string& text,
                                     bool as_ansi) {
    const std::u16string temporary = std::u16string(target) + u".tmp";
    CPELStdioFile file;
    file.create_as_ansi = as_ansi;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return recipe_temporary_file_failed;
    try {
        // Flush and Close stand inside the try, since buffered text may fail to be written as late
        // as here. The rename then meets a complete file, and until it the target keeps its old
        // content.
        file.WriteString(text);
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(temporary);
        return recipe_write_error;
    }
    if (!platform::rename_file(temporary, target, true)) {
        platform::delete_file(temporary);
        return recipe_write_error;
    }
    return recipe_success;
}

} // namespace

int32_t ParseRecipeHeader(std::u16string_view line, int32_t& unit_count, int32_t& unit_end,
                          int32_t& recipe_count, int32_t& recipe_end, char16_t& separator) {
    // Taken from the raw line, as the split fields no longer show which of the two delimiters was
    // used. A shorter line leaves the caller's separator as it was.
    if (line.size() > separator_index)
        separator = line[separator_index];
    const std::vector<std::u16string> fields = split_fields(line);
    if (fields.size() < 2 || !same_word(fields[0], ingredient_name_word) ||
        !same_word(fields[1], ingredient_type_word))
        return recipe_not_a_template;
    int32_t units = 0;
    int32_t recipes = 0;
    for (size_t i = 2; i < fields.size(); ++i) {
        // A Unit after the first Recipe fails this test and ends in -7, so units stand before
        // recipes and two end positions are enough to describe the layout.
        if (same_word(fields[i], unit_word) && recipes == 0)
            ++units;
        else if (same_word(fields[i], recipe_word))
            ++recipes;
        else
            return recipe_expecting_unit_or_recipe;
    }
    unit_count = units;
    recipe_count = recipes;
    // The two leading fields are counted in: 2 units and 3 recipes give unit_end 4 and recipe_end
    // 7, so fields 2 and 3 are units and 4 to 6 are recipes.
    unit_end = units + 2;
    recipe_end = units + recipes + 2;
    return units > 0 ? recipe_success : recipe_no_units;
}

void ParseRecipeNames(std::u16string_view line, CMyArray<CQXRecipeColumn>& units, int32_t unit_end,
                      int32_t recipe_end, CMyArray<CQXRecipeColumn>& recipes) {
    const std::vector<std::u16string> fields = split_fields(line);
    const auto count = static_cast<int32_t>(fields.size());
    // The first two fields of the names line are skipped. A line that ends early makes fewer
    // columns than the header counted, which ParseItemLine allows for.
    int32_t i = 2;
    for (; i < count && i < unit_end; ++i)
        units.push_back({recipe_column_unit, fields[i], {}});
    for (; i < count && i < recipe_end; ++i)
        recipes.push_back({recipe_column_recipe, fields[i], {}});
}

int32_t CQXRecipeFile::ParseItemLine(std::u16string_view line) {
    // One vector for every line of a load: its room is made once.
    std::vector<std::u16string>& fields = m_lineFields;
    SplitQuotedFields(line, fields, field_delimiters);
    if (fields.size() < 2)
        return recipe_not_a_template;
    // Both references point into the shared vector, which keeps its size until the next line is
    // split; only fields from 2 on are moved out below.
    const std::u16string& name = fields[0];
    const std::u16string& type = fields[1];
    if (!same_word(type, analog_word) && !same_word(type, discrete_word) &&
        !same_word(type, message_word))
        return recipe_expecting_type_word;
    m_items.push_back({name, type});
    const auto count = static_cast<int32_t>(fields.size());
    int32_t i = 2;
    // Fields beyond the columns the names line made have no column to go to.
    m_unitTargets.resize(m_units.size());
    for (; i < count && i < m_unitEnd; ++i) {
        if (static_cast<size_t>(i - 2) >= m_units.size())
            continue;
        CVar target{};
        // A mismatch is just noted and parsing goes on, so a load can return 0 in spite of one and
        // the caller has to ask TypeMismatch. The check must come before the move below, which may
        // empty the field.
        if (!CheckRecipeTagType(fields[i], type, target))
            m_typeMismatch = true;
        m_units[i - 2].entries.push_back({name, std::move(fields[i])});
        // One reference for each entry of the column, so both share an index; an unresolved tag
        // leaves a blank one.
        m_unitTargets[i - 2].push_back(target);
    }
    const bool discrete = same_word(type, discrete_word);
    // i goes on from the unit loop, so j = 0 is the first recipe. When the line ended among the
    // units, this loop does nothing.
    for (int32_t j = 0; i < count && i < m_recipeEnd; ++i, ++j) {
        if (static_cast<size_t>(j) >= m_recipes.size())
            continue;
        // Any discrete text but 1 becomes 0: "On", "01" and an empty field all load as 0.
        if (discrete && fields[i] != u"1")
            fields[i] = u"0";
        m_recipes[j].entries.push_back({name, std::move(fields[i])});
    }
    return recipe_success;
}

int32_t CQXRecipeFile::Load(std::u16string_view path) {
    m_path = path;
    CPELStdioFile file;
    if (const int32_t code = open_for_reading(file, path); code != recipe_success)
        return code;
    m_readAsAnsi = file.text_encoding() == CPELStdioFile::TextEncoding::ansi ? 1 : 0;
    int32_t code = recipe_success;
    try {
        std::u16string line;
        if (file.ReadString(line) && (m_unitCount == -1 || m_recipeCount == -1))
            code = ParseRecipeHeader(line, m_unitCount, m_unitEnd, m_recipeCount, m_recipeEnd,
                                     m_separator);
        if (code == recipe_success && file.ReadString(line))
            ParseRecipeNames(line, m_units, m_unitEnd, m_recipeEnd, m_recipes);
        // The first bad item line stops the loop and its code becomes the result. A file that ends
        // early is no error here: code stays 0 with what was read.
        while (code == recipe_success && file.ReadString(line))
            code = ParseItemLine(line);
    } catch (const CFileException&) {
        // A read error after the open stops the reading; it has no code of its own.
    }
    file.Abort();
    return code;
}

int32_t CQXRecipeFile::LoadColumns(std::u16string_view path, CMyArray<CQXRecipeColumn>& units,
                                   CMyArray<CQXRecipeColumn>& recipes) {
    CPELStdioFile file;
    if (const int32_t code = open_for_reading(file, path); code != recipe_success)
        return code;
    // The counts and the separator are local, so the two arrays are all that is filled. Item lines
    // are not read, so the added columns have no entries and no tag is resolved.
    int32_t unit_count = -1;
    int32_t unit_end = -1;
    int32_t recipe_count = -1;
    int32_t recipe_end = -1;
    char16_t separator = u';';
    int32_t code = recipe_success;
    try {
        std::u16string line;
        if (file.ReadString(line))
            code =
                ParseRecipeHeader(line, unit_count, unit_end, recipe_count, recipe_end, separator);
        if (code == recipe_success && file.ReadString(line))
            ParseRecipeNames(line, units, unit_end, recipe_end, recipes);
    } catch (const CFileException&) {
    }
    file.Abort();
    return code;
}

int32_t CQXRecipeFile::GetUnitTags(std::u16string_view unit,
                                   std::vector<std::u16string>& tags) const {
    tags.clear();
    const CQXRecipeColumn* column = find_column(m_units, unit);
    if (column == nullptr)
        return recipe_unit_not_found;
    // Keeps the file's row order, unlike pair_recipe_values, because StoreRecipe matches the saved
    // values to m_items by row.
    for (const CQXRecipeItem& entry : column->entries)
        tags.push_back(entry.second);
    return recipe_success;
}

int32_t CQXRecipeFile::GetRecipeValues(std::u16string_view unit, std::u16string_view recipe,
                                       std::vector<std::u16string>& tags,
                                       std::vector<std::u16string>& values) const {
    return pair_recipe_values(unit, recipe, tags, values, nullptr);
}

int32_t CQXRecipeFile::GetRecipeValues(std::u16string_view unit, std::u16string_view recipe,
                                       std::vector<std::u16string>& tags,
                                       std::vector<std::u16string>& values,
                                       std::vector<CVar>& targets) const {
    return pair_recipe_values(unit, recipe, tags, values, &targets);
}

int32_t CQXRecipeFile::pair_recipe_values(std::u16string_view unit, std::u16string_view recipe,
                                          std::vector<std::u16string>& tags,
                                          std::vector<std::u16string>& values,
                                          std::vector<CVar>* targets) const {
    tags.clear();
    values.clear();
    if (targets != nullptr)
        targets->clear();
    const CQXRecipeColumn* recipe_column = find_column(m_recipes, recipe);
    if (recipe_column == nullptr)
        return recipe_recipe_not_found;
    const CQXRecipeColumn* unit_column = find_column(m_units, unit);
    if (unit_column == nullptr)
        return recipe_unit_not_found;
    // Values and tags are paired by their rank in ingredient name order. Recipe rows Water 5 and
    // Flour 2 give the order 1, 0, so the values come out as 2, 5 beside the tags of Flour and
    // Water.
    const std::vector<size_t> value_order = sorted_positions(*recipe_column);
    const std::vector<size_t> tag_order = same_ingredients(*recipe_column, *unit_column)
                                              ? value_order
                                              : sorted_positions(*unit_column);
    const size_t pairs = std::min(value_order.size(), tag_order.size());
    values.reserve(pairs);
    tags.reserve(pairs);
    // The column's position in m_units is also its index in m_unitTargets. That array is sized
    // only when an item line is parsed, so it can be shorter, and the empty vector then stands in.
    const auto unit_index = static_cast<size_t>(unit_column - m_units.data());
    static const std::vector<CVar> no_targets;
    const std::vector<CVar>* unit_targets =
        unit_index < m_unitTargets.size() ? &m_unitTargets[unit_index] : &no_targets;
    for (size_t k = 0; k < pairs; ++k) {
        values.push_back(recipe_column->entries[value_order[k]].second);
        tags.push_back(unit_column->entries[tag_order[k]].second);
        // A row without a stored reference gets a blank one, so targets stays as long as tags and
        // the caller resolves that name itself.
        if (targets != nullptr)
            targets->push_back(tag_order[k] < unit_targets->size() ? (*unit_targets)[tag_order[k]]
                                                                   : CVar{});
    }
    return recipe_success;
}

void CQXRecipeFile::StoreRecipe(std::u16string_view recipe,
                                const std::vector<std::u16string>& values,
                                const std::vector<int>& skipped) {
    CMyArray<CQXRecipeItem> stored;
    for (size_t row = 0; row < m_items.size(); ++row)
        stored.push_back({m_items[row].first, row < values.size() ? values[row] : u""});
    // The cast only takes back the const that find_column adds: this method is not const and
    // m_recipes is its own array.
    CQXRecipeColumn* column = const_cast<CQXRecipeColumn*>(find_column(m_recipes, recipe));
    if (column == nullptr) {
        m_recipes.push_back({recipe_column_recipe, std::u16string(recipe), std::move(stored)});
        return;
    }
    if (skipped.empty()) {
        column->entries = std::move(stored);
        return;
    }
    // With every row skipped there is nothing to store, and the column keeps its values.
    if (values.size() <= skipped.size())
        return;
    // Rows the column does not hold yet count as empty values.
    for (size_t row = column->entries.size(); row < m_items.size(); ++row)
        column->entries.push_back({m_items[row].first, u""});
    // Skipped rows keep their old value: 5, 7, 0 with the new values 6, blank, 1 and row 1 skipped
    // becomes 6, 7, 1. The search needs skipped in ascending order.
    for (size_t row = 0; row < m_items.size(); ++row)
        if (!std::binary_search(skipped.begin(), skipped.end(), static_cast<int>(row)))
            column->entries[row] = stored[row];
}

int32_t CQXRecipeFile::DeleteRecipe(std::u16string_view recipe) {
    const size_t before = m_recipes.size();
    std::erase_if(m_recipes, [recipe](const CQXRecipeColumn& column) {
        return platform::equal_ignoring_case(column.name, recipe);
    });
    return m_recipes.size() < before ? recipe_success : recipe_invalid_recipe_name;
}

std::u16string CQXRecipeFile::build_text() const {
    const std::u16string separator(1, m_separator);
    // One word is written for each column present, so a reload counts the same columns. One unit,
    // one recipe and ";" give :IngredientName;IngredientType;Unit;Recipe.
    std::u16string text =
        std::u16string(ingredient_name_word) + separator + std::u16string(ingredient_type_word);
    for (size_t i = 0; i < m_units.size(); ++i)
        text += separator + std::u16string(unit_word);
    for (size_t i = 0; i < m_recipes.size(); ++i)
        text += separator + std::u16string(recipe_word);
    text += u'\n';
    // Leaves the second field empty, so the names begin at field 2, where ParseRecipeNames looks
    // for them.
    text += std::u16string(names_word) + separator;
    for (const CQXRecipeColumn& column : m_units)
        text += separator + quoted(column.name);
    for (const CQXRecipeColumn& column : m_recipes)
        text += separator + quoted(column.name);
    text += u'\n';
    for (size_t row = 0; row < m_items.size(); ++row) {
        const CQXRecipeItem& item = m_items[row];
        text += quoted(item.first) + separator + item.second;
        for (const CQXRecipeColumn& column : m_units)
            text += separator + quoted(entry_text(column, row));
        // Message values are quoted because free text may contain a delimiter; the others are
        // written bare, as in "Water";Analog;"Level";5.
        const bool message = same_word(item.second, message_word);
        for (const CQXRecipeColumn& column : m_recipes)
            text += separator +
                    (message ? quoted(entry_text(column, row)) : bare(entry_text(column, row)));
        text += u'\n';
    }
    return text;
}

int32_t CQXRecipeFile::Save(std::u16string_view path) {
    const bool own_file = path.empty();
    const std::u16string target = own_file ? m_path : std::u16string(path);
    // The target stays open without sharing while it is replaced, so that a reader or
    // another writer of the template meets the open failure instead of a half-made file.
    CFile guard;
    CFileException error;
    const uint32_t access = own_file ? CFile::modeWrite | CFile::shareExclusive
                                     : CFile::modeReadWrite | CFile::shareExclusive;
    // modeCreate makes the file when it does not exist, and modeNoTruncate keeps the content of
    // one that does, so a failed write later does not cost the old template.
    if (!guard.Open(target, CFile::modeCreate | CFile::modeNoTruncate | access, &error))
        return open_failure_code(error);
    // Only the loaded file itself keeps its ANSI form; a save under another path does not ask for
    // ANSI.
    const int32_t code =
        write_through_temporary_file(target, build_text(), own_file && m_readAsAnsi == 1);
    guard.Abort();
    return code;
}

bool CheckRecipeTagType(std::u16string_view tag_name, std::u16string_view type_word) {
    CVar target{};
    return CheckRecipeTagType(tag_name, type_word, target);
}

bool CheckRecipeTagType(std::u16string_view tag_name, std::u16string_view type_word, CVar& target) {
    // Cleared first, so each early return leaves a blank reference, whose zero tag makes
    // BuiltinQXRecipeLoad resolve the name itself.
    target = CVar{};
    CVar reference{};
    // A name that is empty or does not resolve passes the check: a mismatch needs a known tag
    // type.
    if (tag_name.empty() || !resolve_tag_name(tag_name, reference))
        return true;
    if (DBIsIndirect(reference.tag) != 0) {
        char16_t pointed[tag_text_max + 1] = {};
        VXReadStringExt(&reference, pointed, tag_text_max, nullptr, nullptr);
        CVar pointed_tag{};
        // An indirect tag is judged by what it points to. While it holds no name that resolves,
        // there is no type to compare and the check passes.
        if (!resolve_tag_name(pointed, pointed_tag))
            return true;
        if (!resolve_tag_name(u"@" + std::u16string(tag_name), reference))
            return true;
    }
    target = reference;
    // Types 1 and 2 both go with Analog; a type not listed here passes with any word.
    switch (VXTypeVar(&reference)) {
    case 0:
        return same_word(type_word, discrete_word);
    case 1:
    case 2:
        return same_word(type_word, analog_word);
    case 3:
        return same_word(type_word, message_word);
    default:
        return true;
    }
}
