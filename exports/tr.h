// The trend groups the trend program records: it hands each group, with its trended
// tags, to TRSetGroup; the library keeps its own copy for the life of the process. A
// host builds and frees these records without the library (plain members, defaulted
// copies); the library re-resolves each tag name into its reference when it copies a
// group in.
//
//   CTrendGroup group;
//   group.tags.push_back({0, u"TANK", u"Tank", u"", 1});
//   TRSetGroup(0, &group);
//   double level = TRReadDouble(0, 0, -1);
#ifndef VOXTANE_EXPORTS_TR_H
#define VOXTANE_EXPORTS_TR_H

#include "exports/types.h"

#ifdef __cplusplus
#include <map>
#include <string>
#include <vector>

// One trended tag of a group.
struct CTrendTagInfo {
    int32_t group_index = -1;   // 0-based index of the group that holds it
    std::u16string tag_name;    // the element's name as DBGetVarName writes it, upper case
    std::u16string column_name; // the tag's column in the group's table
    std::u16string third_text;  // the trend program's, copied as it is
    int32_t column_number = 0;  // the column's position, the time stamp being 0
    CVar tag_reference = {};    // resolved from the tag name when the library copies it
    int32_t value_type = 0;     // 0 boolean, 1 integer, 2 real, 3 text
    double last_value = 0.0;    // the value last stored in the database
};

// What a value of bad quality (quality 0) is replaced by; E is the value of the group's
// substitute expression, V the tag's value.
enum BadQualityMode : int32_t {
    bad_quality_max_plus = 1,   // the tag's Max field + E
    bad_quality_min_minus = 2,  // the tag's Min field - E
    bad_quality_expression = 3, // E
    bad_quality_mark = 4,       // reals -1.5e40, integers V (E is not evaluated)
    // any other: V + E
};

// The mark stored for a value of quality 0 in mode 4 and for a value that is not finite.
constexpr double trend_bad_value_mark = -1.5e40;

// One trend group.
struct CTrendGroup {
    std::u16string first_text; // the trend program's, copied
    int32_t first_integer = 0;
    int32_t second_integer = 0;
    int16_t short_integer = 0;
    std::u16string second_text;
    int32_t storage_kind = 0; // 0 history files, 1 database, 2 TOLVA, 3 QX historian
    int32_t third_integer = 0;
    int32_t fourth_integer = 0;
    FILETIME batch_start = {}; // UTC start of the running batch
    std::u16string batch_name; // upper case; empty when none runs
    std::vector<CTrendTagInfo> tags;
    int32_t reserved[4] = {}; // not copied
    int32_t BadQualityMode = 0;
    unsigned char substitute_expression[2048] = {}; // a block of MTCompile
    void* read_handle = nullptr;                    // database table opened for reading
    void* write_handle = nullptr;                   // database table opened for writing
    void* batch_handle = nullptr;                   // batch history table
    void* qx_handle = nullptr;                      // QX historian connection; not copied
};

// Copies the group into slot `index` (0-based), growing the table to index + 1 first;
// 1, or 0 for a negative index or a null group. The caller's handles become the slot's
// (a handle of the slot they replace is closed first): the caller gives them up.
VX_EXPORT int TRSetGroup(int index, const CTrendGroup* group);
// The number of slots of the group table.
VX_EXPORT int TRGetGroupCount();
// The trended tag's record inside the group table, null when the tag is not trended,
// not in the database or not among its group's tags (compared in upper case with the
// stored names). Records never move nor go before the library is unloaded; a re-set of
// its group may change its contents, so read it under RuntimeLock (VXDatabaseLock).
VX_EXPORT CTrendTagInfo* TRGetTagInfo(const char16_t* name);
// Sets each tag name of the database group, in upper case, to its 0-based position in
// `names` (not emptied first); 1 when the group has tags. The arguments between the
// index and the map are those of the file reader and are not read.
VX_EXPORT int TRDBGetTrendFileInfo(int index, const FILETIME* start, int backward, double hours,
                                   const FILETIME* back_offset, const char16_t* file_name,
                                   std::map<std::u16string, int>* names);

