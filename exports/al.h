// The AL family: the alarm record and its groups, the alarm list with acknowledgement,
// the external and OPC acknowledgement queues, the OPC alarm event list, the alarm
// watchers and the save-alarm-file request.
//
//   ALAddAlarmItem(u"Tank1.Hi", &item);               // a copy enters the list
//   const CAlarmItem* copy = ALGetAlarmItemSafe(0);   // the thread's own copy
//
// Records that hold pointers take their natural 64-bit layout here (fields in the order
// below, each at its natural alignment); the sizes are checked where the runtime defines
// the records. A host sees `CAlarmItem` and `CAlarmGroup` through the layouts below; the
// library's own definitions (alarms/alarm_item.h, alarms/alarm_group.h) have the same
// bytes, which a test compares field by field.
#ifndef VOXTANE_EXPORTS_AL_H
#define VOXTANE_EXPORTS_AL_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The bytes of the runtime's bounded text (`CPelString<64>`, 152 bytes): a table pointer,
// 64 characters inline, the heap buffer and its capacity in characters. The text is the
// heap buffer when `heap_text` is not null, else `inline_text`; both end in NUL. A host
// reads such texts in place and never changes or frees them (the library owns the
// buffers of the records it holds). A host that passes a record of its own in fills
// `inline_text` (up to 63 characters) or points `heap_text` at a terminated text of its
// own; the library only reads the texts of records passed in, and copies them. A record
// an export fills (the `out` of the dequeues) must be the runtime's own CAlarmItem (a
// C++ caller of alarms/alarm_item.h, or one of ALNewAlarmItem): its texts get heap
// buffers that its destructor releases; a host that knows only the layout reads copies
// through ALGetAlarmItemSafe.
typedef struct VXPelTextLayout {
    const void* table;
    char16_t inline_text[64];
    char16_t* heap_text;
    int32_t heap_capacity;
} VXPelTextLayout;

// The flag word of an alarm record, from the least significant bit. The bits marked
// "producer" belong to the program that makes the record; the library copies them.
typedef struct CAlarmFlags {
    uint32_t AckRequired : 1;
    uint32_t Acknowledged : 1;
    uint32_t Active : 1;
    uint32_t ProducerBit3 : 1;
    uint32_t ProducerBits4To5 : 2;
    uint32_t Type : 8;      // one alarm type bit: 1 HiHi .. 64 Deviation-
    uint32_t Priority : 10; // 0..1023
    uint32_t ProducerBit24 : 1;
    uint32_t ProducerBits25To31 : 7;
} CAlarmFlags;

// The record of the producing program that an alarm record links to (`OwnerLink`): the
// library writes `left_list` and nothing else: 0 when a copy of the alarm enters the
// alarm list, 1 when the list lets that copy go (removal and shut-down alike). The
// library never frees the record.
typedef struct CAlarmOwnerLink {
    int32_t left_list;
} CAlarmOwnerLink;

// An alarm record as the library lays it out (1208 bytes).
typedef struct VXAlarmItemLayout {
    CVar Tag;
    CAlarmFlags Flags;
    uint16_t Group;
    double Value;
    FILETIME StartTime; // UTC
    FILETIME AckTime;   // 0 not acknowledged yet
    FILETIME NormTime;  // 0 not back to normal yet
    char16_t Selection[8];
    VXPelTextLayout Message;
    VXPelTextLayout User;
    VXPelTextLayout Comment;
    VXPelTextLayout UserFull;
    char16_t Station[17];
    double PrevValue;
    int32_t Bias; // minutes
    VXPelTextLayout Key;
    VXPelTextLayout AuxText;
    VXPelTextLayout CustomText; // custom fields, each followed by TAB
    CAlarmOwnerLink* OwnerLink;
    int32_t AuxNumber;
} VXAlarmItemLayout;

// An alarm group as the library lays it out (184 bytes): a name and seven settings that
// the programs using groups interpret.
typedef struct VXAlarmGroupLayout {
    VXPelTextLayout name;
    int32_t first_setting;
    uint32_t settings[6];
} VXAlarmGroupLayout;

