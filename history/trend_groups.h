// The trend group table of the history room: the library's copies of the groups the
// trend program sets. A slot and each tag record in it, once made, stay where they are
// until the room goes (pointers from TRGetTagInfo stay valid; a re-set with fewer tags
// keeps the spare records for a later one); their contents change only under
// RuntimeLock, and every reader holds RuntimeLock while it uses a group.
//
//   CSingleLock hold(GetVoxtaneApp().RuntimeLock);
//   if (CTrendGroupSlot* group = HistoryRuntime().m_trendGroups.TrendGroupAt(index)) ...
#pragma once

#include "exports/tr.h"

#include <memory>
#include <string_view>
#include <vector>

// One group of the table: the group's fields (its `tags` vector unused) and its tag
// records in column order.
class CTrendGroupSlot {
public:
    // Copies `source` in: texts, the integers before the tags, the batch start and name,
    // the mode and the expression's 2048 bytes, the read, write and batch handles (a
    // different handle of the slot's is closed first), then each tag, its reference
    // resolved again. The QX handle and the four integers after the tags stay.
    void Assign(const CTrendGroup& source);
    // Closes the slot's read, write, batch and QX handles.
    void CloseHandles();

    const CTrendGroup& Group() const { return group_; }
    CTrendGroup& Group() { return group_; }
    int TagCount() const { return tag_count_; }
    // The tag record at a 0-based column, null outside the group's tags.
    CTrendTagInfo* TagAt(int column);
    // The tag at `column`'s reference, null outside the group's tags.
    const CVar* GetTagVar(int column);
    // The first tag whose stored name equals `name` turned to upper case, or null.
    CTrendTagInfo* FindTag(std::u16string_view name);
    // The value type of the tag's database column: in mode 4 real (2) for every tag
    // that is not text, so that the bad-value mark fits; else the tag's own type.
    int GetColumnType(int column);

private:
    CTrendGroup group_;
    std::vector<std::unique_ptr<CTrendTagInfo>> tag_records_;
    int tag_count_ = 0;
};

class CTrendGroups {
public:
    CTrendGroups() = default;
    CTrendGroups(const CTrendGroups&) = delete;
    CTrendGroups& operator=(const CTrendGroups&) = delete;

    int Count() const { return static_cast<int>(slots_.size()); }
    // The slot at a 0-based index, null outside the table.
    CTrendGroupSlot* TrendGroupAt(int index);
    // The slot at `index`, the table grown with empty slots to index + 1 first.
    CTrendGroupSlot& GrowTo(int index);
    // Closes every group's handles (shut-down).
    void CloseAllHandles();

private:
    std::vector<std::unique_ptr<CTrendGroupSlot>> slots_;
};

// Copies a tag record as the table does: the group index, column number, three texts
// and last value, then the reference resolved again from the tag name and its type.
void AssignTrendTag(CTrendTagInfo& target, const CTrendTagInfo& source);
