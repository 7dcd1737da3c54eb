// VXGenerateMessage's rules, in the order they apply.
#include "tags/message_generation.h"

#include "foundation/record_pools.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/subscriptions.h"
#include "tags/tags_runtime.h"

#include <new>

namespace {

// A change never returns to the task that started it, nor to a TCP task's connection
// that wrote it.
bool returns_to_writer(const CVoxMessage& message, int sender, uint32_t roles, int& result) {
    // A negative word names no writer, so both tests below are skipped and the message goes on.
    if (sender < 0)
        return false;
    const int destination = message.destination;
    // The starter is stored plus one so that zero can mean no starter. For 0x0305 these seven bits
    // give 3, which is task 2, while the low byte names task 5 as the writer.
    const int started_by = (sender >> 8) & 0x7F;
    if (started_by != 0 && started_by - 1 == destination) {
        result = 0;
        return true;
    }
    const bool tcp_task = (roles & (task_role_tcp_server | task_role_tcp_client)) != 0;
    // The whole low half is compared, starter bits included, so for a destination below 256 a word
    // that carries a starter fails here. With 0x00070003, a TCP task 3 as destination and
    // parameter 7, the change is dropped with 1, whereas the starter case above answers 0.
    if ((sender & 0xFFFF) == destination && tcp_task &&
        (message.id == message_tag_changed || static_cast<uint32_t>(message.id) == 0x80000400u) &&
        ((static_cast<uint32_t>(sender) >> 16) & 0xFFFF) == message.parameter) {
        result = 1;
        return true;
    }
    return false;
}

void trace_own_message(int task) {
    // The range is tested again because the caller checked the destination against the number of
    // queues, while the name comes from the task slots.
    if (!GetVoxtaneApp().m_startupOptions.local_log || task < 0 || task >= task_slot_count)
        return;
    const std::u16string& name = TagsRuntime().m_taskSlots[task].name;
    RuntimeTrace(platform::Format(u"%s generated message to %s", name.c_str(), name.c_str()));
}

// The message goes to its own writer: dropped (1) for the OPC client's 1024 and every
// 1434; -1 when it goes on.
int own_message_result(const CVoxMessage& message, int sender, uint32_t roles) {
    const int destination = message.destination;
    // The full sender word must equal the task number. 0x00070003 sent to task 3 therefore goes
    // on, because its upper half holds a connection number.
    if (sender != destination)
        return -1;
    if (message.id == message_value_changed) {
        trace_own_message(destination);
        return 1;
    }
    if (message.id == message_tag_changed && (roles & task_role_in_use) &&
        platform::equal_ignoring_case(TagsRuntime().m_taskSlots[destination].name, u"OPCClient")) {
        trace_own_message(destination);
        return 1;
    }
    return -1;
}

void place(CTaskMsgList& queue, CVoxMessage* record) {
    // Any insertion kind other than the two tested goes to the tail.
    if (record->insertion == insertion_front)
        queue.InsertFront(record);
    else if (record->insertion == insertion_after_urgent)
        queue.InsertAfterUrgent(record);
    else
        queue.InsertTail(record);
}

} // namespace

int GenerateMessage(const CVoxMessage& message, int sender) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    const int destination = message.destination;
    // This must come first, since the destination indexes the queue array below.
    if (!tags.m_taskQueues || destination < 0 || destination >= task_queue_count)
        return 0;
    const uint32_t roles = TaskRoles(tags, destination);
    int result = 0;
    // Runs ahead of the retarget branch, so a retarget message on its way back to the task that
    // started it is dropped without moving a subscription.
    if (returns_to_writer(message, sender, roles, result))
        return result;
    // A retarget message is not queued. It is carried out at once, and the result of that call
    // becomes the result here.
    if (message.id == message_retarget)
        return RetargetSubscription(message.data, destination, message.parameter);
    if (message.window && !platform::is_window(reinterpret_cast<uintptr_t>(message.window)))
        return 0;
    CTaskMsgList& queue = tags.m_taskQueues[destination];
    // 1434 messages skip the merge and are queued one by one, each with its own copy of the value.
    if (message.id != message_value_changed) {
        if (auto found = queue.Find(message, false, (roles & task_roles_field_aware) != 0)) {
            // One queued message now stands for two writers, so neither may be named. 255 is also
            // what a sender of -1 leaves in the low byte.
            if ((**found)->sender != static_cast<uint16_t>(sender & 0xFF))
                (**found)->sender = 255;
            return 1;
        }
    }
    if (const int own = own_message_result(message, sender, roles); own >= 0)
        return own;
    // The payload is dereferenced for the copy below, so a missing one is refused before a record
    // is taken from the pool.
    if (message.id == message_value_changed && message.data == nullptr)
        return 0;
    CVoxMessage* record = nullptr;
    try {
        record = RecordPools().message_pool.Alloc();
    } catch (const std::bad_alloc&) {
        return 0;
    }
    *record = message;
    // Must follow the assignment above, which overwrites the whole record. Only the writing task
    // is kept; the starter and the connection number have served their purpose in the drop rules.
    record->sender = static_cast<uint16_t>(sender & 0xFF);
    if (message.id == message_value_changed) {
        try {
            // The queued record gets its own payload, so it does not depend on the caller's. If
            // the copy fails, only the record goes back to the pool, because its data still points
            // at the caller's payload.
            record->data = CopyValuePayload(*static_cast<const CValuePayload*>(message.data));
        } catch (const std::bad_alloc&) {
            RecordPools().message_pool.Free(record);
            return 0;
        }
    }
    place(queue, record);
    return 1;
}

void RemoveQueuedMessage(const CVoxMessage& probe) {
    CTagsRuntime& tags = TagsRuntime();
    const int destination = probe.destination;
    if (!tags.m_taskQueues || destination < 0 || destination >= task_queue_count)
        return;
    CTaskMsgList& queue = tags.m_taskQueues[destination];
    // The search starts afresh after each removal, so no position from before the change is
    // reused. Each pass takes one message out, which ends the loop for 1434.
    while (auto found = queue.Find(probe, true, false)) {
        queue.FreeMessage(queue.RemoveAt(*found));
        if (probe.id != message_value_changed)
            return;
    }
}

bool IsValidMessage(const CVoxMessage* message) {
    return message != nullptr &&
           IsValidMessage(*message, TaskRoles(TagsRuntime(), message->destination));
}

bool IsValidMessage(const CVoxMessage& message, uint32_t roles) {
    if (!(roles & task_role_in_use))
        return false;
    uint32_t id = static_cast<uint32_t>(message.id);
    // With bit 31 cleared, 0x80000400 becomes 1024 and passes. For any other task it stays far
    // above 2025 and fails.
    if (roles & task_role_tcp_server)
        id &= 0x7FFFFFFFu;
    return id >= 1024 && id <= 2025;
}
