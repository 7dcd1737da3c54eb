// The trace log objects: debug-log levels read from and saved to the application
// file, and the bounded window list of recent trace lines that a host's log window
// reads and clears through the list exports.
#include "foundation/log_debug.h"

#include "exports/ap.h"
#include "platform/format.h"

#include <algorithm>

namespace {

// The position is the LogCategory value, so the order must match the enum. Each name doubles as
// the key under [Logwin], and for the OPC categories also as the section that holds their
// sub-entries. Renaming one loses the levels already stored under the old name.
constexpr std::u16string_view category_names[log_category_count] = {
    u"RecipeCommands", u"FieldRead",   u"FieldWrite", u"TraceMessages", u"ScreenOpenClose",
    u"Security",       u"DDEMessages", u"Serial",     u"TCPMessages",   u"OpcDaLog",
    u"Database",       u"OpcXmlLog",   u"OpcUaLog",   u"OpcNetLog",
};

constexpr std::u16string_view sub_entry_names[log_sub_entry_count] = {
    u"Connection", u"Subscription", u"Read", u"Write", u"Verbosity",
};

constexpr std::u16string_view default_section = u"Logwin";
// Follows each line that the list export hands out.
constexpr std::u16string_view copied_line_end = u"\r\r\n";

// Only these three categories get sub-entries read at construction; for the others find_entry
// makes them on demand.
bool has_sub_entries(int category) {
    return category == OpcXmlLog || category == OpcUaLog || category == OpcNetLog;
}

// Guards the index into m_entries, since the category number arrives unchecked from the exports.
bool is_category(int category) {
    return category >= 0 && category < log_category_count;
}

// An entry whose level is read from the application file. The level read becomes its
// saved level, so nothing is written back.
CLogEntry read_entry(std::u16string_view name, std::u16string_view section, int default_level) {
    const std::u16string key(name);
    const std::u16string section_text(section.empty() ? default_section : section);
    const int level = APGetInt(section_text.c_str(), key.c_str(), default_level);
    // The section is stored as given, even when empty; SaveLevel applies the same "Logwin"
    // default, so reading and writing meet at the same key.
    CLogEntry entry(key, std::u16string(section), level);
    entry.m_savedLevel = level;
    return entry;
}

} // namespace

CLogEntry::CLogEntry(std::u16string name, std::u16string section, int level)
    : m_name(std::move(name)), m_section(std::move(section)), m_level(level) {}

void CLogEntry::SaveLevel() {
    if (m_name.empty() || m_level == m_savedLevel)
        return;
    // Remembering the level here makes a repeated SetLevel with the same value skip the file.
    m_savedLevel = m_level;
    const std::u16string section = m_section.empty() ? std::u16string(default_section) : m_section;
    APSetStr(section.c_str(), m_name.c_str(), platform::Format(u"%d", m_level).c_str());
}

CLogDebug::CLogDebug() {
    for (int category = 0; category < log_category_count; ++category) {
        CLogEntry& entry = m_entries[static_cast<size_t>(category)];
        // The assignment replaces the whole entry, sub-entry map included, so the sub-entries have
        // to be filled in after it.
        entry = read_entry(category_names[category], u"", 0);
        if (!has_sub_entries(category))
            continue;
        // A sub-entry without a key in the file gets -1, which stays distinct from a stored 0 and
        // still fails a "> 0" test.
        for (int sub_entry = 0; sub_entry < log_sub_entry_count; ++sub_entry)
            entry.m_subEntries[sub_entry] =
                read_entry(sub_entry_names[sub_entry], category_names[category], -1);
    }
}

void CLogDebug::AddLine(std::u16string_view text) {
    if (!m_collecting)
        return;
    // Dropping before appending keeps the count at 513 at most: with 513 lines held, one goes and
    // the new one takes its place.
    if (m_lines.size() >= max_window_lines)
        m_lines.pop_front();
    m_lines.push_back(WindowLine{m_nextSerial++, std::u16string(text)});
}

CLogEntry* CLogDebug::find_entry(int sub_entry, int category) {
    if (!is_category(category))
        return nullptr;
    CLogEntry& entry = m_entries[static_cast<size_t>(category)];
    // -1 is tested before the map is touched, because operator[] would otherwise create a
    // sub-entry under that number. The pointer returned stays valid as the map grows, since
    // std::map never moves its elements.
    if (sub_entry == -1)
        return &entry;
    // A sub-entry that the category lacks is made with level 0 and no name, so it is
    // never saved.
    return &entry.m_subEntries[sub_entry];
}

int CLogDebug::GetLevel(int sub_entry, int category) {
    // Leaving before the lookup means that a query with collection off creates no sub-entry.
    // SetLevel has no such test, so levels can be changed and saved while collection is off.
    if (!m_collecting)
        return 0;
    const CLogEntry* entry = find_entry(sub_entry, category);
    return entry != nullptr ? entry->m_level : 0;
}

void CLogDebug::SetLevel(int sub_entry, int category, int level) {
    CLogEntry* entry = find_entry(sub_entry, category);
    if (entry == nullptr)
        return;
    entry->m_level = level;
    entry->SaveLevel();
}

void CLogDebug::CopyLines(char16_t* buffer, int size) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t room = static_cast<size_t>(size);
    size_t length = 0;
    for (const WindowLine& line : m_lines) {
        const size_t piece = line.text.size() + copied_line_end.size();
        // The ">=" keeps one place for the terminator. With size 10 and the lines "abc" and "de",
        // the first takes 3 + 3 = 6 characters; the second would reach 11, so copying stops and
        // the terminator goes to index 6. Stopping at the first line that does not fit, rather
        // than trying shorter ones after it, keeps the copied lines an unbroken run that one
        // serial can describe.
        if (length + piece >= room)
            break;
        std::copy(line.text.begin(), line.text.end(), buffer + length);
        length += line.text.size();
        std::copy(copied_line_end.begin(), copied_line_end.end(), buffer + length);
        length += copied_line_end.size();
        m_lastCopied = line.serial;
    }
    buffer[length] = u'\0';
}

void CLogDebug::RemoveCopiedLines() {
    if (!m_lastCopied) {
        m_lines.clear();
        return;
    }
    // Comparing serials instead of counting lines survives eviction: if serials 0 to 4 were copied
    // and 0 and 1 have since been dropped, this removes 2 to 4 and stops at 5.
    while (!m_lines.empty() && m_lines.front().serial <= *m_lastCopied)
        m_lines.pop_front();
    m_lastCopied.reset();
}

std::deque<std::u16string> CLogDebug::GetLines() const {
    std::deque<std::u16string> lines;
    for (const WindowLine& line : m_lines)
        lines.push_back(line.text);
    return lines;
}

CTraceAttachment::CTraceAttachment(CVoxtaneApp* application) {
    // The release store pairs with the acquire load in Application(), so a thread that sees the
    // pointer also sees the members built before it.
    attached_.store(application, std::memory_order_release);
}

CTraceAttachment::~CTraceAttachment() {
    attached_.store(nullptr, std::memory_order_release);
}
