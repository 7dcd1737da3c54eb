// The per-thread contexts, each freed when its thread ends.
#include "foundation/thread_context.h"

#include <memory>
#include <new>

CThreadContext* GetThreadContext() {
    thread_local std::unique_ptr<CThreadContext> context;
    if (!context)
        context.reset(new (std::nothrow) CThreadContext());
    return context.get();
}
