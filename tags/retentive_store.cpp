// The retentive store's files and lists (see retentive_store.h). The two files pair
// by number only, so every step keeps them paired: a line is appended only once
// "retentiv.bin" is open for the record that goes with it, the next record number
// always follows the lines actually in "retentiv.txt" (also when "retentiv.bin" is
// missing at load), and a line is written with one write, whole or not at all.
#include "tags/retentive_store.h"

#include "exports/ap.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/trace.h"
#include "platform/file.h"
#include "platform/format.h"
#include "tags/database_open_seams.h"
#include "tags/tag_value.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace {

constexpr size_t longest_reference_text = 1024;
constexpr int longest_cell_text = 100;

// The characters at which the reader of a record ends its text are written as "|" and
// a code. The codes are Unicode noncharacters, which texts never hold by accident, so a
// "|" followed by anything else (as earlier versions wrote a text holding one) still
// ends the text where it always did, and a text without these characters is written
// as it always was.
constexpr char16_t retentive_escape = u'|';
struct CRetentiveEscape {
    char16_t character;
    char16_t code;
};
constexpr CRetentiveEscape retentive_escapes[] = {
    {u'|', u'\uFDD0'}, {u'\r', u'\uFDD1'}, {u'\n', u'\uFDD2'}};

// The code that stands for the character after a "|", 0 for a character written as it is.
char16_t retentive_escape_code(char16_t character) {
    for (const CRetentiveEscape& escape : retentive_escapes)
        if (escape.character == character)
            return escape.code;
    return 0;
}

// The character a code after a "|" stands for, 0 for no code.
char16_t retentive_escaped_character(char16_t code) {
    for (const CRetentiveEscape& escape : retentive_escapes)
        if (escape.code == code)
            return escape.character;
    return 0;
}

std::u16string retentive_file(const char16_t* name) {
    char16_t buffer[1024] = {};
    return APAppDatabasePath(name, buffer) != nullptr ? std::u16string(buffer) : std::u16string();
}

// Opens an existing file with these flags, or creates it; never truncates.
template <class File> bool open_or_create(File& file, const std::u16string& path, uint32_t flags) {
    return file.Open(path, flags | CFile::modeCreate | CFile::modeNoTruncate);
}

// Opens a file for reading when it exists: a missing file is no fault at load.
template <class File> bool open_existing_for_reading(File& file, const std::u16string& path) {
    return IsExistingFile(path.c_str()) != 0 &&
           file.Open(path, CFile::modeRead | CFile::shareDenyWrite);
}

uint64_t record_offset(uint32_t record) {
    return static_cast<uint64_t>(record - 1) * retentive_record_size;
}

