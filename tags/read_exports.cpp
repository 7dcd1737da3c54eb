// The exports of the tag read interface: typed, block and field reads, type, quality
// and time stamp, the on-screen counts, the start-up parameter, the alarm configuration
// texts of a value cell, the CHANGED test and the operand accessors. Each single read
// holds RuntimeLock; the block forms are sequences of single reads.
#include "exports/vx.h"

#include "alarms/alarm_type_record.h"
#include "foundation/export_guard.h"
#include "platform/text.h"
#include "tags/mneumonic_value.h"
#include "tags/tag_field_seams.h"
#include "tags/tag_read.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"

#include <algorithm>

namespace {

// A null pointer becomes an empty view, so the result can be searched or copied without a further
// test.
std::u16string_view text_of(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text, platform::wide_length(text))
                           : std::u16string_view();
}

// Clears the buffer and copies at most length-1 characters and the terminator.
void copy_out(std::u16string_view text, char16_t* out, int length) {
    // The length counts the terminator: 15 leaves room for 14 characters, and 1 writes only the
    // terminator. Zero must be turned away here, because length - 1 would turn into a huge size_t.
    if (out == nullptr || length < 1)
        return;
    const size_t kept = std::min(text.size(), static_cast<size_t>(length - 1));
    std::copy_n(text.data(), kept, out);
    out[kept] = 0;
}

void clear_outs(unsigned short* quality, FILETIME* time_stamp) {
    if (quality != nullptr)
        *quality = 0;
    if (time_stamp != nullptr)
        *time_stamp = FILETIME{};
}

// Shared frame of the typed reads. The result type is that of the callback; the expression inside
// decltype is not evaluated, so a null var is not dereferenced there. Because Result{} must be a
// value, a callback cannot return void.
template <class Read>
auto read_locked(const char16_t* name, const CVar* var, unsigned short* quality,
                 FILETIME* time_stamp, Read&& read) {
    using Result = decltype(read(*var));
    return run_locked(name, Result{}, [&]() -> Result {
        // Both outs are zeroed before the reference is looked at, so a null var yields a zero
        // value, zero quality and a zero time instead of leftovers from an earlier call.
        clear_outs(quality, time_stamp);
        return var != nullptr ? read(*var) : Result{};
    });
}

// The count of open-screen uses of the element, with its pointer and index tag.
void count_on_screen(const CVar& var, bool on) {
    CVoxDatabase* database = OpenTagDatabase();
    if (database == nullptr)
        return;
    // Works on a copy, so the caller's reference keeps its pointer and index form.
    CVar element = var;
    // If the pointer cannot be followed, or leads to tag 0, the count goes to the reference with
    // its indirect flag removed instead of being lost.
    if ((var.flags & var_indirect_flag) != 0 &&
        (!GetIndirectVar(var, *database, nullptr, &element) || element.tag == 0)) {
        element = var;
        element.flags = static_cast<uint8_t>(element.flags & ~var_indirect_flag);
    }
    CVar index_tag{};
    // The element is passed as a temporary copy because the same variable also receives the
    // result. The index tag is counted by a recursive call, so an index tag that is itself
    // indirect or indexed is followed in the same way.
    if (element.index > 0 && GetArrayVar(CVar(element), element, index_tag))
        count_on_screen(index_tag, on);
    CResolvedElement resolved;
    if (!ResolveElement(element, *database, resolved))
        return;
    // The counter is 16 bits wide and unsigned. An off without an earlier on leaves it at 0, where
    // a plain decrement would wrap to 65535.
    uint16_t& count = resolved.cell->on_screen_count;
    if (on)
        ++count;
    else if (count > 0)
        --count;
}

// Finds the first record whose low flag byte equals the code: flags of 0x0102 match code 2. A code
// outside 0..255 matches nothing. The result points into the cell's own array, so the setters
// below change the live configuration through it.
CAlrTypeRecord* alarm_type_of(CTagValue* cell, int type_code) {
    if (cell == nullptr || cell->alarm_info == nullptr)
        return nullptr;
    auto* records = static_cast<CAlrTypeRecord*>(cell->alarm_info->alarm_types);
    const int count = cell->alarm_info->AlarmTypeCount();
    // The array pointer is tested in the loop condition, so a count without an array ends the loop
    // at once.
    for (int i = 0; records != nullptr && i < count; ++i)
        if (static_cast<int>(records[i].flags & 0xFF) == type_code)
            return &records[i];
    return nullptr;
}

} // namespace

