// "PelScriptCompiler.dll": checks a script with the engine's parser. The compiled text
// is the checked source itself, which the script-run library parses again when an
// instance is made, so its lines are the source's lines. A whole script (the third
// reserved flag 1, as the global procedures are compiled) has every procedure it calls
// checked here; a fragment (the flag 0, a text that runs after the global procedures'
// source) may call procedures it does not define, which the run then resolves.
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "siblings/scriptrun/script_libraries.h"

#include <cstdlib>
#include <cstring>

namespace {

int32_t compile_script(uint32_t, const char16_t* language, const char16_t* source,
                       char16_t** compiled, uint32_t, uint32_t whole_script, uint32_t,
                       int32_t* error_code, char16_t* error_text, int32_t error_text_size,
                       int32_t* error_line, uint32_t, uint32_t, uint32_t) {
    if (compiled != nullptr)
        *compiled = nullptr;
    CScriptError error;
    if (language == nullptr || !SameScriptName(language, u"VBScript")) {
        error = CScriptError{
            script_error_code::not_supported, u"The script language is not supported", 0, {}};
    } else if (source == nullptr || compiled == nullptr) {
        error = CScriptError{script_error_code::invalid_call, u"No script to compile", 0, {}};
    } else {
        try {
            CScriptExpressions& expressions = RuntimeScriptExpressions();
            CScriptFunctionCheck is_function;
            if (whole_script != 0)
                is_function = [&expressions](std::u16string_view name) {
                    return expressions.is_function(name);
                };
            ParseScript(source, is_function);
            const size_t length = std::char_traits<char16_t>::length(source);
            auto* copy = static_cast<char16_t*>(std::malloc((length + 1) * sizeof(char16_t)));
            if (copy == nullptr)
                return 0;
            std::memcpy(copy, source, (length + 1) * sizeof(char16_t));
            *compiled = copy;
            return 1;
        } catch (const CScriptFailure& failure) {
            error = failure.error();
        }
    }
    if (error_code != nullptr)
        *error_code = error.code;
    if (error_line != nullptr)
        *error_line = error.line;
    if (error_text != nullptr && error_text_size > 0) {
        const size_t room = static_cast<size_t>(error_text_size) - 1;
        const size_t length = std::min(room, error.description.size());
        std::memcpy(error_text, error.description.data(), length * sizeof(char16_t));
        error_text[length] = 0;
    }
    return 0;
}

} // namespace

void RegisterScriptCompilerLibrary() {
    platform::register_module(
        u"PelScriptCompiler.dll",
        {{"PSCCompileScript", 0, platform::to_entry_point<PSCCompileScriptForm>(&compile_script)}});
}

void RegisterScriptLibraries() {
    RegisterScriptRunLibrary();
    RegisterScriptCompilerLibrary();
}
