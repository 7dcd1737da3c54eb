// The six database functions: argument checks, the lists read from tag arrays and the
// column lists of ADOGETDATA and ADOSETDATA, then one engine call each.
#include "builtins/ado_database_functions.h"

#include "builtins/builtin_helpers.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "history/table_engines.h"
#include "platform/text.h"
#include "script/math_value.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Elements a reference reaches at most (literal indexes 0..32768).
constexpr int largest_list = 32769;
// A text read from a list element: at most 1024 characters.
constexpr int list_text_size = 1025;
constexpr int member_name_size = 256;

// Which argument kind each position takes.
enum class Kind { integer, text };

// The position (1-based) of the first argument not of its kind; 0 when all are.
int first_wrong_argument(int argument_count, CMathValue** arguments,
                         std::initializer_list<Kind> kinds) {
    // Checks stop at the shorter of the two lists, so a function with optional arguments passes
    // the kinds of its longest form. With 4 arguments only the first 4 kinds count. The position
    // is raised before the test, so a wrong second argument returns 2, which most callers answer
    // as -2.
    int position = 0;
    for (Kind kind : kinds) {
        if (position >= argument_count)
            break;
        const CMathValue& argument = *arguments[position++];
        if (kind == Kind::integer ? !is_integer(argument) : !is_text(argument))
            return position;
    }
    return 0;
}

// The answer of a call refused before the engine runs. Every handler also calls it first with code
// 0, so the result is filled before any check. The quality is set last, so it holds whatever
// set_integer_result leaves there.
void fail_with_quality_zero(CMathValue* result, int32_t code) {
    set_integer_result(result, code);
    result->quality = 0;
}

// The answer once the engine was called. The quality is 192 even when the code reports an error,
// so a script can tell an engine error from a refused call by the quality.
void answer_engine(CMathValue* result, int32_t code) {
    set_integer_result(result, code);
    result->quality = 192;
}

// Elements 0 to count - 1 of the array tag named by the text, as texts; an element the
// array does not hold is empty.
std::vector<std::u16string> read_text_list(const CMathValue& name, int count) {
    // The list has its full length from the start: a negative count gives an empty list, and a
    // count above 32,769 is cut to that. A name that does not resolve gives a list of empty texts,
    // not a shorter one.
    std::vector<std::u16string> list(static_cast<size_t>(std::clamp(count, 0, largest_list)));
    CVar reference{};
    if (!resolve_tag_name(name, reference))
        return list;
    int size = 0;
    DBGetTagSize(reference.tag, &size);
    // An array of size n has the elements 0 to n, hence the + 1. With size 10 and a count of 20,
    // elements 0 to 10 are read and the last 9 texts stay empty. If the size is not found it stays
    // 0, and only element 0 is read.
    const int available = std::min(static_cast<int>(list.size()), size + 1);
    char16_t buffer[list_text_size];
    for (int i = 0; i < available; ++i) {
        CVar element = reference;
        // A literal index is stored negated: element 3 is -3. The largest, 32768, fits in 16 bits
        // only in this form, as -32768. Index and offset replace those of the resolved name, so
        // the list starts at element 0 whatever element the name gave.
        element.index = static_cast<int16_t>(-i);
        element.offset = 0;
        // Emptied before each read, so a read that writes nothing gives an empty text and not the
        // text of the element before.
        buffer[0] = 0;
        VXReadStringExt(&element, buffer, list_text_size, nullptr, nullptr);
        list[static_cast<size_t>(i)] = buffer;
    }
    return list;
}

// The list's texts read as leading numbers.
std::vector<int32_t> read_number_list(const CMathValue& name, int count) {
    // One number for each text, empty ones included, so the numbers stay in step with a name list
    // read with the same count.
    std::vector<int32_t> numbers;
    for (const std::u16string& text : read_text_list(name, count))
        numbers.push_back(platform::text_to_long(text));
    return numbers;
}

