// CTaskMsgList: the message queue of one task number. Start-up creates the 64 queues
// and shut-down deletes them; the queue operations come with the task registry.
#pragma once

class CTaskMsgList {
public:
    CTaskMsgList() = default;
    CTaskMsgList(const CTaskMsgList&) = delete;
    CTaskMsgList& operator=(const CTaskMsgList&) = delete;
    virtual ~CTaskMsgList() = default;
};

inline constexpr int task_queue_count = 64;
