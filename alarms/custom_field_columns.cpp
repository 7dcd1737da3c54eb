// Custom texts to and from the custom columns of a history row.
#include "alarms/custom_field_columns.h"

#include "foundation/split_quoted_fields.h"
#include "history/database_library.h"

#include <string>
#include <vector>

void ReadCustomFieldColumns(const _CHvADOValue* values, CPelString<64>& text, int count) {
    // The text already held stays in front, with no TAB put behind it.
    std::u16string joined(text.GetString());
    for (int index = 0; index < count; ++index) {
        CPelString<64> field;
        HvADOGetStringProperty(values[index], field);
        joined += field.GetString();
        joined += u'\t';
    }
    // Empty fields at the end vanish but inner ones keep their TAB: the values "a", "", "b", ""
    // leave "a", two TABs and "b".
    while (!joined.empty() && joined.back() == u'\t')
        joined.pop_back();
    text = std::u16string_view(joined);
}

void WriteCustomFieldColumns(const char16_t* text, int count, _CHvADOValue* values) {
    if (text == nullptr || text[0] == u'\0')
        return;
    std::vector<std::u16string> fields;
    SplitQuotedFields(text, fields, u"\t");
    // The loop runs over the columns, so surplus fields are dropped: three fields with a count of
    // 2 store the first two.
    for (int index = 0; index < count; ++index) {
        const bool present = index < static_cast<int>(fields.size()) && !fields[index].empty();
        HvADOSetString(values[index], present ? fields[index].c_str() : u" ");
    }
}
