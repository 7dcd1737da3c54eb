// Task trace rings: the last few byte buffers that the TCPServer, Trend and Alarm tasks
// and each TCP server thread traced, newest first, kept for the log that goes beside
// each periodic dump. A ring is a pointer list whose first element is a null sentinel
// and whose further elements are owned CTaskTraceLine objects. The application object
// holds the three task rings and every CThreadContext one for its thread
// (CallingThreadTraceList).
//
//   AddTraceLine(ring.list, options.log_tasks_buffer_size, u"Read", TraceLineTimeText(), bytes);
//   WriteTraceLines(ring.list, file);   // "label,time,HEX" lines, newest first; then empty
#pragma once

#include "foundation/my_ptr_list.h"
#include "foundation/pel_string.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class CPELStdioFile;

// One traced buffer: its bytes as upper-case hexadecimal digits, the label given by
// the tracer (at most 63 characters) and the local time of the trace.
class CTaskTraceLine {
public:
    static constexpr size_t max_label_length = 63;
    static constexpr size_t max_time_length = 63;

    CPelString<64> message;
    CPelString<64> label;
    CPelString<64> time;

    // Empties the three texts (their buffers stay for the line's next use).
    void Clear();
};

// Operations on a ring's list. None takes a lock: the application's rings are changed
// under RuntimeLock, a thread's ring only by its own thread.

// Lines held: the element count less the sentinel, 0 when there are no elements.
int TraceLineCount(const CPtrList& ring);
// The line at `index` (0 the newest); null past the last line.
const CTaskTraceLine* TraceLineAt(const CPtrList& ring, int index);

// Puts a line for `bytes` in front (behind the sentinel, made first when missing).
// Nothing for a capacity of 0 or less. While the ring holds fewer than `capacity` lines
// a new line is made; otherwise the oldest line is taken out and reused. The message is
// "OUT OF MEMORY" when its text cannot be had. Throws std::bad_alloc when a new line or
// list node cannot be had (the ring is as before, but a reused line is gone).
void AddTraceLine(CPtrList& ring, int capacity, std::u16string_view label, std::u16string_view time,
                  std::span<const uint8_t> bytes);

// Writes "label,time,message\r\n" for every line, newest first, then deletes the lines.
// Throws CFileException when the file cannot be written; the ring then keeps all its
// lines.
void WriteTraceLines(CPtrList& ring, CPELStdioFile& file);

// Deletes every line, leaving the sentinel.
void DeleteTraceLines(CPtrList& ring);

// A ring that owns its lines: the three rings of the application object and the ring of
// each thread context.
class CTaskTraceBuffer : public CMyPtrList {
public:
    CTaskTraceBuffer() = default;
    ~CTaskTraceBuffer() override { DeleteTraceLines(list); }

    int GetLineCount() const { return TraceLineCount(list); }
    const CTaskTraceLine* GetLine(int index) const { return TraceLineAt(list, index); }
    void DeleteAllLines() { DeleteTraceLines(list); }
};

// The local time as the ring lines show it: "MM-DD-YYYY hh:mm:ss:mmm".
std::u16string TraceLineTimeText();

// Two upper-case hexadecimal digits per byte, no separators, into `output`;
// "OUT OF MEMORY" when the text (two characters per byte and 20 more) cannot be had.
CPelString<64>& FormatTraceBytes(std::span<const uint8_t> bytes, CPelString<64>& output);

// The list of the calling thread's ring, in its thread context (made on first use; the
// lines go with the context); null when the thread has no context (memory out).
CPtrList* CallingThreadTraceList();

// The calling thread's identifier as the ring labels and logs show it.
int CallingThreadTraceId();

// Adding lines for the tracing tasks, under RuntimeLock, while [Dump] LogTasks is on and
// LogTasksBufferSize is positive. `bytes` null is the null buffer (nothing is added);
// otherwise the `count` bytes are the buffer's bytes up to its position.
// The calling thread's ring, labelled "Thread ID: <thread id>".
void TraceTcpServerThreadBuffer(const uint8_t* bytes, size_t count);
// Each of the TCPServer, Trend and Alarm rings whose task's number equals `task` (-1 is
// the number of a task that is not registered), labelled with `label` (null: empty).
void TraceDataLogTask(int task, const char16_t* label, const uint8_t* bytes, size_t count);
