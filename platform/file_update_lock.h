// An exclusive lock across processes on a file that is updated by writing a new file
// and renaming it over the old one (the INI rewrite): whoever holds it may read the
// file, compare and replace it without another process doing the same in between.
// The lock is advisory and independent of the share modes of open files.
//
//   platform::file_update_lock lock;
//   if (lock.lock(u"/apps/demo/Demo.app") == 0) { /* read, write the new file, rename */ }
#pragma once

#include "platform/file_system.h"

#include <string_view>

namespace platform {

class file_update_lock {
public:
    file_update_lock() = default;
    ~file_update_lock() { unlock(); }
    file_update_lock(const file_update_lock&) = delete;
    file_update_lock& operator=(const file_update_lock&) = delete;

    // Locks the file the path names (links followed), waiting while another holder has
    // it. Since the holder replaces the file, the lock follows the path to the file it
    // names once the wait is over. 0 when locked, else the error number: ENOENT when
    // there is no file, EISDIR for a folder, and the error of the open of a file this
    // process may not write. A lock held already is released first.
    int lock(std::u16string_view path);
    void unlock();
    bool locked() const { return descriptor_ >= 0; }

    // The stamp of the locked file; false when nothing is locked.
    bool stamp(FileStamp* stamp) const;

    // Gives the file open on `descriptor` the permission bits of the locked file, and
    // its owner and group as far as this process may change them. True when all of
    // them were given; false (nothing given) when nothing is locked.
    bool give_access_rights_to(int descriptor) const;

private:
    int descriptor_ = -1;
};

} // namespace platform
