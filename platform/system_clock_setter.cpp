// The system clock setter and its test replacement.

#include "platform/system_clock_setter.h"

#include "platform/clock.h"

#include <ctime>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex setter_lock;
std::shared_ptr<std::function<bool(FILETIME)>> test_setter;

bool set_realtime_clock(FILETIME utc) {
    uint32_t remainder = 0;
    const int64_t seconds = filetime_to_unix_seconds(utc, &remainder);
    timespec value{};
    value.tv_sec = static_cast<time_t>(seconds);
    // Where time_t is narrower than 64 bits, the cast can change the number; such a time is
    // refused before the clock is touched.
    if (static_cast<int64_t>(value.tv_sec) != seconds)
        return false;
    value.tv_nsec = static_cast<long>(remainder) * 100;
    return clock_settime(CLOCK_REALTIME, &value) == 0;
}

} // namespace

bool set_system_clock(FILETIME utc) {
    std::shared_ptr<std::function<bool(FILETIME)>> setter;
    {
        std::lock_guard<std::mutex> hold(setter_lock);
        // Copying the pointer under the lock and calling after it is released lets a setter
        // replace itself without deadlock, and keeps a replaced function alive until a call
        // already using it returns.
        setter = test_setter;
    }
    return setter ? (*setter)(utc) : set_realtime_clock(utc);
}

void set_system_clock_setter_for_testing(std::function<bool(FILETIME)> setter) {
    std::lock_guard<std::mutex> hold(setter_lock);
    if (setter)
        test_setter = std::make_shared<std::function<bool(FILETIME)>>(std::move(setter));
    else
        test_setter.reset();
}

} // namespace platform