// An OPC alarm event (224 bytes). The library compares only the identity (`identity`
// byte by byte, `identity_text` ignoring case); a record it stores holds its own copies
// of the six texts (a null text of an added event is stored as the empty text), and it
// sets `state_0`, `state_1` to 0 and `state_2` to 1. The six texts, `block` and the
// record itself of a stored event are C-heap blocks (malloc / free): a program that
// places a block into a stored record allocates it with malloc, since the library
// releases it with free when it releases the record.
typedef struct COpcAlarmEvent {
    uint16_t word_0;
    uint16_t word_1;
    uint8_t identity[10];
    char16_t* identity_text;
    uint32_t words_a[2];
    char16_t* text_1;
    char16_t* text_2;
    uint32_t words_b[3];
    char16_t* text_3;
    char16_t* text_4;
    uint16_t word_2;
    uint32_t words_c[5];
    void* block;
    char16_t* text_5;
    uint32_t words_d[8];
    uint16_t word_3;
    uint8_t bytes_e[8];
    uint16_t word_4;
    uint32_t words_f[2];
    uint16_t word_5;
    uint32_t words_g[8];
    uint32_t state_0;
    uint32_t state_1;
    uint32_t state_2;
} COpcAlarmEvent;

#ifdef VOXTANE_BUILDING_LIBRARY
// Inside the library the records are the runtime's own classes of the same layout.
#ifdef __cplusplus
struct CAlarmItem;
struct CAlarmGroup;
#endif
#else
#ifdef __cplusplus
struct CAlarmItem : VXAlarmItemLayout {};
struct CAlarmGroup : VXAlarmGroupLayout {};
#else
typedef struct VXAlarmItemLayout CAlarmItem;
typedef struct VXAlarmGroupLayout CAlarmGroup;
#endif
#endif

// ---- The record (no lock: each works on the caller's record only) ----

// 0 no acknowledgement required, 1 active and acknowledged, 2 active and not
// acknowledged, 3 back to normal and not acknowledged, 4 back to normal and
// acknowledged (active while NormTime is 0).
VX_EXPORT int ALGetAlarmState(const CAlarmItem* item);
// The time of the alarm's latest event inside the record, and its kind (0 start,
// 1 acknowledgement, 2 normalisation) into `kind` unless it is null.
VX_EXPORT FILETIME* ALGetEventTimeFromItem(CAlarmItem* item, int* kind);
// The type bit of a type name (ignoring case); -1 for any other text, null included.
VX_EXPORT int ALGetTypeNumber(const char16_t* name);
// The name of an alarm type bit (1 "HiHi" .. 64 "Deviation-"), empty for any other value;
// `size` counts the terminator; below 1 nothing is written. Returns the buffer.
VX_EXPORT char16_t* ALGetTypeName(int type, char16_t* buffer, int size);

// ---- Groups (each holds RuntimeLock) ----

// Gives the record the defaults of a new group; null does nothing.
VX_EXPORT void ALInitAlarmGroup(CAlarmGroup* group);
// The highest group number (group 0 always exists once the runtime started).
VX_EXPORT int ALGetGroupCount(void);
// Group n, or null when n lies outside 0..highest. Valid until the table grows.
VX_EXPORT CAlarmGroup* ALGetGroup(int n);
// Group n, the table grown to n first (new groups at the defaults); null before start-up,
// for a negative n and when memory runs out.
VX_EXPORT CAlarmGroup* ALSetGroup(int n);
// Names group n when it exists and the name is not null.
VX_EXPORT void ALSetGroupName(int n, const char16_t* name);

// ---- The alarm list (each holds RuntimeLock) ----

