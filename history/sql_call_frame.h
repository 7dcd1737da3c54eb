// What every SQL function does around its work: the count and error-tag checks, the
// result codes with their quality, the error text written to the error tag, and the
// holding of a published cursor for one operation.
//
//   CSqlCall call(result, count, arguments);
//   if (!call.check(1, 2)) return;                      // -100, -199, -110
//   CCursorHold hold(read_cursor_number(*arguments[0]));
//   if (!hold) return call.fail(sql_no_such_cursor);
#pragma once

#include "exports/types.h"
#include "history/sql_cursor_steps.h"

#include <mutex>
#include <string>

class CSqlCall {
public:
    CSqlCall(CMathValue* result, int count, CMathValue** arguments)
        : result_(result), count_(count), arguments_(arguments) {}

    // The count from `least` to `most` (-100 or -199), and, when the call has `most`
    // arguments, its last one as the error tag (-110). False with the result set.
    bool check(int least, int most);
    int count() const { return count_; }
    bool has(int index) const { return index < count_; }
    const CMathValue& argument(int index) const { return *arguments_[index]; }
    const CVar& error_tag() const { return error_tag_; }

    // An integer result: quality 192 when it is not negative, else 0.
    void answer(int value);
    // A code of the argument checks: the error tag is left alone.
    void fail(int code) { answer(code); }
    // A result of the cursor steps: the error text goes to the error tag as well.
    void answer_with_error_text(int value, const std::u16string& error);
    void write_error_text(const std::u16string& error) const;

    CMathValue* result() const { return result_; }

private:
    CMathValue* result_;
    int count_;
    CMathValue** arguments_;
    CVar error_tag_{};
};

// The connection and table names of the first two arguments into the request; false,
// with the call failed by the code of the first that does not read.
bool ReadConnectionAndTable(CSqlCall& call, SqlRequest& request);

// A published cursor held for one operation: pinned (and stamped), the idle expiry run,
// then its operation mutex taken. False when there is no such cursor or it was closed
// while this thread waited. Released before tags are written.
class CCursorHold {
public:
    explicit CCursorHold(int number);
    ~CCursorHold() { release(); }
    CCursorHold(const CCursorHold&) = delete;
    CCursorHold& operator=(const CCursorHold&) = delete;

    explicit operator bool() const { return buffer_ != nullptr && lock_.owns_lock(); }
    CCursorBuffer& buffer() const { return *buffer_; }
    // Closes the cursor's number for good: waiting threads find no cursor.
    void retire_and_free();
    void release();

private:
    CCursorBuffer* buffer_ = nullptr;
    std::unique_lock<std::mutex> lock_;
};
