// The task message queue: placement, the index of queued messages and the bound on the
// value-carrying messages of one source.
#include "tags/task_msg_list.h"

#include "exports/vx.h"
#include "foundation/record_pools.h"
#include "platform/format.h"
#include "tags/tags_runtime.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Keeps the messages of one task in a list that holds the queue order, with a hash index from
// message content to list position beside it. An insertion first counts the message and then links
// it into both; RemoveAt takes it out of both and lowers the counter. When one source has too many
// value messages queued, counting trims them before the new one is linked. The hash leaves out the
// data pointer of value messages, because two of them can be equal by source key while their
// payloads differ. Payloads pass to the caller on removal, and one that was only looked at is kept
// alive a little longer.
uint32_t message_hash(const CVoxMessage& message) {
    uint32_t hash = message.parameter + static_cast<uint32_t>(message.id);
    if (message.id != message_value_changed)
        hash += static_cast<uint32_t>(reinterpret_cast<uintptr_t>(message.data));
    return hash;
}

uint32_t source_key_of(const CVoxMessage& message) {
    const auto* payload = static_cast<const CValuePayload*>(message.data);
    // Messages without a payload share key 0 and so compare as one source.
    return payload ? payload->source_key : 0;
}

// Nodes kept per queue for reuse.
constexpr size_t spare_node_limit = 1024;

bool groups_compatible(int32_t first, int32_t second) {
    // Not transitive: 3 matches 0 and 0 matches 5, but 3 does not match 5. Equal messages can
    // therefore have different group ids, so the group must stay out of the hash.
    return first == 0 || second == 0 || first == second;
}

} // namespace

CValuePayload* CopyValuePayload(const CValuePayload& source) {
    auto* copy = static_cast<CValuePayload*>(std::malloc(sizeof(CValuePayload)));
    if (copy == nullptr)
        throw std::bad_alloc();
    // Only the filled part of the 2 KB text buffer is copied; the rest of the record is
    // zeroed field by field.
    CMathValue& value = copy->value;
    value.type = source.value.type;
    if (source.value.type == 3) {
        const char16_t* text = source.value.payload.text;
        size_t length = 0;
        // Stops one unit short of the buffer size so that the terminator written below has room; a
        // longer text is cut there.
        while (length + 1 < std::size(value.payload.text) && text[length] != 0)
            ++length;
        std::memcpy(value.payload.text, text, length * sizeof(char16_t));
        value.payload.text[length] = 0;
    } else {
        std::memset(&value.payload, 0, sizeof(double));
        std::memcpy(&value.payload, &source.value.payload, sizeof(double));
    }
    // malloc leaves the record unset, so the remaining fields are written one by one. A field
    // added to the payload needs its own line here.
    value.first_pass = 0;
    value.loop_ended = 0;
    value.loop_variable = CVar{};
    value.quality = source.value.quality;
    copy->source_key = source.source_key;
    copy->unused = 0;
    return copy;
}

bool MessagesEqual(const CVoxMessage& queued, const CVoxMessage& probe, bool payload,
                   bool changed_field) {
    if (queued.id != probe.id || queued.destination != probe.destination ||
        queued.parameter != probe.parameter || queued.insertion != probe.insertion)
        return false;
    if (!groups_compatible(queued.group_id, probe.group_id))
        return false;
    if (changed_field && queued.changed_field != probe.changed_field)
        return false;
    // With the switch set, two value messages from one source are equal whatever values they
    // carry. Without it the data pointers decide.
    if (payload && queued.id == message_value_changed)
        return source_key_of(queued) == source_key_of(probe);
    return queued.data == probe.data;
}

CTaskMsgList::~CTaskMsgList() {
    Reset();
    // Must follow Reset, which can move the peeked payload into retired_payload_ instead of
    // freeing it.
    std::free(retired_payload_);
}