VX_EXPORT int ALGetListAlarmSize(void);
// The tick count of the list's last change; 0 before any.
VX_EXPORT unsigned int ALListAlarmChanged(void);
VX_EXPORT void ALSetAlarmChanged(void);
// Files a copy of the item under the key (the copy's Key becomes the key); an empty key,
// a null item or a key already filed does nothing.
VX_EXPORT void ALAddAlarmItem(const char16_t* key, const CAlarmItem* item);
// The list's own record at position n (null outside the list). It stays valid only while
// the caller holds RuntimeLock (VXDatabaseLock) against removals by other threads.
VX_EXPORT CAlarmItem* ALGetAlarmItem(int n);
// A copy of the record at position n in the calling thread's scratch record; valid until
// the thread's next copying call. Null outside the list or without a thread context.
VX_EXPORT CAlarmItem* ALGetAlarmItemSafe(int n);
// A record of the library's own, empty, for a host that knows only the layout and
// passes it to the exports that fill a record (ALDBNext, ALSplitAlarmMessage, the
// dequeues); ALDeleteAlarmItem releases it with its texts. Null without memory.
VX_EXPORT CAlarmItem* ALNewAlarmItem(void);
VX_EXPORT void ALDeleteAlarmItem(CAlarmItem* item);
// Removes position n: its key leaves the list, its owner link is marked, its record is
// freed. A position outside the list is traced and ignored.
VX_EXPORT void ALRemoveAlarmItem(int n);
// The position of the item filed under the key (exact comparison), -1 when none.
VX_EXPORT int ALGetAlarmIndex(const char16_t* key);
VX_EXPORT void ALRemoveAlarmItemByKey(const char16_t* key);
// The item filed under the key: the list's own record with `copy` 0 (as ALGetAlarmItem),
// else a copy in the thread's scratch record. Null for an empty key or a miss.
VX_EXPORT CAlarmItem* ALGetAlarmItemByKey(const char16_t* key, int copy);
// Asks the program registered as "ALARM" to acknowledge: sends message 1439 with wParam
// 0 and lParam the address of a new text "tags\ttype\tcomment\ttext4\ttext5" (a null text
// counts as empty). The text is a C-heap block: the receiver's handler takes it over and
// frees it with VXFree; when no handler receives it the library frees it. While an event
// script runs, the request is posted instead and the result is -3; else the receiver's
// answer, or 0 when no "ALARM" program with a live window is registered.
VX_EXPORT int ALAckAlarms(const char16_t* tags, const char16_t* type, const char16_t* comment,
                          const char16_t* text4, const char16_t* text5);

// ---- External alarm queue and OPC acknowledgement queue (each holds RuntimeLock) ----

VX_EXPORT void ALEnqueueExternalAlarm(const CAlarmItem* item);
// 0 when the queue is empty (`out` untouched), else 1 with the oldest record in `out`.
VX_EXPORT int ALDequeueExternalAlarm(CAlarmItem* out);
VX_EXPORT void ALEnqueueOpcAlarmAck(const char16_t* first, const char16_t* second);
// 0 when empty, else 1 with the oldest pair, each text cut to size-1 characters.
VX_EXPORT int ALDequeueOpcAlarmAck(char16_t* first, char16_t* second, int size);

// ---- OPC alarm events (each holds RuntimeLock) ----
// A position is an opaque handle of one stored event; it stays valid while the event is
// stored (a replacement in place keeps it) and is never given to another event. Null is
// no position. Records handed out are the list's own: a caller that may race with their
// removal holds RuntimeLock (VXDatabaseLock) across their use.

// Stores a copy and returns its position; an event of the same identity replaces the
// first such record in place and keeps its position.
VX_EXPORT void* ALAddOPCAlarmEvent(const COpcAlarmEvent* event);
VX_EXPORT void ALRemoveOPCAlarmEvent(void* position);
VX_EXPORT void ALRemoveAllOPCAlarmEvent(void);
// Releases a record of the library (its texts, its block, the record) and sets the
// caller's pointer to null; a stored record leaves the list first.
VX_EXPORT void ALFreeMemoryOPCAlarmEvent(COpcAlarmEvent** event);
VX_EXPORT int ALGetCountOPCAlarmEvent(void);
VX_EXPORT void* ALGetHeadPositionOPCAlarmEvent(void);
VX_EXPORT COpcAlarmEvent* ALGetAtOPCAlarmEvent(void* position);
// The record at *position, which moves on to the next one (null after the last).
VX_EXPORT COpcAlarmEvent* ALGetNextOPCAlarmEvent(void** position);

// ---- Watchers (their own lock, no RuntimeLock) ----

