// CPelTranslationData: the application's multilingual translation table, read from
// "Translation.trn" in the web folder (or another file in its format) and merged with
// additional files, and the numbered lookup tables that scripts open between two of
// its languages. Start-up creates one, empty, in the application object; it is read
// only on request.
//
//   data.Load(nullptr);                                   // "Translation.trn"
//   const int table = data.OpenLookupTable(1033, 1031);    // 0..255, or -3 / -4
//   std::u16string text = data.LookupText(table, u"Start");
//
// Locks: every operation takes the data lock, a leaf lock. The operations that need
// the web folder (the file path, the reads, the file list) ask for it before they take
// the data lock, and files are read before it, so nothing is opened or traced under
// it; call them without holding the data lock. A language or map handed out by the
// accessors is valid only while the caller holds DataLock().
#pragma once

#include "exports/vx.h"
#include "platform/sync.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One language of the translation data: its LCID, date settings, translations from
// the source texts and the font lines of its "#BEGINFONT" block.
class CPelTranslationLanguage {
public:
    explicit CPelTranslationLanguage(int32_t lcid) : m_lcid(lcid) {}
    virtual const char* GetRuntimeClass() const { return "CPelTranslationLanguage"; }
    virtual ~CPelTranslationLanguage() = default;

    // The stored translation of the source text, or the empty text when there is none.
    std::u16string Translate(std::u16string_view source) const;

    // Copies each translation of this language into the target where overwrite is set
    // or the target has none or an empty one; with overwrite the target also takes the
    // date order and separator. Font lines and the number stay.
    void MergeInto(CPelTranslationLanguage& target, bool overwrite) const;

    std::u16string m_dateOrder = u"MDY";
    char16_t m_dateSeparator = u'/';
    // Source text to translation; keys compare exactly.
    CTextMap m_translations;
    int32_t m_lcid;
    std::vector<std::u16string> m_fontLines;
    int32_t m_number = 0;
};

class CPelTranslationData {
public:
    static constexpr int lookup_table_count = 256;
    // Results of OpenLookupTable.
    static constexpr int all_tables_in_use = -3;
    static constexpr int no_such_language = -4;
    static constexpr size_t max_file_path_length = 260;

    // One language with LCID 0 and nothing else.
    CPelTranslationData();
    virtual ~CPelTranslationData() = default;
    CPelTranslationData(const CPelTranslationData&) = delete;
    CPelTranslationData& operator=(const CPelTranslationData&) = delete;

    // Null (or a name that cannot be composed) gives the empty path, the default file;
    // otherwise the name joined with the web folder as APAppWebPath does.
    void SetFilePath(const char16_t* name);
    // The explicit name unchanged when given; else the stored path; else
    // "Translation.trn" in the web folder.
    std::u16string GetFilePath(const char16_t* name) const;

    // Lists an additional file; one already listed (same name ignoring case) only gets
    // the new flag. The name is used unchanged, so callers give full paths.
    void AddFile(std::u16string_view name, bool overwrite);
    void ClearFiles();
    // Deletes the languages, the source texts and the header LCIDs; the additional
    // files, the file path and the lookup tables stay.
    void Clear();

    // Reads one file into the data: 1 read; 0 when it cannot be opened, is unreadable
    // or a read fails, and the data then holds one language with LCID 0.
    int ReadFile(const char16_t* name);
    // Reads the main file and merges the additional files into it. 0 only when the main
    // file was not read and there is no additional file; else 1.
    int Load(const char16_t* name);

    // The first language with the LCID, or null.
    CPelTranslationLanguage* FindLanguage(int32_t lcid);
    // The language with the LCID, appended with default settings when there is none.
    CPelTranslationLanguage& AddLanguage(int32_t lcid);
    void AddSourceText(std::u16string_view text);

    // Entry i of the file list: 0 the main file, i the additional file i-1, each
    // followed by ":1" (overwrite) or ":0" and without its folders. False for an index
    // below 0 or above the number of additional files.
    bool GetFileListEntry(int index, std::u16string& entry) const;
    // Every entry of the file list, the main file first, under one hold of the lock.
    void GetFileList(CTextArray& entries) const;

    // Builds a lookup table from one language to another: its number 0..255;
    // all_tables_in_use; or no_such_language when a language is missing or both LCIDs
    // name the same language.
    int OpenLookupTable(int32_t from, int32_t to);
    // The table's non-empty value for the text, else the text itself (also for a
    // number without an open table).
    std::u16string LookupText(int table, std::u16string_view source) const;
    // True when a table was open under the number; it is deleted and the number freed.
    bool CloseLookupTable(int table);

    // Read under DataLock().
    int32_t source_lcid() const { return m_sourceLcid; }
    int32_t default_lcid() const { return m_defaultLcid; }
    int32_t third_lcid() const { return m_thirdLcid; }
    const std::vector<std::unique_ptr<CPelTranslationLanguage>>& languages() const {
        return m_languages;
    }
    const CTextMap& source_texts() const { return m_sourceTexts; }
    size_t additional_file_count() const { return m_additionalFiles.size(); }

    CCriticalSection& DataLock() const { return m_lock; }

private:
    // The file's lines, or nothing when it cannot be opened or a read fails.
    using file_lines = std::optional<std::vector<std::u16string>>;

    // Fills the data from the lines of one file: Clear, then the header and the rest;
    // on failure the empty state (one language with LCID 0). Under the data lock.
    int read_lines(const file_lines& lines);
    bool parse_lines(const std::vector<std::u16string>& lines);
    bool read_header(const std::vector<std::u16string>& lines);
    bool read_descriptors(const std::vector<std::u16string>& fields, int version);
    void read_body(const std::vector<std::u16string>& lines);
    void read_data_line(std::u16string_view line);
    void merge_from(const CPelTranslationData& other, bool overwrite);
    void reset_to_empty();
    std::u16string chosen_path(const char16_t* name, const std::u16string& default_path) const;
    bool file_list_entry(int index, const std::u16string& default_path,
                         std::u16string& entry) const;
    const CPelTranslationLanguage* last_language(int32_t lcid) const;
    void fill_lookup_table(CTextMap& table, const CPelTranslationLanguage& from,
                           const CPelTranslationLanguage& to, int32_t from_lcid,
                           int32_t to_lcid) const;

    std::vector<std::unique_ptr<CPelTranslationLanguage>> m_languages;
    std::vector<std::u16string> m_additionalFiles;
    std::vector<bool> m_overwriteFlags;
    std::vector<std::unique_ptr<CTextMap>> m_lookupTables;
    // The source texts read; every value is empty.
    CTextMap m_sourceTexts;
    int32_t m_sourceLcid = 0;
    int32_t m_defaultLcid = 0;
    int32_t m_thirdLcid = 0;
    std::u16string m_filePath;
    mutable CCriticalSection m_lock{"translation data lock", LockRank::leaf};
};
