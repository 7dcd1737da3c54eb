// The process's user locale record, kept under a mutex of its own (a leaf: nothing is
// called while it is held), so that a replacement never tears a reader's copy.
#include "platform/user_locale.h"

#include <mutex>
#include <utility>

namespace {

std::mutex locale_mutex;

CUserLocale& locale_in_force() {
    static CUserLocale locale;
    return locale;
}

} // namespace

namespace platform {

CUserLocale user_locale() {
    std::lock_guard<std::mutex> hold(locale_mutex);
    return locale_in_force();
}

void set_user_locale(const CUserLocale& locale) {
    CUserLocale copy = locale;
    std::lock_guard<std::mutex> hold(locale_mutex);
    locale_in_force() = std::move(copy);
}

} // namespace platform
