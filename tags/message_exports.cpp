// The message queue and subscription exports: making, queuing, taking, finding and
// removing messages, the subscription groups and VXPrepareEvent.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "foundation/trace.h"
#include "platform/format.h"
#include "tags/message_generation.h"
#include "tags/subscriptions.h"
#include "tags/tags_runtime.h"

#include <cstring>
#include <exception>
#include <string>

namespace {

// The queue of the task, or null for a number outside 0..63 or before start-up.
CTaskMsgList* queue_of(int task) {
    CTagsRuntime& tags = TagsRuntime();
    // The queues are tested before the index is used, since there is no array to index before
    // start-up. The limit here is that of the queues; the task slots have their own,
    // task_slot_count.
    if (!tags.m_taskQueues || task < 0 || task >= task_queue_count)
        return nullptr;
    return &tags.m_taskQueues[task];
}

void fill_message(CVoxMessage* message, int destination, int id, unsigned short parameter,
                  void* data, short insertion, void* window, int group_id) {
    // Zeroing first leaves no stray bytes in padding or in a field that is not assigned below.
    std::memset(message, 0, sizeof(CVoxMessage));
    message->destination = static_cast<int16_t>(destination);
    message->id = id;
    message->parameter = parameter;
    message->data = data;
    message->insertion = insertion;
    message->window = window;
    message->group_id = group_id;
}

int take_first(CVoxMessage* message, int task, bool remove) {
    CTaskMsgList* queue = queue_of(task);
    // The tests run left to right, so with a null message the queue is not touched and the answer
    // is 0.
    return queue && message && queue->TakeFirst(*message, remove) ? 1 : 0;
}

} // namespace

void VXMakeMessage(CVoxMessage* message, int destination, int id, unsigned short parameter,
                   void* data, short insertion, void* window) {
    run_locked_void(u"VXMakeMessage", [&] {
        if (message == nullptr)
            return;
        // The destination indexes the slot array, so it is checked first. One outside the slots
        // still gets a filled message, with group 0, which the group filing ignores.
        const bool task = destination >= 0 && destination < task_slot_count;
        fill_message(message, destination, id, parameter, data, insertion, window,
                     task ? TagsRuntime().m_taskSlots[destination].current_group_id : 0);
    });
}

void VXMakeMessageEx(CVoxMessage* message, short destination, int id, unsigned short parameter,
                     void* data, short insertion, void* window, int group_id) {
    // The group comes from the caller, so no task slot is read and the frame takes no lock.
    run_guarded_void(u"VXMakeMessageEx", [&] {
        if (message != nullptr)
            fill_message(message, destination, id, parameter, data, insertion, window, group_id);
    });
}

int VXGenerateMessage(const CVoxMessage* message, int sender) {
    return run_locked(u"VXGenerateMessage", 0,
                      [&] { return message ? GenerateMessage(*message, sender) : 0; });
}

int VXGetNumMessages(int task) {
    return run_locked(u"VXGetNumMessages", 0, [&] {
        CTaskMsgList* queue = queue_of(task);
        return queue ? queue->Count() : 0;
    });
}

int VXGetMessage(CVoxMessage* message, int task) {
    return run_locked(u"VXGetMessage", 0, [&] { return take_first(message, task, true); });
}

int VXPeekMessage(CVoxMessage* message, int task, int remove) {
    // With remove set this does the same as VXGetMessage; with 0 the message stays first in the
    // queue, and the next call sees it again.
    return run_locked(u"VXPeekMessage", 0, [&] { return take_first(message, task, remove != 0); });
}

int VXGetMessageBlock(CVoxMessage* messages, int maximum, int task) {
    // The lock is taken for each message and not for the block, so other threads may queue or take
    // messages in between.
    return run_guarded(u"VXGetMessageBlock", 0, [&] {
        int taken = 0;
        // The loop ends at the first 0 from VXGetMessage. With a maximum of 4 and 2 messages
        // queued, the first two elements are filled and 2 is returned; a null array or a maximum
        // of 0 gives 0.
        while (messages && taken < maximum && VXGetMessage(messages + taken, task))
            ++taken;
        return taken;
    });
}

int VXFindMessage(const CVoxMessage* message, int task) {
    return run_locked(u"VXFindMessage", 0, [&] {
        CTaskMsgList* queue = queue_of(task);
        return queue && message && queue->Find(*message, true, false) ? 1 : 0;
    });
}

int VXIsValidMsg(const CVoxMessage* message) {
    return run_locked(u"VXIsValidMsg", 0, [&] { return IsValidMessage(message) ? 1 : 0; });
}

