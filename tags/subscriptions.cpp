// Placing, moving and fanning out tag-change subscriptions.
#include "tags/subscriptions.h"

#include "exports/vx.h"
#include "foundation/record_pools.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "tags/message_generation.h"
#include "tags/msg_list.h"
#include "tags/tag_read.h"
#include "tags/tag_value.h"
#include "tags/tag_write_seams.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Places message templates on the cells of tags and sends them out when a cell changes.
// PrepareEvent works out which elements a reference depends on and puts a template on them, plus
// retarget records on the index and pointer tags that decide which element is meant. When such a
// tag changes, RetargetSubscription undoes the recorded placement and places the subscription
// anew. FanOutTagChange takes the other direction, from a changed cell through its templates to
// GenerateMessage. The placing, moving and fan-out entry points share the runtime's task slots,
// flags and scratch list, and rely on RuntimeLock being held.
constexpr int32_t field_send_every_state = 72;
constexpr int watched_text_length = 1025;
constexpr uint32_t message_refresh_first = 1332;
constexpr uint32_t message_refresh_second = 1338;

using CPlacement = std::shared_ptr<CSubscriptionPlacement>;

// Follows the reference to the cell that holds it at this moment. The resolved reference is handed
// back too, so that a placement can record the element itself and find it again after a pointer or
// index has moved on. Null means that there is nothing to subscribe to.
CTagValue* resolved_cell(const CVar& var, CVar& resolved) {
    CVoxDatabase* database = OpenTagDatabase();
    CVar pointer = {};
    if (var.tag == 0 || database == nullptr || !GetIndirectVar(var, *database, &pointer, &resolved))
        return nullptr;
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    if (resolved.tag == 0 || !FindVar(resolved, false, &header, &cell))
        return nullptr;
    return cell;
}

// Tells the TCP server that the element's use by value-carrying subscriptions changed.
void notify_send_every_state(CMsgList& list) {
    const int server = WellKnownTaskNumber(CWellKnownTask::tcp_server);
    // Sends a copy of the first matching template only, so the server gets one notice for the
    // element however many templates it has there.
    for (const CVoxMessage* stored : list.Templates()) {
        if (stored->destination == server && stored->id == message_tag_changed) {
            CVoxMessage copy = *stored;
            copy.changed_field = field_send_every_state;
            GenerateMessage(copy, -1);
            return;
        }
    }
}

bool add_template(CTagValue& cell, const CVoxMessage& message_template) {
    CVoxMessage* record = nullptr;
    try {
        record = RecordPools().message_pool.Alloc();
    } catch (const std::bad_alloc&) {
        return false;
    }
    *record = message_template;
    // The list is created with the first subscription, so a cell that never had a subscriber
    // carries a null pointer.
    if (cell.subscriptions == nullptr)
        cell.subscriptions = new CMsgList(TagsRuntime().m_taskSlots.data());
    cell.subscriptions->Append(record);
    // The template is filed a second time under its task's group, for destinations that have a
    // slot. drop_template uses the same range test, so what was filed here is taken out there.
    if (record->destination >= 0 && record->destination < task_slot_count)
        TagsRuntime().m_taskSlots[record->destination].groups.Add(cell.subscriptions, record,
                                                                  record->group_id);
    return true;
}

// Takes one stored template out of the cell: unfiled, freed, its queued copy purged.
void drop_template(CMsgList& list, CMsgList::Position position) {
    CVoxMessage* record = list.Take(position);
    if (record->destination >= 0 && record->destination < task_slot_count)
        TagsRuntime().m_taskSlots[record->destination].groups.Remove(&list, record,
                                                                     record->group_id);
    // Copied before the record is freed, since the queue is searched only afterwards.
    const CVoxMessage queued = *record;
    FreeTemplate(record);
    // RetargetSubscription switches the purge off while it moves a subscription, so changes
    // already queued for the subscriber are still delivered.
    if (TagsRuntime().PurgeOnUnsubscribe && queued.id != message_retarget)
        RemoveQueuedMessage(queued);
}

