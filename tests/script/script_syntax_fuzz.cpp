// Fuzz target: any bytes, as UTF-16 code units, parsed as a script. The parser answers a
// module or its first error; nothing may crash, overflow the stack or read out of bounds.
#include "siblings/scriptrun/script_syntax.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string source;
    for (size_t i = 0; i + 1 < size; i += 2)
        source += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    try {
        const CScriptModule module = ParseScript(source);
        for (const CScriptProcedure& procedure : module.procedures)
            if (module.find_procedure(procedure.name) < 0)
                __builtin_trap();
    } catch (const CScriptFailure& failure) {
        if (failure.error().description.empty())
            __builtin_trap();
    }
    return 0;
}
