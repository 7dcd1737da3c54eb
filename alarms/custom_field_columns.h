// The custom texts of a history record (fields joined by TAB) and the row values of its
// custom columns, shared by the alarm and the event history databases.
//
//   WriteCustomFieldColumns(item.CustomText.GetString(), count, values + first_custom);
#pragma once

#include "foundation/pel_string.h"
#include "platform/database_library_forms.h"

// Appends the text of each of the `count` values and a TAB to `text`, then trims the
// trailing TABs.
void ReadCustomFieldColumns(const _CHvADOValue* values, CPelString<64>& text, int count);
// Leaves the values as they are when `text` is empty; otherwise stores field i of the
// TAB-separated text into value i, one blank for a field that is empty or missing.
void WriteCustomFieldColumns(const char16_t* text, int count, _CHvADOValue* values);
