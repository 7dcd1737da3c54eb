// A file opened on a POSIX descriptor with the open and share flags of the framework
// that the runtime's file code was written against.
//
//   CFile file;
//   if (file.Open(u"Config\\event.evt", CFile::modeRead | CFile::shareDenyWrite)) { ... }
//
// Paths may use "\" or "/" and are resolved through `platform::resolve_path`, so a name
// matches ignoring case when no exact entry exists. Share modes are advisory locks
// that every CFile of every process honours: an open fails when it wants an access
// that an open handle denies, or denies an access that an open handle has.
// shareCompat counts as shareExclusive.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

// The failure of a file operation: its cause, the system error number and the path.
class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        generic = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException() = default;
    CFileException(Cause cause, int os_error, std::u16string path);

    Cause m_cause = none;
    int m_lOsError = 0; // errno, 0 when none
    std::u16string m_strFileName;

    // Text of the cause for traces, for example "file not found".
    std::u16string GetErrorMessage() const;
    const char* what() const noexcept override;

    // Cause that matches a system error number.
    static Cause cause_from_errno(int error);

private:
    mutable std::string what_;
};

class CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Opens the file; false on failure with `error` (when given) filled in.
    virtual bool Open(std::u16string_view path, uint32_t flags, CFileException* error = nullptr);
    // Reads up to `count` bytes at the stream position; 0 at end of file. Throws
    // CFileException on a read error.
    virtual uint32_t Read(void* buffer, uint32_t count);
    // Writes all bytes or throws CFileException.
    virtual void Write(const void* buffer, uint32_t count);
    // Moves the stream position; returns it. Throws CFileException (badSeek).
    virtual uint64_t Seek(int64_t offset, int from);
    uint64_t SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t length);
    // Position of the underlying stream.
    virtual uint64_t GetStreamPosition() const;
    virtual void Flush();
    // Closes the file; throws CFileException when the close reports an error.
    virtual void Close();
    // Closes without reporting errors.
    void Abort();

    bool IsOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::u16string& GetFilePath() const { return path_; }
    virtual void SetFilePath(std::u16string_view path);

protected:
    [[noreturn]] void throw_error(CFileException::Cause cause, int os_error) const;

private:
    int descriptor_ = -1;
    std::u16string path_;
};
