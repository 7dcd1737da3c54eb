// The four fixed name lists of the function catalogue: the ODBC functions, the
// functions the embedded (CE) runtime does not have, and the two sets a web viewer
// leaves out. Upper case, compared ignoring case, searched front to back; they never
// change, so they are read without a lock.
//
//   if (list_holds(OdbcFunctionNames, u"odbcopen")) { ... }
#pragma once

#include <array>
#include <span>
#include <string_view>

extern const std::array<std::u16string_view, 28> OdbcFunctionNames;
extern const std::array<std::u16string_view, 107> CeUnavailableFunctionNames;
// FOR and CHANGED are operator words of the language, not catalogue names.
extern const std::array<std::u16string_view, 48> ViewerWebExcludedFunctionsSet1;
extern const std::array<std::u16string_view, 20> ViewerWebExcludedFunctionsSet2;

// Whether the list holds the name, case ignored.
bool list_holds(std::span<const std::u16string_view> list, std::u16string_view name);
