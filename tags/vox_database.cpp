// The tag database object: numbering, names, the sorted name index, the field-name
// registry and the version stamp (see vox_database.h).
#include "tags/vox_database.h"

#include "foundation/pel_stdio_file.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/database_open_seams.h"
#include "tags/sorted_names.h"
#include "tags/tag_fields.h"

#include <algorithm>
#include <new>

namespace {

constexpr size_t max_name_length = 255;
constexpr size_t max_suffix_length = 64;

static_assert(tag_field_count == CVoxDatabase::field_count);

std::u16string trimmed(std::u16string_view text) {
    while (!text.empty() && platform::is_wide_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && platform::is_wide_space(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

// FNV-1a over the folded code units, so that names equal without regard to case hash
// alike; the high half is folded in because the table takes the low bits.
size_t folded_name_hash(std::u16string_view name) {
    uint64_t hash = 14695981039346656037ull;
    for (const char16_t character : name) {
        hash ^= platform::fold_case(character);
        hash *= 1099511628211ull;
    }
    return static_cast<size_t>(hash ^ (hash >> 32));
}

} // namespace

CVoxDatabase::CVoxDatabase(CTagDatabaseCounts& counts) : m_counts(counts) {
    m_counts.total = 0;
    m_counts.version = 0;
    m_shaping.value_cells = &m_counts.application_cells;
}

CVoxDatabase::~CVoxDatabase() {
    NoteHeadersChanged();
}

bool CVoxDatabase::Initialize(const CTagDatabaseFiles& files) {
    m_files = files;
    register_field_names();
    m_classes.reset(new (std::nothrow) CClassList());
    if (!m_classes) {
        RuntimeTrace(u"Couldn't allocate CClassList!");
        return false;
    }
    m_classes->Load(files.class_lists);
    m_shaping.classes = m_classes.get();
    m_shaping.max_array = m_counts.max_array;
    std::unique_ptr<TAGBASE> placeholder(new (std::nothrow) TAGBASE());
    if (!placeholder) {
        m_classes.reset();
        RuntimeTrace(u"Couldn't allocate m_TagBaseContainer!");
        return false;
    }
    NoteHeadersChanged();
    m_headers.clear();
    m_headers.push_back(std::move(placeholder));
    LoadVersion();
    return true;
}

void CVoxDatabase::register_field_names() {
    m_fieldNames.assign(1, u"");
    for (std::u16string_view name : tag_field_names)
        m_fieldNames.emplace_back(name);
    BuildSortedIndex(m_fieldNames, m_sortedFieldNames, m_fieldCodes);
}

void CVoxDatabase::LoadVersion() {
    CPELStdioFile file;
    if (!file.Open(m_files.version_file, CFile::modeRead | CFile::shareDenyNone))
        return;
    std::u16string line;
    if (file.ReadString(line))
        m_counts.version = platform::text_to_int(line);
}

void CVoxDatabase::SaveAndClear() {
    SaveRetentiveValues(*this);
    NoteHeadersChanged();
    m_headers.clear();
    m_counts.total = 0;
    m_classes.reset();
    m_shaping.classes = nullptr;
    if (m_files.version_file.empty())
        return;
    CPELStdioFile file;
    if (file.Open(m_files.version_file,
                  CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        try {
            file.WriteString(platform::Format(u"%d\n", m_counts.version));
        } catch (...) {
            // A version that cannot be written stays as it was on the disk.
        }
    }
}

int CVoxDatabase::FindField(std::u16string_view name) const {
    int slot = 0;
    return FindSortedName(m_sortedFieldNames, name, slot) ? m_fieldCodes[slot] : 0;
}

std::u16string_view CVoxDatabase::GetFieldName(int code) const {
    return code >= 1 && code <= field_count ? std::u16string_view(m_fieldNames[code]) : u"";
}

// "_i%d" for an internal tag, "_s%d" for a soft-PLC one, else "_%d" counted from the
// first application tag. The counts are those before the tag is counted by its list.
std::u16string CVoxDatabase::generated_name(int tag) const {
    const int internal = m_counts.internal;
    const int soft_plc = m_counts.soft_plc;
    if (tag <= internal)
        return platform::Format(u"_i%d", tag);
    if (tag <= soft_plc)
        return platform::Format(u"_s%d", tag - internal);
    return platform::Format(u"_%d", tag - internal - soft_plc - m_counts.base_project);
}

// The tag holding the name without regard to case, 0 when none. Names are unique
// without regard to case, so the first equal name met while probing is the one.
int CVoxDatabase::find_hashed_name(std::u16string_view name) const {
    if (m_nameHash.empty())
        return 0;
    const size_t mask = m_nameHash.size() - 1;
    for (size_t at = folded_name_hash(name) & mask; m_nameHash[at] != 0; at = (at + 1) & mask) {
        const int tag = m_nameHash[at];
        if (platform::equal_ignoring_case(m_names[tag], name))
            return tag;
    }
    return 0;
}

// Enters tag n, the tags before it being entered already; the table doubles (and takes
// every tag again) when it would be more than half full.
void CVoxDatabase::add_hashed_name(int tag) {
    if (2 * (m_hashedNames + 1) > m_nameHash.size()) {
        m_nameHash.assign(std::max<size_t>(16, 2 * m_nameHash.size()), 0);
        for (size_t taken = 1; taken <= m_hashedNames; ++taken)
            place_hashed_name(static_cast<int>(taken));
    }
    place_hashed_name(tag);
    ++m_hashedNames;
}

void CVoxDatabase::place_hashed_name(int tag) {
    const size_t mask = m_nameHash.size() - 1;
    size_t at = folded_name_hash(m_names[tag]) & mask;
    while (m_nameHash[at] != 0)
        at = (at + 1) & mask;
    m_nameHash[at] = static_cast<uint16_t>(tag);
}

// Takes the name now held by tag n; false when another tag holds it already.
bool CVoxDatabase::take_name(int tag) {
    if (find_hashed_name(m_names[tag]) != 0)
        return false;
    add_hashed_name(tag);
    return true;
}

// A taken name gets the suffix of the generated name; a name that is still taken then
// (a tag may carry that very name) gets a running number as well, so no two tags
// share a name.
void CVoxDatabase::make_name_unique(int tag) {
    if (take_name(tag))
        return;
    const std::u16string name = m_names[tag];
    const std::u16string suffix = generated_name(tag).substr(0, max_suffix_length);
    m_names[tag] = name + suffix;
    for (int number = 2; !take_name(tag); ++number)
        m_names[tag] = name + suffix + platform::Format(u"_%d", number);
}

int CVoxDatabase::InsertTag(const char16_t* name) {
    if (name == nullptr || m_counts.total >= max_tag_count) {
        RuntimeTrace(u"Cannot insert name");
        return 0;
    }
    std::unique_ptr<TAGBASE> header(new (std::nothrow) TAGBASE());
    if (!header) {
        RuntimeTrace(u"Cannot insert name");
        return 0;
    }
    m_counts.application_cells += 1;
    std::u16string text =
        trimmed(std::u16string_view(name, platform::wide_length(name)).substr(0, max_name_length));
    const int tag = m_counts.total + 1;
    if (text.empty())
        text = generated_name(tag).substr(0, max_name_length);
    m_names.push_back(std::move(text));
    make_name_unique(tag);
    m_counts.total = tag;
    m_descriptions.emplace_back();
    m_headers.push_back(std::move(header));
    NoteHeadersChanged();
    m_indexStale = true;
    return tag;
}

// One sort after a run of insertions. The names are folded into one block first and
// sorted as views of it: a comparison then reads neighbouring memory instead of two
// names' own heap blocks, and folded names in code-unit order are in the order of
// compare_ignoring_case (the first differing folded unit decides, else the shorter name
// comes first). Names are unique without regard to case, so the order is total.
void CVoxDatabase::ensure_sorted_index() {
    if (!m_indexStale)
        return;
    struct Entry {
        std::u16string_view name;
        uint16_t tag;
    };
    const int total = static_cast<int>(m_names.size()) - 1;
    size_t characters = 0;
    for (int tag = 1; tag <= total; ++tag)
        characters += m_names[tag].size();
    std::u16string folded;
    folded.reserve(characters);
    for (int tag = 1; tag <= total; ++tag)
        for (const char16_t character : m_names[tag])
            folded.push_back(platform::fold_case(character));
    std::vector<Entry> entries;
    entries.reserve(total);
    size_t start = 0;
    for (int tag = 1; tag <= total; ++tag) {
        const size_t length = m_names[tag].size();
        entries.push_back(
            {std::u16string_view(folded).substr(start, length), static_cast<uint16_t>(tag)});
        start += length;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    m_slotNumbers.assign(1, 0);
    m_slotNumbers.reserve(total + 1);
    for (const Entry& entry : entries)
        m_slotNumbers.push_back(entry.tag);
    m_nameSlots.assign(total + 1, 0);
    for (int slot = 1; slot <= total; ++slot)
        m_nameSlots[m_slotNumbers[slot]] = static_cast<uint16_t>(slot);
    m_indexStale = false;
}

void CVoxDatabase::IndexNames() {
    ensure_sorted_index();
}

int CVoxDatabase::FindTag(std::u16string_view name) {
    ensure_sorted_index();
    return m_counts.total == 0 ? 0 : find_hashed_name(name);
}

std::u16string_view CVoxDatabase::GetTagName(int tag) const {
    return tag >= 1 && tag <= m_counts.total ? std::u16string_view(m_names[tag]) : u"";
}

std::u16string_view CVoxDatabase::GetDescription(int tag) const {
    return tag >= 1 && static_cast<size_t>(tag) < m_descriptions.size()
               ? std::u16string_view(m_descriptions[tag])
               : u"";
}

void CVoxDatabase::SetDescription(int tag, std::u16string_view description) {
    if (tag >= 1 && static_cast<size_t>(tag) < m_descriptions.size())
        m_descriptions[tag] = description;
}

void CVoxDatabase::SetTagType(int code, int tag) {
    TAGBASE* header = Header(tag);
    const int class_count = m_classes ? m_classes->class_count : 0;
    if (header == nullptr || code < 0 || code >= class_count + 4)
        return;
    const bool is_class = code > 3;
    header->SetType(m_shaping, is_class ? 3 : code, is_class ? 1 : 0, is_class ? code - 3 : 0);
}

void CVoxDatabase::SetDeclaredType(int code, int tag) {
    TAGBASE* header = Header(tag);
    const int class_count = m_classes ? m_classes->class_count : 0;
    if (header == nullptr || code < 0 || code >= class_count + 4)
        return;
    const bool is_class = code > 3;
    header->declared_class = static_cast<uint16_t>(is_class ? code - 3 : 0);
    const uint32_t bits = is_class ? 7u : static_cast<uint32_t>(code);
    header->flags =
        (header->flags & ~TAGBASE::declared_type_mask) | (bits << TAGBASE::declared_type_shift);
}

int CVoxDatabase::FindMember(int tag, std::u16string_view member, bool declared) {
    TAGBASE* header = Header(tag);
    if (header == nullptr || !m_classes)
        return 0;
    const bool declared_class =
        (header->flags & TAGBASE::declared_type_mask) == TAGBASE::declared_class_bits;
    int class_number = 0;
    if (declared && declared_class)
        class_number = header->declared_class;
    else if (header->IsClass())
        class_number = header->class_number;
    else
        return 0;
    const CClassInfo* info = m_classes->Class(class_number);
    const int number = info != nullptr ? info->FindMember(member) : 0;
    // After a class or member deletion the catalogue may name more members than the
    // tag was shaped with.
    if (number > 0 && header->HasMembers() && number > header->MemberCount())
        return 0;
    return number;
}

void CVoxDatabase::ApplyStartupValues() {
    for (int tag = m_counts.internal + 1; tag <= m_counts.total; ++tag)
        if (TAGBASE* header = Header(tag))
            header->ApplyStartupParameter();
}
