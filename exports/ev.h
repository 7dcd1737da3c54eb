// The EV family: the event record and its two forms (the line of the daily event files
// and the binary form of byte streams), the event types and security messages, the
// event settings with the watched tag elements, and the logger's switches.
//
//   CEventInformation event;             // a new record (see below for hosts)
//   event.Type = 5;  EVGenerateEvent(&event);
//
// The record takes its natural 64-bit layout (fields in the order below, 1544 bytes);
// the runtime checks the size where it defines it. A host sees `CEventInformation`
// through VXEventInformationLayout; the library's own definition (alarms/event_seams.h)
// has the same bytes, which a test compares field by field. A record a host passes in is
// read by this layout only: its texts are read in place (VXPelTextLayout of exports/al.h:
// `heap_text` when set, else `inline_text`). A host fills a new record with every byte 0
// but `Bias` 2147483647 (not set) and its texts inline (up to 63 characters) or through
// `heap_text` pointing at a terminated text of its own. A record an export fills
// (EVStringToEvent, EVStringToEvent2, EVSetEventMessage) must be the runtime's own
// CEventInformation (a C++ caller of alarms/event_seams.h): its texts get buffers that
// its destructor releases. EVGenerateEvent completes either kind.
#ifndef VOXTANE_EXPORTS_EV_H
#define VOXTANE_EXPORTS_EV_H

#include "exports/al.h"
#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// An event record as the library lays it out (1544 bytes). `table` belongs to the
// library's class; a host leaves it 0.
typedef struct VXEventInformationLayout {
    const void* table;
    int16_t Type;  // 1 Security System, 2 Display, 3 Recipe, 4 Report, 5 Custom Messages,
                   // 6 System Warning, 7 Tags Change, 8 Database
    uint16_t Aux;  // a second word only the binary form carries
    FILETIME Time; // UTC; 0 not set
    int32_t Bias;  // minutes, UTC = local time + bias; 2147483647 not set
    VXPelTextLayout Info;
    VXPelTextLayout User;
    VXPelTextLayout User_Full;
    VXPelTextLayout Message;
    VXPelTextLayout Value;
    VXPelTextLayout Prev_Value;
    VXPelTextLayout Station;
    VXPelTextLayout Comment;
    VXPelTextLayout Source;
    VXPelTextLayout CustomText; // custom fields joined by TAB
} VXEventInformationLayout;

#ifdef VOXTANE_BUILDING_LIBRARY
#ifdef __cplusplus
struct CEventInformation;
#endif
#else
#ifdef __cplusplus
struct CEventInformation : VXEventInformationLayout {};
#else
typedef struct VXEventInformationLayout CEventInformation;
#endif
#endif

// The smallest buffer EVEventToString writes into, terminator included.
#define EV_EVENT_LINE_MINIMUM 2052

// ---- The record and its line (no lock of their own) ----

// The version-3 line of the daily event files, terminated, without line end, into a
// buffer of at least EV_EVENT_LINE_MINIMUM characters; a longer line is cut to it. Each
// TAB, CR or LF inside a text is written as one blank, so a line is always one event.
VX_EXPORT void EVEventToString(const CEventInformation* event, char16_t* buffer);
// The same into a buffer of `size` characters (terminator included), the line cut to
// fit; the count of characters written, without the terminator (0 for a size below 1).
VX_EXPORT int EVEventToStringEx(const CEventInformation* event, char16_t* buffer, int size);
// Parses a line into the record (reset first); the text is left unchanged. The time
// comes back in UTC with Bias 0: an empty text gives time 0, a line without a bias field
// is taken as local time of this machine's zone at its date.
VX_EXPORT void EVStringToEvent(char16_t* text, CEventInformation* event);
// The name of event type 1..8 into the buffer (`size` counts the terminator; emptied
// first, cut to fit); returns the buffer.
VX_EXPORT char16_t* EVGetTypeName(int type, char16_t* buffer, int size);
// The type 1..8 whose name equals the text ignoring case; -1 for any other text. Holds
// RuntimeLock.
VX_EXPORT int EVGetTypeNumber(const char16_t* name);
// Security message 0..9 into the buffer (cut to fit, terminated): 0 "LogOn", 1 "LogOff",
// 2 "User blocked:", 3 "User unblocked:", 4 "Security Settings changed", 5 "Password
// changed [User: %s]", 6 "Password expired [User: %s]", 7 "User created:", 8 "User
// removed:", 9 "Invalid attempt to log:", any other number "Unknow message". Always 1.
VX_EXPORT int EVGetMessage(int number, char16_t* buffer, int size);
// Message := security message `number`, one blank and the text, at most 1023 characters
// together (the message gives way first).
VX_EXPORT void EVSetEventMessage(CEventInformation* event, int number, const char16_t* text);

