// CThreadContext: the per-thread runtime context, made on a thread's first use.
//
//   CThreadContext* context = GetThreadContext();
#pragma once

class CThreadContext {
public:
    CThreadContext() = default;
    CThreadContext(const CThreadContext&) = delete;
    CThreadContext& operator=(const CThreadContext&) = delete;
    virtual ~CThreadContext() = default;

    // Query handles of the alarm and event history databases opened on this thread.
    void* alarm_history_query = nullptr;
    void* event_history_query = nullptr;
};

// The calling thread's context, created on first use; null only when memory is out.
CThreadContext* GetThreadContext();
