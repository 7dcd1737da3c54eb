// The table of open SQL cursors: numbers, pins, freeing and the choice of idle cursors.
#include "history/sql_cursor_table.h"

#include "platform/clock.h"

// Keeps open cursors under random numbers and decides when a buffer may be used again. A buffer
// starts listed, pinned and unpublished; Publish lets Pin find it, and FreeCursor or one of the
// take methods unlists it. It returns to the pool when its pin count reaches 0 while unlisted, so
// FreeCursor has to come before the last Unpin. The map, the pin counts and the expiry tick are
// read and changed under CursorTableLock.
void CCursorBuffer::Reset() {
    number = -1;
    ClearResult();
    row_count = 0;
    current_row = -1;
    first_row = 0;
    last_row = -1;
    connection = 0;
    cursor = 0;
    last_use = FILETIME{};
    retired = false;
}

void CCursorBuffer::ClearResult() {
    result_tags.clear();
    columns.clear();
    window.clear();
}

CCursorTable::CCursorTable() : random_(std::random_device{}()) {}

// Closes no library handles, so CloseAllCursors has to run before this.
CCursorTable::~CCursorTable() {
    // Buffers still listed are the pool's; the pool's destructor frees every block.
}

void CCursorTable::stamp(CCursorBuffer& buffer) {
    buffer.last_use = platform::system_time_as_filetime();
}

CCursorBuffer* CCursorTable::AllocateCursor() {
    CSingleLock hold(CursorTableLock);
    // Checked before drawing: with fewer than 32767 numbers in use at least one is free, so the
    // redraw loop can end.
    if (cursors_.size() >= static_cast<size_t>(max_cursors))
        return nullptr;
    std::uniform_int_distribution<int> draw(1, max_cursors);
    int number = draw(random_);
    while (cursors_.count(number) != 0)
        number = draw(random_);
    CCursorBuffer* buffer = pool_.Alloc();
    // The pool may hand out a buffer that served before. Reset leaves users, listed and published
    // alone, so they are set here.
    buffer->Reset();
    buffer->number = number;
    buffer->users = 1;
    buffer->listed = true;
    buffer->published = false;
    stamp(*buffer);
    // Without the catch, a failed insertion would leave the buffer neither in the map nor in the
    // pool.
    try {
        cursors_.emplace(number, buffer);
    } catch (...) {
        pool_.Free(buffer);
        throw;
    }
    return buffer;
}

void CCursorTable::Publish(CCursorBuffer* buffer) {
    CSingleLock hold(CursorTableLock);
    // A cursor already freed stays hidden, as listed is false by then.
    buffer->published = buffer->listed;
}

CCursorBuffer* CCursorTable::Pin(int number) {
    if (number <= 0)
        return nullptr;
    CSingleLock hold(CursorTableLock);
    const auto found = cursors_.find(number);
    if (found == cursors_.end() || !found->second->published)
        return nullptr;
    CCursorBuffer* buffer = found->second;
    // Stamped and pinned under the same lock as the look-up, so the expiry cannot take the cursor
    // between the finding and the pinning.
    stamp(*buffer);
    ++buffer->users;
    return buffer;
}

void CCursorTable::Unpin(CCursorBuffer* buffer) {
    if (buffer == nullptr)
        return;
    CSingleLock hold(CursorTableLock);
    if (--buffer->users > 0 || buffer->listed)
        return;
    buffer->ClearResult();
    buffer->number = -1;
    pool_.Free(buffer);
}

void CCursorTable::FreeCursor(CCursorBuffer* buffer) {
    CSingleLock hold(CursorTableLock);
    if (!buffer->listed)
        return;
    const auto found = cursors_.find(buffer->number);
    if (found != cursors_.end() && found->second == buffer)
        cursors_.erase(found);
    buffer->listed = false;
    buffer->published = false;
}

bool CCursorTable::ExpiryDue(uint32_t tick) {
    CSingleLock hold(CursorTableLock);
    return tick < last_expiry_tick_ ||
           platform::ticks_elapsed(last_expiry_tick_, tick, expiry_period_ms);
}

namespace {

// Idle for more than the limit: the seconds between the last use and now, as an
// unsigned 32-bit count.
bool idle_too_long(const CCursorBuffer& buffer, FILETIME now, uint32_t limit) {
    const int64_t now_seconds = platform::filetime_to_unix_seconds(now);
    const int64_t used_seconds = platform::filetime_to_unix_seconds(buffer.last_use);
    // Idle for exactly the limit is not yet too long: with a limit of 10800 seconds, 10800 stays
    // and 10801 goes.
    return static_cast<uint32_t>(now_seconds - used_seconds) > limit;
}

// Lets TakeAll share take_where. It ignores its arguments, so TakeAll passes an empty time and a
// limit of 0.
bool always(const CCursorBuffer&, FILETIME, uint32_t) {
    return true;
}

} // namespace

std::vector<CCursorBuffer*> CCursorTable::take_where(bool (*chosen)(const CCursorBuffer&, FILETIME,
                                                                    uint32_t),
                                                     FILETIME now, uint32_t idle_limit_seconds) {
    VX_ASSERT_HELD(CursorTableLock);
    std::vector<CCursorBuffer*> taken;
    // Collected first, removed after: the map is not changed while it is walked.
    for (const auto& [number, buffer] : cursors_) {
        if (buffer->users == 0 && chosen(*buffer, now, idle_limit_seconds))
            taken.push_back(buffer);
    }
    for (CCursorBuffer* buffer : taken) {
        cursors_.erase(buffer->number);
        buffer->listed = false;
        buffer->published = false;
        // One pin for the caller. With listed false, the caller's Unpin takes the count to 0 and
        // returns the buffer.
        buffer->users = 1;
    }
    return taken;
}

std::vector<CCursorBuffer*> CCursorTable::TakeExpired(uint32_t tick, FILETIME now,
                                                      uint32_t idle_limit_seconds) {
    CSingleLock hold(CursorTableLock);
    const bool due = tick < last_expiry_tick_ ||
                     platform::ticks_elapsed(last_expiry_tick_, tick, expiry_period_ms);
    if (!due)
        return {};
    // Recorded even when the table is empty, so the next period is counted from here either way.
    last_expiry_tick_ = tick;
    if (cursors_.empty())
        return {};
    return take_where(idle_too_long, now, idle_limit_seconds);
}

std::vector<CCursorBuffer*> CCursorTable::TakeAll() {
    CSingleLock hold(CursorTableLock);
    return take_where(always, FILETIME{}, 0);
}

int CCursorTable::Count() {
    CSingleLock hold(CursorTableLock);
    return static_cast<int>(cursors_.size());
}

bool CCursorTable::AllBuffersReturned() {
    CSingleLock hold(CursorTableLock);
    // Chunks times growth is the number of buffers made: 2 chunks of 16 need 32 free. A cursor
    // still listed or pinned makes this false.
    return pool_.free_count() == pool_.chunk_count() * pool_.growth();
}
