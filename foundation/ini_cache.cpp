// The cached INI engine: the parse of a file into sections and entries, the reads
// served from the cache, and the rewrite through "<file>_BACK_" with its repair.
//
// A rewrite writes the whole file into the backup, ending with the section
// "[FileBackUpControl]" and its line "Valid=1", flushes it to disk and renames it over
// the file in one step, so the file on disk is always either the old or the new
// complete text. A crash before the rename leaves the backup behind: complete (with
// the marker) it is renamed into place by the next section read, incomplete it is
// deleted while the file itself exists. The backup lies beside the file's native name,
// so a file reached through a link is replaced where it is and the link stays.
//
// Between processes, the rewrite and the repair hold the file's update lock; the
// rewrite compares the file's stamp with the one its content came from and parses the
// file again when another process has replaced or changed it, so that process's keys
// are written back too.
#include "foundation/ini_cache.h"

#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "foundation/runtime_message.h"
#include "foundation/trace.h"
#include "platform/file_update_lock.h"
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

// Takes the lines of a file, one by one, into the profile's sections.
class profile_line_parser {
public:
    explicit profile_line_parser(CProfileItem& profile) : profile_(profile) {}

    // One line without its line end; a line longer than 1023 characters is taken as
    // several lines of at most 1023.
    void add_line(std::u16string_view whole) {
        size_t start = 0;
        do {
            const std::u16string_view text = trim(whole.substr(start, longest_line));
            start += longest_line;
            if (text.empty())
                continue;
            if (text.front() == u'[')
                section_ = open_section(profile_, text);
            else if (section_ != nullptr)
                add_entry_line(*section_, text);
        } while (start < whole.size());
    }

private:
    CProfileItem& profile_;
    CSectionItem* section_ = nullptr; // none before the first section line
};

// Reads every line of the open file into the profile. Throws CFileException.
void read_sections(CPELStdioFile& file, CProfileItem& profile) {
    profile_line_parser parser(profile);
    std::u16string line;
    while (file.ReadString(line))
        parser.add_line(line);
}

// Little-endian UTF-16 units; an odd last byte is dropped.
std::u16string utf16_units(std::string_view bytes) {
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
    return text;
}

