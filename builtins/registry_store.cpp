// The registry store's file: UTF-8 lines, one per key ("K", main key, key path) and one
// per value ("V", main key, key path, name, type, data), fields separated by tabs, with
// backslash, tab, CR and LF escaped inside fields.

#include "builtins/registry_store.h"

#include "exports/ap.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <string>
#include <utility>

namespace {

// Every read and rewrite of any store, so a rewrite never meets another one of the file.
std::mutex store_lock;

// The field is escaped after conversion to UTF-8. Every byte of a multi-byte UTF-8 character is
// 0x80 or above, so the switch only ever matches real backslashes, tabs and line ends. The result
// holds no raw tab or line feed, which lets load cut the file at line feeds and tabs before it
// undoes any escape.
std::string escaped(std::u16string_view field) {
    std::string text;
    for (const char c : platform::utf16_to_utf8(field)) {
        switch (c) {
        case '\\':
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        default:
            text += c;
        }
    }
    return text;
}

// Reads the escapes in one pass from left to right, so an escaped backslash followed by the letter
// n gives a backslash and an n, not a line feed.
std::u16string unescaped(std::string_view field) {
    std::string text;
    for (size_t at = 0; at < field.size(); ++at) {
        // A backslash that ends the field has no partner and is kept as it is.
        if (field[at] != '\\' || at + 1 == field.size()) {
            text += field[at];
            continue;
        }
        const char next = field[++at];
        // A character other than t, n or r stands for itself, which is how a doubled backslash
        // becomes one.
        text += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
    }
    return platform::utf8_to_utf16(text);
}

// A line with n tabs gives n + 1 fields, empty ones included, so an empty value name keeps its
// place. The fields are views into the caller's text, which must outlive them.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

// Two hex digits for the low eight bits of each character, high digit first: 0x1F is written as
// "1f".
std::string binary_text(std::u16string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char16_t byte : bytes) {
        text += digits[(byte >> 4) & 15];
        text += digits[byte & 15];
    }
    return text;
}

std::u16string binary_bytes(std::string_view text) {
    std::u16string bytes;
    // The bound leaves out an odd last digit.
    for (size_t at = 0; at + 1 < text.size(); at += 2)
        bytes += static_cast<char16_t>(std::stoi(std::string(text.substr(at, 2)), nullptr, 16));
    return bytes;
}

bool same_name(std::u16string_view a, std::u16string_view b) {
    return platform::equal_ignoring_case(a, b);
}

// A key path without leading and trailing backslashes.
std::u16string_view trimmed_key(std::u16string_view key) {
    // Only the ends are trimmed: "\Software\T\" becomes "Software\T". A path of nothing but
    // backslashes becomes empty, which stands for the main key itself.
    while (!key.empty() && key.front() == u'\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == u'\\')
        key.remove_suffix(1);
    return key;
}

// The range also keeps the number a single digit, as save writes it and load expects it.
bool valid_main_key(int main_key) {
    return main_key >= 0 && main_key < CRegistryStore::main_key_count;
}

} // namespace

CRegistryStore CRegistryStore::Runtime() {
    char16_t path[1024] = {};
    return CRegistryStore(
        std::u16string(APVoxTanePath(u"Registry.dat", path) != nullptr ? path : u"Registry.dat"));
}

