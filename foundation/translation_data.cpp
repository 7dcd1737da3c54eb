// Reading "Translation.trn" and its additional files into CPelTranslationData, and the
// lookup tables built from it.
//
// The file is text (UTF-16 with or without mark, UTF-8 with mark, or ANSI), one record
// a line, fields separated by TAB with double quotes protecting them:
//   line 1  <any> TAB version          version 1 or less (0 and 1 pick the descriptor form)
//   line 2  <any> TAB source LCID
//   line 3  <any> TAB default LCID [TAB <any> TAB third LCID]
//   line 4  <any> TAB descriptor TAB descriptor ...
//           descriptor "LCID,<any>,date order,separator[,number]" (number in version 1)
//   then    data lines "source TAB translation 1 TAB translation 2 ...", empty lines and
//           font blocks "#BEGINFONT <LCID>" ... "#ENDFONT".
#include "foundation/translation_data.h"

#include "exports/ap.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/split_quoted_fields.h"
#include "platform/text.h"

#include <algorithm>
#include <exception>

namespace {

constexpr std::u16string_view default_file_name = u"Translation.trn";
constexpr std::u16string_view begin_font = u"#BEGINFONT";
constexpr std::u16string_view end_font = u"#ENDFONT";

// "Translation.trn" in the web folder; the bare name when the runtime has no web folder.
// Takes RuntimeLock (through APAppWebPath), so it is called before the data lock.
std::u16string default_translation_path() {
    char16_t buffer[CPelTranslationData::max_file_path_length + 1] = {};
    const std::u16string name(default_file_name);
    if (APAppWebPath(name.c_str(), buffer) == nullptr)
        return name;
    return buffer;
}

// Every line of the file without its line end; nothing when the file cannot be opened
// or a read fails.
std::optional<std::vector<std::u16string>> read_file_lines(const std::u16string& path) {
    try {
        CPELStdioFile file;
        if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone | CFile::typeText))
            return std::nullopt;
        std::vector<std::u16string> lines;
        for (std::u16string line; file.ReadString(line);)
            lines.push_back(line);
        return lines;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::u16string> split_fields(std::u16string_view text, std::u16string_view delimiters) {
    std::vector<std::u16string> fields;
    SplitQuotedFields(text, fields, delimiters);
    return fields;
}

// The number of a field: leading white space, a sign and the digits; 0 without digits.
int32_t field_number(std::u16string_view field) {
    return platform::text_to_int(field);
}

// The language a descriptor of line 4 makes; null when the descriptor is skipped.
std::unique_ptr<CPelTranslationLanguage>
language_from_descriptor(const std::vector<std::u16string>& parts, int version) {
    const size_t wanted = version == 0 ? 4 : 5;
    if (version >= 0 && parts.size() != wanted)
        return nullptr;
    auto language = std::make_unique<CPelTranslationLanguage>(field_number(parts[0]));
    language->m_dateOrder = parts[2];
    language->m_dateSeparator = parts[3].empty() ? u'/' : parts[3].front();
    if (version == 1)
        language->m_number = field_number(parts[4]);
    return language;
}

} // namespace

std::u16string CPelTranslationLanguage::Translate(std::u16string_view source) const {
    const auto entry = m_translations.find(std::u16string(source));
    return entry != m_translations.end() ? entry->second : std::u16string();
}

void CPelTranslationLanguage::MergeInto(CPelTranslationLanguage& target, bool overwrite) const {
    for (const auto& [source, translation] : m_translations) {
        std::u16string& stored = target.m_translations[source];
        if (overwrite || stored.empty())
            stored = translation;
    }
    if (!overwrite)
        return;
    target.m_dateSeparator = m_dateSeparator;
    target.m_dateOrder = m_dateOrder;
}

CPelTranslationData::CPelTranslationData() {
    m_languages.push_back(std::make_unique<CPelTranslationLanguage>(0));
}

