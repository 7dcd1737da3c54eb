// The filing of one task's subscriptions by group.
#include "tags/group_messages_manager.h"

#include "tags/message_generation.h"
#include "tags/msg_list.h"

#include <algorithm>

// The map indexing makes the group and the cell entry on first use. A position added twice is
// filed twice and counts as two.
void CGroupMessagesManager::Add(CMsgList* list, CVoxMessage* position, int32_t group_id) {
    if (group_id != 0)
        groups_[group_id][list].push_back(position);
}

void CGroupMessagesManager::Remove(CMsgList* list, CVoxMessage* position, int32_t group_id) {
    auto group = groups_.find(group_id);
    if (group_id == 0 || group == groups_.end())
        return;
    auto cell = group->second.find(list);
    if (cell == group->second.end())
        return;
    // One occurrence is taken out per call, which pairs each removal with one Add.
    auto found = std::find(cell->second.begin(), cell->second.end(), position);
    if (found != cell->second.end())
        cell->second.erase(found);
    // An emptied cell is dropped, but the group's own entry stays with no cells and then counts as
    // 0.
    if (cell->second.empty())
        group->second.erase(cell);
}

int CGroupMessagesManager::CleanGroup(int32_t group_id, bool remove) {
    auto group = groups_.find(group_id);
    if (group_id == 0 || group == groups_.end())
        return 0;
    // Taken out of the table first: removing templates must not find the entry again.
    auto cells = std::move(group->second);
    groups_.erase(group);
    int count = 0;
    for (auto& [list, positions] : cells) {
        for (CVoxMessage* record : positions) {
            ++count;
            if (!remove)
                continue;
            // The queued message goes first because the record is still needed to find it, and
            // FreeTemplate may end the record just below.
            RemoveQueuedMessage(*record);
            if (list->Release(record))
                FreeTemplate(record);
        }
    }
    return count;
}

int CGroupMessagesManager::CountGroup(int32_t group_id) const {
    auto group = groups_.find(group_id);
    if (group_id == 0 || group == groups_.end())
        return 0;
    int count = 0;
    // The sizes are summed over the cells: two lists holding 2 and 3 templates of the group give
    // 5.
    for (const auto& [list, positions] : group->second)
        count += static_cast<int>(positions.size());
    return count;
}