bool write_record(CFile& file, uint32_t record, std::u16string_view text) {
    const CRetentiveRecord bytes = EncodeRetentiveRecord(text);
    try {
        file.Seek(static_cast<int64_t>(record_offset(record)), CFile::begin);
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

// Counts the lines of an open text file from its start; the stream is left at the end.
uint32_t count_lines(CPELStdioFile& file) {
    uint32_t lines = 0;
    for (std::u16string line; file.ReadString(line);)
        ++lines;
    return lines;
}

// Saves one pending element; false when it must wait for the next flush.
bool save_element(CVoxDatabase& database, CFile& bin, const CResolvedElement& element) {
    const std::u16string text = RetentiveValueText(*element.cell);
    if (element.cell->retentive_record == 0 &&
        !AppendRetentiveReference(database, element.var, *element.cell))
        return true;
    return write_record(bin, element.cell->retentive_record, text);
}

// The element a line of "retentiv.txt" names, when it is still a retentive element.
CTagValue* retentive_cell_of_line(CVoxDatabase& database, std::u16string_view line) {
    CVar var;
    CResolvedElement element;
    if (!ParseVarText(var, line, nullptr) || !ResolveElement(var, database, element))
        return nullptr;
    if ((element.header->settings.flags & CTagSettings::retentive_flag) == 0)
        return nullptr;
    return element.cell;
}

// Puts record `record` into the cell; a short record is traced and skipped. An empty
// record of a number element is a hole left by a record never written, not a value.
void load_record(CFile& bin, uint32_t record, CTagValue& cell) {
    CRetentiveRecord bytes{};
    uint32_t read = 0;
    try {
        bin.Seek(static_cast<int64_t>(record_offset(record)), CFile::begin);
        read = bin.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    } catch (const CFileException&) {
        read = 0;
    }
    if (read < bytes.size()) {
        RuntimeTrace(platform::Format(u"DATABASE::LoadRetentiveValues::FREAD: %d", record));
        return;
    }
    const std::u16string text = DecodeRetentiveRecord(bytes);
    if (text.empty() && cell.Type() != tag_type_text)
        return;
    cell.SetFromText(text);
    cell.retentive_record = record;
}

} // namespace

CRetentiveRecord EncodeRetentiveRecord(std::u16string_view text) {
    CRetentiveRecord record{};
    size_t used = 0;
    const auto put = [&record, &used](char16_t unit) {
        record[2 * used] = static_cast<unsigned char>(unit & 0xFF);
        record[2 * used + 1] = static_cast<unsigned char>(unit >> 8);
        ++used;
    };
    for (const char16_t character : text) {
        const char16_t code = retentive_escape_code(character);
        const size_t units = code != 0 ? 2 : 1;
        // A character is written whole or not at all, so a cut text reads as its start.
        if (used + units > retentive_value_length)
            break;
        if (code != 0) {
            put(retentive_escape);
            put(code);
        } else {
            put(character);
        }
    }
    return record;
}

std::u16string DecodeRetentiveRecord(const CRetentiveRecord& record) {
    const auto unit_at = [&record](size_t index) {
        return static_cast<char16_t>(record[2 * index] | (record[2 * index + 1] << 8));
    };
    std::u16string text;
    for (size_t index = 0; index < retentive_value_length; ++index) {
        const char16_t unit = unit_at(index);
        if (unit == 0 || unit == u'\r' || unit == u'\n')
            break;
        if (unit != retentive_escape) {
            text.push_back(unit);
            continue;
        }
        // A bar without a code ends the text, as in the records of earlier versions.
        const char16_t character = index + 1 < retentive_value_length
                                       ? retentive_escaped_character(unit_at(index + 1))
                                       : 0;
        if (character == 0)
            break;
        text.push_back(character);
        ++index;
    }
    return text;
}

std::u16string RetentiveValueText(const CTagValue& cell) {
    if (cell.Type() == tag_type_real && std::isfinite(cell.real_value())) {
        char digits[64];
        const auto end = std::to_chars(digits, digits + sizeof(digits), cell.real_value()).ptr;
        return std::u16string(digits, end);
    }
    char16_t text[longest_cell_text + 1] = {};
    cell.ToText(text, longest_cell_text);
    return text;
}

void QueueRetentiveWrite(CVoxDatabase& database, const CVar& var) {
    CResolvedElement element;
    if (ResolveIndirectElement(var, database, element))
        QueueRetentiveElement(database, element);
}

void FlushRetentiveValues(CVoxDatabase& database) {
    CVarList& pending = database.RetentivePending();
    if (pending.Empty())
        return;
    CFile bin;
    if (!open_or_create(bin, retentive_file(u"retentiv.bin"),
                        CFile::modeReadWrite | CFile::shareExclusive))
        return;
    // The cell saved is the cell whose mark is cleared: a pending entry is the resolved
    // copy of the element QueueRetentiveElement marked, and resolves to that cell again.
    std::vector<CVar> waiting;
    for (const CVar& var : pending.Entries()) {
        CResolvedElement element;
        if (!ResolveElement(var, database, element))
            continue;
        if (!save_element(database, bin, element)) {
            waiting.push_back(var);
            continue;
        }
        element.cell->state_flags &= ~CTagValue::retentive_pending_flag;
    }
    pending.Clear();
    for (const CVar& var : waiting)
        pending.Add(var);
    bin.Close();
}

bool AppendRetentiveReference(CVoxDatabase& database, const CVar& resolved, CTagValue& cell) {
    const std::u16string path = retentive_file(u"retentiv.txt");
    const bool existed = IsExistingFile(path.c_str()) != 0;
    CPELStdioFile text_file;
    if (!open_or_create(text_file, path, CFile::modeReadWrite | CFile::shareExclusive))
        return false;
    uint32_t& next = database.NextRetentiveRecord();
    try {
        if (next == 0)
            next = existed ? count_lines(text_file) + 1 : 1;
        std::u16string line;
        if (!FormatVarText(resolved, database, line))
            line.clear();
        if (line.size() > longest_reference_text)
            line.resize(longest_reference_text);
        text_file.SeekToEnd();
        // One write for the text and its line end (WriteString writes LF as CR LF).
        text_file.WriteString(line + u"\n");
    } catch (const CFileException&) {
        return false;
    }
    cell.retentive_record = next++;
    return true;
}

void LoadRetentiveValues(CVoxDatabase& database) {
    CPELStdioFile text_file;
    if (!open_existing_for_reading(text_file, retentive_file(u"retentiv.txt")))
        return;
    CFile bin;
    const bool bin_open = open_existing_for_reading(bin, retentive_file(u"retentiv.bin"));
    uint32_t record = 0;
    try {
        for (std::u16string line; text_file.ReadString(line);) {
            ++record;
            if (!bin_open)
                continue;
            if (line.size() > longest_reference_text)
                line.resize(longest_reference_text);
            if (CTagValue* cell = retentive_cell_of_line(database, line))
                load_record(bin, record, *cell);
        }
    } catch (const CFileException&) {
        return;
    }
    database.NextRetentiveRecord() = record + 1;
}

void SaveRetentiveValues(CVoxDatabase& database) {
    FlushRetentiveValues(database);
}
