// INI files are parsed once into this cache and served from memory afterwards.
// Writes rewrite the whole file through "<file>_BACK_", whose last section marks it
// complete, so an interrupted rewrite is repaired on the next section read.
//
//   char16_t language[64];
//   cache.GetProfileString(u"Options", u"Language", u"EN", language, 64, u"C:\\App\\Demo.app");
//
// The file format: sections "[name]" holding lines "key=value". Lines are trimmed, a
// key ends at the last "=" of its line, there is no comment syntax, a repeated section
// is merged into the first one of its name and the first copy of a key wins. Names
// match ignoring case; values keep their case and their leading blanks. A rewritten
// file is UTF-16 with its mark and CR LF line ends and ends with the section
// "[FileBackUpControl]" holding "Valid=1", without a last line end.
//
// The cache keeps its files in the order of their first loading, and indexes files,
// sections and keys by their case-folded names, so reads do not scan. A file is known
// by its one native name (platform::canonical_path), so every path text that names it
// finds the same entry. The exports hold RuntimeLock around every call; between
// processes, a rewrite holds the file's update lock (platform/file_update_lock.h) and
// first takes in what another process wrote since the file was cached.
#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class file_update_lock;
}

// Hash of a name that agrees for every two names equal ignoring case.
uint32_t profile_name_hash(std::u16string_view name);

// An open-addressing table from name hashes to positions in a list that its owner
// keeps; the owner compares the names, so the table stores no text.
class profile_name_index {
public:
    // The position of the name (by hash first, then by `same_name(position)`), or -1.
    template <class SameName> int64_t find(uint32_t hash, SameName&& same_name) const {
        if (slots_.empty())
            return -1;
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Slot& entry = slots_[slot];
            if (entry.position_plus_one == 0)
                return -1;
            if (entry.hash == hash && same_name(entry.position_plus_one - 1))
                return entry.position_plus_one - 1;
        }
    }
    // Records a position under its hash; the caller has made sure the name is new.
    void insert(uint32_t hash, uint32_t position);
    void clear();

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t position_plus_one = 0; // 0: free slot
    };
    void grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

// One "key=value" line of a section.
class CEntryItem {
public:
    CEntryItem(std::u16string key, std::u16string value);
    CEntryItem(CEntryItem&&) noexcept = default;
    CEntryItem& operator=(CEntryItem&&) noexcept = default;
    virtual ~CEntryItem();

    std::u16string m_strKey;   // trimmed, or as a writer passed it
    std::u16string m_strValue; // as it stands behind the last "="
};

// One section: its name and its entries in file order, keys unique ignoring case.
class CSectionItem {
public:
    explicit CSectionItem(std::u16string name);
    CSectionItem(const CSectionItem&) = delete;
    CSectionItem& operator=(const CSectionItem&) = delete;
    virtual ~CSectionItem();

    const std::u16string& GetName() const { return name_; }
    const std::vector<CEntryItem>& GetEntries() const { return entries_; }

    // The entry whose key equals `key` ignoring case, or null. The pointer holds until
    // the next AddEntry.
    CEntryItem* FindEntry(std::u16string_view key);
    const CEntryItem* FindEntry(std::u16string_view key) const;
    // Appends the entry unless a key equal ignoring case is there already (the first
    // one wins); true when it was added.
    bool AddEntry(std::u16string_view key, std::u16string_view value);

private:
    int64_t find_position(std::u16string_view key, uint32_t hash) const;

    std::u16string name_;
    std::vector<CEntryItem> entries_;
    profile_name_index index_;
};

// One cached file: the path as its first caller wrote it, the file's native name, the
// stamp of the file its content came from, and its sections in file order, names
// unique ignoring case.
class CProfileItem {
public:
    explicit CProfileItem(std::u16string path, std::u16string resolved_path = {});
    CProfileItem(const CProfileItem&) = delete;
    CProfileItem& operator=(const CProfileItem&) = delete;
    virtual ~CProfileItem();

    const std::u16string& GetPath() const { return path_; }
    // The native name of the file (as runtime text) that the cache knows it by and
    // that a rewrite replaces.
    const std::u16string& GetResolvedPath() const { return resolved_path_; }
    const std::vector<std::unique_ptr<CSectionItem>>& GetSections() const { return sections_; }

    // The stamp of the file as it was parsed or last rewritten here; none when unknown.
    const std::optional<platform::FileStamp>& GetFileStamp() const { return stamp_; }
    void SetFileStamp(std::optional<platform::FileStamp> stamp) { stamp_ = stamp; }
    // Takes the sections and the stamp of a newer parse of the same file.
    void TakeContentOf(CProfileItem&& newer);

    // The section whose name equals `name` ignoring case, or null.
    CSectionItem* FindSection(std::u16string_view name);
    const CSectionItem* FindSection(std::u16string_view name) const;
    // The section of that name, appended at the end when there is none yet.
    CSectionItem& FindOrAddSection(std::u16string_view name);

private:
    int64_t find_position(std::u16string_view name, uint32_t hash) const;