// -1 for an empty name; 0 otherwise (a name registered already keeps its settings). A
// watcher that does not dequeue for more than `timeout` ms (0 never) is dropped at the
// next enqueue; its queue keeps the newest `maximum` records (unsigned: -1 keeps all).
VX_EXPORT int ALWatcherRegister(const char16_t* name, int timeout, int maximum);
VX_EXPORT int ALWatcherUnregister(const char16_t* name);
// Drops the idle watchers, then gives every watcher a copy.
VX_EXPORT void ALWatcherEnqueueAlarm(const CAlarmItem* item);
// -1 for an unknown name, 1 when its queue is empty, 0 with the oldest record in `out`.
VX_EXPORT int ALWatcherDequeueAlarm(const char16_t* name, CAlarmItem* out);

// ---- The save-alarm-file request (holds RuntimeLock) ----

// The request's mode (1 until set); with mode 2 the path (at most 255 characters) goes
// into `path`, a buffer of 256 characters, unless it is null. Reading keeps the request.
VX_EXPORT int ALIsSaveAlrFile(char16_t* path);

// ---- The record text (each holds RuntimeLock) ----
// One line of fields each ended by "|": version "005", start date and time, tag (or
// key), message, acknowledged, active, value, group, priority, selection, type,
// acknowledgement required, normalisation and acknowledgement dates and times, user,
// comment, full user name, station, previous value, the writer's time-zone bias, further
// number, key, further text, then "|" and the custom fields. Texts are written with one
// blank when empty and 0x02 before each "|"; TAB, LF, FF, CR and 0x02 inside them
// become blanks. Dates ("dd/mm/yyyy") and times ("hh:mm:ss.fff") are local by the bias written
// in the record (10 and 12 blanks for a time of 0), so a reader in any zone gets the
// same UTC times back.

// The record text of `item` into `out` (len + 1 characters), cut to `len` characters;
// with `date_flag` the dates take the configured date form. 1, or 0 (nothing written)
// when `out` or `item` is null or `len` is negative.
VX_EXPORT int ALMergeAlarmMessageEx(char16_t* out, const CAlarmItem* item, int len, int date_flag);
VX_EXPORT int ALMergeAlarmMessage(char16_t* out, const CAlarmItem* item, int len);
// Reads a record text of version 0 to 5 into `item`: 1, or 0 when an argument is null.
// A record below version 4 leaves the item's further number, key and further text as
// they were; one of version 5 reads as many custom fields as ALGetCustomFieldCount.
VX_EXPORT int ALSplitAlarmMessage(const char16_t* text, CAlarmItem* item);
// The local date (configured form, `date` of 32 characters) and time ("hh:mm:ss.fff",
// `time` of 13 characters) of a UTC time; 10 and 12 blanks for a null or 0 time.
VX_EXPORT void ALMakeDateTime(char16_t* date, char16_t* time, const FILETIME* filetime);
// "*" (acknowledged and acknowledgement required) or a blank, a blank and the message,
// into `out` of len + 1 characters; empty for a null item.
VX_EXPORT void ALPrepareTagAlarmMessage(const CAlarmItem* item, char16_t* out, int len);
// Stamps the alarm list's change tick and sets the message, unless [Alarm]
// AlwaysUpdateMessage is off and the item already has one.
VX_EXPORT void ALSetAlrItemMessage(CAlarmItem* item, const char16_t* text);
// Takes and releases RuntimeLock; nothing else.
VX_EXPORT void ALFreeMessageAndSelection(CAlarmItem* item);

// ---- History settings and change ticks (no lock) ----

// [Alarm] Format (1 databases, 2 no history, 3 scrambled daily files, else plain daily
// files) and FileLifeTime (days; 0 or less keeps everything). The setters also write the
// value to the application file.
VX_EXPORT int ALEVGetFormat(void);
VX_EXPORT void ALEVSetFormat(int format);
VX_EXPORT int ALEVGetLifeTime(void);
VX_EXPORT void ALEVSetLifeTime(int days);
// The deletion tick (set when a history record is marked deleted) and the database tick
// (set after each row added to the alarm or event history database): tick counts in
// milliseconds, 0 until first set.
VX_EXPORT uint32_t ALEVGetDeleteTick(void);
VX_EXPORT void ALEVUpdateDeleteTick(void);
VX_EXPORT uint32_t ALEVDBGetTick(void);
VX_EXPORT void ALEVDBUpdateTick(void);

// ---- Columns of the alarm history table (no lock; built on first use) ----