intptr_t VXDefaultTaskProc(void* /*window*/, unsigned int /*message*/, uintptr_t /*wparam*/,
                           intptr_t /*lparam*/) {
    return 0;
}

void VXCleanMessageQueue(int task) {
    run_locked_void(u"VXCleanMessageQueue", [&] {
        if (CTaskMsgList* queue = queue_of(task))
            queue->Reset();
    });
}

void VXCleanMessage(int task, int id) {
    run_locked_void(u"VXCleanMessage", [&] {
        // The id alone decides, whatever the message's data, parameter or group.
        if (CTaskMsgList* queue = queue_of(task))
            queue->RemoveMatching([&](const CVoxMessage& queued) { return queued.id == id; });
    });
}

void VXDelMessagesInTaskLParam(int task, void* data) {
    run_locked_void(u"VXDelMessagesInTaskLParam", [&] {
        // The pointers are compared as addresses, and what they point to is not read here.
        if (CTaskMsgList* queue = queue_of(task))
            queue->RemoveMatching([&](const CVoxMessage& queued) { return queued.data == data; });
    });
}

void VXRemoveMessageFromTaskMessageList(const CVoxMessage* message) {
    run_locked_void(u"VXRemoveMessageFromTaskMessageList", [&] {
        if (message == nullptr)
            return;
        // The catch sits inside the locked frame so that the details of the message can still be
        // traced. An exception of a type not derived from std::exception passes on to the frame.
        try {
            RemoveQueuedMessage(*message);
        } catch (const std::exception&) {
            // A failed removal is reported with what was being removed; the caller goes on.
            const int task = message->destination;
            // The destination comes from the caller's record, so it is checked before it indexes
            // the slots; one out of range is traced with an empty name.
            const std::u16string name =
                task >= 0 && task < task_slot_count ? TagsRuntime().m_taskSlots[task].name : u"";
            // The data pointer is cut to an int to match %d, so a 64-bit build shows its low 32
            // bits.
            const std::u16string text = platform::Format(
                u"Exception::VXRemoveMessageFromTaskMessageList()::Task => %s, Message: %d, "
                u"WParam: %d, LParam: %d",
                name.c_str(), message->id, message->parameter,
                static_cast<int>(reinterpret_cast<intptr_t>(message->data)));
            VXTraceDebugEx(text.c_str(), u"", 0);
            RuntimeTrace(text);
        }
    });
}

void VXSetCurrentGroupMessages(int task, int group_id) {
    run_locked_void(u"VXSetCurrentGroupMessages", [&] {
        if (task >= 0 && task < task_slot_count)
            TagsRuntime().m_taskSlots[task].current_group_id = group_id;
    });
}

int VXCheckGroupMessages(int task, int group_id) {
    return run_locked(u"VXCheckGroupMessages", 0, [&] {
        if (task < 0 || task >= task_slot_count)
            return 0;
        // A plain count that leaves the filing as it is, unlike VXCleanGroupMessages.
        return TagsRuntime().m_taskSlots[task].groups.CountGroup(group_id);
    });
}

int VXCleanGroupMessages(int task, int group_id) {
    return run_locked(u"VXCleanGroupMessages", 0, [&] {
        if (task < 0 || task >= task_slot_count)
            return 0;
        // The true also takes the templates out of their cells and their queued messages out of
        // the queue. The result is the number that were filed, and a repeated call gives 0 because
        // the group's entry is gone.
        return TagsRuntime().m_taskSlots[task].groups.CleanGroup(group_id, true);
    });
}

int VXPrepareEvent(int add, const CVar* var, const CVoxMessage* message, int type) {
    // A null variable or message answers 1, so the block call below does not count it as a
    // failure.
    return run_locked(u"VXPrepareEvent", 1,
                      [&] { return var && message ? PrepareEvent(add, *var, *message, type) : 1; });
}

int VXPrepareEventBlock(int add, const CVar* vars, const CVoxMessage* messages, int count,
                        int type) {
    return run_guarded(u"VXPrepareEventBlock", 0, [&] {
        int result = 1;
        // A failed entry does not stop the loop, and entries already prepared are not undone. If
        // the second of three gives 0, the third is still tried and the result is 0. Null arrays
        // or a count of 0 give 1.
        for (int i = 0; vars && messages && i < count; ++i)
            if (VXPrepareEvent(add, vars + i, messages + i, type) == 0)
                result = 0;
        return result;
    });
}
