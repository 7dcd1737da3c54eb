// CFile on a POSIX descriptor, and the texts of CFileException.
//
// Open follows the framework's flags: modeCreate makes a missing file and empties an
// existing one unless modeNoTruncate is given; without modeCreate a missing file is
// an error. The share mode is checked (platform/share_lock.h) before anything is
// emptied, so an open that fails with a sharing violation never touches the file.

#include "platform/file.h"

#include "platform/fault_injection.h"
#include "platform/file_system.h"
#include "platform/share_lock.h"
#include "platform/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens, reads, writes and resizes files through POSIX calls and turns their error numbers into
// exception causes. Open maps its flags to share sets and system flags, then prepare_opened
// checks, locks and if asked empties the new descriptor before the object adopts it. The stream
// methods work on descriptor_ and report failures through throw_error, which adds path_. Opening,
// truncating, reading, writing and syncing are repeated when a signal interrupts them. Open, read,
// write and fsync first ask the fault injection, so an injected error takes the same path as a
// real one.
constexpr uint32_t access_mask = 0x0003;
constexpr uint32_t share_mask = 0x0070;

// The access and deny sets of a share mode; false for a mode that does not exist.
bool share_sets(uint32_t flags, unsigned* access, unsigned* deny) {
    // Access and share bits are judged separately, and patterns without a mode are refused: access
    // 3 or share 0x50 gives false. Flags 0x0021, modeWrite with shareDenyWrite, give share_write
    // for both sets.
    switch (flags & access_mask) {
    case CFile::modeRead:
        *access = platform::share_read;
        break;
    case CFile::modeWrite:
        *access = platform::share_write;
        break;
    case CFile::modeReadWrite:
        *access = platform::share_read | platform::share_write;
        break;
    default:
        return false;
    }
    switch (flags & share_mask) {
    case CFile::shareCompat:
    case CFile::shareExclusive:
        *deny = platform::share_read | platform::share_write;
        break;
    case CFile::shareDenyWrite:
        *deny = platform::share_write;
        break;
    case CFile::shareDenyRead:
        *deny = platform::share_read;
        break;
    case CFile::shareDenyNone:
        *deny = platform::share_none;
        break;
    default:
        return false;
    }
    return true;
}

int open_flags(uint32_t flags) {
    // O_NONBLOCK keeps the open from hanging on a FIFO whose other end is not open; prepare_opened
    // clears it again. O_TRUNC is not used, because the system would empty the file before the
    // share mode is checked.
    int result = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (flags & access_mask) {
    case CFile::modeWrite:
        result |= O_WRONLY;
        break;
    case CFile::modeReadWrite:
        result |= O_RDWR;
        break;
    // Only modeRead arrives here from Open, since share_sets has already refused access 3.
    default:
        result |= O_RDONLY;
        break;
    }
    if (flags & CFile::modeCreate)
        result |= O_CREAT;
    return result;
}

