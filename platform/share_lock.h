// Share modes of open files as advisory locks that every process honours. Each open
// handle marks what it has (read, write) and what it denies (read, write) with
// open-file-description locks on marker bytes far beyond any real file size, so two
// handles of one process conflict as two handles of two processes do, and the marks
// go away when the descriptor is closed.
//
//   int error = platform::acquire_share_lock(fd, platform::share_read, platform::share_write);
//   if (error == EBUSY) { /* sharing violation */ }
#pragma once

namespace platform {

// Bits of an access set or of a deny set.
enum share_bits : unsigned {
    share_none = 0,
    share_read = 1,
    share_write = 2,
};

// Marks `descriptor` as having `access` and denying `deny`. Fails with EBUSY, and
// leaves no mark, when an open handle of the same file (in any process) denies an
// access in `access` or has an access in `deny`. 0 on success, else an errno value.
// On a file system without lock support the file opens unshared (0).
int acquire_share_lock(int descriptor, unsigned access, unsigned deny);

// Removes the marks of `descriptor` (closing it does the same).
void release_share_lock(int descriptor);

} // namespace platform
