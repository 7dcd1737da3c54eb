// The VX family: the runtime interface. This header grows with the runtime; each
// export is implemented in the folder of its subsystem.
//
//   void* block = VXMallocExp(100);   // pooled block, at least 100 bytes
//   VXFreeExp(block);
#ifndef VOXTANE_EXPORTS_VX_H
#define VOXTANE_EXPORTS_VX_H

#include "exports/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pooled memory. Blocks of VXMallocExp / VXMallocAlrType go back through VXFreeExp /
// VXFreeAlrType; pooled records through the free export of their own type; VXFree is
// only for blocks of the C heap that the runtime handed to the caller.
VX_EXPORT void* VXMallocExp(int size);
VX_EXPORT void VXFreeExp(void* block);
VX_EXPORT void* VXMallocAlrType(int count);
VX_EXPORT void VXFreeAlrType(void* block);
VX_EXPORT CVoxMessage* VXMallocMessage(void);
VX_EXPORT void VXFreeMessage(CVoxMessage* message);
VX_EXPORT CMathValue* VXMallocMathValue(void);
VX_EXPORT void VXFreeMathValue(CMathValue* value);
VX_EXPORT CAlrInfo* VXMallocAlrInfo(void);
VX_EXPORT void VXFreeAlrInfo(CAlrInfo* info);
VX_EXPORT void VXFree(void* block);

// The host program's path, from which start-up derives the product folder; by default
// the running executable. A host that runs as a program of another product folder sets
// it before VXInitialize.
VX_EXPORT void VXSetHostExecutablePath(const char16_t* path);

// Start-up and shut-down. VXInitialize runs the start-up sequence once per process
// and always returns 1; VXTerminatingMainProcess closes the security context and the
// history database connections before the host ends.
VX_EXPORT int VXInitialize(void);
VX_EXPORT void VXTerminatingMainProcess(void);

// The cached INI engine. Sizes count characters; outputs are always terminated.
VX_EXPORT int VXGetPrivateProfileString(const char16_t* section, const char16_t* key,
                                        const char16_t* default_text, char16_t* buffer, int size,
                                        const char16_t* path);
VX_EXPORT int VXGetPrivateProfileInt(const char16_t* section, const char16_t* key,
                                     int default_value, const char16_t* path);
VX_EXPORT int VXGetPrivateProfileSection(const char16_t* section, char16_t* buffer, int size,
                                         const char16_t* path);
VX_EXPORT int VXWritePrivateProfileString(const char16_t* section, const char16_t* key,
                                          const char16_t* value, const char16_t* path);

// Diagnostic log: one entry in "Dump/Dump.txt" and one row in "Dump/MemoryLog.csv" of
// the web folder per call, unless [Dump] EnableDebugFile of the application file is 0.
// `full` 0 writes the message alone; `dump_file` may be null. The result means nothing.
VX_EXPORT int VXTraceDebugEx(const char16_t* message, const char16_t* dump_file, int full);
VX_EXPORT int VXTraceDebug(const char16_t* message);

// Dumps of the process on request. `exception_pointers` is the crash filter's record of
// the fault (null for none); `file_name` holds at least 260 characters and receives the
// dump's path (VXGenerateDumpFileEx uses a name already in it). Both return 1.
VX_EXPORT int VXGenerateDumpFile(void* exception_pointers, char16_t* file_name);
VX_EXPORT int VXGenerateDumpFileEx(void* exception_pointers, char16_t* file_name, int small);

// Counters of the connected web and thin clients that other programs keep here; a
// negative count is stored as 0.
VX_EXPORT int VXGetCurrentWebConnections(void);
VX_EXPORT void VXSetCurrentWebConnections(int count);
VX_EXPORT int VXGetCurrentThinClientConnections(void);
VX_EXPORT void VXSetCurrentThinClientConnections(int count);

// Dates and times. The date order (letters D, M and Y, e.g. "DMY"; only upper case is
// recognised) and separator (e.g. "/") are those of [International] of the program INI
// until VXSetOrderDateAndSeparator replaces them (each cut to 15 characters). Texts of
// local times hold no zone: a time alone lies on 1 January 1602. Kinds: 0 time, 1 date,
// 2 date, a blank and time. VXGetStrFromTime writes "high#low" ("%u#%u"), which
// VXGetTimeFromStr reads back exactly. VXGetDateFormat writes at most 11 characters.
// Results: 1, or 0 on failure (fallback texts and cleared outputs as each describes).
VX_EXPORT int VXGetOrderDateAndSeparator(char16_t* order, char16_t* separator, int size);
VX_EXPORT int VXSetOrderDateAndSeparator(const char16_t* order, const char16_t* separator,
                                         int unused);
VX_EXPORT int VXGetDateFormat(int with_day, int with_month, int with_year, char16_t* out,
                              int unused);
