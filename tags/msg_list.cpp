// The subscription list of a value cell.
#include "tags/msg_list.h"

#include "foundation/record_pools.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>

namespace {

// Compares contents, but data by pointer only. The group must match exactly here, while
// TemplatesEqual lets zero match any group. The placement is left out, so records from separate
// subscriptions can be equal.
bool records_equal(const CRetargetRecord& a, const CRetargetRecord& b) {
    const CVoxMessage& x = a.subscribed_template;
    const CVoxMessage& y = b.subscribed_template;
    return x.id == y.id && x.destination == y.destination && x.parameter == y.parameter &&
           x.changed_field == y.changed_field && x.group_id == y.group_id && x.data == y.data &&
           CVarEquals(a.watched, b.watched) && CVarEquals(a.subscribed, b.subscribed) &&
           a.type == b.type && a.text == b.text;
}

} // namespace

bool TemplatesEqual(const CVoxMessage& stored, const CVoxMessage& probe) {
    if (stored.id != probe.id || stored.destination != probe.destination ||
        stored.changed_field != probe.changed_field || stored.parameter != probe.parameter)
        return false;
    // Group 0 on either side matches every group: stored 5 equals probe 0 but not probe 6.
    if (stored.group_id != 0 && probe.group_id != 0 && stored.group_id != probe.group_id)
        return false;
    if (stored.data == probe.data)
        return true;
    if (stored.id != message_retarget || stored.data == nullptr || probe.data == nullptr)
        return false;
    return records_equal(*static_cast<const CRetargetRecord*>(stored.data),
                         *static_cast<const CRetargetRecord*>(probe.data));
}

void FreeTemplate(CVoxMessage* record) {
    std::vector<CVoxMessage*>& scratch = TagsRuntime().FanOutScratchList;
    // The entry is nulled, not erased, so the list keeps its length and positions for a fan-out
    // that is walking it.
    std::replace(scratch.begin(), scratch.end(), record, static_cast<CVoxMessage*>(nullptr));
    // The id and data are read from the record, so this must precede its return to the pool.
    if (record->id == message_retarget)
        delete static_cast<CRetargetRecord*>(record->data);
    RecordPools().message_pool.Free(record);
}

CMsgList::~CMsgList() {
    for (CVoxMessage* record : templates_) {
        // Unfiling reads the destination and group from the record and therefore comes before the
        // free. The range test guards the slot index.
        if (record->destination >= 0 && record->destination < task_slot_count)
            task_slots_[record->destination].groups.Remove(this, record, record->group_id);
        FreeTemplate(record);
    }
}

CMsgList::Position CMsgList::FindEqual(const CVoxMessage& probe) {
    return std::find_if(templates_.begin(), templates_.end(),
                        [&](const CVoxMessage* stored) { return TemplatesEqual(*stored, probe); });
}

CVoxMessage* CMsgList::Take(Position position) {
    // The position must not be End(), since it is dereferenced. The unlinked record is now the
    // caller's to free or reuse.
    CVoxMessage* record = *position;
    templates_.erase(position);
    return record;
}

bool CMsgList::Release(CVoxMessage* record) {
    // Searches by address without reading the record, so an unknown pointer just gives false.
    auto position = std::find(templates_.begin(), templates_.end(), record);
    if (position == templates_.end())
        return false;
    templates_.erase(position);
    return true;
}
