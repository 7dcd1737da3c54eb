// FileWriteFields and FileReadFields step through their run of tags with CTagRun: a
// numbered name is increased and resolved again for each member, an array reference
// moves to the next element. The position FileReadFields returns counts each field by
// its text as read (a quoted field without its quotes), as applications expect.
#include "builtins/field_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/file_name_patterns.h"
#include "builtins/text_file_access.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/split_quoted_fields.h"

#include <string>
#include <vector>

namespace {

// Moves a run of tags to and from comma-separated text in a file. Both functions read the same
// four arguments and open the run before the file, so a bad name leaves the file alone; then they
// take member and call next in step with the fields. The writer joins the run into one line,
// quoting texts where needed, and answers the file's length. The reader uses as many lines as the
// run needs and answers a position it counts itself. A file exception becomes a zero result in
// both.
bool is_digit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

// The members of a run, one at a time.
class CTagRun {
public:
    // Resolves the first name (again with "@" in front when the tag is indirect and
    // `follow_indirect` is set) and checks the naming mode and the array's size. 0 when
    // the run is usable, else -2 or -3.
    int32_t open(std::u16string name, int32_t members, bool follow_indirect) {
        // Stored before the first resolve, which already reads it.
        follow_indirect_ = follow_indirect;
        if (!resolve(name))
            return -2;
        // A bracket in the name selects array mode; any other name must end in a digit, or there
        // would be no number at its end to count up.
        numbered_ = name.find(u'[') == name.npos;
        if (numbered_)
            return !name.empty() && is_digit(name.back()) ? 0 : -2;
        element_ = VXGetIndex(&reference_);
        // Computed in 64 bits so that a huge member count cannot overflow. Starting at element 5,
        // three members end at 7, which must fit the 16-bit index and lie within the tag's size.
        const int64_t last = int64_t(element_) + members - 1;
        if (members > 0 && (last > INT16_MAX || DBVerifyTagSize(reference_.tag, int(last)) == 0))
            return -3;
        return 0;
    }
    const CVar& member() const { return reference_; }
    // Steps to the next member; an unresolved numbered name leaves tag 0 (read as "").
    void next() {
        if (!numbered_) {
            // An element is kept in the reference as a negative index, so the step from element 5
            // stores -6. The limit checked in open keeps the cast in range for the members of the
            // run.
            reference_.index = static_cast<int16_t>(-(++element_));
            return;
        }
        if (IncrementTagNameNumber(name_))
            resolve(name_);
        else
            reference_ = CVar{};
    }

private:
    // Takes the name by value because next passes name_ itself, which is assigned here.
    bool resolve(std::u16string name) {
        name_ = name;
        reference_ = CVar{};
        if (!resolve_tag_name(name, reference_))
            return false;
        // The plain name must resolve first, since only its tag tells whether it is indirect. The
        // added "@" is not kept in name_, so counting up goes on from the plain name.
        if (follow_indirect_ && DBIsIndirect(reference_.tag) != 0 && !name.starts_with(u'@'))
            return resolve_tag_name(u"@" + name, reference_);
        return true;
    }

    std::u16string name_;
    CVar reference_{};
    bool numbered_ = true;
    bool follow_indirect_ = false;
    int32_t element_ = 0;
};

struct CFieldRequest {
    std::u16string file;
    int32_t offset = 0;
    std::u16string first_name;
    int32_t members = 0;
};

CFieldRequest read_field_request(CMathValue** arguments) {
    // Fills the record by position, so the order of its fields must stay that of the script's
    // arguments. The caller has already made sure there are four.
    return {argument_string(*arguments[0]), MTGetInteger(arguments[1]),
            argument_string(*arguments[2]), MTGetInteger(arguments[3])};
}

// A failure of the run's names: the code with quality 0.
void fail_with_bad_code(CMathValue* result, int32_t code) {
    set_integer_result(result, code);
    result->quality = 0;
}

std::u16string member_text(const CVar& member) {
    std::vector<char16_t> value(text_result_max + 1, u'\0');
    // An unresolved member gives an empty field, but the writer still sets its comma, so later
    // fields keep their column.
    if (member.tag == 0)
        return {};
    VXReadStringExt(&member, value.data(), text_result_max, nullptr, nullptr);
    return VXTypeVar(&member) == value_type_text ? QuoteCsvField(value.data())
                                                 : std::u16string(value.data());
}

} // namespace