void CPelTranslationData::SetFilePath(const char16_t* name) {
    std::u16string path;
    if (name != nullptr) {
        char16_t buffer[max_file_path_length + 1] = {};
        // A name that cannot be composed (empty, too long, no web folder) must not be
        // kept raw: it would be opened against the working folder.
        if (APAppWebPath(name, buffer) != nullptr)
            path = buffer;
    }
    CSingleLock hold(m_lock);
    m_filePath = std::move(path);
}

std::u16string CPelTranslationData::GetFilePath(const char16_t* name) const {
    if (name != nullptr)
        return name;
    const std::u16string default_path = default_translation_path();
    CSingleLock hold(m_lock);
    return chosen_path(nullptr, default_path);
}

std::u16string CPelTranslationData::chosen_path(const char16_t* name,
                                                const std::u16string& default_path) const {
    if (name != nullptr)
        return name;
    return m_filePath.empty() ? default_path : m_filePath;
}

void CPelTranslationData::AddFile(std::u16string_view name, bool overwrite) {
    CSingleLock hold(m_lock);
    for (size_t i = 0; i < m_additionalFiles.size(); ++i) {
        if (platform::equal_ignoring_case(m_additionalFiles[i], name)) {
            m_overwriteFlags[i] = overwrite;
            return;
        }
    }
    m_additionalFiles.emplace_back(name);
    m_overwriteFlags.push_back(overwrite);
}

void CPelTranslationData::ClearFiles() {
    CSingleLock hold(m_lock);
    m_additionalFiles.clear();
    m_overwriteFlags.clear();
}

void CPelTranslationData::Clear() {
    CSingleLock hold(m_lock);
    m_languages.clear();
    m_sourceTexts.clear();
    m_sourceLcid = 0;
    m_defaultLcid = 0;
    m_thirdLcid = 0;
}

void CPelTranslationData::reset_to_empty() {
    Clear();
    m_languages.push_back(std::make_unique<CPelTranslationLanguage>(0));
}

int CPelTranslationData::ReadFile(const char16_t* name) {
    const file_lines lines = read_file_lines(GetFilePath(name));
    return read_lines(lines);
}

int CPelTranslationData::Load(const char16_t* name) {
    const std::u16string main_path = GetFilePath(name);
    std::vector<std::u16string> files;
    std::vector<bool> overwrite_flags;
    {
        CSingleLock hold(m_lock);
        files = m_additionalFiles;
        overwrite_flags = m_overwriteFlags;
    }
    // Every file is read before the data lock is taken: opening one may trace.
    const file_lines main_lines = read_file_lines(main_path);
    std::vector<file_lines> additional_lines;
    for (const std::u16string& file : files)
        additional_lines.push_back(read_file_lines(file));

    // The additional files are parsed into data of their own before this data's lock
    // is taken, since their parse takes their own lock and leaf locks do not nest.
    std::vector<std::unique_ptr<CPelTranslationData>> additional_data;
    for (const file_lines& lines : additional_lines) {
        additional_data.push_back(std::make_unique<CPelTranslationData>());
        if (additional_data.back()->read_lines(lines) == 0)
            additional_data.back().reset();
    }

    CSingleLock hold(m_lock);
    if (read_lines(main_lines) == 0 && files.empty())
        return 0;
    for (size_t i = 0; i < files.size(); ++i) {
        if (additional_data[i])
            merge_from(*additional_data[i], overwrite_flags[i]);
    }
    return 1;
}

int CPelTranslationData::read_lines(const file_lines& lines) {
    CSingleLock hold(m_lock);
    try {
        Clear();
        if (lines && parse_lines(*lines))
            return 1;
    } catch (const std::exception&) {
        // Unreadable like a file that fails its header.
    }
    reset_to_empty();
    return 0;
}

bool CPelTranslationData::parse_lines(const std::vector<std::u16string>& lines) {
    if (!read_header(lines))
        return false;
    read_body(lines);
    return true;
}

