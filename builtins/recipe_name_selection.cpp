// Stepping a recipe name to the next or previous recipe column of a template: only the
// header and the names line are read, so a template with bad item lines still answers.
#include "builtins/recipe_template_file.h"

#include "platform/text.h"

#include <algorithm>

namespace {

void set_cut_name(std::u16string& name, const std::u16string& chosen, int maximum_length) {
    name = chosen.substr(0, static_cast<size_t>(std::max(maximum_length, 0)));
}

} // namespace

int32_t SelectNextRecipeName(std::u16string_view path, std::u16string& name, int maximum_length) {
    CMyArray<CQXRecipeColumn> units;
    CMyArray<CQXRecipeColumn> recipes;
    if (const int32_t code = CQXRecipeFile::LoadColumns(path, units, recipes); code != 0)
        return code;
    if (recipes.empty())
        return recipe_recipe_not_found;
    size_t chosen = 0;
    const auto found = std::find_if(recipes.begin(), recipes.end(),
                                    [&](const CQXRecipeColumn& c) { return c.name == name; });
    if (!name.empty() && found != recipes.end()) {
        chosen = static_cast<size_t>(found - recipes.begin()) + 1;
        if (chosen == recipes.size())
            return recipe_success; // the last recipe: the name stays
    }
    set_cut_name(name, recipes[chosen].name, maximum_length);
    return recipe_success;
}

int32_t SelectPreviousRecipeName(std::u16string_view path, std::u16string& name,
                                 int maximum_length) {
    CMyArray<CQXRecipeColumn> units;
    CMyArray<CQXRecipeColumn> recipes;
    if (const int32_t code = CQXRecipeFile::LoadColumns(path, units, recipes); code != 0)
        return code;
    if (recipes.empty())
        return recipe_recipe_not_found;
    size_t chosen = recipes.size() - 1;
    const auto found = std::find_if(recipes.rbegin(), recipes.rend(), [&](const auto& c) {
        return platform::equal_ignoring_case(c.name, name);
    });
    if (!name.empty() && found != recipes.rend()) {
        const size_t at = recipes.size() - 1 - static_cast<size_t>(found - recipes.rbegin());
        if (at == 0)
            return recipe_success; // the first recipe: the name stays
        chosen = at - 1;
    }
    set_cut_name(name, recipes[chosen].name, maximum_length);
    return recipe_success;
}