// True when a template was stored.
bool subscribe_template(const CVar& var, bool add, const CVoxMessage& message_template,
                        const CPlacement& placement) {
    CVar resolved = {};
    CTagValue* cell = resolved_cell(var, resolved);
    if (cell == nullptr)
        return false;
    bool stored = false;
    if (add) {
        stored = add_template(*cell, message_template);
        // Records the resolved element, not the reference, together with which sort of template
        // went there; UnplaceSubscription needs both to find it again.
        if (placement)
            placement->elements.push_back({resolved, message_template.id == message_retarget});
    } else {
        CMsgList* list = cell->subscriptions;
        auto found = list ? list->FindEqual(message_template) : CMsgList::Position{};
        if (list && found != list->End())
            drop_template(*list, found);
        else
            RuntimeTrace(u"VoxSetEvent:Could not find message to remove");
    }
    // Done after removals as well as additions, because either may change the use that the server
    // is told about.
    if (message_template.id == message_value_changed && cell->subscriptions)
        notify_send_every_state(*cell->subscriptions);
    return stored;
}

std::u16string text_of(const CVar& var) {
    char16_t text[watched_text_length + 1] = {};
    ReadStringValue(var, text, watched_text_length + 1, nullptr, nullptr, read_normal);
    return text;
}

void subscribe_retarget(const CVoxMessage& message_template, const CVar& watched, bool add,
                        const CVar& subscribed, int type, const CPlacement& placement) {
    // Builds the record for adding and removing alike. When removing, it serves only as the key
    // that FindEqual compares with the stored templates, and is deleted on return.
    auto record = std::make_unique<CRetargetRecord>();
    record->subscribed_template = message_template;
    record->watched = watched;
    record->subscribed = subscribed;
    record->type = type;
    // Keeps the text that the watched tag had when the record was placed.
    record->text = text_of(watched);
    record->placement = placement;
    CVoxMessage retarget = {};
    retarget.destination = message_template.destination;
    retarget.window = message_template.window;
    retarget.id = message_retarget;
    // The size grows by two for each character: a text of 5 gives 58 + 10 = 68. With at most 1025
    // characters it reaches 2108, well inside 16 bits.
    retarget.parameter = static_cast<uint16_t>(58 + 2 * record->text.size());
    retarget.insertion = insertion_tail;
    retarget.group_id = message_template.group_id;
    retarget.data = record.get();
    // A stored copy owns the record; as a search key it goes at once.
    if (subscribe_template(watched, add, retarget, placement))
        record.release();
}

} // namespace

namespace {

// One step of a placement: a template on an element, or a retarget record on a tag.
struct CPlacer {
    bool add;
    const CVar& subscribed;
    const CVoxMessage& message_template;
    int type;
    CPlacement placement;

