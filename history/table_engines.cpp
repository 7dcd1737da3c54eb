// The table engines over the database library's wrappers. Every handle lives in a
// CEngineTable, which ends its query and closes it whatever path leaves the engine; the
// criteria and row buffers are vectors of the call.
#include "history/table_engines.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "history/database_library.h"
#include "platform/text.h"

#include <algorithm>

namespace {

constexpr int engine_sender_task = -1;
// Texts read from a row or a tag: at most 1025 characters.
constexpr int text_buffer_size = 1026;
// The largest literal index a reference holds.
constexpr int largest_element = 32768;

// One open table of an engine; closed when it goes.
class CEngineTable {
public:
    CEngineTable() = default;
    // Two objects holding the same handle would both close it, so copying is off.
    CEngineTable(const CEngineTable&) = delete;
    CEngineTable& operator=(const CEngineTable&) = delete;
    ~CEngineTable() {
        // The handle is null when Open was not called or failed, and then there is nothing to end
        // or close.
        if (handle_ != nullptr) {
            HvADOEndQuery(handle_);
            HvADOClose(handle_);
        }
    }

    // Opens `table` on the defaults, on the secondary database for selector 1; `create`
    // makes a missing table. False when it did not open.
    bool Open(int selector, std::u16string_view table, bool create,
              const CTableColumnList& columns) {
        const char16_t* folder = APGetAppConfigPath();
        HvADODBConfig config;
        HvADOLoadDefaultDBConfigEx(config, folder);
        // Puts the secondary database's settings in the primary place. This must come before the
        // lines below: done after them, the copy would overwrite the table name and the creation
        // flag.
        if (selector == 1)
            config.primary = config.secondary;
        config.primary.use_defaults = 0;
        config.primary.table_name.assign(table);
        config.primary.create_missing_table = create ? 1 : 0;
        config.primary.setting1012 = 0;
        config.secondary_defaults_setting = 0;
        config.secondary.use_defaults = 0;
        // These pointers refer to the strings in columns.names, so the list must stay unchanged
        // until the open call has returned.
        std::vector<const char16_t*> names;
        for (const std::u16string& name : columns.names)
            names.push_back(name.c_str());
        // count() is the shorter of the two lists, so neither array is read past its end. An
        // object is opened once: a second Open would replace the handle without closing the first.
        handle_ = HvADOOpenEx(config, folder, columns.count(), names.data(), columns.types.data());
        return handle_ != nullptr;
    }
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
};

std::vector<_CHvADOCriteria> criteria_of(std::u16string_view condition,
                                         const CTableColumnList& columns) {
    std::vector<const char16_t*> names;
    for (const std::u16string& name : columns.names)
        names.push_back(name.c_str());
    // The copy gives the call a zero-terminated text; a view need not end in a zero.
    const std::u16string text(condition);
    std::vector<_CHvADOCriteria> criteria;
    HvADOGenerateCriterias(text.c_str(), columns.count(), names.data(), columns.types.data(),
                           criteria);
    return criteria;
}

// Callers tell three results apart: below zero the query failed, zero means no row matched, above
// zero is the count of rows. A row_limit of 1 is used where only the answer matters, not the rows.
int query(void* handle, const std::vector<_CHvADOCriteria>& criteria, int row_limit = 0) {
    return HvADOQuery(handle, 0, nullptr, static_cast<int>(criteria.size()), criteria.data(), 0,
                      nullptr, row_limit);
}

// The two tables of a transfer queried: the source with the condition, the target only
// to see that it answers (one row at most). 0 when both answered with source rows, else
// the transfer's code.
int open_transfer(int direction, std::u16string_view first, std::u16string_view second,
                  std::u16string_view condition, const CTableColumnList& columns,
                  CEngineTable& first_table, CEngineTable& second_table, void*& source,
                  void*& target) {
    if (!first_table.Open(0, first, false, columns) ||
        !second_table.Open(1, second, false, columns))
        return -1;
    // The databases stay fixed and only the roles swap: the first table is always opened with
    // selector 0 and the second with selector 1. Both handles still belong to the caller's
    // CEngineTable objects and are valid only as long as those live.
    source = direction == 0 ? first_table.handle() : second_table.handle();
    target = direction == 0 ? second_table.handle() : first_table.handle();
    // Both queries run before either result is judged, so a target that fails gives -1 even when
    // the source has no matching row.
    const int source_rows = query(source, criteria_of(condition, columns));
    const int target_rows = query(target, {}, 1);
    if (source_rows < 0 || target_rows < 0)
        return -1;
    if (source_rows == 0)
        return -2;
    // Only the target's probe is ended. The source query stays open, because the callers step
    // through its rows with HvADONext.
    HvADOEndQuery(target);
    // Above zero at this point. The callers hand a negative value straight back as their own
    // result, and TransferTableRows returns this count.
    return source_rows;
}

// The key column's criterion equal to the row's value; an empty value matches an empty
// column. Texts are compared whole.
_CHvADOCriteria key_criterion(int column, const _CHvADOValue& value) {
    _CHvADOCriteria criterion;
    // The choice follows the type the row's value carries, not the type declared for the column,
    // so a value without one of these types reaches the default branch.
    switch (value.type) {
    case hvado_boolean:
        HvADOSetBoolCriteria(criterion, column, value.integer);
        break;
    case hvado_integer:
        HvADOSetIntCriteria(criterion, column, hvado_equal, value.integer);
        break;
    case hvado_double:
        HvADOSetDoubleCriteria(criterion, column, value.real);
        break;
    case hvado_text:
        HvADOSetStringCriteria(criterion, column, value.text.c_str());
        break;
    case hvado_time_stamp:
        HvADOSetTSCriteria(criterion, column, hvado_equal, value.time);
        break;
    // No typed setter fits here, so only the column and the equal comparison are set and the rest
    // of the criterion stays as constructed.
    default:
        criterion.column = column;
        criterion.code = hvado_equal;
        break;
    }
    return criterion;
}

// The reference of the tag an engine writes or reads, at its first element.
struct CTagElements {
    CVar reference{};
    int element = 0;
    int size = 0; // the array size N: elements 0..N-1 are stepped through

