// FileWrite, GetLine, FileWriteMessage and FileReadMessage. Offsets are characters (see
// text_file_access.h); the results are byte positions, and a position that does not fit
// the 32-bit result gives 0 with quality 0.
#include "builtins/text_file_functions.h"

#include "builtins/builtin_helpers.h"
#include "builtins/file_name_patterns.h"
#include "builtins/text_file_access.h"
#include "exports/ap.h"
#include "exports/vx.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// FileWrite's ANSI rewrite: the text as one byte per character, each line end CR LF.
bool rewrite_as_ansi(std::u16string_view name, std::u16string_view text) {
    CPELStdioFile file;
    // Has to be set before Open, which creates the file.
    file.create_as_ansi = true;
    try {
        if (!file.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone))
            return false;
        file.WriteString(text);
        // Closed inside the try, so that an exception thrown while closing also counts as a failed
        // write.
        file.Close();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// Mode 2: a new UTF-16 file; when it cannot be created, the ANSI rewrite.
int32_t rewrite_as_utf16(std::u16string_view name, std::u16string_view text) {
    // The old file goes first, so the open below starts a new one instead of meeting existing
    // content.
    platform::delete_file(name);
    CPELStdioFile file;
    // Only a failed open falls back to ANSI, and the caller still gets 0 when that succeeds. A
    // write that fails later gives -2 without a second attempt.
    if (!file.Open(name, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyNone))
        return rewrite_as_ansi(name, text) ? 0 : -2;
    try {
        file.WriteString(text);
        file.Close();
        return 0;
    } catch (const CFileException&) {
        return -2;
    }
}

// Modes 1 and 3 on an existing file: a line break and the text at its end, in its own
// encoding. A file that cannot be opened is left as it is.
int32_t append_line(std::u16string_view name, std::u16string_view text) {
    CPELStdioFile file;
    // Without modeCreate a missing file is not made here; BuiltinFileWrite turns modes 1 and 3
    // into 0 and 2 for that case.
    if (!file.Open(name, CFile::modeWrite | CFile::shareDenyNone))
        return -2;
    try {
        file.SeekToEnd();
        // The break comes before the text, so the appended text starts a new line and the file
        // does not end with a break of its own.
        file.WriteString(u"\n" + std::u16string(text));
        file.Close();
        return 0;
    } catch (const CFileException&) {
        return -2;
    }
}

// The arguments of GETLINE once checked.
struct CLineRequest {
    // Chooses between the two forms: true uses search_text and case_sensitive, false uses
    // line_number.
    bool search = false;
    std::u16string search_text;
    // Counted from 0; a negative number is refused with -8.
    int32_t line_number = 0;
    bool case_sensitive = false;
    CVar store{};
    // Set once overflow is resolved; while false, overflow must not be written to.
    bool has_overflow = false;
    CVar overflow{};
};

// Checks the arguments in their order; 0 when they are usable, else the failure code.
int32_t read_line_request(int argument_count, CMathValue** arguments, CLineRequest& request) {
    if (argument_count < 3 || argument_count > 6 || arguments == nullptr)
        return -7;
    if (!is_text(*arguments[0]) || text_argument(*arguments[0]).empty())
        return -2;
    const CMathValue& search = *arguments[1];
    // An empty search text fails this test and, being neither integer nor real, ends in -3 below.
    if (is_text(search) && !text_argument(search).empty()) {
        request.search = true;
        request.search_text = text_argument(search);
    } else if (search.type != value_type_integer && search.type != value_type_real) {
        return -3;
    }
    if (!resolve_tag_name(*arguments[2], request.store))
        return -4;
    // A line number ends the checks here. Further arguments are then ignored, so an overflow tag
    // is neither resolved nor written in this form.
    if (!request.search) {
        request.line_number = MTGetInteger(arguments[1]);
        return request.line_number < 0 ? -8 : 0;
    }
    if (argument_count >= 4) {
        if (!is_integer(*arguments[3]))
            return -5;
        request.case_sensitive = arguments[3]->payload.integer != 0;
    }
    if (argument_count >= 5) {
        if (!resolve_tag_name(*arguments[4], request.overflow))
            return -6;
        request.has_overflow = true;
    }
    return 0;
}

// The line as GETLINE stores it: without a leading byte-order mark, cut at its first LF
// and its first CR.
std::u16string stored_line(const std::u16string& line) {
    // Example: a mark followed by "abc" and CR LF gives start 1 and end 4, so three characters,
    // "abc", are returned.
    const size_t start = !line.empty() && line.front() == u'\xFEFF' ? 1 : 0;
    const size_t end = line.find_first_of(u"\n\r", start);
    return line.substr(start, end == std::u16string::npos ? end : end - start);
}

// Reads the lines in pieces of at most 509 characters; returns the count (search) or
// 1/0 (line number) and leaves the text to store in `stored`.
int32_t scan_lines(CPELStdioFile& file, const CLineRequest& request, std::u16string& stored) {
    char16_t piece[510];
    if (!request.search) {
        // line_number 0 reads one piece; 2 reads three and keeps the third. Running out of pieces
        // earlier returns 0 and leaves `stored` untouched.
        for (int32_t line = 0; line <= request.line_number; ++line)
            if (file.ReadString(piece, 510) == nullptr)
                return 0;
        stored = piece;
        return 1;
    }
    // The search text is put in upper case once, and each piece below in the same way, so both
    // sides compare alike.
    const std::u16string wanted =
        request.case_sensitive ? request.search_text : platform::upper_copy(request.search_text);
    int32_t count = 0;
    while (file.ReadString(piece, 510) != nullptr) {
        const std::u16string_view line = piece;
        const bool holds = request.case_sensitive
                               ? line.find(wanted) != line.npos
                               : platform::upper_copy(line).find(wanted) != std::u16string::npos;
        // The count rises only for a piece that holds the text, and the old value 0 marks the
        // first match. Later matches are counted but do not replace the stored one.
        if (holds && count++ == 0)
            stored = line;
    }
    return count;
}

} // namespace