    void sub(const CVar& var) const { subscribe_template(var, add, message_template, placement); }
    void ret(const CVar& watched) const {
        subscribe_retarget(message_template, watched, add, subscribed, type, placement);
    }
};

// Handles references without indirection. Types 0 and 1 follow the element and keep a retarget
// record on the index tag, so that the subscription moves with the index; type 1 also subscribes
// to the index tag itself. Type 2 subscribes to the index tag alone and needs no retarget, since
// that tag does not move.
void place_direct(const CPlacer& p, const CVar& var) {
    if (var.index <= 0) {
        // Without an index tag there is nothing for type 2 to follow, so it places nothing.
        if (p.type != 2)
            p.sub(var);
        return;
    }
    CVar element = {}, index_tag = {};
    if (!GetArrayVar(var, element, index_tag))
        return;
    switch (p.type) {
    case 0:
        p.sub(element);
        p.ret(index_tag);
        break;
    case 1:
        p.sub(index_tag);
        p.sub(element);
        p.ret(index_tag);
        break;
    case 2:
        p.sub(index_tag);
        break;
    default:
        break;
    }
}

// The target X of an indirect reference; with `index_tag` the reference's own index tag.
void place_target(const CPlacer& p, const CVar& pointer, const CVar& target,
                  const CVar* index_tag) {
    const bool target_indexed = target.tag != 0 && target.index > 0;
    CVar element = {}, target_index = {};
    // Leaves before anything has been placed, so a target whose index cannot be resolved does not
    // end up half subscribed.
    if (target_indexed && !GetArrayVar(target, element, target_index))
        return;
    const int type = p.type;
    // Types 1 and 2 follow the tags that steer the reference, types 0 and 1 the value it reaches.
    // For type 0 with a plain target and no index, this comes down to a template on the target and
    // a retarget record on the pointer.
    if (type == 1 || type == 2)
        p.sub(pointer);
    if (index_tag && (type == 1 || type == 2))
        p.sub(*index_tag);
    if (target_indexed) {
        if (type == 1 || type == 2)
            p.sub(target_index);
        if (type == 0 || type == 1)
            p.sub(element);
        if (type == 0 || type == 1)
            p.ret(target_index);
    } else if ((type == 0 || type == 1) && target.tag != 0) {
        p.sub(target);
    }
    // For type 2 the index tag needs a retarget record only when the target has an index of its
    // own or does not resolve; otherwise the template placed on it above is enough.
    const bool index_retarget = type == 0 || type == 1 || (type == 2 && target_indexed) ||
                                (type == 2 && target.tag == 0) ||
                                (type != 0 && type != 1 && type != 2 && target_indexed);
    if (index_tag && index_retarget)
        p.ret(*index_tag);
    // With type 0 or 1 the pointer is watched even when the target has no tag, so a pointer that
    // names nothing yet can still lead to a placement once it changes.
    if (type == 0 || type == 1 || target_indexed || index_tag)
        p.ret(pointer);
}

void place_indirect(const CPlacer& p, const CVar& var) {
    CVoxDatabase* database = OpenTagDatabase();
    if (database == nullptr)
        return;
    CVar reached = var, index_tag = {};
    const bool indexed = var.index > 0;
    if (indexed && !GetArrayVar(var, reached, index_tag))
        return;
    // GetArrayVar has replaced the reference by the element, so the original flags are put back
    // for GetIndirectVar, among them the bit that marks an indirect reference.
    reached.flags = var.flags;
    CVar pointer = {}, target = {};
    if (!GetIndirectVar(reached, *database, &pointer, &target))
        return;
    place_target(p, pointer, target, indexed ? &index_tag : nullptr);
}

// Ordinary templates are compared directly. A retarget template is compared through its record,
// since its data pointer differs from one record to the next; group, subscribed reference and type
// must agree too.
bool same_subscription(const CVoxMessage& stored, const CVoxMessage& message_template,
                       const CVar& subscribed, int type) {
    if (stored.id != message_retarget)
        return TemplatesEqual(stored, message_template);
    const auto* record = static_cast<const CRetargetRecord*>(stored.data);
    return record && TemplatesEqual(record->subscribed_template, message_template) &&
           record->subscribed_template.group_id == message_template.group_id &&
           CVarEquals(record->subscribed, subscribed) && record->type == type;
}

// Takes one template or retarget record of the subscription off an element it was
// placed on.
void UnplaceSubscription(const CPlacedTemplate& placed, const CVoxMessage& message_template,
                         const CVar& subscribed, int type) {
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    // The element may have gone, or lost its subscriptions, since it was placed; then nothing is
    // left to undo.
    if (!FindVar(placed.element, false, &header, &cell) || cell->subscriptions == nullptr)
        return;
    CMsgList& list = *cell->subscriptions;
    for (const CVoxMessage* stored : list.Templates()) {
        if ((stored->id == message_retarget) == placed.retarget &&
            same_subscription(*stored, message_template, subscribed, type)) {
            // Takes one match and returns at once, because the list being walked has just changed.
            // An element that was placed twice has two entries in the placement, and each entry
            // takes off one template.
            drop_template(list, list.PositionOf(stored));
            return;
        }
    }
}

// Quality, time-stamp and field changes go only to these tasks.
constexpr uint32_t task_roles_field_receivers =
    task_role_viewer | task_roles_field_aware | task_role_server_like;
// These tasks get the changed field in the message.
constexpr uint32_t task_roles_field_stamped = task_roles_field_aware | task_role_server_like;

void fill_from_cell(CMathValue& value, const CTagValue& cell) {
    value.type = cell.Type();
    if (value.type == tag_type_real)
        value.payload.real = cell.real_value();
    else if (value.type == tag_type_text)
        cell.ToText(value.payload.text, watched_text_length);
    else
        value.payload.integer = cell.integer_value();
}

// Reads through the reference instead of the cell, so that a change of a field delivers that
// field's value with the type ElementType gives for it.
void fill_from_field(CMathValue& value, const CVar& var) {
    value.type = ElementType(var);
    if (value.type == tag_type_real)
        value.payload.real = ReadDoubleValue(var, nullptr, nullptr, read_normal);
    else if (value.type == tag_type_text)
        ReadStringValue(var, value.payload.text, watched_text_length + 1, nullptr, nullptr,
                        read_normal);
    else
        value.payload.integer = ReadIntValue(var, nullptr, nullptr, read_normal);
}

// Codes 26 to 57 stand for bits 0 to 31 of the mask. Code 29 with mask 0x8 tests 1 << 3 and is
// true, so the scheduler's template keeps its own bit code instead of getting the changed field.
bool sched_keeps_bit_field(uint32_t roles, int32_t code, uint32_t mask) {
    return (roles & task_role_sched) && code >= 26 && code <= 57 && mask != 0 &&
           (mask & (1u << (code - 26))) != 0;
}

// Queues one template's change. The value goes into a payload of the fan-out's own: the
// subscriber's payload only gives the source key, and the queue copies the value.
void fan_out_one(const CVoxMessage& stored, uint32_t roles, const CVar& var, const CTagValue& cell,
                 int sender, int field, int force, uint32_t mask) {
    // Field 0 is a change of the value and goes to any role; other fields go only to the receiving
    // roles.
    if (field != 0 && !(roles & task_roles_field_receivers))
        return;
    CVoxMessage message = stored;
    CValuePayload payload;
    if (stored.id == message_value_changed && stored.data != nullptr) {
        // Only the fields the queue copies are filled; the text buffer is filled up to its
        // terminator by a text value.
        std::memset(&payload.value.payload, 0, sizeof(double));
        payload.source_key = static_cast<const CValuePayload*>(stored.data)->source_key;
        payload.value.quality = cell.quality;
        if (field == 0)
            fill_from_cell(payload.value, cell);
        else
            fill_from_field(payload.value, var);
        // Points at a local, which is enough because the queue copies the value before
        // GenerateMessage returns.
        message.data = &payload;
    }
    if (roles & task_roles_field_stamped) {
        // The stored template stays as it was; only this copy gets the field code and, for a
        // forced change to the TCP server, the other message id.
        if (!sched_keeps_bit_field(roles, stored.changed_field, mask))
            message.changed_field = field;
        if (force && (roles & task_role_tcp_server) && message.id == message_tag_changed)
            message.id = static_cast<int32_t>(0x80000400u);
    }
    GenerateMessage(message, sender);
}

} // namespace

