// The conversions and stores of the tag write road (see write_steps.h).
#include "tags/write_steps.h"

#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_value.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Serves boolean and integer input alike. A null pointer counts as 0 and does not fail the write.
int32_t integer_input(const void* value) {
    return value != nullptr ? *static_cast<const int32_t*>(value) : 0;
}

double real_input(const void* value) {
    return value != nullptr ? *static_cast<const double*>(value) : 0.0;
}

// The view points into the caller's text and copies nothing, so it must not outlive that text.
std::u16string_view text_input(const void* value) {
    const auto* text = static_cast<const char16_t*>(value);
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// Step 1 of every store: the quality is always taken, and a new quality is a change.
CStoreResult take_quality(CTagValue& cell, uint16_t quality) {
    CStoreResult result;
    // Compared before the quality is overwritten. A new quality alone sets changed but not
    // value_changed.
    result.changed = cell.quality != quality;
    cell.quality = quality;
    return result;
}

// Only a moved value gets the new time: a write that changes nothing but the quality leaves the
// old time stamp in the cell.
void store_moved_value(CTagValue& cell, const FILETIME& time, CStoreResult& result) {
    cell.time_stamp = time;
    result.changed = true;
    result.value_changed = true;
}

// Both limits at 0 mean no range. 0 to 100 and -10 to 0 are ranges, while 0 to 0 cannot be
// expressed.
bool has_range(const CTagSettings& settings) {
    return settings.minimum != 0.0 || settings.maximum != 0.0;
}

// The range step for a value found outside: false when the value is refused. A value
// that goes on is capped first when capping is on.
template <class Value>
bool handle_out_of_range(CTagValue& cell, Value& value, Value capped, const CWriteOptions& options,
                         CStoreResult& result) {
    // Capping comes before the write test, so with both options on the capped value is stored
    // under the writer's own quality.
    if (options.cap_out_of_range != 0)
        value = capped;
    if (options.write_out_of_range != 0)
        return true;
    // Replaces the quality that take_quality has just stored. With capping on the capped value
    // still goes on; with both options off the value is refused, and the result still reports a
    // change.
    cell.quality = quality_out_of_range;
    result.changed = true;
    if (options.cap_out_of_range != 0)
        return true;
    result.refused = true;
    return false;
}

} // namespace

int32_t RealToInteger(double value) {
    return platform::real_to_int32(value);
}

// The format gives one digit before the point and six after it, so 100.00000001 becomes
// 1.000000e+02 and reads back as 100.
double ReduceToSevenDigits(double value) {
    // Infinities and NaN skip the trip through text.
    if (!std::isfinite(value))
        return value;
    return platform::text_to_double(platform::Format(u"%e", value));
}

// With true_above_zero set, -3 gives 0; without it, 1. Boolean input skips this test and keeps its
// number, so 5 stays 5.
int32_t ConvertToBoolean(int input_type, const void* value, int true_above_zero) {
    auto truth = [true_above_zero](double number) {
        return (true_above_zero != 0 ? number > 0 : number != 0) ? 1 : 0;
    };
    switch (input_type) {
    case write_input_boolean:
        return integer_input(value);
    case write_input_integer:
        return truth(integer_input(value));
    case write_input_real:
        return truth(real_input(value));
    case write_input_text:
        // Only the leading integer of a text counts: "0.5" is false, though the real 0.5 is true.
        return truth(platform::text_to_int(text_input(value)));
    default:
        return 0;
    }
}

int32_t ConvertToInteger(int input_type, const void* value) {
    switch (input_type) {
    case write_input_boolean:
    case write_input_integer:
        return integer_input(value);
    case write_input_real:
        return RealToInteger(real_input(value));
    case write_input_text:
        return platform::text_to_long(text_input(value));
    default:
        return 0;
    }
}

double ConvertToReal(int input_type, const void* value) {
    switch (input_type) {
    case write_input_boolean:
    case write_input_integer:
        return integer_input(value);
    case write_input_real:
        return real_input(value);
    case write_input_text:
        return platform::text_to_double(text_input(value));
    default:
        return 0.0;
    }
}

std::u16string WrittenValueText(int input_type, const void* value) {
    switch (input_type) {
    case write_input_boolean:
        return platform::Format(u"%d", integer_input(value));
    case write_input_integer:
        return platform::Format(u"%ld", integer_input(value));
    case write_input_real:
        return platform::Format(u"%f", real_input(value));
    case write_input_text:
        return std::u16string(text_input(value));
    default:
        return {};
    }
}

