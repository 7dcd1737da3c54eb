// Fuzz target: the first byte chooses the expansion's flags, the rest (one character a
// byte, up to the first NUL) is the text, expanded over a small tag database into
// destinations of 1, 4, 37 and 3000 characters. Each result must be terminated within
// its destination and leave the characters behind it untouched; a text without "{" must
// come back as it stands (cut to the destination); and the tag listing must never
// count more tags than it was given room for.
#include "tests/script/fuzz_sample_database.h"
#include "tests/support/fuzz_input_file.h"

#include "exports/vx.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "script/script_runtime.h"
#include "script/text_expansion.h"
#include "tags/tag_list_reader.h"
#include "tags/tags_runtime.h"
#include "tags/vox_database.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char16_t guard = 0xBEEF;
constexpr size_t guard_length = 8;

void check_expansion(const std::u16string& text, uint8_t flags, int size) {
    CExpansionOptions options;
    options.no_fill = flags & 1;
    options.mark_bad = (flags >> 1) & 1;
    options.field_marks = (flags >> 2) & 1;
    options.use_decimal_points = (flags >> 3) & 1;
    options.decimals = (flags >> 4) & 1 ? (flags >> 5) : -1;
    std::vector<char16_t> out(static_cast<size_t>(size) + guard_length, guard);
    if (ExpandExpressionFields(text.c_str(), out.data(), size, options) != 1)
        std::abort();
    const std::u16string_view written(out.data(), static_cast<size_t>(size));
    const size_t end = written.find(u'\0');
    if (end == std::u16string_view::npos || end > static_cast<size_t>(size - 1))
        std::abort();
    for (size_t i = static_cast<size_t>(size); i < out.size(); ++i) {
        if (out[i] != guard)
            std::abort();
    }
    if (text.find(u'{') == std::u16string::npos &&
        written.substr(0, end) !=
            std::u16string_view(text).substr(0, static_cast<size_t>(size - 1)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = open_fuzz_sample_database();
    if (!ready)
        std::abort();
    if (size == 0)
        return 0;
    std::u16string text(data + 1, data + size);
    text = text.substr(0, text.find(u'\0'));
    for (int destination : {1, 4, 37, 3000})
        check_expansion(text, data[0], destination);
    CVar vars[3];
    int count = -1;
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        GetVarsInString(text.c_str(), vars, 3, &count, nullptr);
    }
    if (count < 0 || count > 3)
        std::abort();
    return 0;
}
