// CMyBuffer: the growable byte stream with one cursor in which the compiler assembles
// compiled expressions, and which the TCP tasks hand to the trace rings. This holds the
// part the rings read (the bytes from the start up to the cursor); the compiler's
// operations join it with the script engine.
//
//   CMyBuffer frame;
//   frame.Write(bytes, count);          // the ring traces bytes [0, GetPosition())
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

class CMyBuffer {
public:
    virtual ~CMyBuffer() = default;

    const uint8_t* GetData() const { return data_.data(); }
    int GetCapacity() const { return static_cast<int>(data_.size()); }
    int GetPosition() const { return position_; }
    // Moves the cursor, inside the capacity.
    void SetPosition(int position) {
        position_ = position < 0 ? 0 : (position > GetCapacity() ? GetCapacity() : position);
    }
    // Writes the bytes at the cursor, growing the stream, and moves the cursor behind them.
    void Write(const void* bytes, int count) {
        if (bytes == nullptr || count <= 0)
            return;
        const size_t end = static_cast<size_t>(position_) + static_cast<size_t>(count);
        if (end > data_.size())
            data_.resize(end);
        std::memcpy(data_.data() + position_, bytes, static_cast<size_t>(count));
        position_ = static_cast<int>(end);
    }

private:
    std::vector<uint8_t> data_;
    int position_ = 0;
};