// The declared array size of the named tag; -1 when it does not resolve.
int declared_size(const CMathValue& name) {
    // The size is the highest index, not the number of elements. The -1 is below any valid count,
    // so a comparison of a count with it fails even for 0.
    CVar reference{};
    int size = 0;
    if (!resolve_tag_name(name, reference) || DBGetTagSize(reference.tag, &size) == 0)
        return -1;
    return size;
}

// The columns a tag gives to ADOGETDATA and ADOSETDATA; nothing when the names do not
// fit it.
struct CTagColumns {
    // The two lists run in step: entry i of members is the member number that column i is read
    // from or written to. Members count from 1, and a simple tag has the single member 1.
    CTableColumnList columns;
    std::vector<int32_t> members;
};

// Types 0 to 3 are simple and give one column named after the tag; higher types are classes and
// give one column for each chosen member. A null list means that the caller named no columns,
// which is not the same as an empty list.
std::optional<CTagColumns> tag_columns(const CMathValue& tag_argument,
                                       const std::vector<std::u16string>* listed) {
    CVar reference{};
    int type = -1;
    if (!resolve_tag_name(tag_argument, reference) ||
        DBGetTagType(reference.tag, &type, nullptr) == 0 || type < 0)
        return std::nullopt;
    CTagColumns result;
    const std::u16string tag_name(text_argument(tag_argument));
    if (type <= 3) {
        // For a simple tag the list must start with the tag's name exactly as written in the first
        // text, case included. Entries after the first are not looked at.
        if (listed != nullptr && (listed->empty() || listed->front() != tag_name))
            return std::nullopt;
        result.columns.names = {tag_name};
        result.columns.types = {type};
        result.members = {1};
        return result;
    }
    // Class types follow the four simple ones, so type 4 is class 1.
    const int class_number = type - 3;
    int member_count = 0;
    DBClassGetMemberCount(class_number, &member_count);
    // One slot more than there are members, so that a member's number is its index; slot 0 stays
    // empty.
    std::vector<std::u16string> member_names(static_cast<size_t>(member_count) + 1);
    for (int member = 1; member <= member_count; ++member) {
        char16_t name[member_name_size] = {};
        DBClassGetMemberName(class_number, member, name);
        member_names[static_cast<size_t>(member)] = name;
    }
    const auto add_member = [&](int member, const std::u16string& name) {
        // Type 3 stands unless the look-up sets another.
        int member_type = 3;
        DBClassGetMemberType(class_number, member, &member_type);
        result.columns.names.push_back(name);
        result.columns.types.push_back(member_type);
        result.members.push_back(member);
    };
    // Without a list, all members that have a name become columns, in class order.
    if (listed == nullptr) {
        for (int member = 1; member <= member_count; ++member) {
            if (!member_names[static_cast<size_t>(member)].empty())
                add_member(member, member_names[static_cast<size_t>(member)]);
        }
        return result;
    }
    // With a list, the columns follow its order and keep its spelling, though names are matched
    // without regard to case. A name given twice gives two columns.
    for (const std::u16string& name : *listed) {
        int found = 0;
        for (int member = 1; member <= member_count; ++member) {
            if (!name.empty() &&
                platform::equal_ignoring_case(member_names[static_cast<size_t>(member)], name))
                found = member; // the last match counts
        }
        // One name that matches no member refuses the whole list. An empty name matches none, so a
        // count that reaches past the end of the array is refused here as well.
        if (found == 0)
            return std::nullopt;
        add_member(found, name);
    }
    return result;
}

// Runs the engine; a thrown error answers `thrown_code`.
template <class Engine> int run_engine(int thrown_code, Engine&& engine) {
    // Keeps errors thrown by an engine from leaving the handler and turns them into a code: -1 for
    // the two transfer functions, -77 for the other four.
    try {
        return engine();
    } catch (const std::exception&) {
        return thrown_code;
    } catch (...) {
        return thrown_code;
    }
}

std::u16string text_of(const CMathValue& argument) {
    return std::u16string(text_argument(argument));
}

