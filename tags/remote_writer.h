// The remote writer: the user and station of a remote client on whose behalf the TCP
// server writes a tag. They are set for one write and emptied right after it, under
// RuntimeLock, so only that write's trace line, user-tag check and event scripts see
// them.
//
//   CRemoteWriteScope scope(TagsRuntime().m_remoteWriter, user, station);
//   WriteTag(write);   // both texts are empty again when the scope ends
#pragma once

#include <string>
#include <string_view>

struct CRemoteWriter {
    std::u16string user;
    std::u16string station;
};

// SetRemoteWriter: stores each given non-empty text and empties the one that is null or
// empty.
inline void SetRemoteWriter(CRemoteWriter& writer, const char16_t* user, const char16_t* station) {
    writer.user = user != nullptr ? std::u16string(user) : std::u16string();
    writer.station = station != nullptr ? std::u16string(station) : std::u16string();
}

// Sets the remote writer for its life and empties both texts at its end, also when the
// write throws.
class CRemoteWriteScope {
public:
    CRemoteWriteScope(CRemoteWriter& writer, const char16_t* user, const char16_t* station)
        : writer_(writer) {
        SetRemoteWriter(writer_, user, station);
    }
    ~CRemoteWriteScope() { SetRemoteWriter(writer_, nullptr, nullptr); }
    CRemoteWriteScope(const CRemoteWriteScope&) = delete;
    CRemoteWriteScope& operator=(const CRemoteWriteScope&) = delete;

private:
    CRemoteWriter& writer_;
};