void BuiltinFileWrite(CMathValue* result, int argument_count, CMathValue** arguments) {
    if ((argument_count != 2 && argument_count != 3) || arguments == nullptr ||
        !is_text(*arguments[0]))
        return set_integer_result(result, -1);
    const std::u16string name(text_argument(*arguments[0]));
    const std::u16string text = argument_string(*arguments[1]);
    // A missing mode acts as 0, and so does one above 3. Negative values pass through and reach
    // the last rewrite.
    int32_t mode = argument_count == 3 ? MTGetInteger(arguments[2]) : 0;
    if (mode > 3)
        mode = 0;
    if (name.empty() || name.size() > file_path_limit)
        return set_integer_result(result, -2);
    // append_line cannot create a file, so the appending modes become the rewriting mode of the
    // same encoding: 3 becomes 2, 1 becomes 0.
    if (IsExistingFile(name.c_str()) == 0) {
        if (mode == 3)
            mode = 2;
        if (mode == 1)
            mode = 0;
    }
    if (mode == 1 || mode == 3)
        return set_integer_result(result, append_line(name, text));
    if (mode == 2)
        return set_integer_result(result, rewrite_as_utf16(name, text));
    // Mode 0 deletes the file first; a negative mode rewrites it in place.
    if (mode == 0)
        platform::delete_file(name);
    set_integer_result(result, rewrite_as_ansi(name, text) ? 0 : -2);
}

void BuiltinGetLine(CMathValue* result, int argument_count, CMathValue** arguments) {
    CLineRequest request;
    // A failure here returns before the file is opened, and neither tag is written.
    if (const int32_t code = read_line_request(argument_count, arguments, request); code != 0)
        return set_integer_result(result, code);
    // A longer name is not found; it is never cut into another name.
    const std::u16string name(text_argument(*arguments[0]));
    if (name.size() > file_path_limit)
        return set_integer_result(result, -1);
    // Four times the name limit leaves the resolved path room to be longer than the name given.
    std::vector<char16_t> path(4 * file_path_limit, u'\0');
    APAppOrWebPath(name.c_str(), path.data());
    CPELStdioFile file;
    if (!file.Open(path.data(), CFile::modeRead | CFile::shareDenyNone))
        return set_integer_result(result, -1);
    std::u16string stored;
    int32_t found = 0;
    try {
        found = scan_lines(file, request, stored);
    } catch (const CFileException&) {
        // A read error leaves both tags as they were, even if a match had been found before it.
        return set_integer_result(result, -1);
    }
    // With nothing found the store tag is still written, with an empty text, so it does not keep
    // the result of an earlier call.
    if (found == 0)
        stored.clear();
    // The line end and the mark are removed before the length is tested: 255 characters and a line
    // feed are no overflow.
    stored = stored_line(std::move(stored));
    // The cut to 255 characters applies only when the caller gave an overflow tag. Without one the
    // whole piece is stored. The overflow tag is written before the store tag, as 0 or 1.
    if (request.has_overflow) {
        const bool overflow = stored.size() > 255;
        if (overflow)
            stored.resize(255);
        VXWriteInt(&request.overflow, overflow ? 1 : 0, no_sender_task);
    }
    VXWriteString(&request.store, stored.c_str(), no_sender_task);
    set_integer_result(result, found);
}

