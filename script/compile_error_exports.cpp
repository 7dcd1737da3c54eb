// The export of the compile-error location line.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/text.h"
#include "script/compile_error_text.h"

#include <algorithm>

// Fills the caller's buffer with the one-line location of a compile error and gives 1, or gives 0
// when no line can be made. The arguments are checked first, then gathered into a
// CCompileErrorPlace, from which compile_error_location builds the text that is cut to the buffer.
int VXGenerateFormatedMessage(int flag, const char16_t* source, unsigned kind, int position,
                              int column, const char16_t* error_text, const char16_t* tag_text,
                              char16_t* buffer, int size) {
    return run_guarded(u"VXGenerateFormatedMessage", 0, [&] {
        // Without room for the terminator no line can be given.
        if (flag != 0 || buffer == nullptr || size < 1 || source == nullptr || source[0] == 0)
            return 0;
        // Emptied before the line is built, so a kind or position that gives no line leaves an
        // empty string behind.
        buffer[0] = u'\0';
        CCompileErrorPlace place;
        place.source = source;
        place.kind = kind;
        place.position = position;
        place.column = column;
        if (error_text != nullptr)
            place.error_text = error_text;
        if (tag_text != nullptr)
            place.tag_text = tag_text;
        const std::optional<std::u16string> line = compile_error_location(place);
        if (!line)
            return 0;
        // With size 10 at most 9 characters are copied and the terminator lands at index 9 at the
        // latest; a cut line still gives 1.
        const size_t length = std::min(line->size(), static_cast<size_t>(size - 1));
        std::copy_n(line->data(), length, buffer);
        buffer[length] = u'\0';
        return 1;
    });
}
