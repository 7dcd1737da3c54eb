// Overwrites memory that held a secret (a password in a request text) so that the
// compiler cannot leave the store out as dead.
//
//   platform::secure_wipe(text.data(), text.size() * sizeof(char16_t));
#pragma once

#include <cstddef>
#include <string.h> // explicit_bzero

namespace platform {

inline void secure_wipe(void* bytes, size_t size) {
    if (bytes != nullptr && size > 0)
        explicit_bzero(bytes, size);
}

} // namespace platform
