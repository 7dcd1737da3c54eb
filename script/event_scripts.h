// Event scripts: global procedures bound to a tag element (run on every change of it) or
// to a condition over tags (run when it becomes true, or false). The table files each
// script under the references it watches; the write road fires the scripts of the
// element it changed, synchronously on the writer's thread, in that thread's script
// engine.
//
//   CEventScriptsTable& table = ScriptRuntime().m_eventScripts;
//   table.AddTagScript(u"OnLevel", u"Tank1", var);
//   RunEventScriptsForTag(var, task);   // from the write road, under RuntimeLock
//
// Items are shared between the table and a firing in progress: a procedure that
// registers or removes scripts while its own tag fires changes the table, never the
// walk, which goes over the items it found at its start and skips those removed since.
#pragma once

#include "exports/types.h"
#include "foundation/pel_string.h"
#include "tags/var_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

class CEventScriptsItem {
public:
    CEventScriptsItem() = default;
    CEventScriptsItem(const CEventScriptsItem&) = delete;
    CEventScriptsItem& operator=(const CEventScriptsItem&) = delete;
    virtual ~CEventScriptsItem() = default;

    bool is_condition() const { return on_change == 0; }

    // The element of a tag script; all zero for a condition.
    CVar var{};
    // The reference text as registered, or the trimmed condition.
    CPelString<64> text;
    CPelString<64> procedure;
    uint8_t on_change = 0;
    // The compiled condition (its whole block); empty for a tag script.
    std::vector<uint8_t> condition;
    uint8_t run_on_true = 0;
    // Set while the item's procedure runs: a procedure never fires itself again.
    uint8_t running = 0;
    // The condition's last value: -1 undetermined, 0 false, 1 true.
    int32_t last_state = -1;
    // Set when the item leaves the table; a firing that still holds it skips it.
    bool removed = false;
};

using CEventScriptsItemPtr = std::shared_ptr<CEventScriptsItem>;

class CEventScriptsTable {
public:
    CEventScriptsTable() = default;
    CEventScriptsTable(const CEventScriptsTable&) = delete;
    CEventScriptsTable& operator=(const CEventScriptsTable&) = delete;
    virtual ~CEventScriptsTable() { Clear(); }

    // A tag script: a second registration for the reference replaces the procedure.
    // 0 when the reference names no tag or a text is empty.
    int AddTagScript(const char16_t* procedure, const char16_t* text, const CVar& var);
    void RemoveTagScript(const CVar& var);
    // A condition script filed under each of its tags; registering a condition of the
    // same trimmed text (ignoring case) again updates its procedure, its kind and its
    // state. 0 when anything is missing or a count is 0.
    int AddConditionScript(const uint8_t* compiled, const CVar* tags, int tag_count,
                           const char16_t* text, int compiled_length, const char16_t* procedure,
                           int run_on_true, int state);
    void RemoveConditionScript(const char16_t* text);
    // The condition item of that text (trimmed, ignoring case), or null.
    CEventScriptsItem* FindConditionScript(std::u16string_view text) const;
    // Whether the reference's list holds a condition item of that text.
    bool TagHasCondition(const CVar& var, std::u16string_view text) const;
    // Takes the item out of every list and out of the table.
    void DeleteItem(CEventScriptsItem* item);
    void Clear();

    size_t GetCount() const { return m_items.size(); }
    // Item n in registration order, or null.
    const CEventScriptsItem* GetItem(size_t n) const {
        return n < m_items.size() ? m_items[n].get() : nullptr;
    }
    // The items filed under the reference, in filing order (empty when none).
    std::vector<CEventScriptsItemPtr> ItemsFiledUnder(const CVar& var) const;

private:
    struct VarHash {
        size_t operator()(const CVar& var) const {
            uint8_t bytes[sizeof(CVar)];
            std::memcpy(bytes, &var, sizeof bytes);
            uint64_t low = 0;
            uint16_t high = 0;
            std::memcpy(&low, bytes, sizeof low);
            std::memcpy(&high, bytes + sizeof low, sizeof high);
            return std::hash<uint64_t>()(low * 0x9E3779B97F4A7C15ull ^ high);
        }
    };
    struct VarEqual {
        bool operator()(const CVar& a, const CVar& b) const { return CVarEquals(a, b); }
    };
    using ItemList = std::vector<CEventScriptsItemPtr>;

    void file_under(const CVar& var, const CEventScriptsItemPtr& item);
    void unfile(const CVar& var, const CEventScriptsItem* item);

    std::unordered_map<CVar, ItemList, VarHash, VarEqual> m_referenceMap;
    // Every item once, in registration order; the table's hold on its items.
    ItemList m_items;
};

// VXSetGlobalProcedureEventScripts without its frame: the caller holds RuntimeLock.
int SetGlobalProcedureEventScripts(int kind, const char16_t* text, const char16_t* procedure);