// ---- The logger (each holds RuntimeLock) ----

// Completes the caller's record (time and bias when not set; user, full name and station
// when empty; the rewrites of company 80) and stores the event by [Alarm] Format: a line
// appended to the day's file "evYYMMDD.evt" of the alarm folder (plain, or scrambled
// with format 3), a row of the event database (format 1), nothing with format 2 (which
// traces and leaves user and station unfilled). Nothing at all happens when the logger,
// the event's type (1..7) or a disable tag reading non-zero says no. An append waits up
// to 500 ms for another writer's hold on the file. Texts the logger changes in a host's
// record are written inline when they fit 63 characters.
VX_EXPORT void EVGenerateEvent(CEventInformation* event);
// Asks the operator for a comment in the event comment dialog (over the "VIEWER"
// program's window, through the host's dialog handler: VXSetDialogHandler), puts it
// into a copy of the record, escaped (a line break as a backslash and n, a backslash as
// two), and logs that copy with EVGenerateEvent, also after a cancel (with an empty
// comment) or where no host shows dialogs. The caller's record is not changed.
VX_EXPORT void EVGenerateEventComment(CEventInformation* event);
// EVGenerateEvent of a new record of that type whose Message is the text.
VX_EXPORT void EVGenerateGeneralEvent(int type, const char16_t* text);
// The logger switch: 1 on, 0 off.
VX_EXPORT int EVIsEnabledEventLogger(void);
VX_EXPORT void EVSetEventLogger(int enabled);
// The switch of event type 1..7; 0 for any other number, which EVSetEventType ignores.
VX_EXPORT int EVIsEnabledEventType(int type);
VX_EXPORT void EVSetEventType(int type, int enabled);
// The disable-tag text into the buffer of `size` characters, cut to fit, terminated.
VX_EXPORT void EVGetDisable(char16_t* buffer, int size);
// Sets the disable-tag text and resolves it; an empty or unresolved text means none.
VX_EXPORT void EVSetDisable(const char16_t* text);

// ---- The event history database ----
// Used while [Alarm] Format is 1, through "EventHistory.xml" of the configuration folder.
// Columns: 0 type, 1 time (UTC), 2 info, 3 user, 4 full name, 5 message, 6 value, 7
// previous value, 8 station, 9 comment, 10 source, 11 deleted, 12..21 custom 1..10
// (named, not stored); names from [EventLogger] <key>, the key when absent, read at the
// first use after the start. The arrays stay valid for the library's life.

VX_EXPORT const char16_t* const* EVDBGetColumns(void);
// Value types: 0 boolean, 1 integer, 3 text, 5 time stamp.
VX_EXPORT const int32_t* EVDBGetColumnTypes(void);
// The ordinals 0..21.
VX_EXPORT const int32_t* EVDBGetColumnsArray(void);
// The key columns {0, 1, 2, 5}.
VX_EXPORT const int32_t* EVDBGetKeysArray(void);
// 12, the columns a row holds.
VX_EXPORT int EVDBGetNumberColumns(void);
// 4.
VX_EXPORT int EVDBGetNumberKeys(void);
// The configured name of column 0..21; an empty text for any other number.
VX_EXPORT const char16_t* EVDBGetColumn(int index);
// Each below returns 0 (EVDBSyncStatus -1) without a connection. EVDBQuery, EVDBNext and
// EVDBDeleteMessage work on the calling thread's own connection without a lock; the
// others hold RuntimeLock and use the save connection.

// Adds the event as a row (an empty text as one blank): 1 added. Sets the database tick.
VX_EXPORT int EVDBSaveEvent(const CEventInformation* event);
// Starts a query of the rows not marked deleted: of the type named (ignoring case; an
// empty name takes every type, an unknown one returns 0 and queries nothing), with
// times from `from` (after it when `strict`) up to `to` (before it when `strict` and no
// `from`), UTC, either null for no bound. `row_limit` above 0 takes that many, newest
// first. The number of rows, or a negative error of the database library.
VX_EXPORT int EVDBQuery(int unused, int unused_too, const char16_t* type_name, const FILETIME* from,
                        const FILETIME* to, int strict, int row_limit);
