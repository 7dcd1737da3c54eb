// CTagListLines: the lines of a tag list as its readers take them: each read has its own
// longest length, a longer line comes in pieces (the rest is the next line), and a line
// can be given back to be read again with another limit, as the continuation reader
// gives back the tag line that ends its blocks.
//
//   CTagListLines lines;
//   if (lines.Open(path)) for (std::u16string line; lines.Next(1023, line);) { ... }
#pragma once

#include "foundation/pel_stdio_file.h"

#include <cstddef>
#include <string>
#include <string_view>

class CTagListLines {
public:
    bool Open(std::u16string_view path) {
        return file_.Open(path, CFile::modeRead | CFile::shareDenyWrite);
    }

    // The next line, or its first `limit` characters; false at the end of the file.
    bool Next(size_t limit, std::u16string& line) {
        if (!has_pending_) {
            if (!file_.ReadString(pending_))
                return false;
            has_pending_ = true;
        }
        if (pending_.size() <= limit) {
            line.swap(pending_);
            pending_.clear();
            has_pending_ = false;
            return true;
        }
        line.assign(pending_, 0, limit);
        pending_.erase(0, limit);
        return true;
    }

    // The line just read comes again with the next call.
    void GiveBack(std::u16string_view line) {
        pending_.insert(0, line);
        has_pending_ = true;
    }

    // The count of the lines left in the file (a pending piece counts as one).
    int CountRemaining() {
        int count = has_pending_ ? 1 : 0;
        has_pending_ = false;
        pending_.clear();
        for (std::u16string line; file_.ReadString(line);)
            ++count;
        return count;
    }

private:
    CPELStdioFile file_;
    std::u16string pending_;
    bool has_pending_ = false;
};