std::optional<CTaskMsgList::Position> CTaskMsgList::Find(const CVoxMessage& probe, bool payload,
                                                         bool changed_field) {
    auto [first, last] = index_.equal_range(message_hash(probe));
    std::optional<Position> found;
    // The index does not keep queue order: the earliest equal message is the one found.
    for (auto entry = first; entry != last; ++entry) {
        if (!MessagesEqual(**entry->second, probe, payload, changed_field))
            continue;
        // Counting distances walks the list, but the walk is needed only from the second match on.
        if (!found || std::distance(messages_.begin(), entry->second) <
                          std::distance(messages_.begin(), *found))
            found = entry->second;
    }
    return found;
}

void CTaskMsgList::InsertFront(CVoxMessage* message) {
    // Messages put at the front stand newest first, so a trim has to start from the back to take
    // the oldest ones.
    count_value_message(*message, false, true);
    link_before(messages_.begin(), message);
}

void CTaskMsgList::InsertTail(CVoxMessage* message) {
    count_value_message(*message, false, false);
    link_before(messages_.end(), message);
}

void CTaskMsgList::InsertBefore(Position position, CVoxMessage* message) {
    count_value_message(*message, false, false);
    link_before(position, message);
}

void CTaskMsgList::InsertAfter(Position position, CVoxMessage* message) {
    count_value_message(*message, false, false);
    link_before(std::next(position), message);
}

void CTaskMsgList::InsertAfterUrgent(CVoxMessage* message) {
    // Counted first: bounding the source may remove the message the walk would stop at.
    count_value_message(*message, false, false);
    if (messages_.empty()) {
        link_before(messages_.end(), message);
        return;
    }
    Position stop = messages_.begin();
    while (
        ((*stop)->insertion == insertion_front || (*stop)->insertion == insertion_after_urgent) &&
        std::next(stop) != messages_.end())
        ++stop;
    // With kinds 1, 2, 999 the walk stops at the 999 and the message goes before it. With kinds 1,
    // 2 it stops at the last message and the new one goes after it.
    link_before((*stop)->insertion == insertion_tail ? stop : std::next(stop), message);
}

CVoxMessage* CTaskMsgList::RemoveAt(Position position) {
    CVoxMessage* message = *position;
    // The hash is computed again from the record, so id, parameter and data must not change while
    // a message is queued; otherwise its index entry would not be found. Several entries can share
    // a hash, so the position identifies the right one.
    auto [first, last] = index_.equal_range(message_hash(*message));
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == position) {
            Index::node_type node = index_.extract(entry);
            if (spare_index_nodes_.size() < spare_node_limit)
                spare_index_nodes_.push_back(std::move(node));
            break;
        }
    }
    // The node moves to the spare list and the iterator moves with it. A caller walking the queue
    // must take the next position before the removal, as RemoveMatching does.
    if (spare_nodes_.size() < spare_node_limit)
        spare_nodes_.splice(spare_nodes_.end(), messages_, position);
    else
        messages_.erase(position);
    // The counter key reads the payload's source key, so the payload may be released only after
    // this.
    count_value_message(*message, true, false);
    return message;
}

void CTaskMsgList::FreeMessage(CVoxMessage* message) {
    if (message->id == message_value_changed)
        release_payload(static_cast<CValuePayload*>(message->data));
    RecordPools().message_pool.Free(message);
}

bool CTaskMsgList::TakeFirst(CVoxMessage& out, bool remove) {
    free_retired();
    if (messages_.empty())
        return false;
    CVoxMessage* first = messages_.front();
    // A plain byte copy: out points to the same payload as the queued record.
    std::memcpy(&out, first, sizeof(CVoxMessage));
    const bool carries_value = first->id == message_value_changed;
    if (!remove) {
        // The queue still owns this payload. Remembering it lets release_payload postpone the free
        // if the message is removed before the next look.
        if (carries_value)
            peeked_payload_ = static_cast<CValuePayload*>(first->data);
        return true;
    }
    RemoveAt(messages_.begin());
    // The payload now belongs to the caller. Forgetting it keeps a later payload at the same
    // address from being taken for the peeked one.
    if (carries_value && peeked_payload_ == first->data)
        peeked_payload_ = nullptr;
    // Returns the record alone; FreeMessage would also free the payload just handed over.
    RecordPools().message_pool.Free(first);
    return true;
}

