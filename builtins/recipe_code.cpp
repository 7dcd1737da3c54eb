// The messages of the recipe codes.
#include "builtins/recipe_code.h"

#include "foundation/resource_strings.h"

namespace {
// Turns a recipe code into its string-table text by offset from entry 120: -13 gives entry 107,
// while codes outside -20..0 share entry 121.
constexpr int first_recipe_message = 120;
constexpr int unknown_recipe_message = 121;
} // namespace

std::u16string_view RecipeCodeMessage(int32_t code) {
    if (code >= recipe_no_file_access && code <= recipe_success)
        return ResourceString(first_recipe_message + code);
    return ResourceString(unknown_recipe_message);
}
