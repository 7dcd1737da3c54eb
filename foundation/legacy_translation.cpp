// Reader of the legacy translation files. Each line is split with SplitQuotedFields:
// at "," and TAB in CSV mode, at "|" in bar mode. Field 0 is the source text and the
// translation column (1 unless a CSV header names another) its translation; every
// line is a row, empty lines included. A bar file may start with the row
// "Original|Translation", which is dropped.
#include "foundation/legacy_translation.h"

#include "exports/ap.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr size_t max_error_description_length = 254;
constexpr size_t minimum_path_length = 4;

struct legacy_row {
    std::u16string source;
    std::u16string translation;
};

// Thrown by the reader for any failure while reading, with the system's description.
struct read_failure {
    std::u16string description;
};

bool is_blank_text(std::u16string_view text) {
    for (const char16_t character : text) {
        if (!platform::is_wide_space(character))
            return false;
    }
    return true;
}

// The path composed as APAppOrWebPath does (a relative name in the application folder
// when the file is there, else in the web folder); nothing when it cannot be composed.
std::optional<std::u16string> composed_path(const char16_t* path) {
    char16_t buffer[262] = {};
    if (APAppOrWebPath(path, buffer) == nullptr)
        return std::nullopt;
    return std::u16string(buffer);
}

// Reads the next line, turning every failure into read_failure.
bool next_line(CPELStdioFile& file, std::u16string& line) {
    try {
        return file.ReadString(line);
    } catch (const CFileException& error) {
        throw read_failure{error.GetErrorMessage()};
    } catch (const std::exception& error) {
        throw read_failure{platform::Format(u"%hs", error.what())};
    }
}

// The first header field equal to the column ignoring case, else 1.
size_t translation_column(std::u16string_view header, std::u16string_view column,
                          std::u16string_view delimiters) {
    std::vector<std::u16string> fields;
    SplitQuotedFields(header, fields, delimiters);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (platform::equal_ignoring_case(fields[i], column))
            return i;
    }
    return 1;
}

legacy_row row_from_line(std::u16string_view line, size_t column, std::u16string_view delimiters) {
    std::vector<std::u16string> fields;
    SplitQuotedFields(line, fields, delimiters);
    legacy_row row{fields.front(), {}};
    if (column < fields.size())
        row.translation = fields[column];
    return row;
}

bool is_bar_header(const legacy_row& row) {
    return row.source == LegacyTranslationText(legacy_original_header_id) &&
           row.translation == LegacyTranslationText(legacy_translation_header_id);
}

// Replaces the map's contents with the rows, in file order (a later row of the same
// source text wins). The new map is built aside, so a failure leaves the old one.
void store_rows(const std::vector<legacy_row>& rows, size_t first, bool trim_spaces,
                bool keep_original, CTextMap& target) {
    CTextMap map;
    for (size_t i = first; i < rows.size(); ++i) {
        std::u16string source = rows[i].source;
        std::u16string translation = rows[i].translation;
        if (keep_original && translation.empty())
            translation = source;
        if (trim_spaces) {
            source = trim_blanks(source);
            translation = trim_blanks(translation);
        }
        map[source] = std::move(translation);
    }
    target.swap(map);
}

void trace_read_failure(const read_failure& failure) {
    const std::u16string description = failure.description.substr(0, max_error_description_length);
    RuntimeTrace(
        platform::Format(u"%s: %s", LegacyTranslationText(legacy_read_error_id), description));
}

} // namespace

std::u16string_view LegacyTranslationText(int id) {
    switch (id) {
    case legacy_original_header_id:
        return u"Original";
    case legacy_translation_header_id:
        return u"Translation";
    case legacy_read_error_id:
        return u"Error while reading translation file.";
    default:
        return {};
    }
}

bool IsCsvTranslationPath(std::u16string_view path) {
    return path.size() >= 3 && platform::equal_ignoring_case(path.substr(path.size() - 3), u"CSV");
}

int ReadLegacyTranslation(const char16_t* path, const char16_t* column, bool trim_spaces,
                          bool keep_original, bool csv, CTextMap& map,
                          CLegacyTranslationInfo& info) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (path == nullptr || platform::wide_length(path) < minimum_path_length)
        return 0;
    const std::u16string column_text = column != nullptr ? column : u"";
    const std::optional<std::u16string> full_path = composed_path(path);
    info = {full_path.value_or(path), column_text, trim_spaces ? 1 : 0, keep_original ? 1 : 0};
    // A name that cannot be composed (no web folder yet, or too long) names no file.
    if (!full_path)
        return 0;

    CPELStdioFile file;
    if (!file.Open(*full_path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText))
        return 0;
    const std::u16string_view delimiters = csv ? u",\t" : u"|";
    try {
        size_t column_index = 1;
        std::u16string line;
        if (csv && !is_blank_text(column_text)) {
            if (!next_line(file, line))
                return 0;
            column_index = translation_column(line, column_text, delimiters);
        }
        std::vector<legacy_row> rows;
        while (next_line(file, line))
            rows.push_back(row_from_line(line, column_index, delimiters));
        const size_t first = !csv && !rows.empty() && is_bar_header(rows.front()) ? 1 : 0;
        store_rows(rows, first, trim_spaces, keep_original, map);
        return 1;
    } catch (const read_failure& failure) {
        // A file read only in part is not taken: the map keeps what it held.
        trace_read_failure(failure);
        return 0;
    }
}