bool IncrementTagNameNumber(std::u16string& name) {
    // Finds the last group of digits, wherever it stands: Line7Temp becomes Line8Temp.
    const size_t last_digit = name.find_last_of(u"0123456789");
    if (last_digit == name.npos)
        return false;
    size_t first_digit = last_digit;
    while (first_digit > 0 && is_digit(name[first_digit - 1]))
        --first_digit;
    // The run increased as decimal text: as wide as before unless it was all nines.
    std::u16string run = name.substr(first_digit, last_digit - first_digit + 1);
    size_t i = run.size();
    // Trailing nines turn to zeros and the digit before them goes up: 09 becomes 10. If i reaches
    // 0 the group was all nines, and a 1 goes in front, so 99 becomes 100.
    while (i > 0 && run[i - 1] == u'9')
        run[--i] = u'0';
    if (i == 0)
        run.insert(run.begin(), u'1');
    else
        ++run[i - 1];
    name.replace(first_digit, last_digit - first_digit + 1, run);
    if (name.starts_with(u'@'))
        name.erase(0, 1);
    return true;
}

std::u16string QuoteCsvField(std::u16string_view text) {
    std::u16string quoted;
    bool had_quote = false;
    for (const char16_t unit : text) {
        if (unit == u'"') {
            quoted += u"\"\"";
            had_quote = true;
        } else {
            quoted += unit;
        }
    }
    // Text without a comma or quote stays bare. a,b gets quotes around it, and in a text with
    // quotes each one is doubled as well.
    if (had_quote || text.find(u',') != text.npos)
        return u"\"" + quoted + u"\"";
    return quoted;
}

void BuiltinFileWriteFields(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return fail_with_zero(result);
    const CFieldRequest request = read_field_request(arguments);
    CTagRun run;
    if (const int32_t code = run.open(request.first_name, request.members, true); code != 0)
        return fail_with_bad_code(result, code);
    CPELStdioFile file;
    // Must be decided before the open below, which creates the file; an existing file does not get
    // this setting.
    if (request.file.size() <= file_path_limit && IsExistingFile(request.file.c_str()) == 0)
        file.create_as_ansi = new_files_are_ansi();
    if (request.file.size() > file_path_limit ||
        !open_traced(file, request.file,
                     CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                         CFile::shareDenyWrite))
        return fail_with_zero(result);
    try {
        move_to_offset(file, request.offset);
        std::u16string line;
        for (int32_t i = 0; i < request.members; ++i) {
            line += member_text(run.member());
            // Steps only between members, so no name past the end of the run is resolved.
            if (i + 1 < request.members) {
                line += u',';
                run.next();
            }
        }
        file.WriteString(line + u"\n");
        // Taken before Close, while the file can still be asked. The answer is the length of the
        // whole file, not the place where the line ended.
        const uint64_t length = file.GetLength();
        file.Close();
        set_position_result(result, length);
    } catch (const CFileException&) {
        fail_with_zero(result);
    }
}

void BuiltinFileReadFields(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return fail_with_zero(result);
    set_integer_result(result, 0);
    const CFieldRequest request = read_field_request(arguments);
    CTagRun run;
    if (const int32_t code = run.open(request.first_name, request.members, false); code != 0)
        return fail_with_bad_code(result, code);
    CPELStdioFile file;
    if (request.file.size() > file_path_limit ||
        !open_traced(file, request.file, CFile::modeRead | CFile::shareDenyNone))
        return fail_with_zero(result);
    try {
        const uint64_t length = file.GetLength();
        const int64_t start = std::max<int64_t>(byte_offset(file, request.offset), 0);
        // A start at or past the end leaves the 0 set above as the result and writes no tag.
        if (static_cast<uint64_t>(start) >= length)
            return;
        file.Seek(start, CFile::begin);
        // Counted by hand because ReadString consumes a whole line, while the run may end in the
        // middle of one.
        uint64_t position = static_cast<uint64_t>(start);
        std::vector<std::u16string> fields;
        size_t next_field = 0;
        bool first_line = true;
        for (int32_t i = 0; i < request.members; ++i) {
            // Another line is read only when the current one is used up: five members over lines
            // of three fields take the first line and two fields of the second. At the end of the
            // file the remaining tags keep their values.
            if (next_field >= fields.size()) {
                std::u16string line;
                if (file.GetPosition() >= length || !file.ReadString(line))
                    break;
                SplitQuotedFields(line, fields, u",");
                if (!first_line)
                    position += 2;
                first_line = false;
                next_field = 0;
            }
            const std::u16string& field = fields[next_field];
            VXWriteString(&run.member(), field.c_str(), no_sender_task);
            // Adds the comma before each field except the first of its line; the 2 added above
            // stands for the end of the line before.
            position += field.size() + (next_field > 0 ? 1 : 0);
            ++next_field;
            if (i + 1 < request.members)
                run.next();
        }
        if (position < length)
            position += next_field >= fields.size() ? 2 : 1;
        set_position_result(result, position);
    } catch (const CFileException&) {
        fail_with_zero(result);
    }
}
