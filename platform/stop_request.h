// A request that the application text running on a thread stop at its next step. The
// runtime installs one on each thread of an asynchronous procedure run and raises it at
// shut-down; the script engine looks at the calling thread's request before every
// statement, so a run that would go on for long ends with an error instead of keeping
// shut-down waiting.
//
//   platform::CStopRequest stop;                        // owned by the run
//   { platform::CThreadStopScope scope(stop); run(); }  // on the run's thread
//   stop.raise();                                       // from any thread
#pragma once

#include <atomic>

namespace platform {

class CStopRequest {
public:
    CStopRequest() = default;
    CStopRequest(const CStopRequest&) = delete;
    CStopRequest& operator=(const CStopRequest&) = delete;

    void raise() { raised_.store(true, std::memory_order_release); }
    bool raised() const { return raised_.load(std::memory_order_acquire); }

private:
    std::atomic<bool> raised_{false};
};

// Makes the request the calling thread's for the life of the scope; the request in
// force before comes back at its end. The request must outlive the scope.
class CThreadStopScope {
public:
    explicit CThreadStopScope(const CStopRequest& request);
    ~CThreadStopScope();
    CThreadStopScope(const CThreadStopScope&) = delete;
    CThreadStopScope& operator=(const CThreadStopScope&) = delete;

private:
    const CStopRequest* previous_;
};

// Whether the calling thread's request has been raised; false on a thread without one.
bool thread_stop_requested();

} // namespace platform