// The next row of the thread's query into the record (time in UTC, bias 0): 1, or 0
// after the last (which ends the query) and for a null record. A host's record gets
// every field through its layout: a text of up to 63 characters inline, a longer one in
// `heap_text`, a C-heap copy that the host releases with VXFree before it reuses the
// record.
VX_EXPORT int EVDBNext(CEventInformation* event);
// Marks deleted the rows of that time, type and message: 1 when one was (the deletion
// tick is then set), else 0.
VX_EXPORT int EVDBDeleteMessage(const FILETIME* time, int type, const char16_t* message);
// Deletes the rows older than [Alarm] FileLifeTime days before now (UTC); the number
// deleted, 0 for a lifetime of 0 or less.
VX_EXPORT int EVDBDeleteOld(void);
// Synchronises the primary and secondary databases over the UTC period: 1 done.
VX_EXPORT int EVDBSync(const FILETIME* start, const FILETIME* end);
// 1 when the databases are in sync, -1 without a save connection.
VX_EXPORT int EVDBSyncStatus(void);
// Copies at most `maximum` tags to refresh after a synchronisation into `out`; how many.
VX_EXPORT int EVDBGetUpdateTags(CVar* out, int maximum);
// Close the thread's query connection, or the save connection, and open it anew: 1
// when open again.
VX_EXPORT int EVDBResetQuery(void);
VX_EXPORT int EVDBResetSave(void);

// ---- The event settings and watched tag elements (each holds RuntimeLock) ----

// Reads "event.evt" of the application's configuration folder: 1 read, 0 not opened or
// not an event settings file.
VX_EXPORT int EVLoadEventSettings(void);
// Writes "event.evt" (a new file renamed over the old one); with `only_if_modified` set
// and nothing changed, 1 without writing. 1 written, 0 failed (the changes stay marked).
VX_EXPORT int EVSaveEventSettings(int only_if_modified);
// 1 when the element is watched for the reference's field code, else 0.
VX_EXPORT int EVIsEnabledTag(const CVar* tag);
// Adds (add non-zero) or removes the watch of the reference's field. Adding a watch that
// exists keeps its dead band and message.
VX_EXPORT void EVSetTag(const CVar* tag, int add, double dead_band, const char16_t* message);
// EVSetTag for each of `count` references, in order, under one hold of RuntimeLock.
VX_EXPORT void EVSetTagList(const CVar* tags, int add, const double* dead_bands,
                            const char16_t* const* messages, int count);
// With `tags` null: the number of watches. Else copies, from watch `start` on, at most
// `maximum` watches (reference, dead band, message) and returns the count copied. Each
// message buffer (null skips it) receives at most EV_TAG_MESSAGE_SIZE characters,
// terminator included; `dead_bands` may be null.
VX_EXPORT int EVGetTagList(int start, CVar* tags, double* dead_bands, char16_t** messages,
                           int maximum);
// Removes every watch of tag number `tag` (every watch for -1).
VX_EXPORT void EVRemoveTags(int tag);

// The size of each message buffer of EVGetTagList, terminator included.
#define EV_TAG_MESSAGE_SIZE 1024

// ---- Event history files (see the alarm history files of exports/al.h) ----
// The event file of the day, at its start; null in format 2 or when it cannot be
// opened. The EV readers are the AL ones under their event names.
VX_EXPORT void* EVOpenHistory(const FILETIME* day, int unused);
VX_EXPORT int EVGetNextHistory(void* handle, char16_t* buffer, int* length, int unused);
VX_EXPORT int EVSetPosHistory(void* handle, int position);
VX_EXPORT int EVGetPosHistory(void* handle);
VX_EXPORT int EVGetFileLengthHistory(void* handle);
VX_EXPORT uint64_t EVGetLastWriteTimeHistory(void* handle);
VX_EXPORT void EVCloseHistory(void* handle);
// Marks deleted the first event line of the named file of the alarm folder with that UTC
// time, type and message (ignoring case) by one "x" over its first character: 1 when one
// was marked, else 0. With Format=1 the rows of the event history database instead
// (EVDBDeleteMessage); with Format=2 nothing.
VX_EXPORT int EVDeleteMessage(const char16_t* file_name, const FILETIME* time, int type,
                              const char16_t* message);

#ifdef __cplusplus
}

// The binary form of byte streams (C++ linkage: they take the runtime's stream class).
class CMyBuffer;
// Appends the record's binary form (version 3); the third argument is not read.
VX_EXPORT void EVEventToString2(const CEventInformation* event, CMyBuffer* stream, int unused);
// Resets the record, then reads a binary form from the stream's position. A stream that
// ends early leaves the record partly read.
VX_EXPORT void EVStringToEvent2(CMyBuffer* stream, CEventInformation* event);
#endif

#endif
