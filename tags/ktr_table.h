// The KTR item table: tag names mapped to communication items, loaded from "ktrdb.txt"
// of the application's database folder by the first DBOpen when [KTRDatabase] Enabled
// is set, answered by the DBKTR exports and saved by the last DBClose when modified.
// The side table is made and freed beside it; nothing fills it.
//
//   CKTRItemTable table;
//   table.Load(path);
//   int position = 0;
//   if (table.Find(u"Pump1", position)) item = table.At(position)->item_name;
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One entry of the table.
struct CKTRItem {
    std::u16string tag_name; // the key, compared ignoring case
    std::u16string item_name;
    std::u16string third_text;  // returned beside the item name
    std::u16string fourth_text; // stored and saved only
    int32_t first_number = 0;   // stored and saved only
    int32_t second_number = 0;  // stored and saved only
};

// The entries sorted by tag name ignoring case (entry numbers 0..count-1 in that order,
// at most one entry per name) and the modified mark. The caller holds RuntimeLock.
class CKTRItemTable {
public:
    // Bisection search; true when found at `position`, else `position` is where the
    // name would be inserted.
    bool Find(std::u16string_view tag_name, int& position) const;
    // The entry of the name, inserted (and the table marked modified) when absent; an
    // existing entry is returned as it is, so the first line of a tag wins. `inserted`,
    // when given, tells which happened.
    CKTRItem& Add(std::u16string_view tag_name, bool* inserted = nullptr);
    // Adds every line of the file that has an ordinal (nothing when the file cannot be
    // opened) and clears the modified mark.
    void Load(std::u16string_view path);
    // When modified: rewrites the file with one line per entry in table order and clears
    // the mark. False when the file could not be written (the mark stays).
    bool Save(std::u16string_view path);
    // Frees every entry.
    void Destroy();

    int Count() const { return static_cast<int>(items_.size()); }
    // The entry of that number, null outside 0..count-1.
    const CKTRItem* At(int number) const;
    bool IsModified() const { return modified_; }

private:
    std::vector<std::unique_ptr<CKTRItem>> items_;
    bool modified_ = false;
};

// The table's line as the save writes it: "#<number>" and the fields, TAB between
// them, read back by the loader as the same entry (see ktr_table.cpp).
std::u16string KTRItemLine(int number, const CKTRItem& item);

struct CKTRSideTable {};

// Free the entries of a table (the table object itself is deleted by its owner).
void DestroyKTRTable(CKTRItemTable* table);
inline void DestroyKTRSideTable(CKTRSideTable* /*table*/) {}
