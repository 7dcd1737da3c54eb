// The DBKTR exports: questions to the KTR item table by entry number and by tag name.
// Each holds RuntimeLock; while the table is not enabled (the flag off, or no database
// open) every question answers 0.
#include "exports/db.h"

#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/ktr_table.h"
#include "tags/tags_runtime.h"

#include <algorithm>
#include <string>

namespace {

// The table when it is enabled, else null.
const CKTRItemTable* enabled_table() {
    const CTagsRuntime& tags = TagsRuntime();
    // The pointer can be null even with the flag set, so callers test the result and not the flag.
    return tags.m_ktrEnabled != 0 ? tags.m_ktrTable.get() : nullptr;
}

const CKTRItem* entry(int number) {
    const CKTRItemTable* table = enabled_table();
    // Entry numbers start at 0, and At answers null outside 0..count-1, so callers need no range
    // check of their own.
    return table != nullptr ? table->At(number) : nullptr;
}

// At most `length` characters of the text and a terminator after them.
void copy_cut(std::u16string_view text, char16_t* out, int length) {
    // The length does not count the terminator, so the buffer must have room for length + 1
    // characters. With "Pump1" and length 3 the buffer gets "Pum" and a zero at index 3. A
    // negative length is taken as 0 and writes just the terminator.
    const size_t kept = std::min(text.size(), static_cast<size_t>(std::max(length, 0)));
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
}

int is_listed(std::u16string_view name) {
    const CKTRItemTable* table = enabled_table();
    int position = 0;
    // Find wants a place for the position, which is of no use here.
    return table != nullptr && table->Find(name, position) ? 1 : 0;
}

std::u16string_view text_of(const char16_t* text) {
    return std::u16string_view(text, platform::wide_length(text));
}

} // namespace

VX_EXPORT int DBKTREnabled(void) {
    // The flag is handed out as it is stored, without looking at whether a table exists.
    return run_locked(u"DBKTREnabled", 0, [] { return TagsRuntime().m_ktrEnabled; });
}

VX_EXPORT int DBKTRGetTotalCount(void) {
    return run_locked(u"DBKTRGetTotalCount", 0, [] {
        const CKTRItemTable* table = enabled_table();
        return table != nullptr ? table->Count() : 0;
    });
}

VX_EXPORT int DBKTRGetTagName(int number, char16_t* name, int length) {
    return run_locked(u"DBKTRGetTagName", 0, [&] {
        if (name == nullptr)
            return 0;
        // Emptied before the lookup, so a number outside the table leaves an empty string and not
        // the caller's old text.
        name[0] = 0;
        const CKTRItem* item = entry(number);
        if (item == nullptr)
            return 0;
        copy_cut(item->tag_name, name, length);
        return 1;
    });
}

VX_EXPORT int DBKTRGetTagNameEx(int number, char16_t* name, int length, int* tag) {
    return run_locked(u"DBKTRGetTagNameEx", 0, [&] {
        if (tag != nullptr)
            *tag = 0;
        // This enters run_locked again while the lock is held, so RuntimeLock must let the same
        // thread in twice. It also refuses a null name, which the address lookup below then need
        // not handle.
        if (!DBKTRGetTagName(number, name, length))
            return 0;
        // The lookup reads the copied name, so length must be large enough for the whole tag name.
        // The tag name "Pump10" copied with length 5 would be looked up as "Pump1".
        return DBAddressTag(name, tag);
    });
}

VX_EXPORT int DBKTRGetItemName(int number, char16_t* item, int item_length, char16_t* third_text,
                               int third_length) {
    return run_locked(u"DBKTRGetItemName", 0, [&] {
        if (third_text != nullptr)
            third_text[0] = 0;
        // For an unknown number third_text has already been emptied, while item keeps what it
        // held.
        const CKTRItem* found = entry(number);
        if (found == nullptr)
            return 0;
        if (third_text != nullptr)
            copy_cut(found->third_text, third_text, third_length);
        if (item != nullptr)
            copy_cut(found->item_name, item, item_length);
        return 1;
    });
}

VX_EXPORT int DBKTRIsTagNameFromKTR(const char16_t* name) {
    return run_locked(u"DBKTRIsTagNameFromKTR", 0,
                      [&] { return name != nullptr ? is_listed(text_of(name)) : 0; });
}

VX_EXPORT int DBKTRIsVarFromKTR(int tag) {
    return run_locked(u"DBKTRIsVarFromKTR", 0, [&] {
        const CVoxDatabase* database = TagsRuntime().m_database.get();
        // The table is keyed by name, so a tag number needs the open database to turn it into one.
        // Numbers of 0 and below are refused before that lookup.
        if (database == nullptr || tag <= 0 || enabled_table() == nullptr)
            return 0;
        const std::u16string_view name = database->GetTagName(tag);
        // A tag without a name answers 0 without searching the table.
        return name.empty() ? 0 : is_listed(name);
    });
}

VX_EXPORT void DBKTRIsTagNameFromKTRBlock(const char16_t** names, int count, int* results,
                                          int* counted) {
    // The lock is held across the whole block, so the answers come from one state of the table.
    run_locked_void(u"DBKTRIsTagNameFromKTRBlock", [&] {
        if (counted != nullptr)
            *counted = 0;
        if (names == nullptr || results == nullptr)
            return;
        for (int index = 0; index < count; ++index) {
            const char16_t* name = names[index];
            // Null names, empty names and names starting with an underscore get 0 without a lookup
            // and are left out of the count.
            if (name == nullptr || name[0] == 0 || name[0] == u'_') {
                results[index] = 0;
                continue;
            }
            results[index] = DBKTRIsTagNameFromKTR(name);
            // This counts the names looked up, not the ones found. For "Pump1", "_x" and "" it
            // ends at 1, whether or not Pump1 is listed.
            if (counted != nullptr)
                ++*counted;
        }
    });
}

// The table is changed by nothing: these keep their place in the interface only.
VX_EXPORT int DBKTRAddItem(const char16_t*, const char16_t*, const char16_t*, const char16_t*, int,
                           int) {
    return 0;
}

VX_EXPORT int DBKTRRemoveItemByTagName(const char16_t*, void*, void*, void*) {
    return 0;
}

VX_EXPORT int DBKTRRemoveItemByItemName(const char16_t*, void*, void*, void*, void*) {
    return 0;
}

VX_EXPORT void DBKTRRemoveItemInOPCWorksheets(void*, void*) {}

VX_EXPORT void DBKTRSaveAllOPCWorksheets(void*) {}

VX_EXPORT void DBKTRAddItemInOPCWorksheets(void*) {}
