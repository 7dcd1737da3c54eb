// The recipe functions over the recipe template file.
#include "builtins/recipe_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/recipe_template_file.h"
#include "builtins/viewer_request.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "platform/text.h"
#include "platform/window_table.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Runs the recipe functions on one pattern: check the argument count, cut the text arguments, turn
// the file argument into a path, do the work and leave a code in the result. Load, save and delete
// each fill a local CQXRecipeFile, so nothing of a template outlives a call; stepping passes on
// just a path and a name. Selecting a recipe or unit parses no template here and instead waits for
// the viewer's answer. The state shared between calls is the pair of busy flags, one for each kind
// of selection.
constexpr size_t argument_text_max = 1024;
constexpr int tag_text_max = 1024;
constexpr size_t request_name_max = 1025;
constexpr uint32_t registered_viewer_message = 1344;
constexpr std::u16string_view recipes_folder = u"Recipes/";

// Set while a selection request of its kind waits for the viewer.
std::atomic_flag select_recipe_busy = ATOMIC_FLAG_INIT;
// A flag of its own, so that a waiting recipe selection does not turn away a unit selection.
std::atomic_flag select_unit_busy = ATOMIC_FLAG_INIT;

// The argument must exist: callers check the count with has_arguments before they ask for an
// index. Text beyond 1024 characters is dropped without an error.
std::u16string text_of_argument(CMathValue** arguments, int index) {
    std::u16string text = argument_string(*arguments[index]);
    if (text.size() > argument_text_max)
        text.resize(argument_text_max);
    return text;
}

void set_code(CMathValue* result, int32_t code) {
    set_integer_result(result, code);
    // Quality 192 goes with code 0 alone, so an error code, -9 for example, comes with quality 0.
    result->quality = code == recipe_success ? 192 : 0;
}

// The reference a unit's tag is read or written through: an indirect tag's target;
// nullopt for an empty name or one that does not resolve.
std::optional<CVar> unit_tag(const std::u16string& name) {
    CVar reference{};
    if (name.empty() || !resolve_tag_name(name, reference))
        return std::nullopt;
    // The plain name of an indirect tag refers to the pointer itself, so it is resolved again with
    // "@" before it, "Ptr" as "@Ptr". If that fails, the tag counts as unresolved although its own
    // name was found.
    if (DBIsIndirect(reference.tag) != 0 && !resolve_tag_name(u"@" + name, reference))
        return std::nullopt;
    return reference;
}

// Reads the file, unit and recipe arguments and loads the template; on a failed load the
// result holds its code with quality 0.
bool load_recipe_template_arguments(CMathValue* result, CMathValue** arguments, CQXRecipeFile& file,
                                    std::u16string& unit, std::u16string& recipe) {
    const std::u16string path = RecipeTemplatePath(text_of_argument(arguments, 0));
    unit = text_of_argument(arguments, 1);
    recipe = text_of_argument(arguments, 2);
    const int32_t code = file.Load(path);
    set_code(result, code);
    return code == recipe_success;
}

// The tag's present text is the starting point: with recipes R1, R2 and R3, R2 steps to R3 for
// next and to R1 for previous. A name that is not among the recipes starts at the first or the
// last one. At either end the name stays and the code is still 0.
void select_next_or_previous(CMathValue* result, int argument_count, CMathValue** arguments,
                             bool next) {
    if (!has_arguments(argument_count, arguments, 3))
        return set_code(result, recipe_unknown_error);
    const std::u16string file = text_of_argument(arguments, 0);
    const std::u16string tag_name = text_of_argument(arguments, 1);
    const int maximum_length = MTGetInteger(arguments[2]);
    CVar tag{};
    if (!resolve_tag_name(tag_name, tag))
        return set_code(result, recipe_unknown_error);
    char16_t current[tag_text_max + 1] = {};
    VXReadStringExt(&tag, current, tag_text_max, nullptr, nullptr);
    std::u16string name = current;
    const std::u16string path = RecipeTemplatePath(file);
    const int32_t code = next ? SelectNextRecipeName(path, name, maximum_length)
                              : SelectPreviousRecipeName(path, name, maximum_length);
    set_code(result, code);
    if (code == recipe_success && !platform::equal_ignoring_case(name, tag_name))
        VXWriteString(&tag, name.c_str(), no_sender_task);
}

