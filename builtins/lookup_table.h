// The process-wide lookup table of LookupLoad, LookupGet and LookupContains: keys and
// values of a delimited file. A load builds the new rows aside and puts them in place at
// once under the table's own lock (a leaf), so a reader meets the old rows or the new,
// never a half-built table.
//
//   CLookupTable::Rows rows{{u"K1", u"Pump"}};
//   BuiltinsRuntime().m_lookupTable.Replace(std::move(rows));
#pragma once

#include "platform/sync.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct CMathValue;

class CLookupTable {
public:
    using Rows = std::unordered_map<std::u16string, std::u16string>;

    // Puts the rows in place of the table's (keys compared exactly, case included).
    void Replace(Rows rows);
    // The value stored for the key; none when the table does not hold it.
    std::optional<std::u16string> Find(std::u16string_view key) const;

private:
    mutable CCriticalSection lock_{"LookupTable", LockRank::leaf};
    // Replaced whole, never changed in place: a reader copies the pointer under the lock
    // and reads the rows after leaving it.
    std::shared_ptr<const Rows> rows_ = std::make_shared<const Rows>();
};

// LOOKUPLOAD(file, key column, value column, delimiters): the number of rows loaded; 0
// for an empty file; -2 the file could not be opened (the table kept); -3 a line had too
// few fields, or a column is negative (the table then empty). Quality 192.
void BuiltinLookupLoad(CMathValue* result, int argument_count, CMathValue** arguments);
// LOOKUPGET(key): the key's value, or the key itself when the table does not hold it.
void BuiltinLookupGet(CMathValue* result, int argument_count, CMathValue** arguments);
// LOOKUPCONTAINS(key): 1 when the table holds the key, else 0.
void BuiltinLookupContains(CMathValue* result, int argument_count, CMathValue** arguments);
