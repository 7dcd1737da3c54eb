// The history library's one conversion thread. Start runs a conversion on a new thread
// unless one still runs; the thread of a finished conversion is joined by the next
// Start or by the destructor, which waits for a running conversion to finish, so no
// thread outlives the object (the library keeps it for the life of the process and
// joins it at exit).
//
//   CConversionWorker worker;
//   if (worker.Start(request) == CConversionWorker::started) ...
#pragma once

#include "siblings/hst/text_conversion.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class CConversionWorker {
public:
    enum StartResult { started, busy, no_thread };

    CConversionWorker() = default;
    ~CConversionWorker();
    CConversionWorker(const CConversionWorker&) = delete;
    CConversionWorker& operator=(const CConversionWorker&) = delete;

    StartResult Start(CConversionRequest request);
    // True from a Start that answered `started` until its conversion has ended.
    bool IsRunning();
    // Returns once no conversion runs.
    void WaitUntilIdle();

private:
    void run(const CConversionRequest& request);

    std::mutex mutex_;
    std::condition_variable idle_;
    bool running_ = false;
    std::thread thread_;
};
