// CTagListLines: the lines of a tag list as its readers take them: each read has its own
// longest length, a longer line comes in pieces (the rest is the next line), and a line
// can be given back to be read again with another limit, as the continuation reader
// gives back the tag line that ends its blocks. A long line is held once and its pieces
// are taken from a moving offset, so reading a line of any length in pieces costs time in
// proportion to its length.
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
            offset_ = 0;
        }
        const size_t left = pending_.size() - offset_;
        if (left > limit) {
            line.assign(pending_, offset_, limit);
            offset_ += limit;
            return true;
        }
        if (offset_ == 0)
            line.swap(pending_);
        else
            line.assign(pending_, offset_, left);
        drop_pending();
        return true;
    }

    // The line just read comes again with the next call.
    void GiveBack(std::u16string_view line) {
        const std::u16string_view taken = std::u16string_view(pending_).substr(0, offset_);
        if (has_pending_ && taken.ends_with(line)) {
            offset_ -= line.size();
            return;
        }
        pending_.replace(0, offset_, line);
        offset_ = 0;
        has_pending_ = true;
    }

    // The count of the lines left in the file (a pending piece counts as one).
    int CountRemaining() {
        int count = has_pending_ ? 1 : 0;
        drop_pending();
        for (std::u16string line; file_.ReadString(line);)
            ++count;
        return count;
    }

private:
    void drop_pending() {
        pending_.clear();
        offset_ = 0;
        has_pending_ = false;
    }

    CPELStdioFile file_;
    // The line being read; its characters before offset_ are taken.
    std::u16string pending_;
    size_t offset_ = 0;
    bool has_pending_ = false;
};
