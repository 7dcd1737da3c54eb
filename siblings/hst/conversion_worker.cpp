// The conversion thread: started under the worker's mutex, marked idle under it when
// its conversion ends, joined by the next start or by the destructor.
#include "siblings/hst/conversion_worker.h"

#include <system_error>
#include <utility>

CConversionWorker::~CConversionWorker() {
    // The running conversion finishes: its target is written before the process ends.
    // The thread takes the mutex once more to mark itself idle, so it is joined
    // without holding it.
    WaitUntilIdle();
    if (thread_.joinable())
        thread_.join();
}

CConversionWorker::StartResult CConversionWorker::Start(CConversionRequest request) {
    std::lock_guard lock(mutex_);
    if (running_)
        return busy;
    // The previous thread has marked itself idle and needs nothing more to end.
    if (thread_.joinable())
        thread_.join();
    running_ = true;
    try {
        thread_ = std::thread([this, moved = std::move(request)] { run(moved); });
    } catch (const std::system_error&) {
        running_ = false;
        return no_thread;
    }
    return started;
}

bool CConversionWorker::IsRunning() {
    std::lock_guard lock(mutex_);
    return running_;
}

void CConversionWorker::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !running_; });
}

void CConversionWorker::run(const CConversionRequest& request) {
    try {
        ConvertHistoryToText(request);
    } catch (...) {
        // Nothing leaves the thread; the conversion has removed its temporary file.
    }
    {
        std::lock_guard lock(mutex_);
        running_ = false;
    }
    idle_.notify_all();
}
