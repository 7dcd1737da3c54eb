// Splits a delimited line into fields, with double quotes protecting delimiters: the
// field reader of translation files, recipe templates, lookup tables and user lists.
//
//   std::vector<std::u16string> fields;
//   SplitQuotedFields(u"a\t\"b\tc\"\td", fields, u"\t");   // a | b<TAB>c | d
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Empties `fields` and fills it with the fields of `text` separated by any character of
// `delimiters`. A delimiter behind a double quote that has a closing quote does not
// split, wherever the quotes stand in the field. A field that, without its trailing
// white space, is at least 2 characters long and begins and ends with a double quote
// becomes that text without its outer quotes; in every field a doubled double quote
// becomes one. An empty text gives one empty field, a text ending in a delimiter an
// empty last field. Always true (there is always at least one field).
bool SplitQuotedFields(std::u16string_view text, std::vector<std::u16string>& fields,
                       std::u16string_view delimiters);
