// Creation of owner-only files: an exclusive create with the mode 0600, so two
// processes that race to make the same file both find it afterwards.
#include "platform/owner_only_file.h"

#include "platform/fault_injection.h"
#include "platform/file_system.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool create_owner_only_file(std::u16string_view path) {
    const std::string native = resolve_path(path);
    if (native.empty())
        return false;
    int descriptor = -1;
    do
        descriptor =
            injected_file_fault(file_operation::open, native)
                ? -1
                : open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1)
        return errno == EEXIST && file_exists(path);
    close(descriptor);
    return true;
}

} // namespace platform