std::vector<CRegistryStore::CEntry> CRegistryStore::load() const {
    std::vector<CEntry> entries;
    CFile file;
    // A store that does not exist yet reads as no entries, so the first change creates the file.
    if (!file.Open(path_, CFile::modeRead))
        return entries;
    std::string bytes;
    try {
        char buffer[4096];
        for (uint32_t count = 0; (count = file.Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, count);
    } catch (const CFileException&) {
        return {};
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // The last line may lack its line feed.
        if (end == std::string::npos)
            end = bytes.size();
        const std::vector<std::string_view> fields =
            split_tabs(std::string_view(bytes).substr(start, end - start));
        start = end + 1;
        CEntry entry;
        // A skipped line is not in the list, so the next save writes the file without it.
        if (fields.size() < 3 || fields[1].size() != 1 || fields[1][0] < '0' || fields[1][0] > '4')
            continue;
        entry.main_key = fields[1][0] - '0';
        entry.key = unescaped(fields[2]);
        // The name is set only here, and its presence is what tells a value entry from a key entry
        // everywhere else.
        if (fields[0] == "V" && fields.size() == 6) {
            entry.name = unescaped(fields[3]);
            const std::u16string data = unescaped(fields[5]);
            if (fields[4] == "number")
                entry.value = CRegistryValue::of_number(
                    static_cast<uint32_t>(std::stoul(platform::utf16_to_utf8(data))));
            else if (fields[4] == "text")
                entry.value = CRegistryValue::of_text(data);
            else
                entry.value = {CRegistryValueType::binary, 0,
                               binary_bytes(platform::utf16_to_utf8(data))};
        } else if (fields[0] != "K") {
            // A "V" line without exactly six fields ends up here too.
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool CRegistryStore::save(const std::vector<CEntry>& entries) const {
    std::string text;
    for (const CEntry& entry : entries) {
        const std::string main_key(1, static_cast<char>('0' + entry.main_key));
        // The test is for an absent name, not an empty one: a key's default value has an empty
        // name and is written as a "V" line with an empty fourth field.
        if (!entry.name) {
            text += "K\t" + main_key + "\t" + escaped(entry.key) + "\n";
            continue;
        }
        std::string type;
        std::string data;
        switch (entry.value.type) {
        case CRegistryValueType::number:
            type = "number";
            data = std::to_string(entry.value.number);
            break;
        case CRegistryValueType::text:
            type = "text";
            // Only text needs escaping; decimal and hex digits never contain a separator.
            data = escaped(entry.value.text);
            break;
        case CRegistryValueType::binary:
            type = "binary";
            data = binary_text(entry.value.text);
            break;
        }
        text += "V\t" + main_key + "\t" + escaped(entry.key) + "\t" + escaped(*entry.name) + "\t" +
                type + "\t" + data + "\n";
    }
    const std::u16string temporary = path_ + u".tmp";
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite))
        return false;
    try {
        // An exception from the write, the flush or the close comes before the rename, so the old
        // store is still whole.
        file.Write(text.data(), static_cast<uint32_t>(text.size()));
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(temporary);
        return false;
    }
    if (platform::rename_file(temporary, path_, true))
        return true;
    platform::delete_file(temporary);
    return false;
}

// The null name tells update to stop after the key lines; the value passed along is not used.
bool CRegistryStore::create_key(int main_key, std::u16string_view key) {
    return update(main_key, key, nullptr, CRegistryValue{});
}

bool CRegistryStore::write_value(int main_key, std::u16string_view key, std::u16string_view name,
                                 const CRegistryValue& value) {
    // The address is never null, so an empty name still sets a value, the key's default one.
    return update(main_key, key, &name, value);
}

bool CRegistryStore::update(int main_key, std::u16string_view key, const std::u16string_view* name,
                            const CRegistryValue& value) {
    if (!valid_main_key(main_key))
        return false;
    key = trimmed_key(key);
    // Held from the load to the save, so that two threads cannot both start from the same old list
    // and lose one change. The mutex is not recursive: load and save leave the locking to their
    // callers.
    std::lock_guard<std::mutex> hold(store_lock);
    std::vector<CEntry> entries = load();
    // The key and each of its parents.
    for (size_t at = 0;;) {
        const size_t end = key.find(u'\\', at);
        // For "A\B\C" the rounds take "A", "A\B" and then the whole path, so a parent is recorded
        // before its child.
        const std::u16string_view path = key.substr(0, end);
        // An empty path is the main key itself, which needs no line.
        bool found = path.empty();
        for (const CEntry& entry : entries)
            found =
                found || (!entry.name && entry.main_key == main_key && same_name(entry.key, path));
        if (!found)
            entries.push_back({main_key, std::u16string(path), std::nullopt, {}});
        if (end == std::u16string_view::npos)
            break;
        at = end + 1;
    }
    if (name != nullptr) {
        bool replaced = false;
        for (CEntry& entry : entries) {
            if (entry.name && entry.main_key == main_key && same_name(entry.key, key) &&
                same_name(*entry.name, *name)) {
                // The entry keeps its place and the spelling its name was first written with.
                entry.value = value;
                replaced = true;
            }
        }
        if (!replaced)
            entries.push_back({main_key, std::u16string(key), std::u16string(*name), value});
    }
    return save(entries);
}

bool CRegistryStore::key_exists(int main_key, std::u16string_view key) const {
    if (!valid_main_key(main_key))
        return false;
    key = trimmed_key(key);
    // A valid main key exists without any line in the file.
    if (key.empty())
        return true;
    std::lock_guard<std::mutex> hold(store_lock);
    for (const CEntry& entry : load())
        if (!entry.name && entry.main_key == main_key && same_name(entry.key, key))
            return true;
    return false;
}

std::optional<CRegistryValue> CRegistryStore::read_value(int main_key, std::u16string_view key,
                                                         std::u16string_view name) const {
    if (!valid_main_key(main_key))
        return std::nullopt;
    key = trimmed_key(key);
    std::lock_guard<std::mutex> hold(store_lock);
    // An absent key and an absent value give the same empty result.
    for (const CEntry& entry : load())
        if (entry.name && entry.main_key == main_key && same_name(entry.key, key) &&
            same_name(*entry.name, name))
            return entry.value;
    return std::nullopt;
}

std::vector<std::u16string> CRegistryStore::sub_keys(int main_key, std::u16string_view key) const {
    std::vector<std::u16string> names;
    if (!valid_main_key(main_key))
        return names;
    key = trimmed_key(key);
    std::lock_guard<std::mutex> hold(store_lock);
    for (const CEntry& entry : load()) {
        if (entry.name || entry.main_key != main_key)
            continue;
        std::u16string_view path = entry.key;
        if (!key.empty()) {
            // The length test comes first so that the index after it is in range. For the key "A",
            // "A\B" passes, while "AB\C" fails because its second character is not a backslash.
            if (path.size() <= key.size() + 1 || path[key.size()] != u'\\' ||
                !same_name(path.substr(0, key.size()), key))
                continue;
            path.remove_prefix(key.size() + 1);
        }
        // What is left must be a single name: under "A", the entry "A\B\C" leaves "B\C" and is
        // passed over, being a key of "A\B".
        if (!path.empty() && path.find(u'\\') == std::u16string_view::npos)
            names.emplace_back(path);
    }
    return names;
}
