// The helpers of the text-file functions. Every file goes through CPELStdioFile, which
// detects an existing file's encoding; these helpers add the rules of the functions
// around it.
#include "builtins/text_file_access.h"

#include "builtins/builtin_helpers.h"
#include "exports/vx.h"
#include "foundation/trace.h"
#include "platform/text.h"
#include "platform/process.h"

#include <climits>

// Maps a failed open to a trace text, chooses the encoding of a new file, and turns character
// offsets into byte positions and byte positions into 32-bit results. A caller asks
// new_files_are_ansi before the open, since the answer goes into create_as_ansi. byte_offset and
// move_to_offset come after it, because they depend on the encoding of the open file.
std::u16string open_failure_message(const CFileException& error, std::u16string_view name) {
    std::u16string_view cause;
    switch (error.m_cause) {
    case CFileException::fileNotFound:
        cause = u"File not found.";
        break;
    case CFileException::badPath:
        cause = u"Bad path.";
        break;
    case CFileException::tooManyOpenFiles:
        cause = u"Too many open files.";
        break;
    case CFileException::accessDenied:
        cause = u"Access denied.";
        break;
    case CFileException::invalidFile:
        cause = u"Invalid file.";
        break;
    case CFileException::sharingViolation:
        cause = u"File sharing violation.";
        break;
    case CFileException::lockViolation:
        cause = u"Lock violation.";
        break;
    default:
        return {};
    }
    return u"Unable to open file '" + std::u16string(name) + u"': " + std::u16string(cause);
}

bool open_traced(CPELStdioFile& file, std::u16string_view name, uint32_t flags) {
    CFileException error;
    if (!name.empty() && file.Open(name, flags, &error))
        return true;
    // Open was never called for an empty name, so the cause is set here and the trace reads as for
    // a missing file.
    if (name.empty())
        error.m_cause = CFileException::fileNotFound;
    const std::u16string message = open_failure_message(error, name);
    if (!message.empty())
        RuntimeTrace(message);
    return false;
}

bool new_files_are_ansi() {
    std::u16string ini = platform::host_executable_path();
    const size_t slash = ini.find_last_of(u"\\/");
    // The cut keeps the separator: "C:\App\host.exe" gives "C:\App\Localization.ini". A path
    // without a separator leaves the bare file name.
    ini = (slash == ini.npos ? std::u16string() : ini.substr(0, slash + 1)) + u"Localization.ini";
    char16_t code[64] = {};
    VXGetPrivateProfileString(u"Language", u"Code", u"EN-US", code, 64, ini.c_str());
    return platform::compare_ignoring_case(code, u"EN-US") == 0;
}

int64_t byte_offset(const CPELStdioFile& file, int64_t offset) {
    // -1 has to leave before the doubling, which would turn it into 0, the start of the file.
    if (offset == -1 || file.text_encoding() != CPELStdioFile::TextEncoding::utf16)
        return offset;
    // Character 5 lies at byte 12. The 64-bit arithmetic keeps the largest 32-bit offset from
    // overflowing.
    return 2 * offset + 2;
}

uint64_t move_to_offset(CPELStdioFile& file, int32_t offset) {
    if (offset == -1)
        return file.SeekToEnd();
    const int64_t position = byte_offset(file, offset);
    // In a UTF-16 file offset 0 gives byte 2, behind the byte-order mark, while -3 gives -4 and is
    // raised to 0.
    return file.Seek(position < 0 ? 0 : position, CFile::begin);
}

void set_position_result(CMathValue* result, uint64_t position) {
    // Compared unsigned before the narrowing: 2147483647 still fits, 2147483648 fails.
    if (position > static_cast<uint64_t>(INT32_MAX))
        return fail_with_zero(result);
    set_integer_result(result, static_cast<int32_t>(position));
}