    explicit CTagElements(std::u16string_view tag_name) {
        const std::u16string name(tag_name);
        // A name that gives no tag leaves a cleared reference, which resolved() reports as false,
        // so the engines neither read nor write through it.
        if (DBGetVarExt(&reference, name.c_str(), nullptr) == 0 || reference.tag == 0) {
            reference = CVar{};
            return;
        }
        DBGetTagSize(reference.tag, &size);
        // The sign of the index tells the two forms apart. A positive index is the number of
        // another tag; zero or a negative one is a literal element stored negated, so -5 means
        // element 5.
        if (reference.index > 0) {
            // An index tag's current value, taken once as a literal start.
            CVar index_tag{};
            index_tag.tag = static_cast<uint16_t>(reference.index);
            // The low ten bits of the offset are added to the index tag's value: a value of 7 with
            // an offset of 2 starts at element 9.
            element = VXReadIntExt(&index_tag, nullptr, nullptr) + (reference.offset & 0x3ff);
            // member() copies this reference, so the offset that is now part of `element` must not
            // travel along with each copy.
            reference.offset = 0;
        } else {
            element = -reference.index;
        }
    }
    // Must hold before member() is used, since that narrows the negated element to 16 bits: -32768
    // still fits, -32769 would not. It also rejects a negative value read from an index tag.
    bool resolved() const {
        return reference.tag != 0 && element >= 0 && element <= largest_element;
    }
    // The reference of the current element's member.
    CVar member(int32_t number) const {
        CVar at = reference;
        at.index = static_cast<int16_t>(-element);
        // Only the low 13 bits are replaced by the member number; the upper three keep what the
        // tag name gave. A field of 0x2001 with number 5 becomes 0x2005.
        at.member = static_cast<uint16_t>((at.member & ~0x1fffu) |
                                          (static_cast<uint32_t>(number) & 0x1fffu));
        return at;
    }
    // Steps to the next element; false when it would be N or beyond.
    bool step() {
        // The element moves on even when the answer is false. With size 3 and element 1, the first
        // step gives 2 and true, the second gives 3 and false. With size 0 or 1 and element 0, the
        // first step already ends the run.
        ++element;
        return element < size && element <= largest_element;
    }
};

_CHvADOValue value_from_text(int32_t type, const std::u16string& text) {
    _CHvADOValue value;
    switch (type) {
    case hvado_boolean:
        HvADOSetBool(value, platform::text_to_long(text));
        break;
    case hvado_integer:
        HvADOSetInt(value, platform::text_to_long(text));
        break;
    case hvado_double:
        HvADOSetDouble(value, platform::text_to_double(text));
        break;
    case hvado_text:
        HvADOSetString(value, text.c_str());
        break;
    case hvado_time_stamp:
        HvADOSetTSFromStr(value, text.c_str());
        break;
    // A type code without a case leaves the value as constructed, so the column still has its
    // place in the row.
    default:
        break;
    }
    return value;
}

// The tag element's member read by the column's type; a time stamp stays empty.
_CHvADOValue value_from_tag(int32_t type, const CVar& member) {
    _CHvADOValue value;
    switch (type) {
    case hvado_boolean:
        HvADOSetBool(value, VXReadBoolExt(&member, nullptr, nullptr));
        break;
    case hvado_integer:
        HvADOSetInt(value, VXReadInt(&member));
        break;
    case hvado_double: {
        // Starts at zero so that a read that stores nothing gives 0 instead of an undefined
        // number.
        double real = 0.0;
        VXReadDoubleExt(&member, &real, nullptr, nullptr);
        HvADOSetDouble(value, real);
        break;
    }
    case hvado_text: {
        // Zeroed for the same reason: a read that stores nothing gives an empty text.
        char16_t buffer[text_buffer_size] = {};
        VXReadStringExt(&member, buffer, text_buffer_size, nullptr, nullptr);
        HvADOSetString(value, buffer);
        break;
    }
    default:
        break;
    }
    return value;
}

} // namespace

