// The script libraries as their callers reach them: registered in the module table under
// their names with every entry point, the compiler's answer and first error with its
// line, and the value record's layout that the engine reads.
#include "platform/module_table.h"
#include "platform/script_library_forms.h"
#include "script/math_value.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace {

// The module name comes as a full path here, as a bare lower-case name below and in mixed case in
// compile(), so the lookup must ignore both folder and letter case.
TEST(ScriptLibraries, BothLibrariesAreRegisteredWithTheirEntryPoints) {
    const platform::ModuleHandle run = platform::load_module(u"C:\\Product\\bin\\PelScriptRun.dll");
    // A zero handle ends the test here, because the entry point lookups below would have no module
    // to search.
    ASSERT_NE(run, 0u);
    for (const char* name :
         {"PSRCreateScriptRunInternal", "PSRStartScript", "PSRDestroyScriptRunInternal",
          "PSRSetCallbackOnError", "PSRGetDispID", "PSRInvoke"})
        EXPECT_NE(platform::get_entry_point(run, name), nullptr) << name;
    platform::free_module(run);
    const platform::ModuleHandle compiler = platform::load_module(u"pelscriptcompiler.dll");
    ASSERT_NE(compiler, 0u);
    EXPECT_NE(platform::get_entry_point(compiler, "PSCCompileScript"), nullptr);
    platform::free_module(compiler);
}

// Holds copies of what one compiler call hands back, so a test can read them after the buffers and
// the module handle are gone.
struct CompileOutcome {
    int32_t answer = 0;
    std::u16string compiled;
    int32_t code = 0;
    int32_t line = 0;
    std::u16string text;
};

// Loads the library, makes one call through the typed entry point and releases the library again.
// text_size is the room for the error text that the compiler is told of, in characters; it must
// stay within the 1024 of the local buffer.
CompileOutcome compile(const char16_t* language, const char16_t* source, int32_t text_size = 1024,
                       uint32_t whole_script = 1) {
    const platform::ModuleHandle library = platform::load_module(u"PelScriptCompiler.dll");
    auto* entry = platform::from_entry_point<PSCCompileScriptForm>(
        platform::get_entry_point(library, "PSCCompileScript"));
    CompileOutcome outcome;
    // Starts as null, so a call that hands back no compiled text is recognised below and leaves
    // outcome.compiled empty.
    char16_t* compiled = nullptr;
    char16_t text[1024] = {};
    outcome.answer = entry(0, language, source, &compiled, 0, whole_script, 1, &outcome.code, text,
                           text_size, &outcome.line, 0, 0, 0);
    // The compiled text belongs to the caller and is released with std::free, so it has to be
    // copied first.
    if (compiled != nullptr) {
        outcome.compiled = compiled;
        std::free(compiled);
    }
    outcome.text = text;
    platform::free_module(library);
    return outcome;
}

TEST(ScriptLibraries, TheCompilerChecksTheBlocksAndReportsTheFirstError) {
    const CompileOutcome good = compile(u"vbscript", u"Sub A()\r\n $T = 1\r\nEnd Sub\r\n");
    EXPECT_EQ(good.answer, 1);
    EXPECT_EQ(good.compiled, u"Sub A()\r\n $T = 1\r\nEnd Sub\r\n");

    const CompileOutcome bad =
        compile(u"VBScript", u"Sub A()\r\n If 1 Then\r\n Next\r\n Loop\r\nEnd Sub\r\n");
    EXPECT_EQ(bad.answer, 0);
    EXPECT_TRUE(bad.compiled.empty());
    EXPECT_EQ(bad.line, 3);
    EXPECT_EQ(bad.code, 1003);
    EXPECT_EQ(bad.text, u"'Next' without 'For'");

    // Room for 6 characters holds five of the message and the terminator, hence "Expec".
    const CompileOutcome cut = compile(u"VBScript", u"Sub A()\r\n", 6);
    EXPECT_EQ(cut.text, u"Expec") << "the text is cut to its buffer";

    const CompileOutcome other = compile(u"JScript", u"");
    EXPECT_EQ(other.answer, 0);
    EXPECT_EQ(other.text, u"The script language is not supported");
}

// A fragment runs after the global procedures' source, so the procedures it calls are
// resolved by the run; a whole script must define them.
TEST(ScriptLibraries, AFragmentMayCallProceduresItDoesNotDefine) {
    const char16_t* source = u"Call Elsewhere(1)\r\n";
    // Both calls compile the same source and differ only in whole_script, so the differing answers
    // come from that flag alone.
    const CompileOutcome whole = compile(u"VBScript", source);
    EXPECT_EQ(whole.answer, 0);
    EXPECT_EQ(whole.text, u"Sub or Function not defined: 'Elsewhere'");
    const CompileOutcome fragment = compile(u"VBScript", source, 1024, 0);
    EXPECT_EQ(fragment.answer, 1);
    EXPECT_EQ(compile(u"VBScript", u"If Then\r\n", 1024, 0).answer, 0) << "syntax is checked";
}

} // namespace
