// Fuzz target: any condition text over any column list and types, and any time-stamp
// text. The input is: a byte with the column count (low 3 bits), then per column a type
// byte and a name of (length byte) bytes, then the condition as UTF-16LE. A condition
// gives either entries that are all filled (known codes, columns in the list) or exactly
// one unfilled entry; reading is repeatable. A time-stamp text that reads gives a time
// whose text reads back to the same time.
#include "siblings/ado/condition_grammar.h"
#include "siblings/ado/time_stamp_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool known_code(int32_t code) {
    return code == hvado_equal || (code >= hvado_less && code <= hvado_greater_or_equal) ||
           (code >= hvado_or && code <= hvado_close_bracket);
}

void check_criteria(const std::vector<_CHvADOCriteria>& entries, size_t columns) {
    if (entries.size() == 1 && entries[0].code == hvado_not_filled)
        return;
    for (const _CHvADOCriteria& entry : entries) {
        if (!known_code(entry.code))
            std::abort();
        const bool comparison = entry.code <= hvado_greater_or_equal;
        if (comparison && (entry.column < 0 || static_cast<size_t>(entry.column) >= columns ||
                           entry.operand.type == hvado_empty))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    const auto next = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    const int count = next() & 7;
    std::vector<std::u16string> names(static_cast<size_t>(count));
    std::vector<CConditionColumn> columns;
    for (int i = 0; i < count; ++i) {
        const int32_t type = next() % 7;
        const int length = next() % 16;
        for (int j = 0; j < length && at < size; ++j)
            names[static_cast<size_t>(i)] += static_cast<char16_t>(next());
        columns.push_back({names[static_cast<size_t>(i)], type});
    }
    std::u16string condition;
    for (; at + 1 < size; at += 2)
        condition += static_cast<char16_t>(data[at] | (data[at + 1] << 8));

    const std::vector<_CHvADOCriteria> entries = generate_criteria(condition, columns);
    check_criteria(entries, columns.size());
    const std::vector<_CHvADOCriteria> again = generate_criteria(condition, columns);
    if (again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (again[i].code != entries[i].code || again[i].column != entries[i].column)
            std::abort();
    }

    FILETIME utc{};
    if (parse_local_time_stamp(condition, utc)) {
        FILETIME back{};
        if (!parse_local_time_stamp(format_local_time_stamp(utc), back))
            std::abort();
        FILETIME twice{};
        if (!parse_local_time_stamp(format_local_time_stamp(back), twice) ||
            twice.dwLowDateTime != back.dwLowDateTime ||
            twice.dwHighDateTime != back.dwHighDateTime)
            std::abort();
    }
    return 0;
}
