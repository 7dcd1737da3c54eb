// CGroupMessagesManager: one task's subscriptions filed by group id, so that a task can
// count or drop a whole group at once. Each group maps the template list of a cell to
// the task's templates of that group in it. Callers hold RuntimeLock.
//
//   slot.groups.Add(list, template_record, 5);
//   int count = slot.groups.CountGroup(5);
#pragma once

#include "tags/vox_message.h"

#include <cstdint>
#include <map>
#include <vector>

class CMsgList;

class CGroupMessagesManager {
public:
    CGroupMessagesManager() = default;
    CGroupMessagesManager(const CGroupMessagesManager&) = delete;
    CGroupMessagesManager& operator=(const CGroupMessagesManager&) = delete;
    // Releases the filing only; the templates belong to their cells.
    virtual ~CGroupMessagesManager() = default;

    // Group 0 is never filed.
    void Add(CMsgList* list, CVoxMessage* position, int32_t group_id);
    void Remove(CMsgList* list, CVoxMessage* position, int32_t group_id);
    // Counts the group's subscriptions; with `remove` also takes each template out of its
    // cell and its queued message out of the task's queue. The group's entry goes.
    int CleanGroup(int32_t group_id, bool remove);
    int CountGroup(int32_t group_id) const;

private:
    std::map<int32_t, std::map<CMsgList*, std::vector<CVoxMessage*>>> groups_;
};