// Sends the selection text to the viewer: the registered "VIEWER" program by message
// 1344 with a C-heap copy it takes over, else the request window by `kind`.
int32_t send_selection(ViewerRequestKind kind, std::u16string text) {
    // When the registered program exists, it alone is asked: a failed send gives -2 and does not
    // fall back to the request window.
    if (void* program = VXExeGetHWnd(u"VIEWER"); program != nullptr) {
        const size_t bytes = (text.size() + 1) * sizeof(char16_t);
        auto* copy = static_cast<char16_t*>(std::malloc(bytes));
        if (copy == nullptr)
            return recipe_out_of_memory;
        std::memcpy(copy, text.c_str(), bytes);
        intptr_t answer = 0;
        // Blocks without a time limit until the program answers. Once the message is delivered the
        // copy belongs to the receiver, so it must not be freed or read here afterwards.
        if (!platform::send_message(reinterpret_cast<platform::WindowHandle>(program),
                                    registered_viewer_message, 0, reinterpret_cast<intptr_t>(copy),
                                    platform::infinite_timeout, &answer)) {
            std::free(copy); // never delivered, so never taken over
            return recipe_viewer_not_active;
        }
        return static_cast<int32_t>(answer);
    }
    int32_t reply = 0;
    if (!send_viewer_text(FindViewerWindow(), kind, text, reply))
        return recipe_viewer_not_active;
    return reply;
}

void select_in_viewer(CMathValue* result, int argument_count, CMathValue** arguments,
                      std::atomic_flag& busy, ViewerRequestKind kind) {
    // Test and set are one step, so of two calls at the same time just one goes on. Each return
    // below this block must clear the flag, or the function would answer 0 with quality 0 from
    // then on.
    if (busy.test_and_set()) {
        set_integer_result(result, 0);
        result->quality = 0;
        return;
    }
    if (!has_arguments(argument_count, arguments, 3)) {
        busy.clear();
        return fail_with_zero(result);
    }
    const std::u16string path = RecipeTemplatePath(text_of_argument(arguments, 0));
    std::u16string named = u"|" + text_of_argument(arguments, 1);
    if (named.size() > request_name_max)
        named.resize(request_name_max);
    MTGetInteger(arguments[2]);
    const int32_t answer = send_selection(kind, path.substr(0, argument_text_max) + named);
    set_integer_result(result, answer);
    result->quality = 192;
    busy.clear();
}

} // namespace

std::u16string RecipeTemplatePath(std::u16string_view file) {
    const bool drive_letter = file.size() >= 2 && file[1] == u':';
    const size_t last_backslash = file.rfind(u'\\');
    // A path with a backslash but no drive letter, such as Plant\Mix.rcp, is used unchanged.
    // C:\Plant\Mix.rcp loses its folder, and both it and plain Mix.rcp become Recipes/Mix.rcp
    // under the application path.
    if (!drive_letter && last_backslash != std::u16string_view::npos)
        return std::u16string(file);
    const std::u16string_view name =
        last_backslash == std::u16string_view::npos ? file : file.substr(last_backslash + 1);
    const char16_t* application = APGetAppPath();
    std::u16string path = application != nullptr ? application : u"";
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    return path + std::u16string(recipes_folder) + std::u16string(name);
}

void BuiltinQXRecipeLoad(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return set_code(result, recipe_unknown_error);
    CQXRecipeFile file;
    std::u16string unit;
    std::u16string recipe;
    if (!load_recipe_template_arguments(result, arguments, file, unit, recipe))
        return;
    // Checked before the first write, so a template with a mismatch changes no tag.
    if (file.TypeMismatch())
        return set_code(result, recipe_type_mismatch);
    std::vector<std::u16string> tags;
    std::vector<std::u16string> values;
    std::vector<CVar> targets;
    // tags, values and targets come back parallel: index k is one ingredient in all three.
    if (const int32_t code = file.GetRecipeValues(unit, recipe, tags, values, targets); code != 0)
        return set_code(result, code);
    // The type check of the load has resolved most tags already, as this step would.
    for (size_t k = 0; k < tags.size(); ++k) {
        const std::optional<CVar> tag = targets[k].tag != 0 ? targets[k] : unit_tag(tags[k]);
        // A tag that does not resolve is passed over, and the result is still 0.
        if (tag)
            VXWriteString(&*tag, values[k].c_str(), no_sender_task);
    }
    set_code(result, recipe_success);
}

