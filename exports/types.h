// Records and conventions shared by every export family of libvoxtane.so.
// Texts are UTF-16 (`char16_t`); lengths and buffer sizes count characters.
//
//   FILETIME now;            // 100-ns intervals since 1601-01-01 UTC
//   CVar ref = {0};          // 10-byte reference to one tag element
#ifndef VOXTANE_EXPORTS_TYPES_H
#define VOXTANE_EXPORTS_TYPES_H

#ifdef __cplusplus
#include <cstdint>
#else
#include <stdint.h>
#include <uchar.h>
#endif

#define VX_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// Count of 100-nanosecond intervals since 1601-01-01 UTC, as two 32-bit halves.
typedef struct FILETIME {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
} FILETIME;

// A calendar date and time in fields, as the system's time record lays them out.
typedef struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek; // 0 Sunday
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} SYSTEMTIME;

// A dialog the library asks a host to show (the library draws nothing): its template,
// and the calls through which the host runs it. Positions and sizes are dialog units.
enum VXDialogControlKind {
    VX_DIALOG_LABEL = 0,
    VX_DIALOG_EDIT = 1,           // one line
    VX_DIALOG_MULTILINE_EDIT = 2, // CR LF between lines
    VX_DIALOG_DEFAULT_BUTTON = 3
};
typedef struct VXDialogControl {
    int32_t id;
    int32_t kind; // VXDialogControlKind
    int32_t x, y, width, height;
    const char16_t* text; // the text the template gives
    int32_t read_only;
    int32_t length_limit; // characters; 0 none
} VXDialogControl;
typedef struct VXDialogTemplate {
    int32_t id;
    const char16_t* caption;
    int32_t width, height;
    const char16_t* font;
    int32_t font_size;
    int32_t control_count;
    const VXDialogControl* controls;
} VXDialogTemplate;
// The running dialog: the host calls `initialise` once before it shows the dialog (the
// captions and texts may change then: read them back), reads and writes control texts by
// id (`get_text` copies at most size - 1 characters, terminated, and returns the length
// of the whole text), reports a touch on a control, and ends the run with `ok` (1: the
// dialog closes; 0: it stays open, as after a refused entry) or `cancel`. The host's
// result is the dialog's: 1 after OK, 2 after a cancel, -1 when it cannot show dialogs.
typedef struct VXDialogRun {
    void* run;
    void (*initialise)(void* run);
    const char16_t* (*caption)(void* run);
    int (*get_text)(void* run, int id, char16_t* buffer, int size);
    void (*set_text)(void* run, int id, const char16_t* text);
    void (*touch)(void* run, int id);
    int (*ok)(void* run);
    void (*cancel)(void* run);
} VXDialogRun;

// Reference to one tag element: 10 bytes, little-endian, no padding.
typedef struct CVar {
    uint16_t tag;    // 1-based tag number, 0 none
    int16_t index;   // <= 0: literal index negated; > 0: number of the index tag
    uint16_t member; // low 13 bits: 1-based class member number
    uint8_t field;   // 0 the value, 1..78 a tag field
    uint8_t flags;   // bit 0: indirect
    uint16_t offset; // low 10 bits: added to a tag-valued index
} CVar;

// The copy-data record of window message 74: a code (the viewer's request kind), a byte
// count and the bytes.
typedef struct VXCopyData {
    uintptr_t code;
    unsigned int size;
    void* data;
} VXCopyData;

// How a tag's value is shown: value / divisor + addend, with a unit text of at most 7
// characters. A new record is the empty text, divisor 1.0 and addend 0.0.
typedef struct CUnitInfo {
    char16_t unit[8];
    double divisor;
    double addend;
} CUnitInfo;

// Records whose layout belongs to a subsystem; hosts hold them by pointer (the tag
// header, value cell, settings, mnemonic value and operand records are declared below).
// The message record of the task queues. CVoxMessage arrays passed to the exports have
// a stride of sizeof(CVoxMessage) as compiled here (the record holds pointers).
typedef struct CVoxMessage {
    int16_t destination;   // task number 0..63 of the receiving task
    uint16_t sender;       // low 8 bits of the sender word; 255 for none or after a merge
    int32_t id;            // message id, 1024..2025
    uint16_t parameter;    // chosen by the maker of the message
    uint16_t reserved1;    // zero in made messages
    void* data;            // chosen by the maker; the value payload of id 1434
    int16_t insertion;     // where a new message goes in the queue (1, 2, 999, other)
    uint16_t reserved2;    // zero in made messages
    void* window;          // window of the receiving program, or null
    int32_t changed_field; // 0 for a value change, else the code of the changed field
    int32_t group_id;      // subscription group of the receiving task, 0 none
} CVoxMessage;
// The value record of the expression engine (stack values, call arguments, results),
// 2088 bytes. Pooled records (VXMallocMathValue) are raw memory, so whoever makes a
// value sets its type, payload and quality.
typedef struct CMathValue {
    int32_t type; // 1 integer, 2 real, 3 text, -1 no value, 0 cleared
    union {
        int32_t integer;
        double real;
        char16_t text[1026]; // at most 1025 characters and the terminator
    } payload;
    // State of a FOR step, kept in the value by the FOR step and the worksheet runner.
    int32_t first_pass;
    int32_t loop_ended;
    CVar loop_variable;
    uint16_t quality; // 192 good; only the class bits 6-7 are judged
} CMathValue;

// One sample of a trended tag as the trend history readers give it: the UTC time and
// the value (-1.5e40 marks a value of bad quality or one that is not finite).
typedef struct TrendSample {
    FILETIME time;
    double value;
} TrendSample;

// One row of a trend group: the UTC time and the caller's array of values, one per tag
// of the group.
typedef struct TrendRow {
    FILETIME time;
    double* values;
} TrendRow;

// One sample in the older form of TRGetSamples: seconds since 1970 UTC (32-bit, as the
// form has it) and the value as a 32-bit float; 8 bytes.
typedef struct TrendSampleSeconds {
    int32_t time;
    float value;
} TrendSampleSeconds;

#ifdef __cplusplus
}
class CAlrInfo;
class TAGBASE;
class CTagValue;
class CTagSettings;
class CMneumonicValue;
class CTagOrConstant;
struct CAlrTypeRecord;
static_assert(sizeof(FILETIME) == 8, "FILETIME is 8 bytes");
static_assert(sizeof(CVar) == 10, "CVar is 10 packed bytes");
static_assert(sizeof(TrendSampleSeconds) == 8, "TrendSampleSeconds is 8 bytes");
#else
typedef struct CAlrInfo CAlrInfo;
typedef struct TAGBASE TAGBASE;
typedef struct CTagValue CTagValue;
typedef struct CTagSettings CTagSettings;
typedef struct CMneumonicValue CMneumonicValue;
typedef struct CTagOrConstant CTagOrConstant;
typedef struct CAlrTypeRecord CAlrTypeRecord;
#endif

#endif
