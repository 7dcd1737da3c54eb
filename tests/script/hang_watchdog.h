// Turns a hang into a failure that names the step: if the object still lives when the
// bound has passed, the program says which step hung and aborts. The bound is far beyond
// what the step takes on any machine; it asserts nothing about speed.
//
//   { const HangWatchdog watchdog("the write returns"); write(u"T1", 1); }
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class HangWatchdog {
public:
    explicit HangWatchdog(const char* step, std::chrono::seconds bound = std::chrono::seconds(300))
        : thread_([this, step, bound] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (!ended_changed_.wait_for(hold, bound, [this] { return ended_; })) {
                  std::fprintf(stderr, "hang: %s did not end\n", step);
                  std::abort();
              }
          }) {}
    ~HangWatchdog() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            ended_ = true;
        }
        ended_changed_.notify_one();
        thread_.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
    std::thread thread_;
};