// Adds or removes one subscription. Both walk the same placing steps, and a removal picks its
// elements by the index and pointer values of that moment. Returns 1 in either case, even when the
// reference has no tag, so the result does not show whether a template was stored.
int PrepareEvent(int add, const CVar& var, const CVoxMessage& message_template, int type) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    if (var.tag == 0)
        return 1;
    // Only an addition gets a placement. The retarget records share it, so it lives as long as the
    // last of them.
    CPlacer placer{add != 0, var, message_template, type,
                   add ? std::make_shared<CSubscriptionPlacement>() : nullptr};
    if (placer.placement) {
        CVoxDatabase* database = OpenTagDatabase();
        CResolvedElement element;
        if (database && ResolveIndirectElement(var, *database, element)) {
            // Remembers the element that the reference stands for now, so that a later retarget
            // can take exactly this one off the screen.
            placer.placement->denoted = element.var;
            placer.placement->has_denoted = true;
        }
    }
    if (var.flags & 1)
        place_indirect(placer, var);
    else
        place_direct(placer, var);
    return 1;
}

int RetargetSubscription(void* data, int destination, uint16_t /*parameter*/) {
    auto* record = static_cast<CRetargetRecord*>(data);
    if (record == nullptr)
        return 1;
    // Copied first: the record goes with the old placement.
    const CVoxMessage message_template = record->subscribed_template;
    const CVar subscribed = record->subscribed;
    const int type = record->type;
    const CPlacement placement = record->placement;
    CTagsRuntime& tags = TagsRuntime();
    // Both flags stay off for the length of the move and are set on again at the end, not restored
    // to what they were. A return added in between would have to switch them on as well.
    tags.PurgeOnUnsubscribe = false;
    tags.WriteLoggingFlag = 0;
    // The old placement is undone from what was recorded, never by writing the watched
    // tag back: its cell, quality and time stamp stay as they are.
    const bool viewer = IsWellKnownTask(destination, CWellKnownTask::viewer);
    if (placement) {
        for (const CPlacedTemplate& placed : placement->elements)
            UnplaceSubscription(placed, message_template, subscribed, type);
        if (viewer && placement->has_denoted)
            VXSetVarOnScreen(&placement->denoted, 0);
    }
    // Places the original reference afresh, with the current index and pointer values and a new
    // placement. The old one must be gone by then, or the subscriber would be notified from both
    // elements.
    PrepareEvent(1, subscribed, message_template, type);
    if (viewer)
        VXSetVarOnScreen(&subscribed, 1);
    tags.PurgeOnUnsubscribe = true;
    tags.WriteLoggingFlag = 1;
    if (viewer) {
        PostToExecutables(u"CEORVO", message_refresh_first, 0xFFFF, -1);
        PostToExecutables(u"CEORVO", message_refresh_second, 0xFFFF, -1);
    }
    return 1;
}

