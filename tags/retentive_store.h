// The retentive store: the values of retentive tag elements saved to two files of the
// application's database folder and put back when the database is loaded again.
// "retentiv.txt" holds one reference text per line; line k names the element whose
// value is record k of "retentiv.bin", a file of 100-byte records (the value as UTF-16
// text, at most 50 characters, zero-filled, "|" and line ends escaped). Writes only
// queue the element; the clock tick and the close flush the queue. Callers hold
// RuntimeLock.
//
//   QueueRetentiveWrite(database, var);   // after a write of a retentive tag
//   FlushRetentiveValues(database);       // once a second
#pragma once

#include "exports/types.h"
#include "tags/tag_value.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

class CTagValue;
class CVoxDatabase;

inline constexpr size_t retentive_record_size = 100;
inline constexpr size_t retentive_value_length = 50;
using CRetentiveRecord = std::array<unsigned char, retentive_record_size>;

// The record of a value text: its first 50 characters in UTF-16LE, zero-filled. A "|",
// CR or LF takes two characters, "|" and the code U+FDD0, U+FDD1 or U+FDD2; a character
// that does not fit whole is left out with the rest of the text.
CRetentiveRecord EncodeRetentiveRecord(std::u16string_view text);
// The value text of a record: its characters up to the first zero (at most 50), cut at
// the first CR, LF or "|" that is not followed by a code; "|" with a code gives the
// character of the code.
std::u16string DecodeRetentiveRecord(const CRetentiveRecord& record);
// The text a cell is saved as: the cell's text form, except that a real is written in
// the shortest form that reads back as the same double (old "%f" records still load).
std::u16string RetentiveValueText(const CTagValue& cell);

// Puts the element the reference resolves to (indirection followed, index fixed) on
// the pending list once; nothing when it does not resolve.
void QueueRetentiveWrite(CVoxDatabase& database, const CVar& var);
// Puts an element already resolved on the pending list, unless its cell is marked as
// waiting there. The entry is the element's resolved copy, which resolves to the cell
// marked here, so the flush clears the mark of that very cell.
inline void QueueRetentiveElement(CVoxDatabase& database, const CResolvedElement& element) {
    if ((element.cell->state_flags & CTagValue::retentive_pending_flag) != 0)
        return;
    element.cell->state_flags |= CTagValue::retentive_pending_flag;
    database.RetentivePending().Add(element.var);
}
// Saves the pending elements into "retentiv.bin", giving an element its record on its
// first save. When "retentiv.bin" cannot be opened nothing is written to either file
// and the list waits for the next flush; an element whose record could not be written
// stays pending.
void FlushRetentiveValues(CVoxDatabase& database);
// Appends the reference's text as the next line of "retentiv.txt" and gives the cell
// that record number; false (the cell keeps 0) when the file cannot be written.
bool AppendRetentiveReference(CVoxDatabase& database, const CVar& resolved, CTagValue& cell);
