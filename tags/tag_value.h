// CTagSettings and CTagValue: the settings record that every tag header carries and the
// value cell of one tag element, with the conversions between a cell and text that the
// tag list loader, the retentive store and the write road use. Callers hold RuntimeLock.
//
//   CTagValue cell;
//   cell.SetType(tag_type_text);
//   cell.SetFromText(u"Pump 4");   // more than 5 characters: a heap block of 7
#pragma once

#include "alarms/alr_info.h"
#include "exports/types.h"
#include "foundation/pel_string.h"

#include <cstdint>
#include <string_view>

// Type codes of headers and cells.
inline constexpr int tag_type_boolean = 0;
inline constexpr int tag_type_integer = 1;
inline constexpr int tag_type_real = 2;
inline constexpr int tag_type_text = 3;

class CMsgList;

class CTagSettings {
public:
    static constexpr uint32_t retentive_flag = 1u << 0;
    static constexpr uint32_t smoothing_flag = 1u << 3;
    // Characters of the unit, the terminator not counted.
    static constexpr int unit_length = 7;
    static constexpr int comm_reference_length = 1024;

    CTagSettings() = default;
    CTagSettings(const CTagSettings& other) { *this = other; }
    // Copies flag bits 0-15, the reals, the unit and both texts (by value).
    CTagSettings& operator=(const CTagSettings& other);

    // Stores at most 7 characters of the unit.
    void SetUnit(std::u16string_view unit);

    uint32_t flags = 0;
    double minimum = 0.0;
    double maximum = 0.0;
    double dead_band = 0.0;
    char16_t unit[unit_length + 1] = {};
    // Most tags have no start-up parameter and the rest a short one: the text lives on
    // the heap when there is one, so the header of every tag does not carry 64 characters.
    CPelString<1> startup_parameter;
    CPelString<1> comm_reference;
};

class CTagValue {
public:
    // Bits of `state_flags`.
    static constexpr uint32_t type_mask = 0x3;
    static constexpr uint32_t changed_flag = 1u << 2;
    static constexpr uint32_t watched_flag = 1u << 3;
    static constexpr uint32_t trace_writes_flag = 1u << 4;
    static constexpr uint32_t trended_flag = 1u << 5;
    static constexpr int trend_group_shift = 6;
    static constexpr uint32_t trend_group_mask = 0xFFFu << trend_group_shift;
    static constexpr uint32_t blocked_flag = 1u << 19;
    static constexpr uint32_t used_flag = 1u << 20;
    // The element is on the database's retentive pending list (kept with the list, so a
    // write to an element already waiting does not search the list).
    static constexpr uint32_t retentive_pending_flag = 1u << 21;
    static constexpr uint16_t quality_good = 192;
    // Longest text kept inside the cell.
    static constexpr int inline_text_length = 5;

    // A boolean 0 of good quality stamped with the current UTC time.
    CTagValue();
    CTagValue(const CTagValue&) = delete;
    CTagValue& operator=(const CTagValue&) = delete;
    // Releases a heap text and the alarm configuration.
    ~CTagValue();

    int Type() const { return static_cast<int>(state_flags & type_mask); }
    // Releases a heap text and resets the value to the zero of the new type.
    void SetType(int type);

    // The value as an integer: real truncated toward zero, text by its leading integer.
    int AsInteger() const;
    // The value as text, cut to maxChars characters; out holds maxChars+1 and is always
    // terminated at position maxChars (and after the text).
    void ToText(char16_t* out, int maxChars) const;
    // Stores the text converted to the cell's type (null is the empty text).
    void SetFromText(const char16_t* text);
    void SetFromText(std::u16string_view text);
    // Carries an element into a new cell: type, flags but the used mark and bit 18, the
    // event link, the retentive record, the history real, a deep copy of the alarm
    // configuration, the time stamp and the quality; the value starts at zero.
    void CopyFrom(const CTagValue& other);

    int32_t integer_value() const { return value_.integer; }
    double real_value() const { return value_.real; }
    std::u16string_view text_value() const;
    void set_integer_value(int32_t value) { value_.integer = value; }
    void set_real_value(double value) { value_.real = value; }

    // Gives the alarm-type records and the alarm configuration back to their pools.
    void ReleaseAlarmInfo();

    // The members are laid out in the order a write reaches them: everything a write
    // reads or stores comes in the first 56 bytes (one cache line in a header, see
    // TAGBASE), the alarm configuration and the history real after them.
    uint32_t state_flags = 0;
    uint16_t quality = quality_good;
    uint16_t on_screen_count = 0;
    FILETIME time_stamp = {};
    uint32_t event_link = 0;
    uint32_t retentive_record = 0;
    // The tasks' subscriptions to the element, made on the first one; owned by the cell.
    CMsgList* subscriptions = nullptr;

private:
    void release_text();
    void store_text(std::u16string_view text);

    // Text: a length, then the characters inside the cell or a heap block of length+1.
    int16_t text_length_ = 0;
    union {
        int32_t integer;
        double real;
        char16_t inline_text[inline_text_length + 1];
        char16_t* heap_text;
    } value_ = {};

public:
    double history_real = 0.0;
    CAlrInfo* alarm_info = nullptr;
};

// A new alarm configuration with the flags, reals and texts of `source` and a copy of
// its alarm-type records; null when a pool has no record left.
CAlrInfo* CopyAlarmInfo(const CAlrInfo& source);