void BuiltinFileWriteMessage(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return fail_with_zero(result);
    const std::u16string name = argument_string(*arguments[0]);
    const int32_t offset = MTGetInteger(arguments[1]);
    const std::u16string message = argument_string(*arguments[2]);
    const bool line_break = MTGetInteger(arguments[3]) != 0;
    CPELStdioFile file;
    // The encoding is chosen only for a file that does not exist yet, and before the open creates
    // it. An existing file keeps the encoding it has.
    if (name.size() <= file_path_limit && IsExistingFile(name.c_str()) == 0)
        file.create_as_ansi = new_files_are_ansi();
    // modeNoTruncate keeps the content of an existing file, while modeCreate still makes a missing
    // one. Other writers are kept out until the file is closed.
    if (name.size() > file_path_limit || !open_traced(file, name,
                                                      CFile::modeCreate | CFile::modeNoTruncate |
                                                          CFile::modeWrite | CFile::shareDenyWrite))
        return fail_with_zero(result);
    try {
        // Taken before the write, so the result is where the message begins, or where its line
        // break does. Offset 5 in a UTF-16 file gives 12.
        const uint64_t position = move_to_offset(file, offset);
        file.WriteString(line_break ? u"\n" + message : message);
        file.Close();
        set_position_result(result, position);
    } catch (const CFileException&) {
        fail_with_zero(result);
    }
}

void BuiltinFileReadMessage(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (!has_arguments(argument_count, arguments, 4))
        return fail_with_zero(result);
    const std::u16string name = argument_string(*arguments[0]);
    const int32_t offset = MTGetInteger(arguments[1]);
    const int32_t count = MTGetInteger(arguments[3]);
    CPELStdioFile file;
    if (name.size() > file_path_limit ||
        !open_traced(file, name, CFile::modeRead | CFile::shareDenyNone))
        return fail_with_zero(result);
    try {
        // Unlike in BuiltinFileWriteMessage, -1 does not mean the end here: it is raised to 0 and
        // reads from the start.
        const int64_t start = std::max<int64_t>(byte_offset(file, offset), 0);
        file.Seek(start, CFile::begin);
        CVar tag{};
        // The tag is resolved after the open, so a file that cannot be opened gives 0 even when
        // the tag name is bad too.
        if (!resolve_tag_name(*arguments[2], tag)) {
            set_integer_result(result, -2);
            result->quality = 0;
            return;
        }
        const uint64_t length = file.GetLength();
        // Past the end the tag is emptied and the start comes back unchanged. A start equal to the
        // length goes on to the reads below.
        if (length < static_cast<uint64_t>(start)) {
            VXWriteString(&tag, u"", no_sender_task);
            return set_position_result(result, static_cast<uint64_t>(start));
        }
        // A negative count reads nothing and leaves the tag as it is.
        if (count < 0)
            return set_position_result(result, static_cast<uint64_t>(start));
        if (count > 0) {
            // The count is capped at text_result_max, and one more element holds the terminator.
            std::vector<char16_t> piece(static_cast<size_t>(std::min(count, text_result_max)) + 1,
                                        u'\0');
            // With nothing left to read the tag receives an empty text.
            if (file.ReadString(piece.data(), static_cast<uint32_t>(piece.size())) == nullptr)
                piece[0] = u'\0';
            VXWriteString(&tag, piece.data(), no_sender_task);
            // The position comes from the file, since the number of characters read is not the
            // number of bytes in UTF-16.
            return set_position_result(result, file.GetPosition());
        }
        // Count 0 reads into a string that grows with the line, so the cap above does not apply.
        std::u16string line;
        file.ReadString(line);
        VXWriteString(&tag, line.c_str(), no_sender_task);
        // No further line: the line reached the end of the file.
        const bool more = static_cast<uint64_t>(start) + line.size() < length;
        set_position_result(result, more ? file.GetPosition() : 0);
    } catch (const CFileException&) {
        fail_with_zero(result);
    }
}
