// Existence tests of the runtime's paths: `IsExistingFile` (declared with the text-file
// class, whose `Open` uses it) and `IsExistingFolder`. Paths may use "\" or "/" and
// match ignoring case where no exact entry exists.
//
//   if (IsExistingFolder(u"C:\\Apps\\Demo\\Hst")) { ... }
//   if (IsExistingFile(u"C:\\Apps\\Demo\\Demo.app")) { ... }
#pragma once

#include "foundation/pel_stdio_file.h" // IsExistingFile

// 1 when the path names an existing folder, else 0 (also for a null path). With "*" or
// "?" in its last component the path is a search pattern, and the answer is about the
// first entry that matches, in name order.
int IsExistingFolder(const char16_t* path);