void BuiltinQXRecipeSave(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return set_code(result, recipe_unknown_error);
    CQXRecipeFile file;
    std::u16string unit;
    std::u16string recipe;
    if (!load_recipe_template_arguments(result, arguments, file, unit, recipe))
        return;
    if (file.TypeMismatch())
        return set_code(result, recipe_type_mismatch);
    // Comes after the load, so a missing template is reported as -1 even when the recipe name is
    // blank. A name of spaces alone gives -18.
    if (platform::trim_wide_space(recipe).empty())
        return set_code(result, recipe_invalid_recipe_name);
    std::vector<std::u16string> tags;
    if (file.GetUnitTags(unit, tags) != recipe_success || tags.empty())
        return set_code(result, recipe_unit_not_found);
    std::vector<std::u16string> values;
    std::vector<int> skipped;
    // An unresolved tag still adds an empty value, which keeps the later values on their own rows.
    // For three tags with the second unresolved, values may be 5, blank, 1 with skipped holding 1.
    // Rows enter skipped in ascending order, as the binary search in StoreRecipe needs.
    for (size_t row = 0; row < tags.size(); ++row) {
        const std::optional<CVar> tag = unit_tag(tags[row]);
        if (!tag) {
            values.emplace_back();
            skipped.push_back(static_cast<int>(row));
            continue;
        }
        char16_t value[tag_text_max + 1] = {};
        VXReadStringExt(&*tag, value, tag_text_max, nullptr, nullptr);
        values.emplace_back(value);
    }
    file.StoreRecipe(recipe, values, skipped);
    set_code(result, file.Save(u""));
}

void BuiltinQXRecipeDelete(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 2))
        return set_code(result, recipe_unknown_error);
    CQXRecipeFile file;
    const std::u16string path = RecipeTemplatePath(text_of_argument(arguments, 0));
    const std::u16string recipe = text_of_argument(arguments, 1);
    if (const int32_t code = file.Load(path); code != recipe_success)
        return set_code(result, code);
    // The file is rewritten only after a column was removed; an unknown name gives -18 and leaves
    // it alone. Type mismatches do not stop a deletion.
    if (const int32_t code = file.DeleteRecipe(recipe); code != recipe_success)
        return set_code(result, code);
    set_code(result, file.Save(u""));
}

void BuiltinQXRecipeSelectNextRecipe(CMathValue* result, int argument_count,
                                     CMathValue** arguments) {
    select_next_or_previous(result, argument_count, arguments, true);
}

void BuiltinQXRecipeSelectPreviousRecipe(CMathValue* result, int argument_count,
                                         CMathValue** arguments) {
    select_next_or_previous(result, argument_count, arguments, false);
}

void BuiltinQXRecipeSelectRecipe(CMathValue* result, int argument_count, CMathValue** arguments) {
    select_in_viewer(result, argument_count, arguments, select_recipe_busy,
                     ViewerRequestKind::select_recipe);
}

void BuiltinQXRecipeSelectUnit(CMathValue* result, int argument_count, CMathValue** arguments) {
    select_in_viewer(result, argument_count, arguments, select_unit_busy,
                     ViewerRequestKind::select_recipe_unit);
}

void BuiltinQXRecipeGetMessage(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 3))
        return fail_with_zero(result);
    const int32_t code = MTGetInteger(arguments[0]);
    const std::u16string tag_name = text_of_argument(arguments, 1);
    const int maximum_length = MTGetInteger(arguments[2]);
    std::u16string message(RecipeCodeMessage(code));
    // A message of 30 characters with a maximum of 10 keeps its first 10; a negative maximum
    // counts as 0 and leaves an empty text to write.
    if (maximum_length < static_cast<int>(message.size()))
        message.resize(static_cast<size_t>(std::max(maximum_length, 0)));
    CVar tag{};
    if (!resolve_tag_name(tag_name, tag))
        return fail_with_zero(result);
    VXWriteString(&tag, message.c_str(), no_sender_task);
    set_code(result, recipe_success);
}