extern "C" {

VX_EXPORT int VXReadBoolExt(const CVar* var, unsigned short* quality, FILETIME* time_stamp) {
    // The two outs are passed twice on purpose: read_locked clears them, then ReadBoolValue
    // receives the same pointers to fill.
    return read_locked(u"VXReadBoolExt", var, quality, time_stamp, [&](const CVar& v) {
        return ReadBoolValue(v, quality, time_stamp, read_normal);
    });
}

VX_EXPORT int VXReadBool(const CVar* var) {
    return VXReadBoolExt(var, nullptr, nullptr);
}

VX_EXPORT int VXReadBoolUnblock(const CVar* var, unsigned short* quality, FILETIME* time_stamp) {
    // Differs from VXReadBoolExt only in the read mode; the null handling and the clearing of the
    // outs are shared through read_locked.
    return read_locked(u"VXReadBoolUnblock", var, quality, time_stamp, [&](const CVar& v) {
        return ReadBoolValue(v, quality, time_stamp, read_unblocked);
    });
}

VX_EXPORT int VXReadIntExt(const CVar* var, unsigned short* quality, FILETIME* time_stamp) {
    // A null var reads as 0, which a caller can tell from a real 0 only by the quality, and that
    // is 0 as well.
    return read_locked(u"VXReadIntExt", var, quality, time_stamp, [&](const CVar& v) {
        return ReadIntValue(v, quality, time_stamp, read_normal);
    });
}

VX_EXPORT int VXReadInt(const CVar* var) {
    return VXReadIntExt(var, nullptr, nullptr);
}

VX_EXPORT int VXReadIntUnblock(const CVar* var, unsigned short* quality, FILETIME* time_stamp) {
    return read_locked(u"VXReadIntUnblock", var, quality, time_stamp, [&](const CVar& v) {
        return ReadIntValue(v, quality, time_stamp, read_unblocked);
    });
}

VX_EXPORT void VXReadDoubleExt(const CVar* var, double* value, unsigned short* quality,
                               FILETIME* time_stamp) {
    // The number is returned through the lock frame and stored afterwards, so a null var stores
    // 0.0 and a null value pointer still lets the quality and time be fetched.
    const double read =
        read_locked(u"VXReadDoubleExt", var, quality, time_stamp, [&](const CVar& v) {
            return ReadDoubleValue(v, quality, time_stamp, read_normal);
        });
    if (value != nullptr)
        *value = read;
}

VX_EXPORT void VXReadDouble(const CVar* var, double* value) {
    VXReadDoubleExt(var, value, nullptr, nullptr);
}

VX_EXPORT void VXReadDoubleUnblock(const CVar* var, double* value, unsigned short* quality,
                                   FILETIME* time_stamp) {
    const double read =
        read_locked(u"VXReadDoubleUnblock", var, quality, time_stamp, [&](const CVar& v) {
            return ReadDoubleValue(v, quality, time_stamp, read_unblocked);
        });
    if (value != nullptr)
        *value = read;
}

VX_EXPORT char16_t* VXReadStringExt(const CVar* var, char16_t* buffer, int length,
                                    unsigned short* quality, FILETIME* time_stamp) {
    // Emptied before the read because the callback does not run for a null var; without this the
    // caller would see the old text.
    copy_out(u"", buffer, length);
    read_locked(u"VXReadStringExt", var, quality, time_stamp, [&](const CVar& v) {
        ReadStringValue(v, buffer, length, quality, time_stamp, read_normal);
        // The 0 is a dummy that gives read_locked a result type it can value-initialise. The text
        // itself travels through the buffer.
        return 0;
    });
    // The caller's own pointer comes back, null included, so the call can be used inside an
    // expression.
    return buffer;
}

VX_EXPORT char16_t* VXReadString(const CVar* var, char16_t* buffer, int length) {
    return VXReadStringExt(var, buffer, length, nullptr, nullptr);
}

VX_EXPORT char16_t* VXReadStringUnblock(const CVar* var, char16_t* buffer, int length,
                                        unsigned short* quality, FILETIME* time_stamp) {
    // As in VXReadStringExt, this covers the null var, for which the callback is skipped.
    copy_out(u"", buffer, length);
    read_locked(u"VXReadStringUnblock", var, quality, time_stamp, [&](const CVar& v) {
        ReadStringValue(v, buffer, length, quality, time_stamp, read_unblocked);
        return 0;
    });
    return buffer;
}

VX_EXPORT void VXReadBoolBlock(const CVar* vars, int count, unsigned short* qualities,
                               FILETIME* time_stamps, int* values) {
    // The lock is taken and released for each element, so a write by another thread can fall
    // between two of them and the block is no snapshot. A null vars or values array, or a count of
    // zero or less, does nothing, and in that case the qualities are not cleared either.
    for (int i = 0; vars != nullptr && values != nullptr && i < count; ++i)
        values[i] = VXReadBoolExt(&vars[i], qualities != nullptr ? &qualities[i] : nullptr,
                                  time_stamps != nullptr ? &time_stamps[i] : nullptr);
}

VX_EXPORT void VXReadIntBlock(const CVar* vars, int count, unsigned short* qualities,
                              FILETIME* time_stamps, int* values) {
    for (int i = 0; vars != nullptr && values != nullptr && i < count; ++i)
        values[i] = VXReadIntExt(&vars[i], qualities != nullptr ? &qualities[i] : nullptr,
                                 time_stamps != nullptr ? &time_stamps[i] : nullptr);
}

// The values come before the qualities here, while the bool and int forms take them last.
VX_EXPORT void VXReadDoubleBlock(const CVar* vars, int count, double* values,
                                 unsigned short* qualities, FILETIME* time_stamps) {
    for (int i = 0; vars != nullptr && values != nullptr && i < count; ++i)
        VXReadDoubleExt(&vars[i], &values[i], qualities != nullptr ? &qualities[i] : nullptr,
                        time_stamps != nullptr ? &time_stamps[i] : nullptr);
}

VX_EXPORT void VXReadStringBlock(const CVar* vars, int count, char16_t** texts, int length,
                                 unsigned short* qualities, FILETIME* time_stamps) {
    // The length is the capacity of each single buffer, not of all together, so every texts[i]
    // must hold that many characters.
    for (int i = 0; vars != nullptr && texts != nullptr && i < count; ++i)
        VXReadStringExt(&vars[i], texts[i], length, qualities != nullptr ? &qualities[i] : nullptr,
                        time_stamps != nullptr ? &time_stamps[i] : nullptr);
}

VX_EXPORT int VXTypeVar(const CVar* var) {
    // A null reference answers type 0.
    return run_locked(u"VXTypeVar", 0, [&] { return var != nullptr ? ElementType(*var) : 0; });
}

VX_EXPORT void VXTypeVarBlock(const CVar* vars, int count, int* types) {
    for (int i = 0; vars != nullptr && types != nullptr && i < count; ++i)
        types[i] = VXTypeVar(&vars[i]);
}

VX_EXPORT unsigned short VXGetQuality(const CVar* var) {
    return run_locked(u"VXGetQuality", static_cast<unsigned short>(0), [&] {
        // The 0 for a null reference is the same number that VXGetTextQuality turns into BAD.
        return var != nullptr ? ElementQuality(*var) : static_cast<unsigned short>(0);
    });
}

VX_EXPORT void VXGetTimeStamp(const CVar* var, FILETIME* time_stamp) {
    run_locked_void(u"VXGetTimeStamp", [&] {
        // Without a place for the result there is nothing to do, so the tag is not looked up.
        if (time_stamp == nullptr)
            return;
        *time_stamp = FILETIME{};
        CTagValue* cell = nullptr;
        // The cell is used only when FindVar succeeds; otherwise the zero time written above
        // stands. Copying under the lock keeps the two halves of the stamp together.
        if (var != nullptr && FindVar(*var, true, nullptr, &cell))
            *time_stamp = cell->time_stamp;
    });
}

VX_EXPORT unsigned short VXCheckQuality(unsigned short quality) {
    // Keeps bits 6 and 7 and drops the rest: 216 becomes 192, and 68 becomes 64.
    return static_cast<unsigned short>(quality & 192);
}

VX_EXPORT void VXGetTextQuality(unsigned short quality, char16_t* text) {
    // Guarded but not locked, since only a constant table and the caller's buffer are touched.
    run_guarded_void(u"VXGetTextQuality", [&] {
        static const char16_t* const texts[] = {u"BAD", u"UNCERTAIN", u"IDS_QUALITY_NA", u"GOOD"};
        // The masked value shifted by six is 0 to 3, so the index cannot leave the table: 192
        // gives 3, GOOD. There is no length parameter, so the caller's buffer must hold 15
        // characters, which the longest text fills exactly with its terminator.
        copy_out(texts[(quality & 192) >> 6], text, 15);
    });
}

VX_EXPORT void VXSetVarOnScreen(const CVar* var, int on) {
    run_locked_void(u"VXSetVarOnScreen", [&] {
        // Any nonzero value counts up and zero counts down. The count is a sum over all callers,
        // so each on needs its own off.
        if (var != nullptr)
            count_on_screen(*var, on != 0);
    });
}

VX_EXPORT int VXIsVarOnScreen(const CVar* var) {
    return run_locked(u"VXIsVarOnScreen", 0, [&] {
        CVoxDatabase* database = OpenTagDatabase();
        CResolvedElement element;
        // Indirect references and references with an index tag answer 0 without being followed,
        // although count_on_screen does follow them; ask with the plain element. The order
        // matters: var and database are tested before ResolveElement uses them, and element.cell
        // is read only after it succeeds.
        if (var == nullptr || database == nullptr || (var->flags & var_indirect_flag) != 0 ||
            var->index > 0 || !ResolveElement(*var, *database, element))
            return 0;
        return element.cell->on_screen_count != 0 ? 1 : 0;
    });
}

VX_EXPORT void VXGetParamStartup(CTagSettings* settings, char16_t* text, int length) {
    run_locked_void(u"VXGetParamStartup", [&] {
        // Null settings give an empty text, so a buffer of at least one character is terminated
        // either way.
        copy_out(settings != nullptr ? settings->startup_parameter.GetString() : u"", text, length);
    });
}

VX_EXPORT void VXSetParamStartup(CTagSettings* settings, const char16_t* text) {
    run_locked_void(u"VXSetParamStartup", [&] {
        // A null text leaves the stored parameter as it was, while an empty one replaces it.
        if (settings != nullptr && text != nullptr)
            settings->startup_parameter = text_of(text);
    });
}

VX_EXPORT CAlrInfo* VXGetAlrInfo(CTagValue* cell) {
    // The lock covers only the fetch. The caller gets the cell's live record, not a copy, and must
    // not use it longer than the cell keeps it.
    return run_locked(u"VXGetAlrInfo", static_cast<CAlrInfo*>(nullptr),
                      [&] { return cell != nullptr ? cell->alarm_info : nullptr; });
}

VX_EXPORT CAlrTypeRecord* VXGetAlrType(CTagValue* cell, int type_code) {
    // Null when the cell has no alarm configuration or no record of that type. Otherwise it is a
    // pointer into the cell's array, with the same limit on its lifetime as in VXGetAlrInfo.
    return run_locked(u"VXGetAlrType", static_cast<CAlrTypeRecord*>(nullptr),
                      [&] { return alarm_type_of(cell, type_code); });
}

VX_EXPORT void VXGetAlrRemoteAck(CTagValue* cell, char16_t* text, int length) {
    run_locked_void(u"VXGetAlrRemoteAck", [&] {
        // Written first, so a cell without alarm configuration yields an empty text and not the
        // buffer's old content.
        copy_out(u"", text, length);
        if (cell != nullptr && cell->alarm_info != nullptr)
            copy_out(cell->alarm_info->remote_ack.GetString(), text, length);
    });
}

VX_EXPORT void VXSetAlrRemoteAck(CTagValue* cell, const char16_t* text) {
    run_locked_void(u"VXSetAlrRemoteAck", [&] {
        // No alarm configuration is created here: for a cell without one the text is dropped, and
        // the caller gets no sign of it.
        if (cell != nullptr && cell->alarm_info != nullptr && text != nullptr)
            cell->alarm_info->remote_ack = text_of(text);
    });
}

VX_EXPORT void VXGetAlrDeviationSetpoint(CTagValue* cell, char16_t* text, int length) {
    run_locked_void(u"VXGetAlrDeviationSetpoint", [&] {
        copy_out(u"", text, length);
        // A cell without alarm configuration and one with an empty setpoint look the same to the
        // caller.
        if (cell != nullptr && cell->alarm_info != nullptr)
            copy_out(cell->alarm_info->deviation_setpoint.GetString(), text, length);
    });
}

VX_EXPORT void VXSetAlrDeviationSetpoint(CTagValue* cell, const char16_t* text) {
    run_locked_void(u"VXSetAlrDeviationSetpoint", [&] {
        // The setpoint is kept as text and is not parsed or checked here.
        if (cell != nullptr && cell->alarm_info != nullptr && text != nullptr)
            cell->alarm_info->deviation_setpoint = text_of(text);
    });
}

VX_EXPORT void VXGetAlrTypeMessage(CTagValue* cell, int type_code, char16_t* text, int length) {
    run_locked_void(u"VXGetAlrTypeMessage", [&] {
        copy_out(u"", text, length);
        // The search and the copy share one hold of the lock, so the record found is the one read.
        if (const CAlrTypeRecord* record = alarm_type_of(cell, type_code))
            copy_out(record->message.GetString(), text, length);
    });
}

VX_EXPORT void VXSetAlrTypeMessage(CTagValue* cell, int type_code, const char16_t* text) {
    run_locked_void(u"VXSetAlrTypeMessage", [&] {
        CAlrTypeRecord* record = alarm_type_of(cell, type_code);
        // Only a type that the cell already has can be given a message; an unknown code changes
        // nothing.
        if (record != nullptr && text != nullptr)
            record->message = text_of(text);
    });
}

VX_EXPORT void VXGetAlrTypeSelection(CTagValue* cell, int type_code, char16_t* text, int length) {
    run_locked_void(u"VXGetAlrTypeSelection", [&] {
        copy_out(u"", text, length);
        // The selection is a plain character array in the record, so it is copied directly,
        // without the GetString that the message needs.
        if (const CAlrTypeRecord* record = alarm_type_of(cell, type_code))
            copy_out(record->selection, text, length);
    });
}

VX_EXPORT void VXSetAlrTypeSelection(CTagValue* cell, int type_code, const char16_t* text) {
    run_locked_void(u"VXSetAlrTypeSelection", [&] {
        CAlrTypeRecord* record = alarm_type_of(cell, type_code);
        // The array has a fixed size, so a longer text is cut to one character less than its size
        // and still terminated.
        if (record != nullptr && text != nullptr)
            copy_out(text_of(text), record->selection,
                     static_cast<int>(std::size(record->selection)));
    });
}

VX_EXPORT int VXChangedVar(const CVar* var) {
    return run_locked(u"VXChangedVar", 0, [&] {
        CVoxDatabase* database = OpenTagDatabase();
        // Without an open database or a reference the answer is 0, the same as for no change.
        return database != nullptr && var != nullptr ? WatchChanged(*var, *database) : 0;
    });
}

VX_EXPORT void VXTerminateChangedVar(void) {
    run_locked_void(u"VXTerminateChangedVar", [] {
        // The watch list is cleared through the database, so with none open there is nothing to
        // clear.
        if (CVoxDatabase* database = OpenTagDatabase())
            ClearWatchList(*database);
    });
}

VX_EXPORT int VXIsVarVC(const CTagOrConstant* operand) {
    // Reads only the caller's operand, so it takes no lock.
    return operand != nullptr && operand->kind == CTagOrConstant::kind_tag ? 1 : 0;
}

VX_EXPORT CVar* VXGetVarVC(CTagOrConstant* operand) {
    // The address is returned whatever the kind is, and for a number or a mnemonic text it leads
    // to a var that does not describe the operand. Ask VXIsVarVC first.
    return operand != nullptr ? &operand->var : nullptr;
}

VX_EXPORT void VXGetCteVC(const CTagOrConstant* operand, double* value) {
    // Only guarded, because the operand belongs to the caller; the one branch that touches a tag
    // takes the lock inside VXReadDoubleExt.
    run_guarded_void(u"VXGetCteVC", [&] {
        if (value == nullptr)
            return;
        *value = 0.0;
        // The value is already 0.0 at this point, which is therefore the answer for a null
        // operand, an unknown kind and a text without a colon.
        if (operand == nullptr)
            return;
        if (operand->kind == CTagOrConstant::kind_number) {
            *value = operand->number;
        } else if (operand->kind == CTagOrConstant::kind_mnemonic_text) {
            // The number is whatever follows the first colon: a text of "ab:12.5" gives 12.5,
            // while "12.5" alone has no colon and leaves 0.0.
            const std::u16string_view text = text_of(operand->text.GetString());
            const size_t colon = text.find(u':');
            if (colon != std::u16string_view::npos)
                *value = platform::text_to_double(text.substr(colon + 1));
        } else if (operand->kind == CTagOrConstant::kind_tag) {
            // The quality is not asked for, so a caller that must tell a bad tag from a real value
            // has to read the tag itself.
            VXReadDoubleExt(&operand->var, value, nullptr, nullptr);
        }
    });
}

} // extern "C"
