// Fuzz target: any bytes as the value list of DBINSERT and DBUPDATE and as a column list.
// The split never crashes or reads out of bounds; an accepted list gives trimmed pieces
// that split again to themselves when joined with commas; a column list gives trimmed
// names without commas.
#include "history/sql_arguments.h"
#include "script/math_conversions.h"
#include "script/math_value.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::u16string text_of(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    if (size % 2 == 1)
        text.push_back(static_cast<char16_t>(data[size - 1]));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::u16string text = text_of(data, size);
    std::vector<std::u16string> values;
    if (SplitValueList(text, values)) {
        if (values.empty())
            std::abort();
        std::u16string joined;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] != trimmed(values[i]))
                std::abort();
            joined += (i == 0 ? u"" : u",") + values[i];
        }
        std::vector<std::u16string> again;
        // A list of empty pieces only ("," joined) may trim to nothing.
        if (SplitValueList(joined, again) ? again != values : !trimmed(joined).empty())
            std::abort();
    } else if (!values.empty()) {
        std::abort();
    }

    CMathValue argument{};
    SetMathText(argument, text);
    std::vector<std::u16string> columns;
    if (!read_column_list(argument, columns))
        std::abort();
    for (const std::u16string& column : columns) {
        if (column.empty() || column != trimmed(column) ||
            column.find(u',') != std::u16string::npos)
            std::abort();
    }
    return 0;
}