std::u16string ConvertToText(int input_type, const void* value) {
    std::u16string text = WrittenValueText(input_type, value);
    if (text.size() > write_text_limit)
        text.resize(write_text_limit);
    return text;
}

// Takes no settings, so range, dead band and smoothing do not apply. Numbers are compared, not
// truth: 5 over a stored 1 is a change.
CStoreResult StoreBool(CTagValue& cell, int32_t value, uint16_t quality, const FILETIME& time) {
    CStoreResult result = take_quality(cell, quality);
    if (value == cell.integer_value())
        return result;
    cell.set_integer_value(value);
    store_moved_value(cell, time, result);
    return result;
}

CStoreResult StoreText(CTagValue& cell, std::u16string_view value, uint16_t quality,
                       const FILETIME& time) {
    CStoreResult result = take_quality(cell, quality);
    if (value == cell.text_value())
        return result;
    cell.SetFromText(value);
    store_moved_value(cell, time, result);
    return result;
}

// Differences and sums are taken in 64 bits, so no step can overflow.
CStoreResult StoreInt(CTagValue& cell, const CTagSettings& settings, int32_t value,
                      uint16_t quality, const FILETIME& time, const CWriteOptions& options) {
    CStoreResult result = take_quality(cell, quality);
    const int64_t stored = cell.integer_value();
    // An unchanged value ends here, before the range step, so a stored value outside the range is
    // not judged again when it is rewritten.
    if (value == stored)
        return result;
    if (has_range(settings) && (value < settings.minimum || value > settings.maximum)) {
        int32_t capped = value;
        if (capped > settings.maximum)
            capped = RealToInteger(settings.maximum);
        if (capped < settings.minimum)
            capped = RealToInteger(settings.minimum);
        if (!handle_out_of_range(cell, value, capped, options, result))
            return result;
    }
    // A dead band below 1 holds no integer back (and the conversion is spared).
    if (settings.dead_band >= 1.0 && std::llabs(value - stored) < RealToInteger(settings.dead_band))
        return result;
    // The division drops the fraction: 10 stored and 13 written give 11. The mean lies between the
    // two, so it fits 32 bits again.
    if ((settings.flags & CTagSettings::smoothing_flag) != 0)
        value = static_cast<int32_t>((stored + value) / 2);
    // Capping or smoothing may lead back to the stored value: 10 stored and 11 written give 10,
    // which must not count as a moved value.
    if (value == stored)
        return result;
    cell.set_integer_value(value);
    store_moved_value(cell, time, result);
    return result;
}

CStoreResult StoreReal(CTagValue& cell, const CTagSettings& settings, double value,
                       uint16_t quality, const FILETIME& time, const CWriteOptions& options) {
    CStoreResult result = take_quality(cell, quality);
    const double stored = cell.real_value();
    if (value == stored)
        return result;
    if (has_range(settings)) {
        // Each reduction formats the number: only a ranged tag pays for them.
        const double reduced = ReduceToSevenDigits(value);
        // The limits are reduced like the value, so one that differs from a limit only beyond the
        // seventh digit is not out of range.
        const double reduced_minimum = ReduceToSevenDigits(settings.minimum);
        const double reduced_maximum = ReduceToSevenDigits(settings.maximum);
        if (reduced < reduced_minimum || reduced > reduced_maximum) {
            // The capped value is the limit as configured, not its reduced form.
            const double capped = reduced > reduced_maximum ? settings.maximum : settings.minimum;
            if (!handle_out_of_range(cell, value, capped, options, result))
                return result;
        }
    }
    // The distance is taken from the stored value, so small steps add up until they reach the
    // band. With a band of 0.5 and 10 stored, 10.4 is held back and 10.5 goes on.
    if (settings.dead_band > 0.0 && std::fabs(value - stored) < settings.dead_band)
        return result;
    // Repeated writes approach the input by halves: from 10, writing 20 twice stores 15, then
    // 17.5.
    if ((settings.flags & CTagSettings::smoothing_flag) != 0)
        value = (stored + value) * 0.5;
    if (value == stored)
        return result;
    cell.set_real_value(value);
    store_moved_value(cell, time, result);
    return result;
}