int TransferTableRows(int direction, std::u16string_view first, std::u16string_view second,
                      std::u16string_view condition, const CTableColumnList& columns) {
    // These two objects own the handles and close them on return; `source` and `target` below only
    // borrow them.
    CEngineTable first_table, second_table;
    void *source = nullptr, *target = nullptr;
    const int source_rows = open_transfer(direction, first, second, condition, columns, first_table,
                                          second_table, source, target);
    if (source_rows < 0)
        return source_rows;
    std::vector<_CHvADOValue> row(static_cast<size_t>(columns.count()) + 1);
    bool added = false;
    // A row the target does not take is passed over and the copy goes on. The result is still the
    // count of source rows: with five matching rows of which two were added, it is 5.
    while (HvADONext(source, row.data()) != 0) {
        if (HvADOAdd(target, row.data()) == 1)
            added = true;
    }
    return added ? source_rows : -1;
}

int TransferTableUpdate(int direction, std::u16string_view first, std::u16string_view second,
                        std::u16string_view condition, const CTableColumnList& columns,
                        const std::vector<std::u16string>& key_names, int stop_flag) {
    // Tested before a table is opened. Without a key the criteria would be empty and nothing would
    // tie an update to its source row.
    if (key_names.empty())
        return -1;
    CEngineTable first_table, second_table;
    void *source = nullptr, *target = nullptr;
    const int source_rows = open_transfer(direction, first, second, condition, columns, first_table,
                                          second_table, source, target);
    if (source_rows < 0)
        return source_rows;
    std::vector<int> keys;
    // Turns the key names into column positions. A name given twice repeats the same comparison,
    // which changes nothing since the comparisons are joined by AND.
    for (const std::u16string& key : key_names) {
        int found = -1;
        for (int i = 0; i < columns.count(); ++i) {
            if (platform::equal_ignoring_case(columns.names[i], key))
                found = i; // the last match counts
        }
        // Reached only after the tables have opened and the source has rows, so for an unknown key
        // the -2 of an empty source comes first.
        if (found < 0)
            return -1;
        keys.push_back(found);
    }
    // The key columns are left out of the update, because the criteria already require them to
    // equal the source row's values.
    std::vector<int32_t> set_columns;
    for (int i = 0; i < columns.count(); ++i) {
        if (std::find(keys.begin(), keys.end(), i) == keys.end())
            set_columns.push_back(i);
    }
    std::vector<_CHvADOValue> row(static_cast<size_t>(columns.count()) + 1);
    std::vector<_CHvADOValue> values(set_columns.size());
    std::vector<_CHvADOCriteria> criteria;
    bool updated = false;
    while (HvADONext(source, row.data()) != 0) {
        criteria.clear();
        // Comparisons and connectives alternate in the list, so two keys give three entries: the
        // first key, AND, the second key. The list is rebuilt for each source row from that row's
        // key values.
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k > 0) {
                criteria.emplace_back();
                HvADOSetCriteria(criteria.back(), hvado_and);
            }
            criteria.push_back(key_criterion(keys[k], row[keys[k]]));
        }
        // values[i] must belong to set_columns[i]. With four columns and key column 1, set_columns
        // is 0, 2, 3 and values[1] takes row[2].
        for (size_t i = 0; i < set_columns.size(); ++i)
            values[i] = row[set_columns[i]];
        const int changed =
            HvADOUpdate(target, static_cast<int>(set_columns.size()), set_columns.data(),
                        values.data(), static_cast<int>(criteria.size()), criteria.data());
        // A source row that changes nothing in the target counts as a failed update, just like a
        // negative result. With the stop flag the run ends there, and updates made for earlier
        // rows are not undone here.
        if (changed > 0)
            updated = true;
        else if (stop_flag == 1)
            return -1;
    }
    return updated ? 0 : -1;
}

