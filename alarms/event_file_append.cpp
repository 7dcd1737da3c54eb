// The append of the event logger's daily files. See event_file_append.h.
#include "alarms/event_file_append.h"

#include "foundation/pel_binary_file.h"
#include "platform/file.h"
#include "platform/retry_wait.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::chrono::milliseconds hold_wait_step{1};
constexpr char16_t line_feed = u'\n';

void append_units(std::u16string_view units, bool scrambled, std::string& bytes) {
    const size_t start = bytes.size();
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    if (scrambled)
        ScrambleTextBytes(bytes.data() + start, bytes.size() - start, bytes.data() + start);
}

// The file's line end: CR LF in plain files, a LF in scrambled ones (whose reader drops
// a CR anyway).
std::u16string_view line_end(bool scrambled) {
    return scrambled ? std::u16string_view(u"\n") : std::u16string_view(u"\r\n");
}

// The unit of two bytes as they are stored.
char16_t stored_unit(unsigned char low, unsigned char high, bool scrambled) {
    unsigned char pair[2] = {low, high};
    if (scrambled)
        UnscrambleTextBytes(pair, sizeof pair, pair);
    return static_cast<char16_t>(pair[0] | (pair[1] << 8));
}

// What must come before a new line so that it starts a line of its own: the mark of an
// empty file, else the byte that completes a cut unit and a line end when the last unit
// is no LF. Reads the file's last bytes.
std::string repair_before_line(CFile& file, bool scrambled) {
    const uint64_t length = file.GetLength();
    if (length == 0)
        return std::string("\xFF\xFE", 2);
    if (length == 1)
        return std::string("\xFE", 1);
    if (length == 2)
        return {};
    std::string repair;
    unsigned char last[2] = {};
    if (length % 2 != 0) {
        file.Seek(static_cast<int64_t>(length - 1), CFile::begin);
        file.Read(last, 1);
        unsigned char filler = 0;
        if (scrambled)
            ScrambleTextBytes(&filler, 1, &filler);
        last[1] = filler;
        repair += static_cast<char>(filler);
    } else {
        file.Seek(static_cast<int64_t>(length - 2), CFile::begin);
        file.Read(last, 2);
    }
    if (stored_unit(last[0], last[1], scrambled) != line_feed)
        append_units(line_end(scrambled), scrambled, repair);
    return repair;
}

// Opens the file for the append, waiting while another writer holds it.
bool open_for_append(CFile& file, std::u16string_view path) {
    constexpr uint32_t flags = CFile::modeReadWrite | CFile::modeCreate | CFile::modeNoTruncate |
                               CFile::shareDenyWrite | CFile::typeBinary;
    std::chrono::milliseconds waited{0};
    for (;;) {
        CFileException error;
        if (file.Open(path, flags, &error))
            return true;
        if (error.m_cause != CFileException::sharingViolation ||
            waited >= event_file_hold_wait_limit)
            return false;
        platform::wait_before_next_attempt(hold_wait_step);
        waited += hold_wait_step;
    }
}

} // namespace

EventFileAppend AppendEventFileLine(std::u16string_view path, std::u16string_view line,
                                    bool scrambled) {
    CFile file;
    if (!open_for_append(file, path))
        return EventFileAppend::not_opened;
    try {
        std::string bytes = repair_before_line(file, scrambled);
        append_units(line, scrambled, bytes);
        append_units(line_end(scrambled), scrambled, bytes);
        file.SeekToEnd();
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        return EventFileAppend::write_failed;
    }
    return EventFileAppend::appended;
}