// The parent folder of a native name exists (so a missing file is "not found" and
// not a bad path).
bool parent_exists(const std::string& native) {
    // "/a/b.txt" checks "/a" and "/b.txt" checks "/". A name without a slash lies in the current
    // folder, which is taken to exist.
    const size_t slash = native.find_last_of('/');
    if (slash == std::string::npos)
        return true;
    struct stat status;
    const std::string parent = slash == 0 ? "/" : native.substr(0, slash);
    return stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Empties the freshly opened file. A read-only descriptor cannot truncate, so the
// file is reached again through the descriptor's own name in /proc.
int truncate_opened(int descriptor, uint32_t flags) {
    int result = 0;
    if ((flags & access_mask) != CFile::modeRead) {
        do
            result = ftruncate(descriptor, 0);
        while (result == -1 && errno == EINTR);
    } else {
        // Going through the descriptor reaches the very file that was opened, even if its path has
        // been renamed or replaced since.
        const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
        do
            result = truncate(self.c_str(), 0);
        while (result == -1 && errno == EINTR);
    }
    return result == 0 ? 0 : errno;
}

int close_descriptor(int descriptor) {
    // On Linux the descriptor is gone even when close reports EINTR; never retry.
    if (close(descriptor) == 0 || errno == EINTR)
        return 0;
    return errno;
}

// The error number travels with the cause, so closing the descriptor afterwards cannot disturb
// what Open reports.
struct open_failure {
    CFileException::Cause cause;
    int error;
};

// Checks the opened descriptor and applies share mode and truncation; a cause of
// none when the file may be used.
open_failure prepare_opened(int descriptor, uint32_t flags, unsigned access, unsigned deny) {
    // Leaves the descriptor open on failure; Open closes it for every cause other than none.
    struct stat status;
    if (fstat(descriptor, &status) != 0)
        return {CFileException::cause_from_errno(errno), errno};
    // The system lets a folder be opened for reading, so it has to be refused here. Opening one
    // for writing already fails with EISDIR, which maps to the same cause.
    if (S_ISDIR(status.st_mode))
        return {CFileException::accessDenied, EISDIR};
    // Reads the current flags first, because F_SETFL replaces the whole set and only O_NONBLOCK is
    // to go. Later reads and writes then block as usual.
    const int mode = fcntl(descriptor, F_GETFL);
    if (mode == -1 || fcntl(descriptor, F_SETFL, mode & ~O_NONBLOCK) == -1)
        return {CFileException::cause_from_errno(errno), errno};
    const int share_error = platform::acquire_share_lock(descriptor, access, deny);
    // EBUSY is the answer for a conflict with another handle; other lock errors are reported as
    // lockViolation with their own number.
    if (share_error == EBUSY)
        return {CFileException::sharingViolation, EBUSY};
    if (share_error != 0)
        return {CFileException::lockViolation, share_error};
    // modeNoTruncate matters only together with modeCreate; without modeCreate the content is kept
    // in either case.
    const bool truncating = (flags & CFile::modeCreate) && !(flags & CFile::modeNoTruncate);
    const int truncate_error = truncating ? truncate_opened(descriptor, flags) : 0;
    if (truncate_error != 0)
        return {CFileException::cause_from_errno(truncate_error), truncate_error};
    return {CFileException::none, 0};
}

// A stream error as a cause: a descriptor opened without the access used is the
// framework's "access denied".
CFileException::Cause stream_cause(int error) {
    // The stream methods check IsOpen first, so EBADF from the system here points to the access
    // mode, such as writing to a modeRead file. cause_from_errno alone would give invalidFile.
    return error == EBADF ? CFileException::accessDenied : CFileException::cause_from_errno(error);
}

} // namespace

CFileException::CFileException(Cause cause, int os_error, std::u16string path)
    : m_cause(cause), m_lOsError(os_error), m_strFileName(std::move(path)) {}

std::u16string CFileException::GetErrorMessage() const {
    switch (m_cause) {
    case none:
        return u"no error";
    case generic:
        return u"an unspecified error occurred";
    case fileNotFound:
        return u"file not found";
    case badPath:
        return u"bad path";
    case tooManyOpenFiles:
        return u"too many open files";
    case accessDenied:
        return u"access denied";
    case invalidFile:
        return u"invalid file";
    case removeCurrentDir:
        return u"cannot remove the current folder";
    case directoryFull:
        return u"folder full";
    case badSeek:
        return u"bad seek";
    case hardIO:
        return u"hardware I/O error";
    case sharingViolation:
        return u"sharing violation";
    case lockViolation:
        return u"lock violation";
    case diskFull:
        return u"disk full";
    case endOfFile:
        return u"end of file reached";
    }
    // Reached when m_cause holds a value outside the enum, which is possible because the field is
    // public.
    return u"an unspecified error occurred";
}

