// The calling thread's stop request.
#include "platform/stop_request.h"

namespace platform {

namespace {

thread_local const CStopRequest* thread_request = nullptr;

} // namespace

CThreadStopScope::CThreadStopScope(const CStopRequest& request) : previous_(thread_request) {
    thread_request = &request;
}

// Scopes on one thread must end in the reverse order of their making, or an outer request would be
// replaced by the wrong one.
CThreadStopScope::~CThreadStopScope() {
    thread_request = previous_;
}

bool thread_stop_requested() {
    const CStopRequest* request = thread_request;
    return request != nullptr && request->raised();
}

} // namespace platform