void CTaskMsgList::Reset() {
    for (CVoxMessage* message : messages_)
        FreeMessage(message);
    messages_.clear();
    index_.clear();
    counters_.clear();
}

CTaskMsgList::Position CTaskMsgList::link_before(Position where, CVoxMessage* message) {
    Position position;
    if (spare_nodes_.empty()) {
        position = messages_.insert(where, message);
    } else {
        position = spare_nodes_.begin();
        *position = message;
        // Splicing keeps the iterator valid, so the position stored in the index below is the
        // message's place in the queue.
        messages_.splice(where, spare_nodes_, position);
    }
    const uint32_t hash = message_hash(*message);
    if (spare_index_nodes_.empty()) {
        index_.emplace(hash, position);
    } else {
        Index::node_type node = std::move(spare_index_nodes_.back());
        spare_index_nodes_.pop_back();
        node.key() = hash;
        node.mapped() = position;
        index_.insert(std::move(node));
    }
    return position;
}

void CTaskMsgList::count_value_message(const CVoxMessage& message, bool removing, bool backward) {
    if (message.id != message_value_changed)
        return;
    const SourceKey key{message.id,
                        message.destination,
                        message.parameter,
                        message.insertion,
                        message.changed_field,
                        message.group_id,
                        source_key_of(message)};
    if (removing) {
        auto counter = counters_.find(key);
        // Dropping a counter at zero keeps the map to sources that still have messages queued.
        if (counter != counters_.end() && --counter->second <= 0)
            counters_.erase(counter);
        return;
    }
    const int count = ++counters_[key];
    CTagsRuntime& tags = TagsRuntime();
    // The new message is counted but not yet linked. With a buffer size of 100 and one group id,
    // message 201 starts a trim that removes 101 of the 200 queued, so 100 remain once it is
    // linked.
    if (count <= 2 * tags.m_driverAndOpcBufferSize)
        return;
    // The flag lives in the runtime, so the warning is given once for all queues together.
    if (!tags.m_sendEveryStateWarned) {
        tags.m_sendEveryStateWarned = true;
        VXTraceDebug(platform::Format(
                         u"Warning: Buffer for send every state was exceeded (internal data: 0x%X)",
                         source_key_of(message))
                         .c_str());
    }
    trim_source(message, backward);
}

void CTaskMsgList::trim_source(const CVoxMessage& key_message, bool backward) {
    const int bound = TagsRuntime().m_driverAndOpcBufferSize;
    auto same_source = [&](const CVoxMessage& queued) {
        return queued.id == key_message.id && queued.destination == key_message.destination &&
               queued.parameter == key_message.parameter &&
               queued.insertion == key_message.insertion &&
               groups_compatible(queued.group_id, key_message.group_id) &&
               queued.changed_field == key_message.changed_field &&
               source_key_of(queued) == source_key_of(key_message);
    };
    int removed = 0;
    while (removed <= bound && !messages_.empty()) {
        Position position = messages_.end();
        if (backward) {
            for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
                if (same_source(**it)) {
                    // The base of a reverse iterator is one past its element, hence the step back.
                    position = std::prev(it.base());
                    break;
                }
        } else {
            for (auto it = messages_.begin(); it != messages_.end(); ++it)
                if (same_source(**it)) {
                    position = it;
                    break;
                }
        }
        if (position == messages_.end())
            return;
        // RemoveAt lowers the counter through the removing branch, which returns before any trim,
        // so this does not recurse. key_message is not linked yet and cannot be freed here.
        FreeMessage(RemoveAt(position));
        ++removed;
    }
}

void CTaskMsgList::release_payload(CValuePayload* payload) {
    if (payload != nullptr && payload == peeked_payload_) {
        // One retired payload is kept at a time; an earlier one is freed as the next takes its
        // place.
        std::free(retired_payload_);
        retired_payload_ = payload;
        peeked_payload_ = nullptr;
        return;
    }
    std::free(payload);
}

void CTaskMsgList::free_retired() {
    std::free(retired_payload_);
    retired_payload_ = nullptr;
}
