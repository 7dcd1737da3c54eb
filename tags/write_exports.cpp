// The tag write exports: VXWriteExtEx and its shells, the block writes and
// VXTrimString. Every write runs the one road of tag_write.cpp under RuntimeLock.
#include "exports/vx.h"
#include "foundation/export_guard.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "tags/tag_value.h"
#include "tags/tag_write.h"
#include "tags/write_steps.h"

#include <algorithm>
#include <type_traits>

namespace {

// A null time means the moment of the write.
FILETIME time_or_now(const FILETIME* time) {
    return time != nullptr ? *time : platform::system_time_as_filetime();
}

// The last step before WriteTag for the single and the block writes alike. A null var is dropped
// before it is dereferenced, and silent and force count as set for every non-zero value.
void write_with(const CVar* var, int type, const void* value, unsigned short quality,
                const FILETIME* time, int silent, int force, int sender) {
    if (var == nullptr)
        return;
    WriteTag(
        CTagWrite{*var, type, value, quality, time_or_now(time), silent != 0, force != 0, sender});
}

// Each element makes its own run_locked_void call, so the block is not one indivisible write:
// another thread may get in between two elements. A count of zero or less writes nothing.
template <class Value>
void write_block(const char16_t* name, const CVar* vars, int count, const Value* values,
                 const unsigned short* qualities, const FILETIME* times, int silent, int force,
                 int sender, int type) {
    // One missing array drops the whole block. A null times is no request for the current time
    // here, unlike the null time of a single write.
    if (vars == nullptr || values == nullptr || qualities == nullptr || times == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        const void* value = &values[i];
        // For texts Value is itself a pointer, and the element is what the conversions expect.
        // Without this they would get the address of the array entry and read the pointer's bytes
        // as characters. Integers and reals are passed by address.
        if constexpr (std::is_pointer_v<Value>)
            value = values[i];
        run_locked_void(name, [&] {
            write_with(&vars[i], type, value, qualities[i], &times[i], silent, force, sender);
        });
    }
}

} // namespace

// The other single-value exports end here. The type must match what value points to: int32_t for
// boolean and integer input, double for real, zero-terminated text for text.
VX_EXPORT void VXWriteExtEx(const CVar* var, int type, const void* value, unsigned short quality,
                            const FILETIME* time, int silent, int force, int sender) {
    run_locked_void(u"VXWriteExtEx",
                    [&] { write_with(var, type, value, quality, time, silent, force, sender); });
}

// The sender is the tenth argument, between unused ones, so forwarding by position has to skip two
// before it and one after.
VX_EXPORT void VXWriteExtEx2(const CVar* var, int type, const void* value, unsigned short quality,
                             const FILETIME* time, int silent, int force, int /*unused1*/,
                             int /*unused2*/, int sender, int /*unused3*/) {
    VXWriteExtEx(var, type, value, quality, time, silent, force, sender);
}

// The time is read before VXWriteExtEx is entered, so a write that waits for the lock carries the
// time of the call, not that of the store.
VX_EXPORT void VXWriteExt(const CVar* var, int type, const void* value, int silent, int force,
                          int sender) {
    const FILETIME now = platform::system_time_as_filetime();
    VXWriteExtEx(var, type, value, CTagValue::quality_good, &now, silent, force, sender);
}

// The address of the parameter is good only until this call returns.
VX_EXPORT void VXWriteBool(const CVar* var, int value, int sender) {
    VXWriteExt(var, write_input_boolean, &value, 0, 0, sender);
}

VX_EXPORT void VXWriteInt(const CVar* var, int value, int sender) {
    VXWriteExt(var, write_input_integer, &value, 0, 0, sender);
}

// Real input is read back as a double, so this type code may not be paired with the address of an
// int.
VX_EXPORT void VXWriteDouble(const CVar* var, double value, int sender) {
    VXWriteExt(var, write_input_real, &value, 0, 0, sender);
}

// The text pointer goes on as it is, without taking its address. The conversions in
// write_steps.cpp read a null one as empty text.
VX_EXPORT void VXWriteString(const CVar* var, const char16_t* text, int sender) {
    VXWriteExt(var, write_input_text, text, 0, 0, sender);
}

// The caller's quality and time replace the defaults of VXWriteBool. A null time is allowed and is
// filled in by time_or_now.
VX_EXPORT void VXWriteBoolEx(const CVar* var, int value, unsigned short quality,
                             const FILETIME* time, int sender) {
    VXWriteExtEx(var, write_input_boolean, &value, quality, time, 0, 0, sender);
}

VX_EXPORT void VXWriteIntEx(const CVar* var, int value, unsigned short quality,
                            const FILETIME* time, int sender) {
    VXWriteExtEx(var, write_input_integer, &value, quality, time, 0, 0, sender);
}

VX_EXPORT void VXWriteDoubleEx(const CVar* var, double value, unsigned short quality,
                               const FILETIME* time, int sender) {
    VXWriteExtEx(var, write_input_real, &value, quality, time, 0, 0, sender);
}

VX_EXPORT void VXWriteStringEx(const CVar* var, const char16_t* text, unsigned short quality,
                               const FILETIME* time, int sender) {
    VXWriteExtEx(var, write_input_text, text, quality, time, 0, 0, sender);
}

// Booleans come as int, so this makes the same template instance as the integer block. Only the
// type code passed last tells the two apart.
VX_EXPORT void VXWriteBoolBlock(const CVar* vars, int count, const int* values,
                                const unsigned short* qualities, const FILETIME* times, int silent,
                                int force, int sender) {
    write_block(u"VXWriteBoolBlock", vars, count, values, qualities, times, silent, force, sender,
                write_input_boolean);
}

VX_EXPORT void VXWriteIntBlock(const CVar* vars, int count, const int* values,
                               const unsigned short* qualities, const FILETIME* times, int silent,
                               int force, int sender) {
    write_block(u"VXWriteIntBlock", vars, count, values, qualities, times, silent, force, sender,
                write_input_integer);
}

VX_EXPORT void VXWriteDoubleBlock(const CVar* vars, int count, const double* values,
                                  const unsigned short* qualities, const FILETIME* times,
                                  int silent, int force, int sender) {
    write_block(u"VXWriteDoubleBlock", vars, count, values, qualities, times, silent, force, sender,
                write_input_real);
}

VX_EXPORT void VXWriteStringBlock(const CVar* vars, int count, const char16_t* const* texts,
                                  const unsigned short* qualities, const FILETIME* times,
                                  int silent, int force, int sender) {
    write_block(u"VXWriteStringBlock", vars, count, texts, qualities, times, silent, force, sender,
                write_input_text);
}

// Works in place in the caller's buffer, which must be writable. The result is never longer than
// the input, so the terminator fits.
VX_EXPORT void VXTrimString(char16_t* text) {
    run_guarded_void(u"VXTrimString", [&] {
        if (text == nullptr || text[0] == 0)
            return;
        const size_t length = platform::wide_length(text);
        size_t first = 0;
        while (first < length && platform::is_wide_space(text[first]))
            ++first;
        size_t end = length;
        // Stopping at first covers a text of nothing but spaces: first has reached length, end
        // stays equal to it, and the text becomes empty.
        while (end > first && platform::is_wide_space(text[end - 1]))
            --end;
        // For two spaces, "ab" and one space, first is 2 and end is 4: two characters move to the
        // front and the terminator goes to index 2.
        std::copy(text + first, text + end, text);
        text[end - first] = 0;
    });
}