// The arrays of the built column set, ALDBGetNumberColumns() entries each: names, value
// types (0 boolean, 1 integer, 2 real, 3 text, 5 time stamp) and the ordinals 0..n-1.
// They stay valid for the library's life; a later build rewrites them in place.
VX_EXPORT const char16_t* const* ALDBGetColumns(void);
VX_EXPORT const int32_t* ALDBGetColumnTypes(void);
VX_EXPORT const int32_t* ALDBGetColumnsArray(void);
VX_EXPORT int ALDBGetNumberColumns(void);
// The name of column `index` of the set; empty for an index outside the set.
VX_EXPORT const char16_t* ALDBGetColumn(int index);
// The key columns: {19} with [Alarm] AddEventTimeColumn, else {0, 10, 1, 12, 13}.
VX_EXPORT const int32_t* ALDBGetKeysArray(void);
VX_EXPORT int ALDBGetNumberKeys(void);
// [Alarm] CustomFields as the column set holds it.
VX_EXPORT int ALGetCustomFieldCount(void);

// ---- Rows of the alarm history table ----
// Each returns 0 (ALDBSyncStatus -1) and changes nothing unless [Alarm] Format is 1 and
// the table could be opened. ALDBQuery and ALDBNext work on the calling thread's own
// connection without a lock; the others hold RuntimeLock and use the save connection.

// Starts a query of the rows not marked deleted: `groups` is 1001 integers, element 0
// not 0 (or a null array) for all groups, else elements 1..1000 not 0 select their
// groups; priorities from `min_priority` (when above 0) to `max_priority` (when not
// 255); the type of `type_name` when not empty (an unknown name returns 0 and queries
// nothing); rows with a start, normalisation or acknowledgement time (with
// AddEventTimeColumn the event time) within the UTC bounds given. `unused` is ignored;
// `row_limit` 0 takes every row. The number of rows, or a negative error of the
// database library.
VX_EXPORT int ALDBQuery(int32_t* groups, int min_priority, int max_priority,
                        const char16_t* type_name, const FILETIME* from, const FILETIME* to,
                        int unused, int row_limit);
// The next row of the thread's query into `item`: 1, or 0 after the last (which ends
// the query).
VX_EXPORT int ALDBNext(CAlarmItem* item);
// Adds `item` as a row: 1 when added. Sets the database tick whenever the row reached
// the library.
VX_EXPORT int ALDBSaveItem(const CAlarmItem* item);
// Deletes the rows older than FileLifeTime days before now (UTC); the number deleted,
// 0 for a lifetime of 0 or less.
VX_EXPORT int ALDBDeleteOld(void);
// Marks deleted the rows of one alarm (UTC times, type bit, message): 1 when a row was
// marked (the deletion tick is then set), else 0.
VX_EXPORT int ALDBDeleteMessage(const FILETIME* start, const FILETIME* ack, const FILETIME* norm,
                                int type, const char16_t* message);
// Synchronises the primary and secondary databases over the UTC period: 1 done.
VX_EXPORT int ALDBSync(FILETIME from, FILETIME to);
// 1 when the databases are in sync, -1 without a save connection.
VX_EXPORT int ALDBSyncStatus(void);
// Copies at most `count` tags to refresh after a synchronisation into `out`; how many.
VX_EXPORT int ALDBGetUpdateTags(CVar* out, int count);
// Close the thread's query connection, or the save connection, and open it anew: 1
// when open again.
VX_EXPORT int ALDBResetQuery(void);
VX_EXPORT int ALDBResetSave(void);

// ---- Alarm and event history files (the day files of the alarm folder) ----
// "alYYMMDD.alh": two header lines, then one record text per line; "evYYMMDD.evt": one
// event line per line. A record marked deleted begins with "xxx" (an event line with
// "x"); the readers deliver such lines like any other and their callers skip them. A
// handle belongs to its caller and to one thread at a time; the readers take no lock.

