// CTaskMsgList: the message queue of one task number, and the value payload that
// value-carrying messages (id 1434) point to. Queued messages are records of the shared
// message pool; an index finds a queued message equal to a probe without a scan, and a
// counter per source bounds the value-carrying messages of one source. Start-up creates
// the 64 queues and shut-down deletes them. Callers hold RuntimeLock.
//
//   CTaskMsgList& queue = TagsRuntime().m_taskQueues[task];
//   if (auto found = queue.Find(probe, false, true)) { ... }
#pragma once

#include "script/math_value.h"
#include "tags/vox_message.h"

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

inline constexpr int task_queue_count = 64;
inline constexpr int32_t message_tag_changed = 1024;
inline constexpr int32_t message_retarget = 1367;
inline constexpr int32_t message_value_changed = 1434;
inline constexpr int16_t insertion_front = 1;
inline constexpr int16_t insertion_after_urgent = 2;
inline constexpr int16_t insertion_tail = 999;

// The data of a 1434 message: the value, then the key of the subscribed element that
// every change of that element carries. Allocated from the C heap (malloc), released
// with free (VXFree for the host that received it).
struct CValuePayload {
    CMathValue value;
    uint32_t source_key;
    uint32_t unused;
};

// A new zero-filled payload with the value part and the source key of `source`.
CValuePayload* CopyValuePayload(const CValuePayload& source);

class CTaskMsgList {
public:
    using Position = std::list<CVoxMessage*>::iterator;

    CTaskMsgList() = default;
    CTaskMsgList(const CTaskMsgList&) = delete;
    CTaskMsgList& operator=(const CTaskMsgList&) = delete;
    // Frees every queued message and payload.
    virtual ~CTaskMsgList();

    int Count() const { return static_cast<int>(messages_.size()); }
    Position Begin() { return messages_.begin(); }
    Position End() { return messages_.end(); }

    // A queued message equal to the probe: ids, destinations, parameters and insertion
    // kinds equal, group ids compatible (0 matches any), with `changed_field` the changed
    // field codes equal, and the same data (the same source key for 1434 with `payload`).
    std::optional<Position> Find(const CVoxMessage& probe, bool payload, bool changed_field);

    void InsertFront(CVoxMessage* message);
    void InsertTail(CVoxMessage* message);
    void InsertBefore(Position position, CVoxMessage* message);
    void InsertAfter(Position position, CVoxMessage* message);
    // Kind 2: after the leading run of kind-1 and kind-2 messages, before a 999 message
    // that ends it.
    void InsertAfterUrgent(CVoxMessage* message);
    // Unlinks the message at the position and gives it back (not freed).
    CVoxMessage* RemoveAt(Position position);
    // Releases the payload of a 1434 message, then the record.
    void FreeMessage(CVoxMessage* message);
    // Removes and frees every queued message that `matches` accepts; the count removed.
    template <class Match> int RemoveMatching(Match&& matches) {
        int removed = 0;
        for (Position position = Begin(); position != End();) {
            Position next = std::next(position);
            if (matches(**position)) {
                FreeMessage(RemoveAt(position));
                ++removed;
            }
            position = next;
        }
        return removed;
    }
    // Copies the first message; with `remove` unlinks it, returns its record to the pool
    // and hands its payload to the caller. False when the queue is empty.
    bool TakeFirst(CVoxMessage& out, bool remove);
    // Frees every message and payload; empties the index and the counters.
    void Reset();

private:
    // The fields of a 1434 message that tell its source apart.
    using SourceKey = std::tuple<int32_t, int16_t, uint16_t, int16_t, int32_t, int32_t, uint32_t>;

    // Links the message before `where`, reusing a spare node; enters it in the index.
    Position link_before(Position where, CVoxMessage* message);
    void count_value_message(const CVoxMessage& message, bool removing, bool backward);
    void trim_source(const CVoxMessage& key_message, bool backward);
    void release_payload(CValuePayload* payload);
    void free_retired();

    std::list<CVoxMessage*> messages_;
    // Hash of (parameter + data (not for 1434) + id) to the positions of that hash.
    using Index = std::unordered_multimap<uint32_t, Position>;
    Index index_;
    // Nodes of removed messages, kept for the next insertions so that a queue in steady
    // use allocates nothing.
    std::list<CVoxMessage*> spare_nodes_;
    std::vector<Index::node_type> spare_index_nodes_;
    std::map<SourceKey, int> counters_;
    // The payload of the message last looked at without removal: another removal keeps it
    // alive until the task's next look at its queue, so the caller's copy stays valid.
    CValuePayload* peeked_payload_ = nullptr;
    CValuePayload* retired_payload_ = nullptr;
};

// Equality of a queued message and a probe under the two switches (see Find).
bool MessagesEqual(const CVoxMessage& queued, const CVoxMessage& probe, bool payload,
                   bool changed_field);