    std::u16string path_;
    std::u16string resolved_path_;
    std::optional<platform::FileStamp> stamp_;
    std::vector<std::unique_ptr<CSectionItem>> sections_;
    profile_name_index index_;
};

// Parses the bytes of an INI file, in any encoding the text file reads (UTF-16 with or
// without its mark, UTF-8 with its mark, ANSI), into the profile's sections, with the
// same result as LoadProfile parsing a file of these bytes.
void ParseProfileBytes(std::string_view bytes, CProfileItem& profile);

// The text a rewrite writes for the profile, with LF line ends that the text file
// writes as CR LF: each section but "FileBackUpControl" with its entries and an empty
// line, then that section with "Valid=1" and no last line end.
std::u16string ProfileFileText(const CProfileItem& profile);

// The cache of the application object. The four profile calls take the arguments of
// the exports of the same purpose (null texts allowed) and give their results.
class CProfileCache {
public:
    CProfileCache();
    CProfileCache(const CProfileCache&) = delete;
    CProfileCache& operator=(const CProfileCache&) = delete;
    ~CProfileCache();

    // Returns the cached file, parsing it on first use; every path text that names the
    // file finds the same one. Null when it cannot be opened or read (nothing is cached
    // then, so the next call tries again), and for a call made while that same file is
    // being parsed (from a trace or message sink that reads the file being loaded).
    CProfileItem* LoadProfile(std::u16string_view path);

    // Forgets every cached file; the next call of each path parses its file again.
    void DropAll();

    // The cached files in the order of their first loading.
    const std::vector<std::unique_ptr<CProfileItem>>& GetProfiles() const { return profiles_; }

    // The value of the key, else the default, copied into the buffer (at most size-1
    // characters, always terminated); returns the characters copied. Nothing is
    // written for a null buffer or a size below 1, and the result is 0.
    int GetProfileString(const char16_t* section, const char16_t* key, const char16_t* default_text,
                         char16_t* buffer, int size, const char16_t* path);

    // The value read as a decimal integer the way the C library's atoi does (an empty
    // value gives 0); the default when the key is missing.
    int GetProfileInt(const char16_t* section, const char16_t* key, int default_value,
                      const char16_t* path);

    // Repairs an interrupted rewrite of the file, then lists the section's entries as
    // "key=value" texts, each ending in 0, the list ending in one more 0; the buffer's
    // last two characters are always 0 and an entry that does not fit is cut to the
    // room left and ends the list. Returns the length of the first text (0 when there
    // is none).
    int GetProfileSection(const char16_t* section, char16_t* buffer, int size,
                          const char16_t* path);

    // Sets the key and rewrites the file: 1 when written or when the stored value is
    // the same already, 0 on failure. Under the file's update lock, a file that changed
    // on disk since it was cached is parsed again first, so the keys another process
    // wrote stay; the new file keeps the old one's permissions (and owner where this
    // process may set it), and a link keeps pointing at it. Refuses with a trace (0,
    // nothing changed) texts that would not read back as written: CR, LF or NUL
    // anywhere, "=" in the key, a key that begins with "[", "]" in the section name, an
    // empty section name, the section "FileBackUpControl" (which the rewrite leaves
    // out), and an entry or section line longer than the 1023 characters a line is
    // read in.
    int WriteProfileString(const char16_t* section, const char16_t* key, const char16_t* value,
                           const char16_t* path);

private:
    std::unique_ptr<CProfileItem> parse_file(std::u16string_view path,
                                             std::u16string_view resolved_path);
    bool is_loading(std::u16string_view resolved_path) const;
    bool is_updating(std::u16string_view resolved_path) const;
    int64_t find_position(std::u16string_view resolved_path, uint32_t hash) const;
    int64_t find_alias(std::u16string_view path, uint32_t hash) const;
    void add_alias(std::u16string_view path, uint32_t hash, uint32_t position);
    CProfileItem* remember(std::u16string_view path, CProfileItem* profile);
    void repair_interrupted_write(std::u16string_view path);
    int update_file(CProfileItem& profile, std::u16string_view section, std::u16string_view key,
                    std::u16string_view value);
    bool take_in_disk_changes(CProfileItem& profile, const platform::file_update_lock& lock);
    bool rewrite_file(CProfileItem& profile, const platform::file_update_lock& lock);
    int write_new_file(std::u16string_view path, std::u16string_view section,
                       std::u16string_view key, std::u16string_view value);

    std::vector<std::unique_ptr<CProfileItem>> profiles_;
    // Files by their native names.
    profile_name_index index_;
    // Files by the exact path texts that found them before, so that a text seen once
    // is not resolved on the disk again.
    std::vector<std::pair<std::u16string, uint32_t>> aliases_;
    profile_name_index alias_index_;
    // The path text of the last lookup and its file (null when none).
    std::u16string last_path_;
    CProfileItem* last_profile_ = nullptr;
    // Native names of the files whose parse is under way, innermost last.
    std::vector<std::u16string> loading_;
    // Native names of the files whose rewrite is under way.
    std::vector<std::u16string> updating_;
};