int SelectRowsIntoTags(int selector, std::u16string_view tag_name, std::u16string_view table,
                       std::u16string_view condition, const CTableColumnList& columns,
                       const std::vector<int32_t>& members) {
    if (columns.count() == 0)
        return -99;
    CEngineTable opened;
    if (!opened.Open(selector, table, false, columns))
        return -21;
    const int rows = query(opened.handle(), criteria_of(condition, columns));
    if (rows <= 0)
        return rows < 0 ? -22 : 0;
    // Resolved only after the query has found rows. A name that gives no tag writes nothing, but
    // the count of matching rows is still returned.
    CTagElements tag(tag_name);
    std::vector<_CHvADOValue> row(static_cast<size_t>(columns.count()) + 1);
    char16_t text[text_buffer_size];
    while (HvADONext(opened.handle(), row.data()) != 0) {
        for (int i = 0; i < columns.count() && tag.resolved(); ++i) {
            // A column without an entry in `members` goes to member 1: three columns with members
            // {4} write to members 4, 1 and 1.
            const CVar member = tag.member(i < static_cast<int>(members.size()) ? members[i] : 1);
            HvADOGetString(row[i], text, text_buffer_size);
            VXWriteString(&member, text, engine_sender_task);
        }
        // Rows left over when the elements run out are not written but still count in the result.
        // Ten rows into a tag of size 4, starting at element 0, fill four elements and return 10.
        if (!tag.step())
            break;
    }
    return rows;
}

int UpdateRowsFromTags(int selector, std::u16string_view tag_name, std::u16string_view table,
                       std::u16string_view condition, const CTableColumnList& columns,
                       const std::vector<int32_t>& members,
                       const std::vector<int32_t>& update_columns) {
    CEngineTable opened;
    if (!opened.Open(selector, table, false, columns))
        return -21;
    const int rows = query(opened.handle(), criteria_of(condition, columns));
    if (rows <= 0)
        return rows < 0 ? -22 : 0;
    CTagElements tag(tag_name);
    std::vector<_CHvADOValue> row(static_cast<size_t>(columns.count()) + 1);
    std::vector<_CHvADOValue> values(update_columns.size());
    int updated = 0;
    // A tag that does not resolve (or an index tag holding no element) gives no values:
    // no row is changed or counted, rather than set from the zeros such a read gives.
    while (tag.resolved() && HvADONext(opened.handle(), row.data()) != 0) {
        for (size_t u = 0; u < update_columns.size(); ++u) {
            // `members` is indexed by the column number, not by the position in `update_columns`:
            // an update list of {2} reads members[2].
            const int32_t column = update_columns[u];
            // A column outside the list, or one without a member, gets an empty value, so that
            // values[u] stays in step with update_columns[u].
            const bool known = column >= 0 && column < columns.count() &&
                               column < static_cast<int>(members.size());
            values[u] = known ? value_from_tag(columns.types[column], tag.member(members[column]))
                              : _CHvADOValue{};
        }
        // Acts on the row the last HvADONext moved to, so it must run before the loop advances.
        // Only a result of 1 is counted, so the returned number can be lower than the count of
        // matching rows.
        if (HvADOUpdateCurrent(opened.handle(), static_cast<int>(update_columns.size()),
                               update_columns.data(), values.data()) == 1)
            ++updated;
        if (!tag.step())
            break;
    }
    return updated;
}

int DeleteTableRows(int selector, std::u16string_view table, std::u16string_view condition,
                    const CTableColumnList& columns) {
    if (columns.count() == 0)
        return -99;
    CEngineTable opened;
    if (!opened.Open(selector, table, false, columns))
        return -21;
    // The delete carries its own criteria, so no query is run on the handle first.
    const std::vector<_CHvADOCriteria> criteria = criteria_of(condition, columns);
    const int deleted =
        HvADODelete(opened.handle(), static_cast<int>(criteria.size()), criteria.data());
    return deleted < 0 ? -22 : deleted;
}

int InsertTableRow(int selector, int configuration_flag, std::u16string_view table,
                   const CTableColumnList& columns, const std::vector<std::u16string>& values) {
    if (columns.count() == 0)
        return -99;
    CEngineTable opened;
    if (!opened.Open(selector, table, configuration_flag > 0, columns))
        return -21;
    // A probe of at most one row shows that the table answers before anything is added. An empty
    // table passes, because only a negative result counts as a failure.
    if (query(opened.handle(), {}, 1) < 0)
        return -22;
    HvADOEndQuery(opened.handle());
    std::vector<_CHvADOValue> row(static_cast<size_t>(columns.count()) + 1);
    // Each column gets a value even when `values` is shorter than the column list: the remaining
    // ones are converted from an empty text. Surplus values are ignored.
    for (int i = 0; i < columns.count(); ++i)
        row[i] = value_from_text(columns.types[i],
                                 i < static_cast<int>(values.size()) ? values[i] : u"");
    const int added = HvADOAdd(opened.handle(), row.data());
    return added < 0 ? -22 : added;
}