VX_EXPORT int VXGetDateFormated(int day, int month, int year, char16_t* out, int size);
VX_EXPORT int VXGetDateInFormat(const char16_t* text, int* day, int* month, int* year);
VX_EXPORT int VXGetTimeFromStr(const char16_t* text, FILETIME* time);
VX_EXPORT int VXGetStrFromTime(const FILETIME* time, char16_t* out, int size);
VX_EXPORT int VXGetLocalFileTimeFromStr(const char16_t* text, FILETIME* time, int kind);
VX_EXPORT int VXGetStrFromLocalFileTime(const FILETIME* time, char16_t* out, int size, int kind);

// Frees the calling thread's runtime context (its history queries, scratch records and
// script engines); the thread's next use of the runtime makes a fresh one.
VX_EXPORT void VXFreeThreadData(void);

// Trace and debug log. VXTrace writes one line to the log windows of the runtime and
// of the development environment (while a host collects them, VXEnableLog(1)) and to
// "CELog.TXT" of the product folder while the local log is on. The list exports copy
// whole lines, each followed by "\r\r\n", into a buffer of `size` characters; the
// remove exports then drop the lines handed out. Categories are numbered 0..13.
VX_EXPORT void VXTrace(const char16_t* text);
// A host's handler of trace lines. It sees each line as the logs receive it (with the
// date-time suffix while that is on), also the lines traced before start-up, on the
// thread that traces and while that thread holds the runtime's lock: it must not call
// back into the runtime. `line` is valid only during the call. VXSetTraceHandler
// installs the handler with the context passed to it; a null handler removes it.
typedef void (*VXTraceHandler)(const char16_t* line, void* context);
VX_EXPORT void VXSetTraceHandler(VXTraceHandler handler, void* context);
// A host's handler of the runtime's modal dialogs (the event comment dialog): it shows
// the dialog of the template, runs it through the calls of `run` (exports/types.h) on
// the calling thread, and returns the dialog's result (1 OK, 2 cancelled, -1 cannot
// show). `parent` is the window to centre on, or null. VXSetDialogHandler installs it
// with the context passed to it; a null handler removes it, and then every dialog
// answers -1 at once.
typedef intptr_t (*VXDialogHandler)(const VXDialogTemplate* dialog, const VXDialogRun* run,
                                    void* parent, void* context);
VX_EXPORT void VXSetDialogHandler(VXDialogHandler handler, void* context);
VX_EXPORT void VXEnableLog(int on);
VX_EXPORT void VXSetLogDebug(int category, int level);
VX_EXPORT int VXGetLogDebug(int category);
VX_EXPORT void VXInsertDateTimeLog(int on);
VX_EXPORT int VXIsDateTimeLog(void);
VX_EXPORT void VXGetListOfLogMessages(char16_t* buffer, int size);
VX_EXPORT void VXRemoveListOfLogMessages(void);
VX_EXPORT void VXGetListOfLogMessagesHalvet(char16_t* buffer, int size);
VX_EXPORT void VXRemoveListOfLogMessagesHalvet(void);
VX_EXPORT void VXEnableLocalLog(int on);
VX_EXPORT int VXIsLocalLogEnabled(void);
// Sets (on) or clears the tracing of every write of the tag element that the text
// names; a text that names no element changes nothing.
VX_EXPORT void VXSetLogTag(const char16_t* reference, int on);
// Shows the text in a box of the given type and returns the button pressed; on a blind
// device the text goes to the diagnostic log and the result is 1. The window and the
// caption are not used (the caption is the application's name).
VX_EXPORT int VXMessageBox(void* window, const char16_t* text, const char16_t* caption, int type);

// Task trace rings of the TCPServer, Trend and Alarm tasks and of the calling thread.
// VXTraceDataLogSaveFile writes them to a new owner-only UTF-16 file at `path` and
// empties them: with `full` 0 only the TCPServer ring, else all four. Nothing is
// written while [Dump] LogTasks is 0 or every ring is empty. VXTraceClearTaskLists
// empties the three task rings; VXTraceLogTaskIsEnable gives [Dump] LogTasks.
VX_EXPORT void VXTraceDataLogSaveFile(const char16_t* path, int full);
VX_EXPORT void VXTraceClearTaskLists(void);
VX_EXPORT int VXTraceLogTaskIsEnable(void);
// VXIsTCPServerEnabled always gives 1; VXSetTCPServer only stores the flag.
VX_EXPORT int VXIsTCPServerEnabled(void);
VX_EXPORT void VXSetTCPServer(int flag);
// Levels of a debug-log category (`sub_entry` -1) or of one of its sub-entries (0..4),
// in the runtime's and the development environment's log. VXTraceExt traces the text
// when the category is on, the sub-entry's level is not 0 and the level of sub-entry 4
// (Verbosity) is at least `level`.
VX_EXPORT void VXSetLogDebugExt(int category, int sub_entry, int level);
VX_EXPORT int VXGetLogDebugExt(int category, int sub_entry);
VX_EXPORT void VXTraceExt(int category, int sub_entry, int level, const char16_t* text);

