// CMsgList: the subscription list of one value cell, the message templates that tasks
// subscribed to the element, and the retarget record that a 1367 template carries.
// Templates are records of the shared message pool. Callers hold RuntimeLock.
//
//   CMsgList* list = SubscriptionListOf(cell);   // made on first use
//   list->Append(template_copy);
#pragma once

#include "exports/types.h"
#include "tags/vox_message.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CTagValue;
struct CTaskSlot;

// Where one subscription was placed: the elements that got its templates, and the
// element its reference denoted then (for the viewer's screen count).
struct CPlacedTemplate {
    CVar element;
    bool retarget; // a 1367 template watching the element, else the template itself
};
struct CSubscriptionPlacement {
    std::vector<CPlacedTemplate> elements;
    CVar denoted = {};
    bool has_denoted = false;
};

// The data of a 1367 template: the subscription it keeps on its current target, the
// pointer or index tag it watches with that tag's text at subscription time, and the
// elements the subscription was placed on, shared by the records of one subscription.
struct CRetargetRecord {
    CVoxMessage subscribed_template;
    CVar watched;
    CVar subscribed;
    int type;
    std::u16string text;
    std::shared_ptr<CSubscriptionPlacement> placement;
};

// Template equality in a cell's list: ids, destinations, changed fields and parameters
// equal, groups compatible, and the same data (equal record contents for 1367).
bool TemplatesEqual(const CVoxMessage& stored, const CVoxMessage& probe);

class CMsgList {
public:
    using Position = std::list<CVoxMessage*>::iterator;

    explicit CMsgList(CTaskSlot* task_slots) : task_slots_(task_slots) {}
    CMsgList(const CMsgList&) = delete;
    CMsgList& operator=(const CMsgList&) = delete;
    // Returns every template to the pool, frees the retarget records and unfiles each
    // template from its task's groups.
    virtual ~CMsgList();

    bool IsEmpty() const { return templates_.empty(); }
    const std::list<CVoxMessage*>& Templates() const { return templates_; }
    void Append(CVoxMessage* record) { templates_.push_back(record); }
    Position FindEqual(const CVoxMessage& probe);
    Position End() { return templates_.end(); }
    Position PositionOf(const CVoxMessage* record) {
        return std::find(templates_.begin(), templates_.end(), record);
    }
    // Unlinks the template (not freed, not unfiled).
    CVoxMessage* Take(Position position);
    // Unlinks and releases one template known by its record, without unfiling it.
    bool Release(CVoxMessage* record);

private:
    std::list<CVoxMessage*> templates_;
    CTaskSlot* task_slots_;
};

// Frees a template record: its retarget record for 1367, then the record itself; nulls
// its entry in the scratch list of a running fan-out.
void FreeTemplate(CVoxMessage* record);
