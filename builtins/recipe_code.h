// The result codes of the recipe template operations and of the recipe functions, and
// the message of each (entries 100-121 of the string table).
//
//   RecipeCodeMessage(recipe_type_mismatch)   // "Type of tagname mismatches ..."
#pragma once

#include <cstdint>
#include <string_view>

enum RecipeCode : int32_t {
    recipe_success = 0,
    recipe_no_template = -1,
    recipe_viewer_not_active = -2,
    recipe_out_of_memory = -3,
    recipe_line_too_long = -4,
    recipe_truncated_line = -5,
    recipe_not_a_template = -6,
    recipe_expecting_unit_or_recipe = -7,
    recipe_no_units = -8,
    recipe_recipe_not_found = -9,
    recipe_unit_not_found = -10,
    recipe_units_after_recipes = -11,
    recipe_expecting_type_word = -12,
    recipe_type_mismatch = -13,
    recipe_invalid_discrete_value = -14,
    recipe_temporary_file_failed = -15,
    recipe_write_error = -16,
    recipe_user_did_not_select = -17,
    recipe_invalid_recipe_name = -18,
    recipe_template_in_use = -19,
    recipe_no_file_access = -20,
    recipe_unknown_error = -100,
};

// The message of the code: string-table entry 120 + code for -20..0, else entry 121.
std::u16string_view RecipeCodeMessage(int32_t code);
