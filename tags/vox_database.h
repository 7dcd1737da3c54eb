// CVoxDatabase: the tag database object, made by the first DBOpen and destroyed by the
// last DBClose or at shut-down. It holds every tag's name, description and header, the
// sorted name index, the class catalogue, the field-name registry and the version stamp
// of "dbversio.bin". Tags are numbered 1..total in load order (internal, soft-PLC, base
// project, application); their counts live in the runtime's CTagDatabaseCounts. A name is
// found through a hash of its case-folded form; the sorted index keeps the names in order.
//
//   CVoxDatabase database(TagsRuntime().m_counts);
//   database.Initialize(files);
//   int tag = database.FindTag(u"TANK1");   // 0 when there is none
#pragma once

#include "tags/class_catalogue.h"
#include "tags/tag_base.h"
#include "tags/tag_seams.h"
#include "tags/var_list.h"
#include "platform/text.h"

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The files of one load of the database.
struct CTagDatabaseFiles {
    std::u16string internal_list;    // "tagi.bin" of the program folder
    std::u16string soft_plc_list;    // "tagl.plc"
    std::u16string base_list;        // "basetagl.txt"
    std::u16string application_list; // "tagl.txt"
    std::vector<CClassListFile> class_lists;
    std::u16string version_file; // "dbversio.bin"
};

class CVoxDatabase {
public:
    static constexpr int max_tag_count = 65535;
    static constexpr int field_count = 78;

    explicit CVoxDatabase(CTagDatabaseCounts& counts);
    CVoxDatabase(const CVoxDatabase&) = delete;
    CVoxDatabase& operator=(const CVoxDatabase&) = delete;
    virtual ~CVoxDatabase();

    // Registers the field names, loads the class catalogue, makes the placeholder header
    // of tag 0 and reads the version; false when an allocation fails (traced).
    bool Initialize(const CTagDatabaseFiles& files);
    // Reads "dbversio.bin" again: the version becomes its first line's leading integer
    // (unchanged when the file or the line is missing).
    void LoadVersion();
    // Saves the retentive values, destroys every header and the class catalogue and
    // writes the version to "dbversio.bin" as one line.
    void SaveAndClear();

    // Adds a tag of that name (cut to 255 characters and trimmed; generated when empty,
    // given a suffix when taken) as a scalar boolean; its number, or 0 when it cannot be
    // inserted ("Cannot insert name" is traced).
    int InsertTag(const char16_t* name);
    void SetTagType(int code, int tag);
    void SetDeclaredType(int code, int tag);
    // Sorts the name index once the tag lists are read, so the first search does not pay
    // for it; an insertion afterwards makes the next search sort it again.
    void IndexNames();
    // The tag number of the name (case-insensitive, used as given), 0 when none.
    int FindTag(std::u16string_view name);
    // The member number of the name in the tag's class (or, with `declared`, in the
    // declared class of an indirect tag); 0 when none, also when the tag carries fewer
    // member headers than that number.
    int FindMember(int tag, std::u16string_view member, bool declared);
    // The field code 1..78 of a field name, 0 when none.
    int FindField(std::u16string_view name) const;
    std::u16string_view GetFieldName(int code) const;
    // Runs the start-up parameters into the cells of every tag after the internal ones.
    void ApplyStartupValues();

    int total() const { return m_counts.total; }
    // Inline: every write and read asks for a header, some twice.
    [[gnu::always_inline]] TAGBASE* Header(int tag) {
        if (tag < 1 || tag > m_counts.total || static_cast<size_t>(tag) >= m_headers.size())
            return nullptr;
        return m_headers[tag].get();
    }
    // For readers that look up many headers under one hold of RuntimeLock: Header(tag)
    // for 1 <= tag < HeaderLimit() is HeaderPlaces()[tag].get(). Both stay valid while
    // no tag is added or removed.
    int HeaderLimit() const {
        return static_cast<int>(std::min<size_t>(
            static_cast<size_t>(std::max(m_counts.total, 0)) + 1, m_headers.size()));
    }
    const std::unique_ptr<TAGBASE>* HeaderPlaces() const { return m_headers.data(); }
    // Changes whenever any database lets its headers go (a reload, a close, its end), adds
    // one, or changes its count of internal tags: a header pointer kept since an earlier
    // value may point at nothing, a tag that had no header may have one now, and a tag
    // may have become internal. NoteHeadersChanged moves it.
    static uint64_t HeaderGeneration() {
        return header_generation_.load(std::memory_order_relaxed);
    }
    static void NoteHeadersChanged() { header_generation_.fetch_add(1, std::memory_order_relaxed); }
    std::u16string_view GetTagName(int tag) const;
    std::u16string_view GetDescription(int tag) const;
    void SetDescription(int tag, std::u16string_view description);
    CClassList* Classes() { return m_classes.get(); }
    const CTagShaping& Shaping() const { return m_shaping; }
    CTagDatabaseCounts& Counts() { return m_counts; }
    int& Version() { return m_counts.version; }
    // The retentive elements written since the last flush, and the number the next new
    // record of "retentiv.bin" gets (0 while the lines of "retentiv.txt" are not counted).
    CVarList& RetentivePending() { return m_retentivePending; }
    uint32_t& NextRetentiveRecord() { return m_nextRetentiveRecord; }
    // The elements that CHANGED tested in this cycle.
    CVarList& WatchList() { return m_watchList; }

private:
    void register_field_names();
    std::u16string generated_name(int tag) const;
    bool take_name(int tag);
    void make_name_unique(int tag);
    void ensure_sorted_index();
    int find_hashed_name(std::u16string_view name) const;
    void add_hashed_name(int tag);
    void place_hashed_name(int tag);

    static inline std::atomic<uint64_t> header_generation_{1};

    CTagDatabaseCounts& m_counts;
    CTagDatabaseFiles m_files;
    std::vector<std::u16string> m_names{u""};
    std::vector<std::u16string> m_descriptions{u""};
    std::vector<std::unique_ptr<TAGBASE>> m_headers;
    // Sorted slot -> tag number and tag number -> sorted slot (slot 0 holds 0); rebuilt
    // in one sort when a search follows insertions.
    std::vector<uint16_t> m_slotNumbers{0};
    std::vector<uint16_t> m_nameSlots{0};
    bool m_indexStale = false;
    // Every tag number by the hash of its folded name, kept up to date by each insertion
    // (it also tells which names are taken): open addressing over a power-of-two table
    // at most half full, 0 marking a free entry.
    std::vector<uint16_t> m_nameHash;
    size_t m_hashedNames = 0;
    std::unique_ptr<CClassList> m_classes;
    CTagShaping m_shaping;
    std::vector<std::u16string> m_fieldNames{u""};
    std::vector<std::u16string> m_sortedFieldNames;
    std::vector<uint16_t> m_fieldCodes;
    CVarList m_retentivePending;
    uint32_t m_nextRetentiveRecord = 0;
    CVarList m_watchList;
};
