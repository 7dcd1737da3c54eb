// The SQL cursors that scripts keep open between calls: CCursorBuffer, one open cursor
// with the row window it holds, and CCursorTable, the process-wide table that gives each
// cursor its random number, under CursorTableLock, with buffers from a pool.
//
//   CCursorBuffer* buffer = table.AllocateCursor();   // pinned, not yet found by number
//   ... open it ...; table.Publish(buffer); table.Unpin(buffer);
//   if (CCursorBuffer* found = table.Pin(number)) { ... table.Unpin(found); }
//
// A buffer is reached by one thread at a time: a cursor being opened, and the cursor a
// statement function borrows, are never found by number; a published cursor is found by
// number and pinned, and its operations then run one at a time under its `operation`
// mutex. A freed number leaves the table at once, but its buffer goes back to the pool
// only at its last unpin, so a buffer never serves two cursors. Nothing that takes
// RuntimeLock runs while CursorTableLock or an operation mutex is held; the locks nest as
// operation mutex, then CursorTableLock, then the pool's lock.
#pragma once

#include "foundation/shared_objects.h"
#include "platform/sql_client_api.h"
#include "platform/sync.h"

#include <cstdint>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

struct CCursorBuffer {
    // -1 while the buffer is free.
    int number = -1;
    // One per column of the result, in the library's order.
    std::vector<CColumnDef> columns;
    // The tags that receive the columns of a row, in the script's order.
    std::vector<CVar> result_tags;
    // The rows held, row after row, one value per column.
    std::vector<CHvValue> window;
    int row_count = 0;
    // Numbered from 0; -1 none.
    int current_row = -1;
    int first_row = 0;
    // -1 when the window is empty.
    int last_row = -1;
    HvDBHandle connection = 0;
    HvDBHandle cursor = 0;
    // UTC time of the last operation that named the cursor.
    FILETIME last_use{};

    // Held by the operation on a published cursor; `retired` (under it) tells a thread
    // that waited for it that the cursor was closed meanwhile.
    std::mutex operation;
    bool retired = false;

    // The table's bookkeeping, under CursorTableLock: the threads holding the buffer,
    // whether its number is in the table, whether a look-up by number finds it.
    int users = 0;
    bool listed = false;
    bool published = false;

    // Number -1, no rows, window 0 to -1, handles 0, last use 0, empty arrays.
    void Reset();
    // Empties the result tags and the columns and destroys the window's values.
    void ClearResult();
};

class CCursorTable {
public:
    // Cursor numbers run from 1 to this; the table holds at most this many.
    static constexpr int max_cursors = 32767;
    // The expiry runs at most once in this many milliseconds of the tick.
    static constexpr uint32_t expiry_period_ms = 60000;

    CCursorTable();
    ~CCursorTable();
    CCursorTable(const CCursorTable&) = delete;
    CCursorTable& operator=(const CCursorTable&) = delete;

    // A reset buffer under a fresh random number, stamped now and pinned once by the
    // caller; not found by number until published. Null when the table is full.
    CCursorBuffer* AllocateCursor();
    // From now on a look-up by number finds the cursor.
    void Publish(CCursorBuffer* buffer);
    // The published cursor of that number, stamped now and pinned; null when there is
    // none (also for 0 and below).
    CCursorBuffer* Pin(int number);
    // Ends one pin; the last pin of a freed buffer gives it back to the pool.
    void Unpin(CCursorBuffer* buffer);
    // Removes the cursor's number from the table (a number not there is ignored); the
    // buffer goes back to the pool at its last unpin.
    void FreeCursor(CCursorBuffer* buffer);

    // Whether the expiry is due at this tick: a period since its last run, or the tick
    // below its last run (the counter wrapped).
    bool ExpiryDue(uint32_t tick);
    // When the expiry is still due, records the tick as its run and takes out of the
    // table every cursor idle for more than `idle_limit_seconds` at `now` that no thread
    // holds. The cursors taken are pinned for the caller, who closes them and unpins.
    std::vector<CCursorBuffer*> TakeExpired(uint32_t tick, FILETIME now,
                                            uint32_t idle_limit_seconds);
    // Takes out every cursor no thread holds (for shut-down), pinned as TakeExpired's.
    std::vector<CCursorBuffer*> TakeAll();

    // For tests: the numbers in the table; whether every buffer the pool made is back in
    // its free list exactly once (none lost, none given back twice).
    int Count();
    bool AllBuffersReturned();

    CCriticalSection CursorTableLock{"CursorTableLock", LockRank::leaf};

private:
    void stamp(CCursorBuffer& buffer);
    std::vector<CCursorBuffer*> take_where(bool (*idle)(const CCursorBuffer&, FILETIME, uint32_t),
                                           FILETIME now, uint32_t idle_limit_seconds);

    std::unordered_map<int, CCursorBuffer*> cursors_;
    CMyBaseSharedObjects<CCursorBuffer> pool_;
    std::minstd_rand random_;
    // The tick of the expiry's last run; 0 before the first.
    uint32_t last_expiry_tick_ = 0;
};