CTableColumnList column_list(const CMathValue& count, const CMathValue& names,
                             const CMathValue& types) {
    // Names and types are read with the same limited count, so both lists have n entries, and
    // those the arrays do not hold are filled up.
    const int n = std::clamp(argument_integer(count), 0, largest_list);
    return CTableColumnList{read_text_list(names, n), read_number_list(types, n)};
}

} // namespace

// A wrong count, a wrong kind and a thrown error all answer -1 here; the quality, 0 or 192, tells
// whether the engine was reached.
void BuiltinAdoTransferLoad(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    // The count is checked first, so the kinds are looked at only when has_arguments has accepted
    // the list.
    if (!has_arguments(argument_count, arguments, 8) ||
        first_wrong_argument(argument_count, arguments,
                             {Kind::integer, Kind::integer, Kind::text, Kind::text, Kind::text,
                              Kind::integer, Kind::text, Kind::text}) != 0)
        return fail_with_quality_zero(result, -1);
    // The lists are copied out of the tags before the engine starts, so a tag that changes during
    // the transfer does not change the columns.
    const CTableColumnList columns = column_list(*arguments[5], *arguments[6], *arguments[7]);
    answer_engine(result, run_engine(-1, [&] {
                      return TransferTableRows(argument_integer(*arguments[1]),
                                               text_of(*arguments[2]), text_of(*arguments[3]),
                                               text_of(*arguments[4]), columns);
                  }));
}

// Like the load, with key columns and a last integer added, and the same -1 for every refusal.
void BuiltinAdoTransferUpdate(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    if (!has_arguments(argument_count, arguments, 11) ||
        first_wrong_argument(argument_count, arguments,
                             {Kind::integer, Kind::integer, Kind::text, Kind::text, Kind::text,
                              Kind::integer, Kind::text, Kind::text, Kind::integer, Kind::text,
                              Kind::integer}) != 0)
        return fail_with_quality_zero(result, -1);
    const CTableColumnList columns = column_list(*arguments[5], *arguments[6], *arguments[7]);
    // The keys have their own count, argument 9, ahead of their array, so their number need not
    // match that of the columns.
    const std::vector<std::u16string> keys =
        read_text_list(*arguments[9], argument_integer(*arguments[8]));
    answer_engine(result, run_engine(-1, [&] {
                      return TransferTableUpdate(argument_integer(*arguments[1]),
                                                 text_of(*arguments[2]), text_of(*arguments[3]),
                                                 text_of(*arguments[4]), columns, keys,
                                                 argument_integer(*arguments[10]));
                  }));
}

// Takes 4 arguments, or 6 with a column list. A wrong count answers -17, a wrong kind minus its
// position, and names that do not fit the tag -25, all with quality 0.
void BuiltinAdoGetData(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    if (arguments == nullptr || (argument_count != 4 && argument_count != 6))
        return fail_with_quality_zero(result, -17);
    if (const int wrong = first_wrong_argument(
            argument_count, arguments,
            {Kind::integer, Kind::text, Kind::text, Kind::text, Kind::integer, Kind::text}))
        return fail_with_quality_zero(result, -wrong);
    // Left unset with 4 arguments, which makes tag_columns take every named member. A list that is
    // present but empty would instead give a class no columns and refuse a simple tag.
    std::optional<std::vector<std::u16string>> listed;
    if (argument_count == 6)
        listed = read_text_list(*arguments[5], argument_integer(*arguments[4]));
    const std::optional<CTagColumns> found =
        tag_columns(*arguments[1], listed ? &*listed : nullptr);
    if (!found)
        return fail_with_quality_zero(result, -25);
    answer_engine(result, run_engine(-77, [&] {
                      return SelectRowsIntoTags(argument_integer(*arguments[0]),
                                                text_of(*arguments[1]), text_of(*arguments[2]),
                                                text_of(*arguments[3]), found->columns,
                                                found->members);
                  }));
}

