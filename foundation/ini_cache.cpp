// The cached INI engine: the parse of a file into sections and entries, the reads
// served from the cache, and the rewrite through "<file>_BACK_" with its repair.
//
// A rewrite writes the whole file into the backup, ending with the section
// "[FileBackUpControl]" and its line "Valid=1", flushes it to disk and renames it over
// the file in one step, so the file on disk is always either the old or the new
// complete text. A crash before the rename leaves the backup behind: complete (with
// the marker) it is renamed into place by the next section read, incomplete it is
// deleted while the file itself exists.
#include "foundation/ini_cache.h"

#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/runtime_message.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::u16string_view backup_suffix = u"_BACK_";
constexpr std::u16string_view control_section = u"FileBackUpControl";
constexpr std::u16string_view control_key = u"Valid";
// The longest line read; the rest of a longer line is read as further lines.
constexpr size_t longest_line = 1023;
// The integer reader's buffer, as VXGetPrivateProfileInt reads through one.
constexpr int integer_buffer_size = 32;
// The longest part of an exception's message that goes into an error text.
constexpr size_t longest_cause = 254;

std::u16string_view text_of(const char16_t* text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// The character a name hashes by: ASCII characters with the bit 0x20 set (which puts
// each letter's two cases together), the few other characters whose case partner is
// ASCII (the Kelvin sign, the long s, the dotted and dotless i) by that partner, and
// every other character alike, so that two names equal ignoring case always hash
// alike; the comparison then tells them apart.
uint64_t hash_class(char16_t character) {
    if (character < 0x80)
        return character | 0x20u;
    const char16_t lower = platform::to_lower(character);
    if (lower < 0x80)
        return lower | 0x20u;
    const char16_t upper = platform::to_upper(character);
    if (upper < 0x80)
        return upper | 0x20u;
    return 0x80;
}

// Hash classes of up to four characters, one in each 16-bit lane of the word.
uint64_t hash_word(const char16_t* characters, size_t count) {
    constexpr uint64_t ascii_lanes = 0xFF80FF80FF80FF80ull;
    constexpr uint64_t case_bits = 0x0020002000200020ull;
    if (count == 4) {
        uint64_t word;
        std::memcpy(&word, characters, sizeof word);
        if ((word & ascii_lanes) == 0)
            return word | case_bits;
    }
    uint64_t word = 0;
    for (size_t lane = 0; lane < count; ++lane)
        word |= hash_class(characters[lane]) << (16 * lane);
    return word;
}

// Same characters (compared as bytes, which is quicker than character by character).
bool same_text(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Same text, or the same ignoring case; the exact test is the usual and quick case.
bool same_name(std::u16string_view a, std::u16string_view b) {
    return same_text(a, b) || (a.size() == b.size() && platform::equal_ignoring_case(a, b));
}

// The wide white-space test, with the ASCII answers kept in a table (made on first
// use, so that a caller running before this file's static data is set up still gets
// the right answers).
bool is_blank(char16_t character) {
    static const std::array<bool, 128> ascii_blanks = [] {
        std::array<bool, 128> table{};
        for (size_t c = 0; c < table.size(); ++c)
            table[c] = platform::is_wide_space(static_cast<char16_t>(c));
        return table;
    }();
    return character < 0x80 ? ascii_blanks[character] : platform::is_wide_space(character);
}

// The text without its leading and trailing white space.
std::u16string_view trim(std::u16string_view text) {
    size_t first = 0;
    while (first < text.size() && is_blank(text[first]))
        ++first;
    size_t last = text.size();
    while (last > first && is_blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// Copies at most size-1 characters and terminates; returns the characters copied.
int copy_bounded(std::u16string_view text, char16_t* buffer, int size) {
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::char_traits<char16_t>::move(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<int>(count);
}

// A section line "[name]" (the closing bracket may be missing): the section of that
// name, created at the end when it is new; null for an empty name, whose lines that
// follow belong to no section.
CSectionItem* open_section(CProfileItem& profile, std::u16string_view line) {
    std::u16string_view name = line.substr(1);
    if (!name.empty() && name.back() == u']')
        name.remove_suffix(1);
    name = trim(name);
    if (name.empty())
        return nullptr;
    return &profile.FindOrAddSection(name);
}

// An entry line: the key is the trimmed text before the last "=", the value the whole
// text behind it. Lines without "=" are skipped; a key already in the section keeps
// its first value.
void add_entry_line(CSectionItem& section, std::u16string_view line) {
    const size_t equals = line.rfind(u'=');
    if (equals == std::u16string_view::npos)
        return;
    section.AddEntry(trim(line.substr(0, equals)), line.substr(equals + 1));
}

// Reads every line of the open file into the profile; a line longer than 1023
// characters is taken as several lines of at most 1023. Throws CFileException.
void read_sections(CPELStdioFile& file, CProfileItem& profile) {
    std::u16string line;
    CSectionItem* section = nullptr;
    while (file.ReadString(line)) {
        const std::u16string_view whole(line);
        size_t start = 0;
        do {
            const std::u16string_view text = trim(whole.substr(start, longest_line));
            start += longest_line;
            if (text.empty())
                continue;
            if (text.front() == u'[')
                section = open_section(profile, text);
            else if (section != nullptr)
                add_entry_line(*section, text);
        } while (start < whole.size());
    }
}

std::u16string cause_text(const CFileException& failure) {
    std::u16string cause = failure.GetErrorMessage();
    if (cause.size() > longest_cause)
        cause.resize(longest_cause);
    return cause;
}

// Shows a file error to the operator and writes it to the diagnostic log.
void report_file_error(std::u16string_view format, std::u16string_view path,
                       const CFileException& failure) {
    const std::u16string message = platform::Format(format, path, cause_text(failure));
    ShowRuntimeMessage(MB_OK, message);
    VXTraceDebug(message.c_str());
}

void write_diagnostic(const std::u16string& message) {
    VXTraceDebugEx(message.c_str(), nullptr, 1);
}

// The text of a rewritten file, with LF line ends that the text file writes as CR LF:
// each section but the backup control section with its entries and an empty line,
// then the control section with its marker and no last line end.
std::u16string profile_text(const CProfileItem& profile) {
    size_t estimate = 32;
    for (const auto& section : profile.GetSections()) {
        estimate += section->GetName().size() + 4;
        for (const CEntryItem& entry : section->GetEntries())
            estimate += entry.m_strKey.size() + entry.m_strValue.size() + 2;
    }
    std::u16string text;
    text.reserve(estimate);
    for (const auto& section : profile.GetSections()) {
        if (platform::equal_ignoring_case(section->GetName(), control_section))
            continue;
        text.append(u"[").append(section->GetName()).append(u"]\n");
        for (const CEntryItem& entry : section->GetEntries())
            text.append(entry.m_strKey).append(u"=").append(entry.m_strValue).append(u"\n");
        text.append(u"\n");
    }
    text.append(u"[FileBackUpControl]\nValid=1");
    return text;
}

// Renames the backup over the file; on failure the diagnostic log says so and the
// backup stays for the next repair.
void put_backup_in_place(const std::u16string& backup, std::u16string_view path,
                         std::u16string_view caller) {
    errno = 0;
    if (platform::rename_file(backup, path, true))
        return;
    const unsigned error = static_cast<unsigned>(errno);
    write_diagnostic(platform::Format(u"CopyFile failed (%s), File '%s', Error code: 0x%X", caller,
                                      path, error));
}

bool has_line_break_or_nul(std::u16string_view text) {
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// Whether the texts can be written so that the file reads back the same entry in the
// same section: no line breaks or NUL anywhere, no "=" in the key (the key ends at the
// last "=" of its line), no key that would read as a section line, no "]" in the
// section name and no empty section name (whose entries read back as no section's).
bool is_writable(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    if (has_line_break_or_nul(section) || has_line_break_or_nul(key) ||
        has_line_break_or_nul(value))
        return false;
    if (key.find(u'=') != std::u16string_view::npos)
        return false;
    const std::u16string_view trimmed_key = trim(key);
    if (!trimmed_key.empty() && trimmed_key.front() == u'[')
        return false;
    return section.find(u']') == std::u16string_view::npos && !trim(section).empty();
}

// Reads the marker of the backup from its content on disk now (the backup is parsed
// afresh, not through the cache).
int backup_marker(std::unique_ptr<CProfileItem> backup) {
    const CSectionItem* control =
        backup == nullptr ? nullptr : backup->FindSection(control_section);
    const CEntryItem* valid = control == nullptr ? nullptr : control->FindEntry(control_key);
    if (valid == nullptr)
        return 0;
    // Read as the integer reader reads it, through its 32-character buffer.
    const std::u16string_view text(valid->m_strValue);
    return platform::text_to_int(text.substr(0, integer_buffer_size - 1));
}

// Copies the first `count` characters of the entry's text "key=value".
void copy_entry_text(const CEntryItem& entry, char16_t* buffer, size_t count) {
    const size_t key = std::min(count, entry.m_strKey.size());
    std::char_traits<char16_t>::copy(buffer, entry.m_strKey.data(), key);
    if (key == count)
        return;
    buffer[key] = u'=';
    const size_t value = std::min(count - key - 1, entry.m_strValue.size());
    std::char_traits<char16_t>::copy(buffer + key + 1, entry.m_strValue.data(), value);
}

// Lists the entries into the section buffer (size >= 2, last two characters already
// 0); returns the length of the first text.
int fill_section_list(const std::vector<CEntryItem>& entries, char16_t* buffer, size_t size) {
    const size_t limit = size - 2; // texts end before the final two zeros
    size_t used = 0;
    int first_length = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        const CEntryItem& entry = entries[index];
        const size_t length = entry.m_strKey.size() + 1 + entry.m_strValue.size();
        const size_t taken = std::min(length, used <= limit ? limit - used : 0);
        copy_entry_text(entry, buffer + used, taken);
        if (index == 0)
            first_length = static_cast<int>(taken);
        if (taken < length) {
            used += taken;
            break;
        }
        used += length;
        buffer[used++] = 0;
    }
    buffer[std::min(used, size - 1)] = 0;
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return first_length;
}

} // namespace

uint32_t profile_name_hash(std::u16string_view name) {
    uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
    for (size_t index = 0; index < name.size(); index += 4) {
        hash ^= hash_word(name.data() + index, std::min<size_t>(4, name.size() - index));
        hash *= 0xBF58476D1CE4E5B9ull;
        hash ^= hash >> 31;
    }
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void profile_name_index::insert(uint32_t hash, uint32_t position) {
    if ((count_ + 1) * 4 > slots_.size() * 3) // at most three quarters full
        grow();
    const size_t mask = slots_.size() - 1;
    size_t slot = hash & mask;
    while (slots_[slot].position_plus_one != 0)
        slot = (slot + 1) & mask;
    slots_[slot] = Slot{hash, position + 1};
    ++count_;
}

void profile_name_index::clear() {
    slots_.clear();
    count_ = 0;
}

void profile_name_index::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const size_t mask = slots_.size() - 1;
    for (const Slot& entry : old) {
        if (entry.position_plus_one == 0)
            continue;
        size_t slot = entry.hash & mask;
        while (slots_[slot].position_plus_one != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = entry;
    }
}

CEntryItem::CEntryItem(std::u16string key, std::u16string value)
    : m_strKey(std::move(key)), m_strValue(std::move(value)) {}

CEntryItem::~CEntryItem() = default;

CSectionItem::CSectionItem(std::u16string name) : name_(std::move(name)) {}

CSectionItem::~CSectionItem() = default;

int64_t CSectionItem::find_position(std::u16string_view key, uint32_t hash) const {
    return index_.find(
        hash, [&](uint32_t position) { return same_name(entries_[position].m_strKey, key); });
}

CEntryItem* CSectionItem::FindEntry(std::u16string_view key) {
    const int64_t position = find_position(key, profile_name_hash(key));
    return position < 0 ? nullptr : &entries_[static_cast<size_t>(position)];
}

const CEntryItem* CSectionItem::FindEntry(std::u16string_view key) const {
    const int64_t position = find_position(key, profile_name_hash(key));
    return position < 0 ? nullptr : &entries_[static_cast<size_t>(position)];
}

bool CSectionItem::AddEntry(std::u16string_view key, std::u16string_view value) {
    const uint32_t hash = profile_name_hash(key);
    if (find_position(key, hash) >= 0)
        return false;
    entries_.emplace_back(std::u16string(key), std::u16string(value));
    index_.insert(hash, static_cast<uint32_t>(entries_.size() - 1));
    return true;
}

CProfileItem::CProfileItem(std::u16string path) : path_(std::move(path)) {}

CProfileItem::~CProfileItem() = default;

int64_t CProfileItem::find_position(std::u16string_view name, uint32_t hash) const {
    return index_.find(
        hash, [&](uint32_t position) { return same_name(sections_[position]->GetName(), name); });
}

CSectionItem* CProfileItem::FindSection(std::u16string_view name) {
    const int64_t position = find_position(name, profile_name_hash(name));
    return position < 0 ? nullptr : sections_[static_cast<size_t>(position)].get();
}

const CSectionItem* CProfileItem::FindSection(std::u16string_view name) const {
    const int64_t position = find_position(name, profile_name_hash(name));
    return position < 0 ? nullptr : sections_[static_cast<size_t>(position)].get();
}

CSectionItem& CProfileItem::FindOrAddSection(std::u16string_view name) {
    const uint32_t hash = profile_name_hash(name);
    const int64_t position = find_position(name, hash);
    if (position >= 0)
        return *sections_[static_cast<size_t>(position)];
    sections_.push_back(std::make_unique<CSectionItem>(std::u16string(name)));
    index_.insert(hash, static_cast<uint32_t>(sections_.size() - 1));
    return *sections_.back();
}

CProfileCache::CProfileCache() = default;

CProfileCache::~CProfileCache() = default;

int64_t CProfileCache::find_position(std::u16string_view path, uint32_t hash) const {
    return index_.find(
        hash, [&](uint32_t position) { return same_name(profiles_[position]->GetPath(), path); });
}

bool CProfileCache::is_loading(std::u16string_view path) const {
    return std::any_of(loading_.begin(), loading_.end(), [&](const std::u16string& loading) {
        return platform::equal_ignoring_case(loading, path);
    });
}

// Parses the file into a new profile that is not cached. Null when the file cannot be
// opened, or when reading it fails (the error is shown and logged then). The path
// counts as being loaded until the parse and its messages are over.
std::unique_ptr<CProfileItem> CProfileCache::parse_file(std::u16string_view path) {
    loading_.emplace_back(path);
    struct LoadingMark {
        std::vector<std::u16string>& loading;
        ~LoadingMark() { loading.pop_back(); }
    } mark{loading_};

    // A missing file is the usual case of an optional one: no open, so no trace of
    // the failed open either.
    if (!platform::file_exists(path))
        return nullptr;
    CPELStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return nullptr;
    auto profile = std::make_unique<CProfileItem>(std::u16string(path));
    try {
        read_sections(file, *profile);
    } catch (const CFileException& failure) {
        file.Abort();
        profile.reset();
        report_file_error(u"Error reading file %s: (%s)", path, failure);
        return nullptr;
    }
    file.Abort(); // read-only: nothing to report on closing
    return profile;
}

CProfileItem* CProfileCache::LoadProfile(std::u16string_view path) {
    // Callers mostly ask for the same path text again and again.
    if (last_profile_ != nullptr && same_text(last_path_, path))
        return last_profile_;
    const uint32_t hash = profile_name_hash(path);
    const int64_t position = find_position(path, hash);
    if (position >= 0)
        return remember(path, profiles_[static_cast<size_t>(position)].get());
    if (is_loading(path))
        return nullptr;
    std::unique_ptr<CProfileItem> profile = parse_file(path);
    if (profile == nullptr)
        return nullptr;
    profiles_.push_back(std::move(profile));
    index_.insert(hash, static_cast<uint32_t>(profiles_.size() - 1));
    return remember(path, profiles_.back().get());
}

CProfileItem* CProfileCache::remember(std::u16string_view path, CProfileItem* profile) {
    last_path_.assign(path);
    last_profile_ = profile;
    return profile;
}

void CProfileCache::DropAll() {
    last_profile_ = nullptr;
    last_path_.clear();
    index_.clear();
    profiles_.clear();
}

int CProfileCache::GetProfileString(const char16_t* section, const char16_t* key,
                                    const char16_t* default_text, char16_t* buffer, int size,
                                    const char16_t* path) {
    if (buffer == nullptr || size <= 0)
        return 0;
    const CEntryItem* entry = nullptr;
    if (section != nullptr && key != nullptr && path != nullptr) {
        const CProfileItem* profile = LoadProfile(path);
        const CSectionItem* found = profile == nullptr ? nullptr : profile->FindSection(section);
        entry = found == nullptr ? nullptr : found->FindEntry(key);
    }
    // The value, else the default: the same text as copying the default first and the
    // value over it.
    return copy_bounded(entry != nullptr ? std::u16string_view(entry->m_strValue)
                                         : text_of(default_text),
                        buffer, size);
}

int CProfileCache::GetProfileInt(const char16_t* section, const char16_t* key, int default_value,
                                 const char16_t* path) {
    const std::u16string default_text = platform::Format(u"%d", default_value);
    char16_t value[integer_buffer_size];
    GetProfileString(section, key, default_text.c_str(), value, integer_buffer_size, path);
    return platform::text_to_int(value);
}

int CProfileCache::GetProfileSection(const char16_t* section, char16_t* buffer, int size,
                                     const char16_t* path) {
    if (path != nullptr)
        repair_interrupted_write(path);
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = 0;
    if (size == 1)
        return 0;
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    if (section == nullptr || path == nullptr)
        return 0;
    const CProfileItem* profile = LoadProfile(path);
    const CSectionItem* found = profile == nullptr ? nullptr : profile->FindSection(section);
    if (found == nullptr)
        return 0;
    return fill_section_list(found->GetEntries(), buffer, static_cast<size_t>(size));
}

// A complete backup (or any backup when the file is missing) replaces the file; an
// incomplete one beside an existing file is deleted. Cached files keep their content.
void CProfileCache::repair_interrupted_write(std::u16string_view path) {
    const std::u16string file(path);
    const std::u16string backup = file + std::u16string(backup_suffix);
    if (IsExistingFile(backup.c_str()) == 0)
        return;
    const int valid = backup_marker(parse_file(backup));
    if (valid != 1 && IsExistingFile(file.c_str()) != 0) {
        platform::delete_file(backup);
        return;
    }
    put_backup_in_place(backup, file, u"VXGetPrivateProfileSection");
}

// Writes the whole profile into its backup, flushed to disk, and renames the backup
// over the file. False when the backup cannot be created; throws CFileException when
// writing it fails.
bool CProfileCache::rewrite_file(const CProfileItem& profile) {
    const std::u16string path = profile.GetPath();
    const std::u16string backup = path + std::u16string(backup_suffix);
    CPELStdioFile file;
    if (!file.Open(backup, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return false;
    file.WriteString(profile_text(profile));
    file.Flush();
    file.Close();
    put_backup_in_place(backup, path, u"VXWritePrivateProfileString");
    return true;
}

// A file that did not exist: its section line and the entry line, not cached and
// without the backup control section. Throws CFileException when writing fails.
int CProfileCache::write_new_file(std::u16string_view path, std::u16string_view section,
                                  std::u16string_view key, std::u16string_view value) {
    CPELStdioFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return 0;
    std::u16string text;
    text.append(u"[").append(section).append(u"]\n");
    text.append(key).append(u"=").append(value).append(u"\n");
    file.WriteString(text);
    file.Flush();
    file.Close();
    return 1;
}

int CProfileCache::WriteProfileString(const char16_t* section, const char16_t* key,
                                      const char16_t* value, const char16_t* path) {
    if (section == nullptr || key == nullptr || value == nullptr || path == nullptr)
        return 0;
    if (!is_writable(section, key, value))
        return 0;
    try {
        CProfileItem* profile = LoadProfile(path);
        if (profile == nullptr) {
            if (IsExistingFile(path) != 0) {
                write_diagnostic(platform::Format(u"Cannot write profile string :: file %s", path));
                return 0;
            }
            return write_new_file(path, section, key, value);
        }
        CSectionItem& target = profile->FindOrAddSection(section);
        CEntryItem* entry = target.FindEntry(key);
        if (entry != nullptr && entry->m_strValue == value)
            return 1;
        if (entry != nullptr)
            entry->m_strValue = value;
        else
            target.AddEntry(key, value);
        return rewrite_file(*profile) ? 1 : 0;
    } catch (const CFileException& failure) {
        report_file_error(u"Error updating file %s: (%s)", text_of(path), failure);
        return 0;
    }
}
