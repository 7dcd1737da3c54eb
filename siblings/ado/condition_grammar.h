// The condition texts of the database library, as scripts write them, and the criteria
// entries they become. The grammar:
//
//   condition  := blank | or-list
//   or-list    := and-list { OR and-list }
//   and-list   := term { AND term }
//   term       := "(" or-list ")" | comparison
//   comparison := column operator value
//   operator   := "=" | "<" | "<=" | ">" | ">="
//   column     := a name of the column list, ignoring case: letters, digits and "_", or
//                 any text in double quotes (inner quotes doubled) for names with blanks
//   value      := number | 'text' (inner quotes doubled) | TRUE | FALSE
//
// AND, OR, TRUE and FALSE are taken in any letter case; blanks separate tokens. A value
// must suit its column: a boolean column takes TRUE, FALSE or a number; an integer or
// real column a number (TRUE and FALSE as 1 and 0); a text column a 'text' or a number
// (kept as written); a time-stamp column a 'text' that parse_local_time_stamp reads
// (siblings/ado/time_stamp_text.h).
//
// The entries come in written order: comparisons (column, operator code, operand),
// AND 12, OR 11, "(" 13 and ")" 14. A blank condition gives no entries. A text that does
// not parse, names a column not in the list or gives a value its column cannot take gives
// exactly one entry with operator -1 (the mark of an entry not filled), which every
// query, update and delete refuses: a broken condition never means "every row".
//
//   std::vector<_CHvADOCriteria> criteria =
//       generate_criteria(u"Count >= 3 AND (Tag = 'A' OR Tag = 'B')", columns);
#pragma once

#include "platform/database_library_forms.h"

#include <string>
#include <string_view>
#include <vector>

struct CConditionColumn {
    std::u16string_view name;
    int32_t type = hvado_text;
};

std::vector<_CHvADOCriteria> generate_criteria(std::u16string_view condition,
                                               const std::vector<CConditionColumn>& columns);