// Takes 4 arguments, 6 with a column list, or 8 with a choice of the columns to update as well.
// The refusal codes are those of ADOGETDATA, plus the check of the list's size.
void BuiltinAdoSetData(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    if (arguments == nullptr || (argument_count != 4 && argument_count != 6 && argument_count != 8))
        return fail_with_quality_zero(result, -17);
    if (const int wrong =
            first_wrong_argument(argument_count, arguments,
                                 {Kind::integer, Kind::text, Kind::text, Kind::text, Kind::integer,
                                  Kind::text, Kind::text, Kind::integer}))
        return fail_with_quality_zero(result, -wrong);
    std::optional<std::vector<std::u16string>> listed;
    if (argument_count >= 6) {
        const int count = argument_integer(*arguments[4]);
        // With a declared size of 10, a count of 10 passes and 11 answers -6, the code a sixth
        // argument of the wrong kind also gets. A name that does not resolve has size -1, so even
        // a count of 0 is refused.
        if (count > declared_size(*arguments[5]))
            return fail_with_quality_zero(result, -6);
        listed = read_text_list(*arguments[5], count);
    }
    const std::optional<CTagColumns> found =
        tag_columns(*arguments[1], listed ? &*listed : nullptr);
    if (!found)
        return fail_with_quality_zero(result, -25);
    // Positions in the column list, counted from 0, that the engine is to update.
    std::vector<int32_t> update_columns;
    if (argument_count == 8) {
        // Here the array comes before its count, the other way round from the column names.
        // Scripts count columns from 1 and the engine from 0, so a listed 3 becomes 2.
        for (int32_t number : read_number_list(*arguments[6], argument_integer(*arguments[7])))
            update_columns.push_back(number - 1);
    } else {
        // Without a choice every column is updated: three columns give 0, 1 and 2.
        for (int i = 0; i < found->columns.count(); ++i)
            update_columns.push_back(i);
    }
    answer_engine(result, run_engine(-77, [&] {
                      return UpdateRowsFromTags(argument_integer(*arguments[0]),
                                                text_of(*arguments[1]), text_of(*arguments[2]),
                                                text_of(*arguments[3]), found->columns,
                                                found->members, update_columns);
                  }));
}

// A wrong count answers -17 and a wrong kind minus its position, so a number given for the table
// of kinds' second place answers -2.
void BuiltinAdoDelete(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    if (!has_arguments(argument_count, arguments, 6))
        return fail_with_quality_zero(result, -17);
    if (const int wrong = first_wrong_argument(
            argument_count, arguments,
            {Kind::integer, Kind::text, Kind::text, Kind::integer, Kind::text, Kind::text}))
        return fail_with_quality_zero(result, -wrong);
    // Count, names and types are arguments 4 to 6, one place earlier than in the transfer
    // functions.
    const CTableColumnList columns = column_list(*arguments[3], *arguments[4], *arguments[5]);
    answer_engine(result, run_engine(-77, [&] {
                      return DeleteTableRows(argument_integer(*arguments[0]),
                                             text_of(*arguments[1]), text_of(*arguments[2]),
                                             columns);
                  }));
}

// Refuses with the same codes as the delete, then passes the engine one row as two lists in step,
// columns and values.
void BuiltinAdoInsert(CMathValue* result, int argument_count, CMathValue** arguments) {
    fail_with_quality_zero(result, 0);
    if (!has_arguments(argument_count, arguments, 7))
        return fail_with_quality_zero(result, -17);
    if (const int wrong = first_wrong_argument(argument_count, arguments,
                                               {Kind::integer, Kind::integer, Kind::text,
                                                Kind::integer, Kind::text, Kind::text, Kind::text}))
        return fail_with_quality_zero(result, -wrong);
    const CTableColumnList columns = column_list(*arguments[3], *arguments[4], *arguments[5]);
    // The values have no count of their own: as many are read as there are columns, so value i
    // belongs to column i. Values the array does not hold go to the engine as empty texts.
    const std::vector<std::u16string> values = read_text_list(*arguments[6], columns.count());
    answer_engine(result, run_engine(-77, [&] {
                      return InsertTableRow(argument_integer(*arguments[0]),
                                            argument_integer(*arguments[1]), text_of(*arguments[2]),
                                            columns, values);
                  }));
}