// Settings and counters.
VX_EXPORT int VXGetTotalCount(void);
VX_EXPORT int VXGetAppCount(void);
VX_EXPORT int VXGetInternalCount(void);
VX_EXPORT int VXGetSoftPLCCount(void);
VX_EXPORT int VXGetBaseAppCount(void);
VX_EXPORT int VXGetVersion(void);
VX_EXPORT int VXIsBaseTagsEnabled(void);
VX_EXPORT int VXIsEnabledSoftPLC(void);
VX_EXPORT int VXGetInternalDatabaseSize(void);
VX_EXPORT int VXGetSoftPLCDatabaseSize(void);
VX_EXPORT int VXGetAppDatabaseSize(void);
VX_EXPORT int VXGetBaseDatabaseSize(void);
VX_EXPORT int VXGetRealDatabaseSize(void);
VX_EXPORT int VXGetNumAlarmInfo(void);
VX_EXPORT int VXGetNumAlarmType(void);
VX_EXPORT int VXGetMaxArray(void);
VX_EXPORT int VXGetMaxNumClass(void);
VX_EXPORT unsigned short VXGetCompanyID(void);
// The buffer must hold 260 characters; null (the buffer untouched) when the folder
// is longer than 259.
VX_EXPORT char16_t* VXGetNoVolatileFolder(char16_t* buffer);
VX_EXPORT void VXGetSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXGetMyAddressFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT int VXGetAuthTypeFromSmtpServer(void);
VX_EXPORT void VXGetSMTPUserFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXGetSMTPPassFromSmtpServer(char16_t* buffer, int size);
VX_EXPORT void VXSetPreviousScreen(const char16_t* screen);
VX_EXPORT int VXIsService(void);
VX_EXPORT int VXIsServiceRunning(void);
VX_EXPORT int VXIsAppForCE(void);

// Language resource libraries. VXGetFileLanguage writes the path "<product>LANGUAGE/"
// + [International] Language (trimmed, default "EN") + name + ".DLL" into the buffer,
// which must hold 260 characters (the empty text when the path cannot be composed or
// is longer than 259), and returns the buffer when that file exists, else null; the
// third argument is not read. VXGetCurrentLanguage writes the empty text and returns
// the buffer; null for a null buffer or a size below 1.
VX_EXPORT char16_t* VXGetFileLanguage(const char16_t* name, char16_t* buffer, void* reserved);
VX_EXPORT char16_t* VXGetCurrentLanguage(char16_t* buffer, int size);

// Translation. VXTranslate and VXTranslateEx need a size of 1 or more (a smaller size
// or a null buffer leaves the buffer untouched); every copy is cut to size-1
// characters and terminated. The option exports take no lock.
VX_EXPORT char16_t* VXTranslate(const char16_t* text, char16_t* buffer, int size);
VX_EXPORT int VXTranslateEx(int lcid, const char16_t* text, char16_t* buffer, int size);
VX_EXPORT int VXReadLegacyTranslationFile(const char16_t* path, const char16_t* column,
                                          int trim_spaces, int keep_original);
VX_EXPORT int VXGetTranslationInfo(char16_t* path, int path_size, char16_t* column, int column_size,
                                   int* trim_spaces, int* keep_original);
VX_EXPORT void VXSetIgnoreSpaceTranslate(int flag);
VX_EXPORT int VXGetIgnoreSpaceTranslate(void);
VX_EXPORT void VXSetKeepOriginalTranslate(int flag);
VX_EXPORT int VXGetKeepOriginalTranslate(void);
VX_EXPORT void VXSetResolveOrderTranslate(int flag);
VX_EXPORT int VXGetResolveOrderTranslate(void);
VX_EXPORT void VXSetAlrResolveOrderTranslate(int flag);
VX_EXPORT int VXGetAlrResolveOrderTranslate(void);
// Null sets the empty text.
VX_EXPORT void VXSetStartupColumnTranslate(const char16_t* column);
// `size` is the buffer's size: at most size-1 characters and a terminator are written.
VX_EXPORT char16_t* VXGetStartupColumnTranslate(char16_t* buffer, int size);

// Tag references. VXFindVar gives the header and value cell of the element (either out
// may be null), first following the pointer when `follow_indirect` is set. The message
// parameters of a reference are 64-bit on this platform and carry all of it:
// VXGetCVarParam gives back exactly what VXMakeCVarParam packed.
VX_EXPORT int VXFindVar(const CVar* var, TAGBASE** header, CTagValue** cell, int follow_indirect);
VX_EXPORT int VXGetIndirectVar(const CVar* var, CVar* pointer, CVar* target);
VX_EXPORT int VXGetIndex(const CVar* var);
VX_EXPORT int VXGetArrayVar(const CVar* var, CVar* element, CVar* index_tag);
VX_EXPORT void VXMakeCVarParam(const CVar* var, uintptr_t* word_part, intptr_t* long_part);
VX_EXPORT void VXGetCVarParam(CVar* var, uintptr_t word_part, intptr_t long_part);