// The characters of a file's bytes as the text file decodes them: FF FE starts UTF-16
// and EF BB BF UTF-8 (the marks are not text); two non-zero first bytes, or a file of
// one non-zero byte, are ANSI; anything else is UTF-16 without a mark.
std::u16string decode_file_bytes(std::string_view bytes) {
    const auto byte = [bytes](size_t index) { return static_cast<unsigned char>(bytes[index]); };
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
        return utf16_units(bytes.substr(2));
    if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        return platform::utf8_to_utf16(bytes.substr(3));
    const bool ansi =
        (bytes.size() == 1 && byte(0) != 0) || (bytes.size() >= 2 && byte(0) != 0 && byte(1) != 0);
    return ansi ? platform::ansi_to_utf16(bytes) : utf16_units(bytes);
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

// Renames the backup over the file `target` (a native name); on failure the diagnostic
// log says so, naming the file by the caller's `path`, and the backup stays for the
// next repair.
bool put_backup_in_place(const std::u16string& backup, std::u16string_view target,
                         std::u16string_view path, std::u16string_view caller) {
    errno = 0;
    if (platform::rename_file(backup, target, true))
        return true;
    const unsigned error = static_cast<unsigned>(errno);
    write_diagnostic(platform::Format(u"CopyFile failed (%s), File '%s', Error code: 0x%X", caller,
                                      path, error));
    return false;
}

bool has_line_break_or_nul(std::u16string_view text) {
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// Whether the texts can be written so that the file reads back the same entry in the
// same section: no line breaks or NUL anywhere, no "=" in the key (the key ends at the
// last "=" of its line), no key that would read as a section line, no "]" in the
// section name, no empty section name (whose entries read back as no section's), not
// the control section (which the rewrite leaves out), and no line longer than the
// reader takes at once (its rest would read as a line of its own).
bool is_writable(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    if (has_line_break_or_nul(section) || has_line_break_or_nul(key) ||
        has_line_break_or_nul(value))
        return false;
    if (key.find(u'=') != std::u16string_view::npos)
        return false;
    const std::u16string_view trimmed_key = trim(key);
    if (!trimmed_key.empty() && trimmed_key.front() == u'[')
        return false;
    if (key.size() + 1 + value.size() > longest_line || section.size() + 2 > longest_line)
        return false;
    const std::u16string_view trimmed_section = trim(section);
    return section.find(u']') == std::u16string_view::npos && !trimmed_section.empty() &&
           !platform::equal_ignoring_case(trimmed_section, control_section);
}

void trace_refused_text(std::u16string_view path, std::u16string_view section,
                        std::u16string_view key) {
    RuntimeTrace(platform::Format(
        u"Profile string not written, it would not read back as written :: file %s, [%s] %s", path,
        section, key));
}

// The name the cache knows a file by.
std::u16string resolved_path_of(std::u16string_view path) {
    return platform::native_to_path(platform::canonical_path(path));
}

// Marks a name in a list for the life of the object.
class listed_name {
public:
    listed_name(std::vector<std::u16string>& list, std::u16string_view name) : list_(list) {
        list_.emplace_back(name);
    }
    ~listed_name() { list_.pop_back(); }
    listed_name(const listed_name&) = delete;
    listed_name& operator=(const listed_name&) = delete;

private:
    std::vector<std::u16string>& list_;
};

bool holds_value(const CProfileItem& profile, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) {
    const CSectionItem* found = profile.FindSection(section);
    const CEntryItem* entry = found == nullptr ? nullptr : found->FindEntry(key);
    return entry != nullptr && entry->m_strValue == value;
}

// Whether the file on disk is another than the one the profile's content came from
// (another process may have written another value); a missing file is not.
bool changed_on_disk(const CProfileItem& profile) {
    platform::FileStamp now;
    return platform::get_file_stamp(profile.GetResolvedPath(), &now) &&
           profile.GetFileStamp() != now;
}

// Sets the key in the cached profile; false when it holds that value already.
bool set_value(CProfileItem& profile, std::u16string_view section, std::u16string_view key,
               std::u16string_view value) {
    CSectionItem& target = profile.FindOrAddSection(section);
    CEntryItem* entry = target.FindEntry(key);
    if (entry != nullptr && entry->m_strValue == value)
        return false;
    if (entry != nullptr)
        entry->m_strValue = value;
    else
        target.AddEntry(key, value);
    return true;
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

CProfileItem::CProfileItem(std::u16string path, std::u16string resolved_path)
    : path_(std::move(path)), resolved_path_(std::move(resolved_path)) {}

CProfileItem::~CProfileItem() = default;

void CProfileItem::TakeContentOf(CProfileItem&& newer) {
    sections_ = std::move(newer.sections_);
    index_ = std::move(newer.index_);
    stamp_ = newer.stamp_;
    newer.sections_.clear();
    newer.index_.clear();
}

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

// The lines are split at LF with CR and NUL dropped, as the text file's line reader
// does.
void ParseProfileBytes(std::string_view bytes, CProfileItem& profile) {
    const std::u16string text = decode_file_bytes(bytes);
    profile_line_parser parser(profile);
    std::u16string line;
    for (const char16_t character : text) {
        if (character == u'\n') {
            parser.add_line(line);
            line.clear();
        } else if (character != u'\r' && character != 0) {
            line.push_back(character);
        }
    }
    parser.add_line(line);
}

std::u16string ProfileFileText(const CProfileItem& profile) {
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

CProfileCache::CProfileCache() = default;

CProfileCache::~CProfileCache() = default;

int64_t CProfileCache::find_position(std::u16string_view resolved_path, uint32_t hash) const {
    return index_.find(hash, [&](uint32_t position) {
        return same_text(profiles_[position]->GetResolvedPath(), resolved_path);
    });
}

int64_t CProfileCache::find_alias(std::u16string_view path, uint32_t hash) const {
    const int64_t alias = alias_index_.find(
        hash, [&](uint32_t position) { return same_text(aliases_[position].first, path); });
    return alias < 0 ? -1 : static_cast<int64_t>(aliases_[static_cast<size_t>(alias)].second);
}

void CProfileCache::add_alias(std::u16string_view path, uint32_t hash, uint32_t position) {
    aliases_.emplace_back(std::u16string(path), position);
    alias_index_.insert(hash, static_cast<uint32_t>(aliases_.size() - 1));
}

bool CProfileCache::is_loading(std::u16string_view resolved_path) const {
    return std::any_of(loading_.begin(), loading_.end(), [&](const std::u16string& loading) {
        return same_text(loading, resolved_path);
    });
}

bool CProfileCache::is_updating(std::u16string_view resolved_path) const {
    return std::any_of(updating_.begin(), updating_.end(), [&](const std::u16string& updating) {
        return same_text(updating, resolved_path);
    });
}

// Parses the file into a new profile that is not cached, with the stamp of the file
// it read. Null when the file cannot be opened, or when reading it fails (the error is
// shown and logged then). The file counts as being loaded until the parse and its
// messages are over.
std::unique_ptr<CProfileItem> CProfileCache::parse_file(std::u16string_view path,
                                                        std::u16string_view resolved_path) {
    const listed_name loading(loading_, resolved_path);
    // A missing file is the usual case of an optional one: no open, so no trace of
    // the failed open either.
    if (!platform::file_exists(path))
        return nullptr;
    CPELStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return nullptr;
    auto profile =
        std::make_unique<CProfileItem>(std::u16string(path), std::u16string(resolved_path));
    platform::FileStamp stamp;
    if (platform::get_file_stamp(file.descriptor(), &stamp))
        profile->SetFileStamp(stamp);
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

// A path text seen before finds its file without touching the disk; a new text is
// resolved to the file's native name, which finds the file whatever text loaded it.
CProfileItem* CProfileCache::LoadProfile(std::u16string_view path) {
    // Callers mostly ask for the same path text again and again.
    if (last_profile_ != nullptr && same_text(last_path_, path))
        return last_profile_;
    const uint32_t text_hash = profile_name_hash(path);
    const int64_t known = find_alias(path, text_hash);
    if (known >= 0)
        return remember(path, profiles_[static_cast<size_t>(known)].get());
    const std::u16string resolved = resolved_path_of(path);
    if (resolved.empty())
        return nullptr;
    const uint32_t hash = profile_name_hash(resolved);
    int64_t position = find_position(resolved, hash);
    if (position < 0) {
        if (is_loading(resolved))
            return nullptr;
        std::unique_ptr<CProfileItem> profile = parse_file(path, resolved);
        if (profile == nullptr)
            return nullptr;
        profiles_.push_back(std::move(profile));
        position = static_cast<int64_t>(profiles_.size() - 1);
        index_.insert(hash, static_cast<uint32_t>(position));
    }
    add_alias(path, text_hash, static_cast<uint32_t>(position));
    return remember(path, profiles_[static_cast<size_t>(position)].get());
}

CProfileItem* CProfileCache::remember(std::u16string_view path, CProfileItem* profile) {
    last_path_.assign(path);
    last_profile_ = profile;
    return profile;
}

void CProfileCache::DropAll() {
    last_profile_ = nullptr;
    last_path_.clear();
    aliases_.clear();
    alias_index_.clear();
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
// The update lock keeps the repair off a backup that another process is writing; a
// rewrite of this cache that is under way (a trace sink reading) is left alone too.
void CProfileCache::repair_interrupted_write(std::u16string_view path) {
    const std::u16string file = resolved_path_of(path);
    const std::u16string backup = file + std::u16string(backup_suffix);
    if (file.empty() || is_updating(file) || IsExistingFile(backup.c_str()) == 0)
        return;
    platform::file_update_lock lock;
    lock.lock(file); // a missing file has no rewrite under way to wait for
    if (IsExistingFile(backup.c_str()) == 0)
        return; // the rewrite that was under way has put it in place
    const int valid = backup_marker(parse_file(backup, backup));
    if (valid != 1 && IsExistingFile(file.c_str()) != 0) {
        platform::delete_file(backup);
        return;
    }
    put_backup_in_place(backup, file, path, u"VXGetPrivateProfileSection");
}

// Takes in what another process wrote: when the locked file is not the one the
// profile's content came from, the file is parsed again. False when that parse fails.
// A file that is missing now leaves the cached content as it is.
bool CProfileCache::take_in_disk_changes(CProfileItem& profile,
                                         const platform::file_update_lock& lock) {
    platform::FileStamp now;
    if (!lock.stamp(&now) || profile.GetFileStamp() == now)
        return true;
    std::unique_ptr<CProfileItem> newer = parse_file(profile.GetPath(), profile.GetResolvedPath());
    if (newer == nullptr)
        return false;
    profile.TakeContentOf(std::move(*newer));
    return true;
}

// Writes the whole profile into its backup, flushed to disk with the file's access
// rights, and renames the backup over the file. False when the backup cannot be
// created (nothing of it stays) or renamed (it stays, complete, for the repair);
// throws CFileException when writing it fails, after deleting it.
bool CProfileCache::rewrite_file(CProfileItem& profile, const platform::file_update_lock& lock) {
    const std::u16string& target = profile.GetResolvedPath();
    const std::u16string backup = target + std::u16string(backup_suffix);
    CPELStdioFile file;
    CFileException error;
    if (!file.Open(backup, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &error)) {
        // An open that made the file and failed to write its mark leaves it behind; one
        // that another open held off has touched nothing.
        if (error.m_cause != CFileException::sharingViolation)
            platform::delete_file(backup);
        return false;
    }
    lock.give_access_rights_to(file.descriptor());
    platform::FileStamp written;
    bool stamped = false;
    try {
        file.WriteString(ProfileFileText(profile));
        file.Flush();
        stamped = platform::get_file_stamp(file.descriptor(), &written);
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(backup);
        throw;
    }
    if (!put_backup_in_place(backup, target, profile.GetPath(), u"VXWritePrivateProfileString"))
        return false;
    profile.SetFileStamp(stamped ? std::optional(written) : std::nullopt);
    return true;
}

// Sets the key and rewrites the file under its update lock, after taking in what
// changed on disk. A file that exists but cannot be locked is not written; a call
// made while this file's rewrite is under way (from a trace sink) writes nothing.
int CProfileCache::update_file(CProfileItem& profile, std::u16string_view section,
                               std::u16string_view key, std::u16string_view value) {
    if (is_updating(profile.GetResolvedPath()))
        return 0;
    const listed_name updating(updating_, profile.GetResolvedPath());
    platform::file_update_lock lock;
    const int error = lock.lock(profile.GetResolvedPath());
    if ((error != 0 && error != ENOENT) || !take_in_disk_changes(profile, lock)) {
        write_diagnostic(
            platform::Format(u"Cannot write profile string :: file %s", profile.GetPath()));
        return 0;
    }
    if (!set_value(profile, section, key, value))
        return 1;
    return rewrite_file(profile, lock) ? 1 : 0;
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
    if (!is_writable(section, key, value)) {
        trace_refused_text(path, section, key);
        return 0;
    }
    try {
        CProfileItem* profile = LoadProfile(path);
        if (profile == nullptr) {
            if (IsExistingFile(path) != 0) {
                write_diagnostic(platform::Format(u"Cannot write profile string :: file %s", path));
                return 0;
            }
            return write_new_file(path, section, key, value);
        }
        // The usual unchanged write costs one look at the file's stamp.
        if (holds_value(*profile, section, key, value) && !changed_on_disk(*profile))
            return 1;
        return update_file(*profile, section, key, value);
    } catch (const CFileException& failure) {
        report_file_error(u"Error updating file %s: (%s)", text_of(path), failure);
        return 0;
    }
}
