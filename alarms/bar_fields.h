// Field reading of the bar-separated lines of the tag lists, the class lists and the KTR
// table. The caller splits off a line's first field itself; these functions take the
// fields after it one by one. Fields end at TAB, LF, FF or "|", a run of separators
// counting as one; a field that ends in 0x02 stands for a "|" inside the text and is
// joined with the field that follows (unless another "|" follows the separator).
//
//   size_t position = line.find(u'|') + 1;
//   std::u16string name;
//   ReadBarFieldToString(line, position, name);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The next field of the line from `position` into `field`, which is empty when no field
// is left. `position` moves behind the separator that ended the field. True when a field
// was found.
bool ReadBarFieldToString(std::u16string_view line, size_t& position, std::u16string& field);

// The same into a buffer of `n` characters plus the terminator: at most n characters
// remain (the joined parts included) and the buffer is always terminated.
bool ReadBarFieldToBuffer(std::u16string_view line, size_t& position, char16_t* buffer, int n);