// "<cause>: <file>" and, when there is one, the system's text of the error number.
const char* CFileException::what() const noexcept {
    // Building the text allocates and may throw, which would end the program in a noexcept
    // function; the literal below needs no memory. The returned pointer refers to what_ and holds
    // until the next call or the end of the exception.
    try {
        what_ = platform::utf16_to_utf8(GetErrorMessage());
        if (!m_strFileName.empty())
            what_ += ": " + platform::utf16_to_utf8(m_strFileName);
        if (m_lOsError != 0)
            what_ += std::string(" (") + std::strerror(m_lOsError) + ")";
        return what_.c_str();
    } catch (...) {
        return "file error";
    }
}

CFileException::Cause CFileException::cause_from_errno(int error) {
    // Several numbers share a cause: a used-up quota (EDQUOT) and a file grown too large (EFBIG)
    // both count as diskFull. Numbers not listed become generic, and the exact one survives in
    // m_lOsError.
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case ESPIPE:
    case EOVERFLOW:
        return badSeek;
    case EIO:
        return hardIO;
    case EBUSY:
    case ETXTBSY:
        return sharingViolation;
    case ENOLCK:
    case EDEADLK:
        return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return diskFull;
    default:
        return generic;
    }
}

CFile::~CFile() {
    // Abort rather than Close, because Close can throw and an exception leaving a destructor ends
    // the program.
    Abort();
}

bool CFile::Open(std::u16string_view path, uint32_t flags, CFileException* error) {
    // An object may be reused: the file it held is closed first, even if this open then fails.
    // After a failure the object is closed and path_ keeps its former value.
    Abort();
    const auto fail = [&](CFileException::Cause cause, int os_error) {
        if (error != nullptr)
            *error = CFileException(cause, os_error, std::u16string(path));
        return false;
    };
    unsigned access = 0;
    unsigned deny = 0;
    // Bad flags are refused before the file system is touched, so they cannot create a file.
    if (!share_sets(flags, &access, &deny))
        return fail(CFileException::generic, EINVAL);
    const std::string native = platform::resolve_path(path);
    if (native.empty())
        return fail(CFileException::badPath, ENOENT);

    int descriptor = -1;
    // An injected fault has set errno, so it is handled like a failed open. An injected EINTR also
    // repeats the loop, and the repeat counts as a further call.
    do
        descriptor = platform::injected_file_fault(platform::file_operation::open, native)
                         ? -1
                         : open(native.c_str(), open_flags(flags), 0666);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1) {
        // Saved at once, because the stat in parent_exists may overwrite errno.
        const int open_error = errno;
        if (open_error == ENOENT && !parent_exists(native))
            return fail(CFileException::badPath, open_error);
        return fail(CFileException::cause_from_errno(open_error), open_error);
    }
    const open_failure failure = prepare_opened(descriptor, flags, access, deny);
    if (failure.cause != CFileException::none) {
        close_descriptor(descriptor);
        return fail(failure.cause, failure.error);
    }
    // Adopted only after every check has passed, so IsOpen implies that the share lock was granted
    // and any truncation is done.
    descriptor_ = descriptor;
    path_ = std::u16string(path);
    return true;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    auto* bytes = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    // One system read may deliver less than asked, so the loop goes on until the count is met or
    // the file ends. With count 10 and 6 bytes left, the first read gives 6, the next gives 0, and
    // 6 is returned.
    while (total < count) {
        // Matched against path_ as the caller gave it, whereas Open matches the resolved native
        // name; a fault's name text has to fit the form in use.
        const ssize_t got = platform::injected_file_fault(platform::file_operation::read, path_)
                                ? -1
                                : read(descriptor_, bytes + total, count - total);
        if (got == 0)
            break;
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes read before the error are already in the buffer and the stream position has moved
        // past them, but the exception does not tell how many.
        if (got < 0)
            throw_error(stream_cause(errno), errno);
        total += static_cast<uint32_t>(got);
    }
    return total;
}