bool CPelTranslationData::read_header(const std::vector<std::u16string>& lines) {
    if (lines.size() < 4)
        return false;
    std::vector<std::vector<std::u16string>> header;
    for (size_t i = 0; i < 3; ++i) {
        header.push_back(split_fields(lines[i], u"\t"));
        if (header.back().size() < 2)
            return false;
    }
    const int version = field_number(header[0][1]);
    if (version > 1)
        return false;
    m_sourceLcid = field_number(header[1][1]);
    m_defaultLcid = field_number(header[2][1]);
    m_thirdLcid = header[2].size() == 4 ? field_number(header[2][3]) : m_defaultLcid;
    return read_descriptors(split_fields(lines[3], u"\t"), version);
}

// The languages of line 4, in order. In a file of a negative version every descriptor
// is taken, and one with fewer than 4 parts makes the file unreadable.
bool CPelTranslationData::read_descriptors(const std::vector<std::u16string>& fields, int version) {
    for (size_t k = 1; k < fields.size(); ++k) {
        const std::vector<std::u16string> parts = split_fields(fields[k], u",");
        if (version < 0 && parts.size() < 4)
            return false;
        if (auto language = language_from_descriptor(parts, version))
            m_languages.push_back(std::move(language));
    }
    return true;
}

void CPelTranslationData::read_body(const std::vector<std::u16string>& lines) {
    CPelTranslationLanguage* font_language = nullptr;
    for (size_t i = 4; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        if (line.empty())
            continue;
        if (font_language != nullptr) {
            if (line == end_font)
                font_language = nullptr;
            else
                font_language->m_fontLines.push_back(line);
            continue;
        }
        if (line.starts_with(begin_font)) {
            // One character after the keyword is skipped, blank or not.
            const std::u16string_view rest =
                std::u16string_view(line).substr(std::min(line.size(), begin_font.size() + 1));
            font_language = FindLanguage(field_number(platform::trim_wide_space(rest)));
            continue;
        }
        if (line == end_font)
            continue;
        read_data_line(line);
    }
}

// "source TAB translation 1 TAB ...": the translations of the columns the line has
// replace those stored; columns beyond the last language are ignored.
void CPelTranslationData::read_data_line(std::u16string_view line) {
    const std::vector<std::u16string> fields = split_fields(line, u"\t");
    const std::u16string& source = fields.front();
    AddSourceText(source);
    const size_t columns = std::min(fields.size() - 1, m_languages.size());
    for (size_t k = 1; k <= columns; ++k)
        m_languages[k - 1]->m_translations[source] = fields[k];
}

void CPelTranslationData::merge_from(const CPelTranslationData& other, bool overwrite) {
    for (const auto& language : other.m_languages) {
        CPelTranslationLanguage* here = FindLanguage(language->m_lcid);
        const bool language_overwrite = here != nullptr ? overwrite : true;
        if (here == nullptr)
            here = &AddLanguage(language->m_lcid);
        language->MergeInto(*here, language_overwrite);
    }
    for (const auto& entry : other.m_sourceTexts)
        AddSourceText(entry.first);
}

CPelTranslationLanguage* CPelTranslationData::FindLanguage(int32_t lcid) {
    CSingleLock hold(m_lock);
    for (const auto& language : m_languages) {
        if (language->m_lcid == lcid)
            return language.get();
    }
    return nullptr;
}

CPelTranslationLanguage& CPelTranslationData::AddLanguage(int32_t lcid) {
    CSingleLock hold(m_lock);
    if (CPelTranslationLanguage* language = FindLanguage(lcid))
        return *language;
    m_languages.push_back(std::make_unique<CPelTranslationLanguage>(lcid));
    return *m_languages.back();
}

void CPelTranslationData::AddSourceText(std::u16string_view text) {
    CSingleLock hold(m_lock);
    m_sourceTexts.try_emplace(std::u16string(text));
}

bool CPelTranslationData::GetFileListEntry(int index, std::u16string& entry) const {
    const std::u16string default_path = default_translation_path();
    CSingleLock hold(m_lock);
    return file_list_entry(index, default_path, entry);
}

