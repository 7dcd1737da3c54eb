// Runs a test under a time zone: sets TZ for the life of the object and puts the
// previous value (or its absence) back.
//
//   test_support::ScopedTimeZone berlin("Europe/Berlin");
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace test_support {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* previous = std::getenv("TZ");
        had_previous_ = previous != nullptr;
        if (had_previous_)
            previous_ = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_previous_)
            setenv("TZ", previous_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool had_previous_ = false;
    std::string previous_;
};

} // namespace test_support