namespace {

// Kept out of FanOutTagChange, so that a write to an element without subscribers
// returns before this loop's registers are saved.
[[gnu::noinline]] void fan_out_templates(CTagValue& cell, const CVar& var, int sender,
                                         int field_code, int force, uint32_t bit_mask) {
    CTagsRuntime& tags = TagsRuntime();
    std::vector<CVoxMessage*>& scratch = tags.FanOutScratchList;
    // The scratch list is shared and used as a stack. If this call has entries 0 to 2 and
    // GenerateMessage leads to another fan-out, that one starts at 3 and shrinks the list back to
    // 3 before this loop goes on.
    const size_t first = scratch.size();
    for (CVoxMessage* stored : cell.subscriptions->Templates())
        scratch.push_back(stored);
    // Goes by index and not by iterator, since a nested fan-out may grow the vector and move its
    // storage. Working from copied pointers also keeps the loop apart from changes to the cell's
    // list.
    for (size_t entry = first; entry < scratch.size(); ++entry) {
        CVoxMessage* stored = scratch[entry];
        // An entry can be null by the time its turn comes and is then passed over.
        if (stored == nullptr)
            continue;
        const uint32_t roles = TaskRoles(tags, stored->destination);
        if (IsValidMessage(*stored, roles))
            fan_out_one(*stored, roles, var, cell, sender, field_code, force, bit_mask);
    }
    scratch.resize(first);
}

} // namespace

void FanOutTagChange(CTagValue& cell, const CVar& var, int sender, int field_code, int force,
                     uint32_t bit_mask) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    // Both tests are needed: drop_template empties a list without deleting it, so a cell whose
    // subscribers have left still has a list.
    if (cell.subscriptions != nullptr && !cell.subscriptions->IsEmpty())
        fan_out_templates(cell, var, sender, field_code, force, bit_mask);
}
