// Task trace rings and their lines: adding a traced buffer, writing a ring to its log
// and the calling thread's ring.
#include "foundation/task_trace_buffer.h"

#include "foundation/pel_stdio_file.h"
#include "foundation/thread_context.h"
#include "platform/format.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <memory>
#include <new>

namespace {

constexpr char16_t hex_digits[] = u"0123456789ABCDEF";

// The position of the first line, behind the sentinel; null when there is none.
POSITION first_line_position(const CPtrList& ring) {
    // The head element is a sentinel that carries no line, so the position is moved one past it. A
    // ring holding only the sentinel gives null here, just like an empty list.
    POSITION position = ring.GetHeadPosition();
    if (position != nullptr)
        ring.GetNext(position);
    return position;
}

} // namespace

void CTaskTraceLine::Clear() {
    message.Empty();
    label.Empty();
    time.Empty();
}

int TraceLineCount(const CPtrList& ring) {
    // The sentinel is not counted. An empty list has no sentinel, and without the test it would
    // give -1.
    return ring.IsEmpty() ? 0 : static_cast<int>(ring.GetCount() - 1);
}

const CTaskTraceLine* TraceLineAt(const CPtrList& ring, int index) {
    if (index < 0 || index >= TraceLineCount(ring))
        return nullptr;
    // Index 0 is the line right behind the sentinel, hence the + 1.
    return static_cast<const CTaskTraceLine*>(ring.GetAt(ring.FindIndex(index + 1)));
}

void AddTraceLine(CPtrList& ring, int capacity, std::u16string_view label, std::u16string_view time,
                  std::span<const uint8_t> bytes) {
    if (capacity <= 0)
        return;
    // Owns the line while it is in no list, so an exception during formatting or insertion frees
    // it.
    std::unique_ptr<CTaskTraceLine> line;
    if (TraceLineCount(ring) < capacity) {
        line = std::make_unique<CTaskTraceLine>();
    } else {
        // A full ring reuses its tail line: with capacity 3 and three lines, the fourth call takes
        // over the tail object. One line leaves and one enters, so a smaller capacity than before
        // does not shrink the ring.
        line.reset(static_cast<CTaskTraceLine*>(ring.RemoveTail()));
        line->Clear();
    }
    line->time = time.substr(0, CTaskTraceLine::max_time_length);
    line->label = label.substr(0, CTaskTraceLine::max_label_length);
    FormatTraceBytes(bytes, line->message);
    InsertAfterSentinel(ring, line.get());
    // From here the ring owns the line, and DeleteTraceLines frees it.
    line.release();
}

void WriteTraceLines(CPtrList& ring, CPELStdioFile& file) {
    std::u16string text;
    for (POSITION position = first_line_position(ring); position != nullptr;) {
        const auto* line = static_cast<const CTaskTraceLine*>(ring.GetNext(position));
        text.assign(line->label.GetString());
        text += u',';
        text += line->time.GetString();
        text += u',';
        text += line->message.GetString();
        text += u"\r\n";
        file.WriteString(text);
    }
    // Writing empties the ring, so a later call does not write the same lines again.
    DeleteTraceLines(ring);
}

void DeleteTraceLines(CPtrList& ring) {
    // Stops at one element to keep the sentinel.
    while (ring.GetCount() > 1)
        delete static_cast<CTaskTraceLine*>(ring.RemoveTail());
}

std::u16string TraceLineTimeText() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return platform::Format(u"%02d-%02d-%04d %02d:%02d:%02d:%03d", local.tm_mon + 1, local.tm_mday,
                            local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                            static_cast<int>(now.tv_nsec / 1000000));
}

CPelString<64>& FormatTraceBytes(std::span<const uint8_t> bytes, CPelString<64>& output) {
    const size_t count = bytes.size();
    // Keeps 2 * count + 20 within int before the casts below.
    if (count > static_cast<size_t>((INT_MAX - 20) / 2) ||
        !output.Reserve(static_cast<int>(2 * count + 20))) {
        output = u"OUT OF MEMORY";
        return output;
    }
    char16_t* text = output.GetBuffer(static_cast<int>(2 * count));
    for (size_t i = 0; i < count; ++i) {
        // High half first: byte 0x3F becomes "3F".
        text[2 * i] = hex_digits[bytes[i] >> 4];
        text[2 * i + 1] = hex_digits[bytes[i] & 0x0F];
    }
    text[2 * count] = 0;
    return output;
}

CPtrList* CallingThreadTraceList() {
    CThreadContext* context = GetCallingThreadContext();
    if (context == nullptr)
        return nullptr;
    // Points into the thread's context, so the caller must not free it.
    return &context->trace_list.list;
}

int CallingThreadTraceId() {
    // The kernel's thread id, not the pthread handle.
    return static_cast<int>(syscall(SYS_gettid));
}