void CFile::Write(const void* buffer, uint32_t count) {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    uint32_t total = 0;
    // A short write continues with the rest. If a later piece fails, the earlier ones stay in the
    // file.
    while (total < count) {
        const ssize_t put = platform::injected_file_fault(platform::file_operation::write, path_)
                                ? -1
                                : write(descriptor_, bytes + total, count - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw_error(stream_cause(errno), errno);
        // A write that accepts nothing sets no errno and would repeat this loop forever, so it is
        // treated as a full disk.
        if (put == 0)
            throw_error(CFileException::diskFull, ENOSPC);
        total += static_cast<uint32_t>(put);
    }
}

uint64_t CFile::Seek(int64_t offset, int from) {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    int whence = SEEK_SET;
    switch (from) {
    case begin:
        whence = SEEK_SET;
        break;
    case current:
        whence = SEEK_CUR;
        break;
    case end:
        whence = SEEK_END;
        break;
    default:
        throw_error(CFileException::badSeek, EINVAL);
    }
    // The system allows a position beyond the end; a negative result position is refused and
    // arrives here as badSeek.
    const off_t position = lseek(descriptor_, offset, whence);
    if (position < 0)
        throw_error(CFileException::badSeek, errno);
    return static_cast<uint64_t>(position);
}

uint64_t CFile::GetLength() const {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    // Asks the descriptor for the size, so the stream position does not move.
    struct stat status;
    if (fstat(descriptor_, &status) != 0)
        throw_error(CFileException::cause_from_errno(errno), errno);
    return static_cast<uint64_t>(status.st_size);
}

// Changes the size; the stream position stays where it is, also beyond the new end.
void CFile::SetLength(uint64_t length) {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    // Checked before the cast to the signed off_t, where a larger value would turn negative.
    if (length > static_cast<uint64_t>(INT64_MAX))
        throw_error(CFileException::badSeek, EINVAL);
    int result = 0;
    do
        result = ftruncate(descriptor_, static_cast<off_t>(length));
    while (result == -1 && errno == EINTR);
    // ftruncate may answer EINVAL for a descriptor not open for writing, so that number is
    // reported as accessDenied here instead of generic.
    if (result != 0)
        throw_error(errno == EINVAL ? CFileException::accessDenied : stream_cause(errno), errno);
}

uint64_t CFile::GetStreamPosition() const {
    if (!IsOpen())
        throw_error(CFileException::invalidFile, EBADF);
    // A move by 0 from the current position only reports it. Streams that cannot seek, such as
    // pipes, fail with badSeek.
    const off_t position = lseek(descriptor_, 0, SEEK_CUR);
    if (position < 0)
        throw_error(CFileException::badSeek, errno);
    return static_cast<uint64_t>(position);
}

// Writes the file's data through to the device. Devices that keep nothing (EINVAL)
// have nothing to flush.
void CFile::Flush() {
    // Unlike Read and Write, flushing a closed file does nothing and does not throw.
    if (!IsOpen())
        return;
    int result = 0;
    do
        result = platform::injected_file_fault(platform::file_operation::fsync, path_)
                     ? -1
                     : fsync(descriptor_);
    while (result == -1 && errno == EINTR);
    // EROFS is passed over in the same way as EINVAL; other errors are thrown.
    if (result != 0 && errno != EINVAL && errno != EROFS)
        throw_error(stream_cause(errno), errno);
}

void CFile::Close() {
    if (!IsOpen())
        return;
    const int descriptor = descriptor_;
    // Cleared before the close, so the object counts as closed even when this throws. Otherwise
    // the destructor would close the same number again, which might belong to another file by
    // then.
    descriptor_ = -1;
    const int error = close_descriptor(descriptor);
    if (error != 0)
        throw_error(CFileException::cause_from_errno(error), error);
}

void CFile::Abort() {
    if (!IsOpen())
        return;
    // The result is dropped, so this never throws. path_ is kept, and GetFilePath still gives the
    // last name.
    close_descriptor(descriptor_);
    descriptor_ = -1;
}

void CFile::SetFilePath(std::u16string_view path) {
    // Changes only the name used in exceptions and in matching faults; the open descriptor still
    // refers to the same file.
    path_ = std::u16string(path);
}

void CFile::throw_error(CFileException::Cause cause, int os_error) const {
    throw CFileException(cause, os_error, path_);
}
