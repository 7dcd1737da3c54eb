// Fuzz target: any bytes as the content of an INI file, parsed in memory (no file is
// written, so each input costs microseconds). The parse must keep its promises: section
// names not empty and trimmed, names unique ignoring case and found again by their
// lookups (also in other letter case), keys trimmed, no line breaks or NUL in any text,
// no entry longer than a line the reader takes. And the text a rewrite makes of the
// profile, read back, must give the same sections and entries, with the backup control
// section last.
#include "foundation/ini_cache.h"

#include "platform/text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr size_t longest_line = 1023;

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool is_trimmed(std::u16string_view text) {
    return text.empty() ||
           (!platform::is_wide_space(text.front()) && !platform::is_wide_space(text.back()));
}

bool has_line_break_or_nul(std::u16string_view text) {
    return text.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

// A lookup by another spelling finds a name that equals it ignoring case, and finds
// the item itself when the spelling equals the item's name.
template <class Item, class Find>
void check_lookup(const Item* item, std::u16string_view name, std::u16string_view spelling,
                  Find&& find, std::u16string_view (*name_of)(const Item*)) {
    const Item* found = find(spelling);
    if (found != nullptr)
        require(platform::equal_ignoring_case(name_of(found), spelling));
    if (platform::equal_ignoring_case(name, spelling))
        require(found == item);
}

std::u16string_view section_name(const CSectionItem* section) {
    return section->GetName();
}
std::u16string_view entry_key(const CEntryItem* entry) {
    return entry->m_strKey;
}

void check_section(const CSectionItem& section) {
    for (const CEntryItem& entry : section.GetEntries()) {
        const std::u16string_view key = entry.m_strKey;
        const std::u16string_view value = entry.m_strValue;
        require(is_trimmed(key) && !has_line_break_or_nul(key) && !has_line_break_or_nul(value));
        require(value.empty() || !platform::is_wide_space(value.back()));
        require(value.find(u'=') == std::u16string_view::npos);
        require(key.size() + 1 + value.size() <= longest_line);
        require(key.empty() || key.front() != u'[');
        const auto find = [&](std::u16string_view spelling) { return section.FindEntry(spelling); };
        check_lookup(&entry, key, key, find, entry_key);
        check_lookup(&entry, key, platform::upper_copy(key), find, entry_key);
        check_lookup(&entry, key, platform::lower_copy(key), find, entry_key);
    }
}

void check_profile(const CProfileItem& profile) {
    for (const auto& section : profile.GetSections()) {
        const std::u16string_view name = section->GetName();
        require(!name.empty() && is_trimmed(name) && !has_line_break_or_nul(name));
        const auto find = [&](std::u16string_view spelling) {
            return profile.FindSection(spelling);
        };
        check_lookup(section.get(), name, name, find, section_name);
        check_lookup(section.get(), name, platform::upper_copy(name), find, section_name);
        check_section(*section);
    }
}

// The bytes a rewrite writes for the profile: the mark, then UTF-16 with CR LF.
std::string rewritten_bytes(const CProfileItem& profile) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : ProfileFileText(profile)) {
        if (unit == u'\n') {
            bytes.append("\r\0\n\0", 4);
            continue;
        }
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

bool same_entries(const CSectionItem& a, const CSectionItem& b) {
    if (a.GetName() != b.GetName() || a.GetEntries().size() != b.GetEntries().size())
        return false;
    for (size_t index = 0; index < a.GetEntries().size(); ++index) {
        const CEntryItem& x = a.GetEntries()[index];
        const CEntryItem& y = b.GetEntries()[index];
        if (x.m_strKey != y.m_strKey || x.m_strValue != y.m_strValue)
            return false;
    }
    return true;
}

void check_round_trip(const CProfileItem& profile) {
    CProfileItem again(u"rewritten.ini");
    ParseProfileBytes(rewritten_bytes(profile), again);
    const auto& sections = again.GetSections();
    size_t next = 0;
    for (const auto& section : profile.GetSections()) {
        if (platform::equal_ignoring_case(section->GetName(), u"FileBackUpControl"))
            continue;
        require(next < sections.size() && same_entries(*section, *sections[next]));
        ++next;
    }
    require(next + 1 == sections.size());
    const CSectionItem& control = *sections[next];
    require(control.GetName() == u"FileBackUpControl" && control.GetEntries().size() == 1);
    require(control.GetEntries()[0].m_strKey == u"Valid");
    require(control.GetEntries()[0].m_strValue == u"1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CProfileItem profile(u"input.ini");
    ParseProfileBytes(std::string_view(reinterpret_cast<const char*>(data), size), profile);
    check_profile(profile);
    check_round_trip(profile);
    return 0;
}
