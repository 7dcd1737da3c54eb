// The entry points of our database library that the table engines of the script
// functions call: the default configuration of a folder ("DatabaseDefaults.xml"), the
// opening of the table a configuration's primary half names, condition texts turned
// into criteria (siblings/ado/condition_grammar.h), time stamps from text
// (siblings/ado/time_stamp_text.h) and updates of the row last fetched.
//
//   RegisterWithTableEntryPoints(u"HalvetADO.dll", {{"HvADOClose", 0, close_entry}, ...});
#pragma once

#include "platform/module_table.h"

#include <string_view>
#include <vector>

// Registers the library with `exports` and the table engines' entry points after them.
void RegisterWithTableEntryPoints(std::u16string_view file_name,
                                  std::vector<platform::ModuleExport> exports);
