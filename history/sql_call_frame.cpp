// The checks, results and cursor holds shared by the SQL functions.
#include "history/sql_call_frame.h"

#include "exports/vx.h"
#include "history/sql_arguments.h"
#include "script/math_conversions.h"

// Takes an SQL call from its argument checks to its result, and holds a cursor while it is in use.
// The check comes first, because it fills the error tag that error texts are later written to; the
// last argument is read as that tag only when the full number is given. A cursor hold pins the
// buffer, then locks it, and lets go in the reverse order.
bool CSqlCall::check(int least, int most) {
    if (count_ < least || arguments_ == nullptr) {
        fail(sql_too_few_arguments);
        return false;
    }
    if (count_ > most) {
        fail(sql_too_many_arguments);
        return false;
    }
    if (count_ == most && !read_error_tag(argument(most - 1), error_tag_)) {
        fail(sql_bad_error_tag);
        return false;
    }
    return true;
}

void CSqlCall::answer(int value) {
    SetMathInteger(*result_, value);
    // Zero counts as success: only a negative answer gets quality 0.
    result_->quality = value < 0 ? 0 : 192;
}

void CSqlCall::answer_with_error_text(int value, const std::u16string& error) {
    write_error_text(error);
    answer(value);
}

void CSqlCall::write_error_text(const std::u16string& error) const {
    if (error_tag_.tag != 0)
        VXWriteString(&error_tag_, error.c_str(), -1);
}

CCursorHold::CCursorHold(int number) {
    CCursorTable& table = SqlCursorTable();
    buffer_ = table.Pin(number);
    // The named cursor is stamped and held first, so the expiry never takes it.
    ExpireIdleCursors();
    if (buffer_ == nullptr)
        return;
    lock_ = std::unique_lock<std::mutex>(buffer_->operation);
    // Another holder may have retired the cursor while this one waited for the lock, so the flag
    // is read only under it. The hold then ends up empty, as for an unknown number.
    if (buffer_->retired) {
        lock_.unlock();
        table.Unpin(buffer_);
        buffer_ = nullptr;
    }
}

// Needs a hold that is not empty. The flag is set before freeing so that a waiting holder sees it;
// the pin stays until release.
void CCursorHold::retire_and_free() {
    buffer_->retired = true;
    SqlCursorTable().FreeCursor(buffer_);
}

void CCursorHold::release() {
    if (buffer_ == nullptr)
        return;
    if (lock_.owns_lock())
        lock_.unlock();
    SqlCursorTable().Unpin(buffer_);
    buffer_ = nullptr;
}

// Arguments 0 and 1 are read without a count test, so the check must have required at least two.
bool ReadConnectionAndTable(CSqlCall& call, SqlRequest& request) {
    if (!read_name(call.argument(0), request.connection)) {
        call.fail(sql_bad_connection_name);
        return false;
    }
    if (!read_name(call.argument(1), request.table)) {
        call.fail(sql_bad_table_name);
        return false;
    }
    return true;
}
