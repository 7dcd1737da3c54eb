// The update lock is an open-file-description lock (F_OFD_SETLKW) on one byte far
// beyond any real file size and beyond the four share-mark regions of share_lock.cpp
// (which end at 0x7FFF'FFFF'0000'4000), so it meets neither the data nor the share
// modes. Being bound to its open file description, it conflicts between two handles of
// one process as between two processes, and goes away with the descriptor, also when
// its process dies.
#include "platform/file_update_lock.h"

#include "platform/fault_injection.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr off_t update_lock_byte = 0x7FFF'FFFF'0000'8000;
// A holder that keeps replacing the file could keep the waiter following it; past
// this many files the waiter gives up.
constexpr int most_files_followed = 1000;

// A descriptor that may carry a write lock: opened for writing, without creating or
// emptying anything (and without blocking on a FIFO).
int open_for_lock(const std::string& native) {
    int descriptor = -1;
    do
        descriptor = injected_file_fault(file_operation::open, native)
                         ? -1
                         : open(native.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    while (descriptor == -1 && errno == EINTR);
    return descriptor == -1 ? -errno : descriptor;
}

// Waits for the lock byte; 0 or an errno value.
int wait_for_lock(int descriptor) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = update_lock_byte;
    lock.l_len = 1;
    while (fcntl(descriptor, F_OFD_SETLKW, &lock) == -1) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// Locks the file open on a descriptor; then, when the path names that file still, it
// is the one. A holder that renamed a new file over it meanwhile leaves the waiter
// with the old file, so the new one is opened and locked in its turn.
int file_update_lock::lock(std::u16string_view path) {
    unlock();
    const std::string native = resolve_path(path);
    if (native.empty())
        return ENOENT;
    for (int followed = 0; followed < most_files_followed; ++followed) {
        const int descriptor = open_for_lock(native);
        if (descriptor < 0)
            return -descriptor;
        struct stat opened;
        struct stat now;
        int error = fstat(descriptor, &opened) != 0 ? errno : 0;
        if (error == 0 && !S_ISREG(opened.st_mode))
            error = S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
        if (error == 0)
            error = wait_for_lock(descriptor);
        // On a file system without locks the file is updated unlocked, as there.
        if (error == EOPNOTSUPP || error == ENOSYS || error == ENOLCK)
            error = 0;
        if (error == 0 && stat(native.c_str(), &now) != 0)
            error = errno;
        if (error == 0 && same_file(opened, now)) {
            descriptor_ = descriptor;
            return 0;
        }
        close(descriptor);
        if (error != 0)
            return error;
    }
    return EAGAIN;
}

void file_update_lock::unlock() {
    if (descriptor_ < 0)
        return;
    close(descriptor_);
    descriptor_ = -1;
}

bool file_update_lock::stamp(FileStamp* stamp) const {
    return descriptor_ >= 0 && get_file_stamp(descriptor_, stamp);
}

bool file_update_lock::give_access_rights_to(int descriptor) const {
    struct stat status;
    if (descriptor_ < 0 || fstat(descriptor_, &status) != 0)
        return false;
    // Changing the owner needs privileges; the group alone may still be allowed. Both
    // come before the mode, since a change of owner clears the set-id bits.
    const bool owned = fchown(descriptor, status.st_uid, status.st_gid) == 0 ||
                       fchown(descriptor, static_cast<uid_t>(-1), status.st_gid) == 0;
    return fchmod(descriptor, status.st_mode & 07777) == 0 && owned;
}

} // namespace platform