// Tag reads. Every quality and time-stamp out may be null and is cleared first; a
// reference that does not resolve reads 0, 0.0 or the empty text with quality 0. A text
// read writes at most length-1 characters and the terminator. The "Unblock" forms see
// the live value of a blocked element and do not mark the tag used. The block forms read
// element i into slot i of each array (the quality and time-stamp arrays may be null).
VX_EXPORT int VXReadBool(const CVar* var);
VX_EXPORT int VXReadBoolExt(const CVar* var, unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT int VXReadBoolUnblock(const CVar* var, unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT int VXReadInt(const CVar* var);
VX_EXPORT int VXReadIntExt(const CVar* var, unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT int VXReadIntUnblock(const CVar* var, unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT void VXReadDouble(const CVar* var, double* value);
VX_EXPORT void VXReadDoubleExt(const CVar* var, double* value, unsigned short* quality,
                               FILETIME* time_stamp);
VX_EXPORT void VXReadDoubleUnblock(const CVar* var, double* value, unsigned short* quality,
                                   FILETIME* time_stamp);
VX_EXPORT char16_t* VXReadString(const CVar* var, char16_t* buffer, int length);
VX_EXPORT char16_t* VXReadStringExt(const CVar* var, char16_t* buffer, int length,
                                    unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT char16_t* VXReadStringUnblock(const CVar* var, char16_t* buffer, int length,
                                        unsigned short* quality, FILETIME* time_stamp);
VX_EXPORT void VXReadBoolBlock(const CVar* vars, int count, unsigned short* qualities,
                               FILETIME* time_stamps, int* values);
VX_EXPORT void VXReadIntBlock(const CVar* vars, int count, unsigned short* qualities,
                              FILETIME* time_stamps, int* values);
VX_EXPORT void VXReadDoubleBlock(const CVar* vars, int count, double* values,
                                 unsigned short* qualities, FILETIME* time_stamps);
VX_EXPORT void VXReadStringBlock(const CVar* vars, int count, char16_t** texts, int length,
                                 unsigned short* qualities, FILETIME* time_stamps);
// The type (0 boolean, 1 integer, 2 real, 3 text) of the element or of its field.
VX_EXPORT int VXTypeVar(const CVar* var);
VX_EXPORT void VXTypeVarBlock(const CVar* vars, int count, int* types);
VX_EXPORT unsigned short VXGetQuality(const CVar* var);
VX_EXPORT void VXGetTimeStamp(const CVar* var, FILETIME* time_stamp);
// The quality class (quality AND 192) and its text ("BAD", "UNCERTAIN",
// "IDS_QUALITY_NA", "GOOD"; the buffer holds 15 characters).
VX_EXPORT unsigned short VXCheckQuality(unsigned short quality);
VX_EXPORT void VXGetTextQuality(unsigned short quality, char16_t* text);
// The open-screen use count of an element.
VX_EXPORT void VXSetVarOnScreen(const CVar* var, int on);
VX_EXPORT int VXIsVarOnScreen(const CVar* var);
// Start-up parameter and alarm configuration texts. Every text out writes at most
// `length` characters, the terminator included.
VX_EXPORT void VXGetParamStartup(CTagSettings* settings, char16_t* text, int length);
VX_EXPORT void VXSetParamStartup(CTagSettings* settings, const char16_t* text);
VX_EXPORT CAlrInfo* VXGetAlrInfo(CTagValue* cell);
VX_EXPORT CAlrTypeRecord* VXGetAlrType(CTagValue* cell, int type_code);
VX_EXPORT void VXGetAlrRemoteAck(CTagValue* cell, char16_t* text, int length);
VX_EXPORT void VXSetAlrRemoteAck(CTagValue* cell, const char16_t* text);
VX_EXPORT void VXGetAlrDeviationSetpoint(CTagValue* cell, char16_t* text, int length);
VX_EXPORT void VXSetAlrDeviationSetpoint(CTagValue* cell, const char16_t* text);
VX_EXPORT void VXGetAlrTypeMessage(CTagValue* cell, int type_code, char16_t* text, int length);
VX_EXPORT void VXSetAlrTypeMessage(CTagValue* cell, int type_code, const char16_t* text);
VX_EXPORT void VXGetAlrTypeSelection(CTagValue* cell, int type_code, char16_t* text, int length);
VX_EXPORT void VXSetAlrTypeSelection(CTagValue* cell, int type_code, const char16_t* text);
// The CHANGED test of the expression language and the end of its watch.
VX_EXPORT int VXChangedVar(const CVar* var);
VX_EXPORT void VXTerminateChangedVar(void);
// Operands filled by VXGetVarCte.
VX_EXPORT int VXIsVarVC(const CTagOrConstant* operand);
VX_EXPORT CVar* VXGetVarVC(CTagOrConstant* operand);
VX_EXPORT void VXGetCteVC(const CTagOrConstant* operand, double* value);

// Tag writes. Input types: 0 boolean, 1 integer (both an int), 2 real (a double), 3 text
// (a UTF-16 text). Quality 192 is good; time stamps are UTC (a null time is the time of
// the write). The sender's low 16 bits are the writing task's number, -1 for none. A
// write that the element's protection, blocking or range refuses changes nothing (a
// value out of range leaves quality 64); no write reports a result.
VX_EXPORT void VXWriteExtEx(const CVar* var, int type, const void* value, unsigned short quality,
                            const FILETIME* time, int silent, int force, int sender);
VX_EXPORT void VXWriteExtEx2(const CVar* var, int type, const void* value, unsigned short quality,
                             const FILETIME* time, int silent, int force, int unused1, int unused2,
                             int sender, int unused3);
VX_EXPORT void VXWriteExt(const CVar* var, int type, const void* value, int silent, int force,
                          int sender);
VX_EXPORT void VXWriteBool(const CVar* var, int value, int sender);
VX_EXPORT void VXWriteInt(const CVar* var, int value, int sender);
VX_EXPORT void VXWriteDouble(const CVar* var, double value, int sender);
VX_EXPORT void VXWriteString(const CVar* var, const char16_t* text, int sender);
VX_EXPORT void VXWriteBoolEx(const CVar* var, int value, unsigned short quality,
                             const FILETIME* time, int sender);
VX_EXPORT void VXWriteIntEx(const CVar* var, int value, unsigned short quality,
                            const FILETIME* time, int sender);
VX_EXPORT void VXWriteDoubleEx(const CVar* var, double value, unsigned short quality,
                               const FILETIME* time, int sender);
VX_EXPORT void VXWriteStringEx(const CVar* var, const char16_t* text, unsigned short quality,
                               const FILETIME* time, int sender);
// One write per element i, in order, with values[i], qualities[i] and times[i].
VX_EXPORT void VXWriteBoolBlock(const CVar* vars, int count, const int* values,
                                const unsigned short* qualities, const FILETIME* times, int silent,
                                int force, int sender);
VX_EXPORT void VXWriteIntBlock(const CVar* vars, int count, const int* values,
                               const unsigned short* qualities, const FILETIME* times, int silent,
                               int force, int sender);
VX_EXPORT void VXWriteDoubleBlock(const CVar* vars, int count, const double* values,
                                  const unsigned short* qualities, const FILETIME* times,
                                  int silent, int force, int sender);
VX_EXPORT void VXWriteStringBlock(const CVar* vars, int count, const char16_t* const* texts,
                                  const unsigned short* qualities, const FILETIME* times,
                                  int silent, int force, int sender);
// Removes white space at both ends of the text, in place.
VX_EXPORT void VXTrimString(char16_t* text);

// Writes on behalf of a remote client: the user and station are the writer's for the
// one write (its trace line, the user-tag check, the event scripts) and empty after it.
VX_EXPORT void VXWriteBoolRemote(const CVar* var, int value, const char16_t* user,
                                 const char16_t* station, int sender);
VX_EXPORT void VXWriteIntRemote(const CVar* var, int value, const char16_t* user,
                                const char16_t* station, int sender);
VX_EXPORT void VXWriteDoubleRemote(const CVar* var, double value, const char16_t* user,
                                   const char16_t* station, int sender);
VX_EXPORT void VXWriteStringRemote(const CVar* var, const char16_t* text, const char16_t* user,
                                   const char16_t* station, int sender);
VX_EXPORT void VXWriteBoolRemoteEx(const CVar* var, int value, unsigned short quality,
                                   const FILETIME* time, const char16_t* user,
                                   const char16_t* station, int sender);
VX_EXPORT void VXWriteIntRemoteEx(const CVar* var, int value, unsigned short quality,
                                  const FILETIME* time, const char16_t* user,
                                  const char16_t* station, int sender);
VX_EXPORT void VXWriteDoubleRemoteEx(const CVar* var, double value, unsigned short quality,
                                     const FILETIME* time, const char16_t* user,
                                     const char16_t* station, int sender);
VX_EXPORT void VXWriteStringRemoteEx(const CVar* var, const char16_t* text, unsigned short quality,
                                     const FILETIME* time, const char16_t* user,
                                     const char16_t* station, int sender);
VX_EXPORT void VXWriteRemoteExtEx2(const CVar* var, int type, const void* value,
                                   unsigned short quality, const FILETIME* time,
                                   const char16_t* user, const char16_t* station, int silent,
                                   int force, int unused1, int unused2, int sender, int unused3);
// Only the quality or only the time stamp of an element: 1 when the element was found
// and the sender may set it (also when nothing changed), else 0.
VX_EXPORT int VXSetQualityExt(const CVar* var, int quality, int silent, int force, int sender);
VX_EXPORT int VXSetQuality(const CVar* var, int quality, int sender);
VX_EXPORT int VXSetTimeStampExt(const CVar* var, const FILETIME* time, int silent, int force,
                                int sender);
VX_EXPORT int VXSetTimeStamp(const CVar* var, const FILETIME* time, int sender);
// Holds RuntimeLock across several calls; the calls nest, and VXDatabaseUnlock of a
// thread that does not hold the lock does nothing.
VX_EXPORT void VXDatabaseLock(void);
VX_EXPORT void VXDatabaseUnlock(void);
// The current UTC time as a FILETIME, as the writes store it.
VX_EXPORT void VXGetCurrentFileTime(FILETIME* time);

// Screens and their mnemonics. A screen's mnemonic list is parsed when the screen is
// first added; adding it again keeps its mnemonics. Names ignore case, screen names a
// ".SCR" or ".SCC" extension, mnemonic names a leading "#".
VX_EXPORT int VXAddScreen(const char16_t* screen, const char16_t* mnemonics);
VX_EXPORT int VXRemoveScreen(const char16_t* screen);
VX_EXPORT int VXHasScreenListOfMneumonics(const char16_t* screen);
VX_EXPORT int VXGetMneumonicValue(const char16_t* mnemonic, const char16_t* screen,
                                  CMneumonicValue* value);
// An operand text (number, "#name:default" or a tag reference) as an operand; 0 only
// when a tag reference does not resolve.
VX_EXPORT int VXGetVarCte(CTagOrConstant* operand, const char16_t* text, const char16_t* screen);

// One periodic step of the host's timer: blink, clock and date tags, the retentive flush,
// the memory log and the periodic dumps. Does nothing while no tag database is open.
VX_EXPORT void VXExeFireBlink(void);

// Display units: a tag's display record, the shared records by unit name and the
// table's entries (numbered in the table's order, private per-tag entries included).
VX_EXPORT int VXGetVarDisplayUnitInfo(const CVar* var, CUnitInfo* info);
VX_EXPORT void VXSetVarDisplayUnitInfo(const CVar* var, const CUnitInfo* info);
VX_EXPORT int VXGetDisplayUnitInfo(const char16_t* unit, CUnitInfo* info);
VX_EXPORT void VXSetDisplayUnitInfo(const char16_t* unit, const CUnitInfo* info);
VX_EXPORT int VXGetSizeOfDisplayUnitTable(void);
VX_EXPORT int VXGetInfoOfDisplayInfoTable(int n, char16_t* name, int size, CUnitInfo* info);
// Decimal points by size of value: a positive threshold also sets its negative, a
// negative number of decimals removes the threshold; 6 decimals when none applies.
VX_EXPORT int VXSetNumberOfDecimalPoints(double threshold, int decimals);
VX_EXPORT int VXGetNumberOfDecimalPoints(double value);
VX_EXPORT void VXResetNumberOfDecimalPoints(void);
VX_EXPORT int VXFormatValueUsingDecimalPoints(double value, char16_t* buffer, int size,
                                              int default_decimals);
VX_EXPORT int VXGetSizeOfDecimalPointsTable(void);
VX_EXPORT int VXGetInfoOfDecimalPointsTable(int n, double* threshold, int* decimals);

// The task and executable registry. Task numbers are 0..63; -1 means none.
VX_EXPORT int VXTaskInit2(const char16_t* name, int identifier, int executable_id,
                          const char16_t* host_name);
VX_EXPORT int VXTaskInit(const char16_t* name, int identifier, int executable_id);
VX_EXPORT void VXTaskEnd(int task);
VX_EXPORT int VXGetNumTask(const char16_t* name);
VX_EXPORT int VXGetNumTaskScreen(void);
VX_EXPORT int VXGetNumTaskRecipe(void);
VX_EXPORT int VXGetNumTaskReport(void);
VX_EXPORT int VXGetNumTaskSched(void);
VX_EXPORT int VXExeInit2(const char16_t* name, void* window, int id, int kind, int flag,
                         const char16_t* host_name);
VX_EXPORT int VXExeInit(const char16_t* name, void* window, int id, int kind, int flag);
VX_EXPORT void VXExeEnd(int id);
VX_EXPORT void* VXExeGetHWnd(const char16_t* name);
VX_EXPORT void VXExePostMessage(const char16_t* name, unsigned int message, unsigned short wparam,
                                int lparam);
VX_EXPORT intptr_t VXExeSendMessage(const char16_t* name, unsigned int message,
                                    unsigned short wparam, int lparam);
VX_EXPORT void VXExePostMessageAllExe(unsigned int message, unsigned short wparam, int lparam);
// Asks the viewer to close (probe, then close requests); 1 when no viewer is left.
VX_EXPORT int CloseViewerWindow(void);

// A window of the host in the runtime's window table, for a host that plays a program
// the runtime reaches by messages (the "ALARM" program, say) and registers it with
// VXExeInit2. The handler runs on a thread the table starts for the window, one message
// at a time, with `context` as its first argument; its result is a sent message's
// result. For message 74 (copy data), lparam is the address of a VXCopyData record, valid
// while the handler runs. Null when the handler is null or the thread cannot start.
typedef intptr_t (*VXHostWindowHandler)(void* context, unsigned int message, uintptr_t wparam,
                                        intptr_t lparam);
VX_EXPORT void* VXCreateHostWindow(const char16_t* class_name, const char16_t* title,
                                   VXHostWindowHandler handler, void* context);
// Removes the window (waiting for a message its handler runs); 0 when the handle names
// no window.
VX_EXPORT int VXDestroyHostWindow(void* window);
// A further holder of the named memory block of that name (the texts of an object access
// to the viewer): its bytes and size, until VXCloseNamedMemory. Null when there is none.
VX_EXPORT void* VXOpenNamedMemory(const char16_t* name, unsigned char** bytes, int* size);
VX_EXPORT void VXCloseNamedMemory(void* holder);

// Task message queues. A 1434 message taken with VXGetMessage hands its payload to the
// caller, who releases it with VXFree.
VX_EXPORT void VXMakeMessage(CVoxMessage* message, int destination, int id,
                             unsigned short parameter, void* data, short insertion, void* window);
VX_EXPORT void VXMakeMessageEx(CVoxMessage* message, short destination, int id,
                               unsigned short parameter, void* data, short insertion, void* window,
                               int group_id);
VX_EXPORT int VXGenerateMessage(const CVoxMessage* message, int sender);
VX_EXPORT int VXGetNumMessages(int task);
VX_EXPORT int VXGetMessage(CVoxMessage* message, int task);
VX_EXPORT int VXPeekMessage(CVoxMessage* message, int task, int remove);
VX_EXPORT int VXGetMessageBlock(CVoxMessage* messages, int maximum, int task);
VX_EXPORT int VXFindMessage(const CVoxMessage* message, int task);
VX_EXPORT int VXIsValidMsg(const CVoxMessage* message);
VX_EXPORT intptr_t VXDefaultTaskProc(void* window, unsigned int message, uintptr_t wparam,
                                     intptr_t lparam);
VX_EXPORT void VXCleanMessageQueue(int task);
VX_EXPORT void VXCleanMessage(int task, int id);
VX_EXPORT void VXDelMessagesInTaskLParam(int task, void* data);
VX_EXPORT void VXRemoveMessageFromTaskMessageList(const CVoxMessage* message);
VX_EXPORT void VXSetCurrentGroupMessages(int task, int group_id);
VX_EXPORT int VXCheckGroupMessages(int task, int group_id);
VX_EXPORT int VXCleanGroupMessages(int task, int group_id);

// Tag-change subscriptions: add 1 subscribes, 0 unsubscribes; type 0 the value, 1 the
// value and the pointer and index tags, 2 the pointer and index tags only.
VX_EXPORT int VXPrepareEvent(int add, const CVar* var, const CVoxMessage* message, int type);
VX_EXPORT int VXPrepareEventBlock(int add, const CVar* vars, const CVoxMessage* messages, int count,
                                  int type);

// The location of a compile error as one line for the host's message ("- Main.scr
// (Screen Logic: While Open)"). `flag` must be 0; kinds: 0 a named source (database
// configuration file, "Viewer-RuntimeDesktop", "Security-<group>", any other name),
// 1 a screen (position -5, -3, -2, -1 or an object ID), 2 and 5 a document (position
// the line or row, column above 0 for rows), 3, 4, 6, 7 the global procedures, the
// startup, graphics and screen scripts (position the line). The error and tag texts may
// be null. The line is cut to size - 1 characters and terminated; 1 when one was given.
VX_EXPORT int VXGenerateFormatedMessage(int flag, const char16_t* source, unsigned kind,
                                        int position, int column, const char16_t* error_text,
                                        const char16_t* tag_text, char16_t* buffer, int size);

// Text expansion: every "{expression}" field of the source is replaced by its value as
// text, the result cut to size - 1 characters and terminated. Without the no-fill flag
// a value is filled with blanks to the width of its field; the mark flag shows a value
// of bad quality as "????????"; the translate flag translates the text before
// (ResolveOrderTranslate on) or after the expansion; decimals 0 or more format reals
// with that many decimals, else use-decimal-points the decimal-points table, else "%f";
// field marks give "{$$$expression:value$$$}". An unclosed "{" ends the text there.
// 0 when the source or the destination is null, else 1. The task and the screen (may be
// null) go to the execution of the fields.
VX_EXPORT int VXExecuteString(const char16_t* source, char16_t* destination, int size, int no_fill);
VX_EXPORT int VXExecuteString2(const char16_t* source, char16_t* destination, int size, int no_fill,
                               int mark_bad);
VX_EXPORT int VXExecuteString3(const char16_t* source, char16_t* destination, int size, int no_fill,
                               int mark_bad, int translate);
VX_EXPORT int VXExecuteStringExt(const char16_t* source, char16_t* destination, int size,
                                 int no_fill, int mark_bad, int translate, int task,
                                 const char16_t* screen);
VX_EXPORT int VXExecuteStringExt2(const char16_t* source, char16_t* destination, int size,
                                  int no_fill, int mark_bad, int translate, int task,
                                  const char16_t* screen, int use_decimal_points, int decimals,
                                  int field_marks);
// The tags read by the fields of the text, in field order (a tag read by several fields
// once per field), at most `maximum` of them; *count is their number. 0 when the text is
// null (*count untouched) or a field is not closed (*count counts what came before).
VX_EXPORT int VXGetVarsInStringExt(const char16_t* text, CVar* vars, int maximum, int* count,
                                   const char16_t* screen);
VX_EXPORT int VXGetVarsInString(const char16_t* text, CVar* vars, int maximum, int* count);

// Event scripts. Kind 0 runs the procedure on every change of the tag element the text
// names, kind 1 when the condition text becomes true, kind 2 when it becomes false; an
// empty procedure removes the script, a second registration of the element or of the
// condition (trimmed, ignoring case) updates it. 1 done, 0 refused (kind above 2, an
// empty text, a null procedure, a reference that does not resolve, a condition that
// does not compile or reads no tag). The info export clears the outputs given (buffers
// of size above 0), then gives item n in registration order: its kind, its text and its
// procedure, each cut to size - 1 characters; 1, else 0.
VX_EXPORT int VXSetGlobalProcedureEventScripts(int kind, const char16_t* text,
                                               const char16_t* procedure);
VX_EXPORT int VXGetSizeOfEventScriptsTable(void);
VX_EXPORT int VXGetInfoOfEventScriptsTable(int n, int* kind, char16_t* text, int text_size,
                                           char16_t* procedure, int procedure_size);

// The on-screen keyboard. VXShowVirtualKeyboard shows the configured keyboard for the
// window (x and y in its client coordinates) to edit `text` (`length` characters), with
// the range, unit and description of the tag when `var` names one (minimum and maximum
// 0 and 0 take the tag's range); the keyboard library's result, or 0 when none is shown.
// The options record may be null: hint, range and multi-line texts, then five words
// handed to the keyboard unchanged (the record holds pointers, so its words are
// pointer-sized here).
typedef struct CKeyboardOptions {
    const char16_t* hint;
    const char16_t* range;
    const char16_t* multi_line;
    uintptr_t words[5];
} CKeyboardOptions;
VX_EXPORT int VXShowVirtualKeyboard(void* window, const char16_t* keyboard_name, int standard_flag,
                                    char16_t* text, int length, int x, int y, int keyboard_type,
                                    const CVar* var, double minimum, double maximum,
                                    const CKeyboardOptions* options);

// Global procedures. VXReloadGlobalProcedures compiles "Config\scriptrt.rtgis" of the
// application folder again (under RuntimeLock), so that every thread's script engine
// restarts on it at its next use. VXPackGlobalProcedures joins `count` script files in
// their order into that file (with its map of the files and their start lines), as the
// development environment would; 1 when written, 0 when a file cannot be read or the
// runtime file cannot be written.
VX_EXPORT void VXReloadGlobalProcedures(void);
VX_EXPORT int VXPackGlobalProcedures(const char16_t* const* script_paths, int count);

// History databases, for hosts and tools that check an installation: opens for reading
// the table that the database configuration file `file` of the application's
// configuration folder names (no table is made) and gives its row count; -1 when the
// file, its database or its table cannot be opened (the reason is traced).
VX_EXPORT int VXCountDatabaseTableRows(const char16_t* file);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
#include <unordered_map>
#include <vector>

// The translation exports that fill collections have C++ linkage. Their text map is
// CTextMap (keys compared exactly, case-sensitive, each key once), their text array
// CTextArray and their text objects std::u16string.
using CTextMap = std::unordered_map<std::u16string, std::u16string>;
using CTextArray = std::vector<std::u16string>;

VX_EXPORT int VXReadLegacyTranslationFileCommon(const char16_t* path, const char16_t* column,
                                                int trim_spaces, int keep_original, int csv,
                                                CTextMap& map);
// `date_order` holds 4 characters and `separator` 2 (either may be null); `font_lines`
// may be null.
VX_EXPORT int VXReadTranslationFile(const char16_t* path, int lcid, int trim_spaces,
                                    int keep_original, CTextMap& map, char16_t* date_order,
                                    char16_t* separator, CTextArray* font_lines);
VX_EXPORT int VXGetTranslationFileList(CTextArray& files);
VX_EXPORT int VXGetColumnsFromLine(const std::u16string& line, CTextArray& fields,
                                   const std::u16string& delimiters);

// Trace rings fed with the bytes of a byte stream (from its start to its cursor; a null
// stream adds nothing): the calling thread's ring, and the TCPServer, Trend
// and Alarm rings of the task number.
class CMyBuffer;
VX_EXPORT void VXTraceTcpServerThreadBuffer(CMyBuffer* buffer);
VX_EXPORT void VXTraceDataLogTask(int task, const char16_t* label, CMyBuffer* buffer);
#endif

#endif
