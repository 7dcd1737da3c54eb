// Share-mode marks on open files with open-file-description locks (F_OFD_SETLK).
//
// Four marker regions lie far beyond any real file size: "has read", "has write",
// "denies read" and "denies write". A handle that holds a mark locks one byte of its
// region; whether any other handle holds a mark is asked with F_OFD_GETLK over the
// whole region. A readable descriptor takes a shared read lock on the first byte of
// a region (any number of handles share it); a write-only descriptor cannot take
// read locks, so it takes a write lock on a byte of its own among the others.
//
// Marks are taken first and the conflicts probed afterwards, so two handles opening
// at the same moment never both get through; one of them may see the other's marks
// for a moment, which a short retry settles.

#include "platform/share_lock.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>

namespace platform {
namespace {

// One marker region per mark; the first byte is shared by readable descriptors.
constexpr off_t marker_base = 0x7FFF'FFFF'0000'0000;
constexpr off_t region_size = 4096;

enum marker : int {
    has_read = 0,
    has_write = 1,
    denies_read = 2,
    denies_write = 3,
};

constexpr off_t region_start(marker mark) {
    return marker_base + mark * region_size;
}

// Applies one lock command to a byte range; 0 or an errno value.
int lock_range(int descriptor, short type, off_t start, off_t length) {
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    while (fcntl(descriptor, F_OFD_SETLK, &lock) == -1) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

// Takes one mark for the descriptor: a shared byte when it can read, else a free
// byte of its own. 0 or an errno value.
int take_marker(int descriptor, bool readable, marker mark) {
    const off_t start = region_start(mark);
    if (readable)
        return lock_range(descriptor, F_RDLCK, start, 1);
    for (off_t slot = 1; slot < region_size; ++slot) {
        const int error = lock_range(descriptor, F_WRLCK, start + slot, 1);
        if (error != EAGAIN && error != EACCES)
            return error;
    }
    return ENOLCK;
}

// Whether a handle other than this descriptor holds the mark; -errno on failure.
int marker_held_by_other(int descriptor, marker mark) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = region_start(mark);
    probe.l_len = region_size;
    if (fcntl(descriptor, F_OFD_GETLK, &probe) == -1)
        return -errno;
    return probe.l_type != F_UNLCK ? 1 : 0;
}

// Marks that an open conflicts with: those that deny what it wants and those that
// hold what it denies.
struct marker_set {
    marker marks[4];
    int count = 0;
    void add(marker mark) { marks[count++] = mark; }
};

marker_set own_markers(unsigned access, unsigned deny) {
    marker_set set;
    if (access & share_read)
        set.add(has_read);
    if (access & share_write)
        set.add(has_write);
    if (deny & share_read)
        set.add(denies_read);
    if (deny & share_write)
        set.add(denies_write);
    return set;
}

marker_set conflicting_markers(unsigned access, unsigned deny) {
    marker_set set;
    if (access & share_read)
        set.add(denies_read);
    if (access & share_write)
        set.add(denies_write);
    if (deny & share_read)
        set.add(has_read);
    if (deny & share_write)
        set.add(has_write);
    return set;
}

// 1 when another handle holds one of the marks, 0 when none does, else -errno.
int any_held_by_other(int descriptor, const marker_set& set) {
    for (int i = 0; i < set.count; ++i) {
        const int held = marker_held_by_other(descriptor, set.marks[i]);
        if (held != 0)
            return held;
    }
    return 0;
}

bool locks_unsupported(int error) {
    return error == EOPNOTSUPP || error == ENOSYS;
}

void pause_before_retry(int attempt) {
    const timespec delay = {0, 100'000L * (attempt + 1)};
    nanosleep(&delay, nullptr);
}

// One try: takes the marks, then looks for conflicts. 0, EBUSY or an errno value;
// on anything but 0 the descriptor is left without marks.
int try_acquire(int descriptor, bool readable, unsigned access, unsigned deny) {
    const marker_set own = own_markers(access, deny);
    for (int i = 0; i < own.count; ++i) {
        const int error = take_marker(descriptor, readable, own.marks[i]);
        if (error != 0) {
            release_share_lock(descriptor);
            return error;
        }
    }
    const int conflict = any_held_by_other(descriptor, conflicting_markers(access, deny));
    if (conflict == 0)
        return 0;
    release_share_lock(descriptor);
    return conflict > 0 ? EBUSY : -conflict;
}

} // namespace

int acquire_share_lock(int descriptor, unsigned access, unsigned deny) {
    const int mode = fcntl(descriptor, F_GETFL);
    if (mode == -1)
        return errno;
    const bool readable = (mode & O_ACCMODE) != O_WRONLY;
    constexpr int attempts = 20;
    for (int attempt = 0;; ++attempt) {
        const int error = try_acquire(descriptor, readable, access, deny);
        if (locks_unsupported(error))
            return 0;
        if (error != EBUSY || attempt + 1 == attempts)
            return error;
        // A conflict that is still there without our own marks is real; one that
        // went away was another open passing through at the same moment.
        const int still = any_held_by_other(descriptor, conflicting_markers(access, deny));
        if (still != 0)
            return still > 0 ? EBUSY : -still;
        pause_before_retry(attempt);
    }
}

void release_share_lock(int descriptor) {
    lock_range(descriptor, F_UNLCK, marker_base, 4 * region_size);
}

} // namespace platform
