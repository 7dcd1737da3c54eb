// The registry of this runtime: a store of keys and typed values in one file of the
// product folder, for the registry functions of scripts. Main keys 0 to 4 (local machine,
// classes root, current user, users, current config) hold keys; key paths ("Software\T")
// and value names are compared ignoring case, and the empty value name is a key's
// default value. Every operation reads the file and a change rewrites it whole through
// a temporary file and a rename, under the stores' own mutex (one for all), so a failed or broken
// write leaves the old store in place.
//
//   CRegistryStore store(path);
//   store.write_value(2, u"Software\\T", u"V", CRegistryValue::number(7));
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The types a value holds: the two of the script functions, and the binary and other
// kinds that someone else wrote, which those functions refuse.
enum class CRegistryValueType : int { number = 4, text = 1, binary = 3 };

struct CRegistryValue {
    CRegistryValueType type = CRegistryValueType::text;
    uint32_t number = 0;
    // The text of a text value; the bytes of a binary one, one character each.
    std::u16string text;

    static CRegistryValue of_number(uint32_t value) {
        return {CRegistryValueType::number, value, {}};
    }
    static CRegistryValue of_text(std::u16string_view value) {
        return {CRegistryValueType::text, 0, std::u16string(value)};
    }
};

class CRegistryStore {
public:
    static constexpr int main_key_count = 5;

    explicit CRegistryStore(std::u16string path) : path_(std::move(path)) {}

    // The store of the current product folder ("Registry.dat" there).
    static CRegistryStore Runtime();

    // Creates the key and its parents; false for a main key outside 0..4 or when the
    // store cannot be rewritten.
    bool create_key(int main_key, std::u16string_view key);
    // Creates the key when needed and sets the value; false as create_key.
    bool write_value(int main_key, std::u16string_view key, std::u16string_view name,
                     const CRegistryValue& value);
    bool key_exists(int main_key, std::u16string_view key) const;
    std::optional<CRegistryValue> read_value(int main_key, std::u16string_view key,
                                             std::u16string_view name) const;
    // The names of the direct sub-keys of a key, in the order they were created.
    std::vector<std::u16string> sub_keys(int main_key, std::u16string_view key) const;

private:
    struct CEntry {
        int main_key = 0;
        std::u16string key;
        // Absent for the line that only records a key.
        std::optional<std::u16string> name;
        CRegistryValue value;
    };

    // Creates the key and its parents and, with a name, sets that value.
    bool update(int main_key, std::u16string_view key, const std::u16string_view* name,
                const CRegistryValue& value);
    std::vector<CEntry> load() const;
    bool save(const std::vector<CEntry>& entries) const;

    std::u16string path_;
};