// Samples of one trended tag of a database group (`tag` as TRGetTagInfo gives it) over a
// window of `hours` from the UTC start (backward: ending `back_offset` 100-ns units before
// it) or over the named batch (a path names its last part), with the nearest sample just
// outside the window on each side; at most `maximum`, times in UTC, oldest first forward
// and newest first backward. 1 when at least one was delivered.
VX_EXPORT int TRDBGetSamples(TrendSample* samples, int* count, const FILETIME* start, int backward,
                             double hours, int maximum, const char16_t* batch,
                             const FILETIME* back_offset, const CTrendTagInfo* tag);

// ---- Trend history files (groups of storage kind 0) ----
// Times are UTC FILETIME counts; `backward` nonzero reads back in time from the start
// (less the back offset, in 100-ns units); a file name that is neither null nor empty
// reads that file. Each export admits one call at a time: a call made while another of
// the same export runs returns 0 at once. All give 1 when data was delivered.

// The tag columns of the group's file (kind 0; a relative name joined with the
// application folder) or of its database table (kind 1): each name in upper case set to
// its 0-based column in `names`, which is not emptied first. The group number is 1-based.
VX_EXPORT int TRGetTrendFileInfo2(int group, const FILETIME* start, int backward, double hours,
                                  const FILETIME* back_offset, const char16_t* file_name,
                                  std::map<std::u16string, int>* names);
// The same from the history files alone.
VX_EXPORT int TRGetTrendFileInfo(int group, const FILETIME* start, int backward, double hours,
                                 const FILETIME* back_offset, const char16_t* file_name,
                                 std::map<std::u16string, int>* names);

