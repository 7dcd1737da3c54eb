// The recipe functions: load a recipe of a template into a unit's tags, save a unit's
// tag values as a recipe, delete a recipe, step a tag holding a recipe name to the next
// or previous recipe, ask the viewer to select a recipe or a unit, and the message of a
// recipe code. Every result is an integer: 0, a RecipeCode (builtins/recipe_code.h) with
// quality 0, or what the viewer answered. Each call loads the template afresh.
//
//   QXRECIPELOAD("Mix.rcp", "U1", "R2")     // 0: the tags of unit U1 hold recipe R2
//   QXRECIPEGETMESSAGE(-13, "Msg", 80)      // the message of -13 into Msg
#pragma once

#include <string>
#include <string_view>

struct CMathValue;

// The template's path for a file argument: the name after the last "\" in the
// application's Recipes folder when the argument has a drive letter or no "\", else the
// argument as it stands.
std::u16string RecipeTemplatePath(std::u16string_view file);

// QXRECIPELOAD(file, unit, recipe), QXRECIPESAVE(file, unit, recipe),
// QXRECIPEDELETE(file, recipe).
void BuiltinQXRecipeLoad(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinQXRecipeSave(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinQXRecipeDelete(CMathValue* result, int argument_count, CMathValue** arguments);
// QXRECIPESELECTNEXTRECIPE(file, "tag", maximum length) and the previous one: the tag's
// recipe name becomes the next (previous) recipe's; -100 for a tag that does not resolve.
void BuiltinQXRecipeSelectNextRecipe(CMathValue* result, int argument_count,
                                     CMathValue** arguments);
void BuiltinQXRecipeSelectPreviousRecipe(CMathValue* result, int argument_count,
                                         CMathValue** arguments);
// QXRECIPESELECTRECIPE(file, name, unused) and QXRECIPESELECTUNIT(file, name, unused):
// the viewer's answer to "<path>|<name>" (the registered "VIEWER" program by message 1344,
// else the request window by kinds 23 and 24); -2 without a viewer. A call made while
// one of the same function is waiting for the viewer gives 0 with quality 0.
void BuiltinQXRecipeSelectRecipe(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinQXRecipeSelectUnit(CMathValue* result, int argument_count, CMathValue** arguments);
// QXRECIPEGETMESSAGE(code, "tag", maximum length): 0 when the message (cut to the
// length) was written; 0 with quality 0 for a tag that does not resolve.
void BuiltinQXRecipeGetMessage(CMathValue* result, int argument_count, CMathValue** arguments);
