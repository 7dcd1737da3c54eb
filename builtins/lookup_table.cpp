// The lookup table and its three functions. The table lives in the built-in room
// (CBuiltinsRuntime), so shut-down empties it.
#include "builtins/lookup_table.h"

#include "builtins/builtin_helpers.h"
#include "builtins/builtins_runtime.h"
#include "builtins/file_name_patterns.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"

#include <vector>

// Turns a delimited file into a key-to-value map and answers look-ups from it. A load parses the
// file into a local map, then hands it to the table shared by the whole process, which swaps a
// pointer to an immutable map. Look-ups take their own reference to that map, so they need the
// lock only to copy the pointer. A failed open or read returns before the swap, while a badly
// formed line swaps in an empty map.
void CLookupTable::Replace(Rows rows) {
    // Allocated and filled before the lock is taken, and declared outside the inner block so that
    // it outlives the lock.
    std::shared_ptr<const Rows> fresh = std::make_shared<const Rows>(std::move(rows));
    {
        CSingleLock hold(lock_);
        rows_.swap(fresh);
    }
    // The old rows go here, outside the lock (or with the last reader that holds them).
}

std::optional<std::u16string> CLookupTable::Find(std::u16string_view key) const {
    std::shared_ptr<const Rows> rows;
    {
        CSingleLock hold(lock_);
        // This copy keeps the map alive even if a load replaces it during the search below.
        rows = rows_;
    }
    const auto found = rows->find(std::u16string(key));
    if (found == rows->end())
        return std::nullopt;
    // Returned as a copy, because the map may be freed once this reader lets go of it.
    return found->second;
}

namespace {

// Reads the rows of the file; -3 (no rows) at the first line with too few fields.
int32_t read_rows(CPELStdioFile& file, int32_t key_column, int32_t value_column,
                  std::u16string_view delimiters, CLookupTable::Rows& rows) {
    int32_t count = 0;
    std::vector<std::u16string> fields;
    for (std::u16string line; file.ReadString(line);) {
        SplitQuotedFields(line, fields, delimiters);
        // Columns count from 0, so column 2 needs a line of at least three fields.
        if (key_column < 0 || value_column < 0 ||
            fields.size() <= static_cast<size_t>(key_column) ||
            fields.size() <= static_cast<size_t>(value_column)) {
            // Rows already read are dropped too, so the caller installs an empty table with the
            // -3.
            rows.clear();
            return -3;
        }
        // A repeated key keeps its last value but is still counted: three lines with two equal
        // keys give 3 and a table of two entries.
        rows.insert_or_assign(fields[static_cast<size_t>(key_column)],
                              fields[static_cast<size_t>(value_column)]);
        ++count;
    }
    return count;
}

} // namespace

void BuiltinLookupLoad(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return set_integer_result(result, -2);
    const std::u16string name = argument_string(*arguments[0]);
    const int32_t key_column = MTGetInteger(arguments[1]);
    const int32_t value_column = MTGetInteger(arguments[2]);
    const std::u16string delimiters = argument_string(*arguments[3]);
    CPELStdioFile file;
    // The name is tested first, so an empty or overlong one never reaches Open.
    if (name.empty() || name.size() > file_path_limit ||
        !file.Open(name, CFile::modeRead | CFile::shareDenyNone))
        return set_integer_result(result, -2);
    CLookupTable::Rows rows;
    int32_t count = 0;
    try {
        count = read_rows(file, key_column, value_column, delimiters, rows);
    } catch (const CFileException&) {
        // A read that fails part way leaves the table as it was.
        return set_integer_result(result, -2);
    }
    BuiltinsRuntime().m_lookupTable.Replace(std::move(rows));
    set_integer_result(result, count);
}

void BuiltinLookupGet(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return set_text_result(result, u"");
    const std::u16string key = argument_string(*arguments[0]);
    const std::optional<std::u16string> value = BuiltinsRuntime().m_lookupTable.Find(key);
    // A key stored with an empty value gives the empty text; only a missing key comes back as
    // itself.
    set_text_result(result, value ? *value : key);
}

void BuiltinLookupContains(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 1))
        return set_integer_result(result, 0);
    const std::u16string key = argument_string(*arguments[0]);
    set_integer_result(result, BuiltinsRuntime().m_lookupTable.Find(key) ? 1 : 0);
}
