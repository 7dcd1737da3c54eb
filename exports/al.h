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
// C++ caller of alarms/alarm_item.h): its texts get heap buffers that its destructor
// releases; a host that knows only the layout reads copies through ALGetAlarmItemSafe.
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

#ifdef __cplusplus
}

template <int N> class CPelString;
// The key of the item at position n into the caller's text, empty outside the list
// (C++ linkage: it takes the runtime's text type).
VX_EXPORT void ALGetAlarmKey(int n, CPelString<64>& out);
#endif

#endif