void CPelTranslationData::GetFileList(CTextArray& entries) const {
    const std::u16string default_path = default_translation_path();
    CSingleLock hold(m_lock);
    entries.clear();
    std::u16string entry;
    for (int i = 0; file_list_entry(i, default_path, entry); ++i)
        entries.push_back(entry);
}

// The folders are cut at the last "\" or "/": the runtime composes paths with "/".
bool CPelTranslationData::file_list_entry(int index, const std::u16string& default_path,
                                          std::u16string& entry) const {
    if (index < 0 || static_cast<size_t>(index) > m_additionalFiles.size())
        return false;
    if (index == 0) {
        entry = chosen_path(nullptr, default_path) + u":0";
    } else {
        const size_t file = static_cast<size_t>(index) - 1;
        entry = m_additionalFiles[file] + (m_overwriteFlags[file] ? u":1" : u":0");
    }
    const size_t last_separator = entry.find_last_of(u"\\/");
    if (last_separator != std::u16string::npos)
        entry.erase(0, last_separator + 1);
    return true;
}

const CPelTranslationLanguage* CPelTranslationData::last_language(int32_t lcid) const {
    for (auto language = m_languages.rbegin(); language != m_languages.rend(); ++language) {
        if ((*language)->m_lcid == lcid)
            return language->get();
    }
    return nullptr;
}

int CPelTranslationData::OpenLookupTable(int32_t from, int32_t to) {
    CSingleLock hold(m_lock);
    const auto free_entry = std::find(m_lookupTables.begin(), m_lookupTables.end(), nullptr);
    const size_t number = static_cast<size_t>(free_entry - m_lookupTables.begin());
    if (number >= static_cast<size_t>(lookup_table_count))
        return all_tables_in_use;
    if (m_languages.empty())
        return no_such_language;
    const CPelTranslationLanguage* from_language = last_language(from);
    const CPelTranslationLanguage* to_language = last_language(to);
    if (from_language == nullptr || to_language == nullptr || from_language == to_language)
        return no_such_language;
    auto table = std::make_unique<CTextMap>();
    fill_lookup_table(*table, *from_language, *to_language, from, to);
    if (number == m_lookupTables.size())
        m_lookupTables.push_back(std::move(table));
    else
        m_lookupTables[number] = std::move(table);
    return static_cast<int>(number);
}

// Keys and values from every source text; where two give the same key the later wins.
void CPelTranslationData::fill_lookup_table(CTextMap& table, const CPelTranslationLanguage& from,
                                            const CPelTranslationLanguage& to, int32_t from_lcid,
                                            int32_t to_lcid) const {
    for (const auto& entry : m_sourceTexts) {
        const std::u16string& source = entry.first;
        if (from_lcid == m_sourceLcid)
            table[source] = to.Translate(source);
        else if (to_lcid == m_sourceLcid)
            table[from.Translate(source)] = source;
        else
            table[from.Translate(source)] = to.Translate(source);
    }
}

std::u16string CPelTranslationData::LookupText(int table, std::u16string_view source) const {
    CSingleLock hold(m_lock);
    if (table < 0 || static_cast<size_t>(table) >= m_lookupTables.size() ||
        !m_lookupTables[static_cast<size_t>(table)])
        return std::u16string(source);
    const CTextMap& map = *m_lookupTables[static_cast<size_t>(table)];
    const auto entry = map.find(std::u16string(source));
    if (entry == map.end() || entry->second.empty())
        return std::u16string(source);
    return entry->second;
}

bool CPelTranslationData::CloseLookupTable(int table) {
    CSingleLock hold(m_lock);
    if (table < 0 || static_cast<size_t>(table) >= m_lookupTables.size() ||
        !m_lookupTables[static_cast<size_t>(table)])
        return false;
    m_lookupTables[static_cast<size_t>(table)].reset();
    return true;
}