// The alarm file of the day (its calendar fields as they are: a local day is passed as a
// local FILETIME), positioned behind its two header lines; null in format 2 or when it
// cannot be opened. The last argument is ignored. Close it with ALCloseHistory.
VX_EXPORT void* ALOpenHistory(const FILETIME* day, int unused);
// The next chunk of whole lines into `buffer` (*length + 1 characters): *length gives
// the characters the buffer may take and becomes the number delivered. A full chunk is
// cut after its last line feed and the position moved back to the next line; at the end
// of the file the rest comes whole; in format 3 one line comes per call. 1 when
// characters were delivered, else 0. A 0 while the position is still below the file's
// length means the next line does not fit: call again with a larger buffer. A null
// handle, buffer or length, or a length below 1, gives 0 and writes nothing. The last
// argument is ignored. EVGetNextHistory is the same function.
VX_EXPORT int ALGetNextHistory(void* handle, char16_t* buffer, int* length, int unused);
// Moves to a byte position from the start; the new position, or -1 without a handle.
VX_EXPORT int ALSetPosHistory(void* handle, int position);
// The byte position the reads have consumed; -1 without a handle.
VX_EXPORT int ALGetPosHistory(void* handle);
// The file's length in bytes; -1 without a handle.
VX_EXPORT int ALGetFileLengthHistory(void* handle);
// The file's last write time as a FILETIME count (UTC); 0 without a handle.
VX_EXPORT uint64_t ALGetLastWriteTimeHistory(void* handle);
// Closes the file and frees the handle; a null handle is ignored.
VX_EXPORT void ALCloseHistory(void* handle);

// The days with files in the alarm folder, kind 1 alarm, 2 alarm or event, 3 event: two
// C-heap arrays the caller frees (free), the days at 00:00 from the file names and the
// sum of the sizes of each day's files; the number of days. Both null and 0 for another
// kind or when no day has a file. Two-digit years below 70 are 20xx, else 19xx.
VX_EXPORT int ALEVGetFilesInFolder(int kind, FILETIME** days, int** sizes);
// 1 when the day's alarm file (kind 1), alarm or event file (2) or event file (3) exists
// as a file, else 0.
VX_EXPORT int ALEVCheckRefresh(int kind, const SYSTEMTIME* date);
// For the day's alarm file (`alarm` not 0) or event file: 0 when it was last written
// after `since` (UTC), 1 when it was not or does not exist.
VX_EXPORT int ALEVCheckUpdate(int alarm, const SYSTEMTIME* date, const FILETIME* since);
// Marks deleted the first alarm record of the named file of the alarm folder with those
// UTC times, type bit and message (ignoring case): 1 when one was marked, else 0 (also
// while another program has the file open). With [Alarm] Format=1 the row of the alarm
// history database instead (ALDBDeleteMessage); with Format=2 nothing.
VX_EXPORT int ALDeleteMessage(const char16_t* file_name, const FILETIME* start,
                              const FILETIME* acknowledged, const FILETIME* normalised, int type,
                              const char16_t* message);

#ifdef __cplusplus
}

template <int N> class CPelString;
class CMyBuffer;
// The binary form of an alarm record (C++ linkage: it takes the runtime's stream): the
// version 5 (16-bit), StartTime (8 bytes), the byte 1, Tag (10 bytes), Message, the
// acknowledged and active bytes, Value (8-byte real), Group (16-bit), the low byte of
// Priority, Selection, Type and AckRequired (a byte each), NormTime and AckTime, User,
// Comment, UserFull, Station, PrevValue, Bias (32-bit), the low byte of AuxNumber, Key,
// AuxText, Priority (16-bit) and CustomText; little-endian, texts length-prefixed (UTF-16
// when `unicode` is not 0, else 8-bit), times UTC as they are. 1, or 0 for a null stream
// or item (nothing written).
VX_EXPORT int ALMergeAlarmMessage2(CMyBuffer* stream, const CAlarmItem* item, int unicode);
// Reads a binary record of version 0 to 5 from the stream's position into `item`; the
// fields a lower version lacks stay as the item held them. 1; 0 for a null argument or a
// truncated or corrupt stream (a read or a text length past the stream's capacity: the
// stream records no length of its own), and then `item` is unchanged (no text longer
// than the stream holds is allocated) and the position stands after the fields read
// whole.
VX_EXPORT int ALSplitAlarmMessage2(CMyBuffer* stream, CAlarmItem* item);
// The key of the item at position n into the caller's text, empty outside the list
// (C++ linkage: it takes the runtime's text type).
VX_EXPORT void ALGetAlarmKey(int n, CPelString<64>& out);
#endif

#endif