extern "C" {
#endif

// Samples of one trended tag by the storage kind of its group: at most `maximum`, oldest
// first forward and newest first backward. A file name reads backward from that file's
// last record (less the back offset); for a database group it names a batch.
VX_EXPORT int TRGetSamples2(TrendSample* samples, int* count, const char16_t* tag,
                            const FILETIME* start, int backward, double hours, int maximum,
                            const char16_t* file_name, const FILETIME* back_offset);
// The same with times in seconds since 1970 UTC and values as floats.
VX_EXPORT int TRGetSamples(TrendSampleSeconds* samples, int* count, const char16_t* tag, int start,
                           int backward, double hours, int maximum, const char16_t* file_name,
                           int back_offset_seconds);
// Rows of a group (1-based) by its storage kind; 0 without touching the count when the
// group is not in the table or a row holds fewer values than the group has tags.
// `boundary` (database groups) also returns the nearest rows just outside the window.
VX_EXPORT int TRGetRegisters2(TrendRow* rows, int* count, int group, const FILETIME* start,
                              int backward, double hours, int maximum, const char16_t* file_name,
                              const FILETIME* back_offset, int values_per_row, int boundary);
// Rows of a group from its history files; each row's values array takes the file's tag
// count.
VX_EXPORT int TRGetRegisters(TrendRow* rows, int* count, int group, const FILETIME* start,
                             int backward, double hours, int maximum, const char16_t* file_name,
                             const FILETIME* back_offset);
// Rows of the one history file named (required; relative names are joined with the
// application folder), without looking at other days. `unused` is not read. A row whose
// values pointer is null takes its time alone.
VX_EXPORT int TRGetBatchRegisters(TrendRow* rows, int* count, int unused, const FILETIME* start,
                                  int backward, double hours, int maximum,
                                  const char16_t* file_name, const FILETIME* back_offset);

// The storage kind of a group, -1 for an index outside the table.
VX_EXPORT int TRGetGroupFormat(int index);
// The number of tags of a group, -1 for an index outside the table.
VX_EXPORT int TRGetGroupBodyCount(int index);
// The value of the group's tag at `column` (0-based), substituted by the group's
// bad-quality mode when its quality is 0. The expression runs for `task` (-1: the task
// named "Trend"). An index or column outside the table gives 0 (0.0).
VX_EXPORT double TRReadDouble(int index, int column, int task);
VX_EXPORT int TRReadInt(int index, int column, int task);
// The tag's text into `buffer` (at most size - 1 characters and the terminator), or a
// constant empty text when the buffer is null, its size 0, or the index or column is
// outside the table. `unused` is not read.
VX_EXPORT const char16_t* TRReadString(int index, int column, char16_t* buffer, int size,
                                       int unused);

// ---- Trend database (groups of storage kind 1) ----

// The group's write (writing nonzero) or read table, opened when needed; null when the
// group is not a database group or the open fails.
VX_EXPORT void* TRDBGetHandle(int index, int writing);
// Appends a row of the group's tags now (UTC): 1 when added, 0 without a table. A value
// of quality 0 in mode 4, or one that is not finite, is stored as -1.5e40; an empty
// text as one blank. Each tag's last value becomes the number stored.
VX_EXPORT int TRDBAdd(int index);
// Deletes the rows older than `days` days (local time); the number deleted, 0 without a
// table.
VX_EXPORT int TRDBDeleteOld(int index, int days);
// Closes and reopens the group's open batch, write and read tables and closes its QX
// connection; never while another thread uses one of them.
VX_EXPORT void TRDBReset(int index);
// Copies up to `size` tag references of the group's write table into `tags`; the count.
VX_EXPORT int TRDBGetUpdateTags(int index, CVar* tags, int size);
// Synchronises the group's tables (and its batch table when open) over the UTC period:
// 1 done, 0 otherwise.
VX_EXPORT int TRSyncGroup(int index, FILETIME start, FILETIME end);
// 1 when the data table or the open batch table is synchronised, else the data table's
// state (0 without a batch table); -1 without a write table.
VX_EXPORT int TRSyncGroupStatus(int index);
// Rows of a database group as TRDBGetSamples reads samples, each row's values (one per
// tag) written into the array its `values` points to; the rows just outside the window
// only when `boundary` is nonzero.
VX_EXPORT int TRDBGetRegisters(TrendRow* rows, int* count, int index, const FILETIME* start,
                               int backward, double hours, int maximum, const char16_t* batch,
                               const FILETIME* back_offset, int boundary);

// Sends the tag at `column` of a QX historian group (storage kind 3) to its connection,
// opened on first need, with its quality and the given time (zero: the tag's own time
// stamp): the send's result; 0 for another kind of group, a column outside the group or
// a connection that cannot be opened.
VX_EXPORT int TRQXAdd(int index, int column, FILETIME time);

// ---- Batches ----

// Ends the group's running batch, then starts the named one now (UTC): the add's result;
// 0 for an empty name or without the batch or write table. A name given as a path is
// its last part; batch names are upper case.
VX_EXPORT int TRDBBatchStart(int index, const char16_t* name, const char16_t* description);
// Writes the running batch's end (UTC now): the number of rows updated; 0 when none runs.
VX_EXPORT int TRDBBatchEnd(int index);
// The UTC start and end of the named batch that is not deleted (a running batch ends at
// the UTC now): 1 when found.
VX_EXPORT int TRDBGetBatchInterval(int index, const char16_t* name, FILETIME* start, FILETIME* end);
// Database groups: marks the named batch deleted (the rows updated). File groups: deletes
// the ".hst" file the name gives when it lies inside the history folder (links and ".."
// resolved); else 0 and a trace line.
VX_EXPORT int TRBatchDelete(int index, const char16_t* name);
// 1 when the batch (database groups) or the file (others) exists.
VX_EXPORT int TRBatchExist(int index, const char16_t* name);

// The batch history table's eight column names ([Trend] of the application file), their
// type codes, their numbers 0 to 7 and its key columns 0, 1, 2.
VX_EXPORT const char16_t* const* TRDBGetBatchColumns(void);
VX_EXPORT const int32_t* TRDBGetBatchColumnTypes(void);
VX_EXPORT const int32_t* TRDBGetBatchColumnsArray(void);
VX_EXPORT const int32_t* TRDBGetBatchKeysArray(void);
VX_EXPORT int TRDBGetBatchNumberColumns(void);
VX_EXPORT int TRDBGetBatchNumberKeys(void);

#ifdef __cplusplus
}
#endif

#endif
