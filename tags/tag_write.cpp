// The tag write road and the quality and time-stamp setters (see tag_write.h).
//
// Who may write is decided on the element the reference finally reaches, after its
// pointer tag is followed, so a pointer cannot carry a write past the user-tag or
// blocked-element checks. The rights of the "TCPServer" and "TCPCl" tasks are granted
// only to a sender whose task number the task registry holds under that name.
#include "tags/tag_write.h"

#include "foundation/startup_options.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/retentive_store.h"
#include "tags/tag_fields.h"
#include "tags/tag_read.h"
#include "tags/tag_write_seams.h"
#include "tags/tags_runtime.h"
#include "tags/var_reference.h"
#include "tags/vox_database.h"
#include "tags/watch_list.h"
#include "tags/write_steps.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t longest_trace_reference = 511;
constexpr size_t longest_trace_line = 512;
constexpr size_t longest_range_reference = 1024;
constexpr size_t longest_field_text = 128;

// The names of the user tags that the security adapters write, besides tags 27..30.
constexpr std::u16string_view user_tag_names[] = {u"UserName",        u"GroupName",
                                                  u"GroupLoLevel",    u"GroupHiLevel",
                                                  u"GroupCNFLoLevel", u"GroupCNFHiLevel"};

int task_of(int sender) {
    return static_cast<int16_t>(sender & 0xFFFF);
}

// Out of line: only internal tags get this far, and the unrolled comparisons would
// make every write save the registers they use.
[[gnu::noinline]] bool has_user_tag_name(CVoxDatabase& database, int tag) {
    const std::u16string_view name = database.GetTagName(tag);
    return std::any_of(std::begin(user_tag_names), std::end(user_tag_names),
                       [name](std::u16string_view user_tag) {
                           return platform::equal_ignoring_case(name, user_tag);
                       });
}

bool is_user_tag(CVoxDatabase& database, int tag) {
    if (tag >= 27 && tag <= 30)
        return true;
    return tag <= database.Counts().internal && has_user_tag_name(database, tag);
}

bool may_write_user_tag(const CTagsRuntime& tags, int sender) {
    if (tags.UserTagUnlockFlag != 0)
        return true;
    return IsTaskRegisteredAs(task_of(sender), u"TCPServer") &&
           platform::equal_ignoring_case(tags.m_remoteWriter.station, u"Viewer");
}

// Out of line: a refused write is the rare path of every write.
[[gnu::noinline]] void note_refused_write(CVoxDatabase& database, int tag) {
    TagsRuntime().m_protectedWriteNotices.NoteRefusedWrite(database, tag);
}

bool may_change_blocked(int sender) {
    return IsTaskRegisteredAs(task_of(sender), u"TCPCl") ||
           IsTaskRegisteredAs(task_of(sender), u"TCPServer");
}

bool is_blocked(const CTagValue& cell) {
    return (cell.state_flags & CTagValue::blocked_flag) != 0;
}

// The element a write or setter reaches: the pointer followed, then resolved. False
// when it does not resolve or the sender may not touch it. `field_writes` lets any task
// write the Blocked field of a blocked element.
bool reach_element(const CVar& var, int sender, bool field_writes, const CTagsRuntime& tags,
                   CVoxDatabase*& database, CResolvedElement& element) {
    database = tags.m_database.get();
    if (var.tag == 0 || database == nullptr || !ResolveIndirectElement(var, *database, element))
        return false;
    if (is_user_tag(*database, element.var.tag) && !may_write_user_tag(tags, sender)) {
        note_refused_write(*database, element.var.tag);
        return false;
    }
    const bool blocked_field = field_writes && element.var.field == field_blocked;
    return !is_blocked(*element.cell) || blocked_field || may_change_blocked(sender);
}

// True when resolving the reference again gives the element it reached at the start of
// the write: a direct reference with a literal index depends on nothing a write changes,
// whereas a pointer's text or an index tag may be the very cell just written.
bool resolves_to_same_element(const CVar& var) {
    return (var.flags & var_indirect_flag) == 0 && var.index <= 0;
}

std::u16string reference_text(const CVar& var, CVoxDatabase& database, size_t longest) {
    std::u16string text;
    FormatVarText(var, database, text);
    if (text.size() > longest)
        text.resize(longest);
    return text;
}

CWriteOptions write_options(const CVoxtaneApp& app) {
    const CStartupOptions& options = app.m_startupOptions;
    return CWriteOptions{options.BooleanTrueAboveZero, options.write_out_of_range,
                         options.cap_out_of_range};
}

void trace_out_of_range(const CVar& var, CVoxDatabase& database, const std::u16string& value) {
    RuntimeTrace(platform::Format(u"Write Out Of Range, Tag:%s  Value:%s",
                                  reference_text(var, database, longest_range_reference), value));
}

// Step 5: the value converted to the cell's type and stored. `bit_mask` is the
// integer bits that changed, for the subscribers.
CStoreResult store_value(const CTagWrite& write, const CWriteOptions& options,
                         CVoxDatabase& database, CResolvedElement& element, uint32_t& bit_mask) {
    CTagValue& cell = *element.cell;
    const CTagSettings& settings = element.header->settings;
    switch (cell.Type()) {
    case tag_type_boolean:
        return StoreBool(cell,
                         ConvertToBoolean(write.input_type, write.value, options.true_above_zero),
                         write.quality, write.time);
    case tag_type_integer: {
        const int32_t value = ConvertToInteger(write.input_type, write.value);
        bit_mask = static_cast<uint32_t>(cell.integer_value()) ^ static_cast<uint32_t>(value);
        const CStoreResult result =
            StoreInt(cell, settings, value, write.quality, write.time, options);
        if (result.refused)
            trace_out_of_range(write.var, database, platform::Format(u"%ld", value));
        return result;
    }
    case tag_type_real: {
        const double value = ConvertToReal(write.input_type, write.value);
        const CStoreResult result =
            StoreReal(cell, settings, value, write.quality, write.time, options);
        if (result.refused)
            trace_out_of_range(write.var, database, platform::Format(u"%f", value));
        return result;
    }
    default:
        return StoreText(cell, ConvertToText(write.input_type, write.value), write.quality,
                         write.time);
    }
}

// Step 6. The element reached is the one the retentive queue would resolve again, when
// nothing the write stored can have moved it.
void queue_retentive_write(const CVar& var, CVoxDatabase& database,
                           const CResolvedElement& element) {
    if (resolves_to_same_element(var))
        QueueRetentiveElement(database, element);
    else
        QueueRetentiveWrite(database, var);
}

// Step 8: "<prefix>: <reference> = <value>" for an element whose writes are traced.
void trace_write(const CTagWrite& write, const CTagsRuntime& tags, CVoxDatabase& database) {
    std::u16string line = reference_text(write.var, database, longest_trace_reference) + u" = " +
                          WrittenValueText(write.input_type, write.value);
    if (line.size() > longest_trace_line)
        line.resize(longest_trace_line);
    const CRemoteWriter& remote = tags.m_remoteWriter;
    std::u16string prefix = remote.station;
    if (!prefix.empty() && !remote.user.empty())
        prefix += u"[" + remote.user + u"]";
    const int task = task_of(write.sender);
    if (prefix.empty() && task >= 0 && task <= 63)
        prefix = TaskSlotName(task);
    RuntimeTrace(prefix.empty() ? line : prefix + u": " + line);
}

// Steps 8 to 10: who is told of a change. The change is announced as the field of the
// element reached: a pointer whose text names a field makes a write of that field.
void notify_write(const CTagWrite& write, const CTagsRuntime& tags, CVoxDatabase& database,
                  const CResolvedElement& element, const CStoreResult& result, uint32_t bit_mask) {
    CTagValue& cell = *element.cell;
    if ((cell.state_flags & CTagValue::trace_writes_flag) != 0 && tags.WriteLoggingFlag != 0)
        trace_write(write, tags, database);
    if (cell.event_link != 0 && tags.WriteLoggingFlag != 0)
        GenerateTagsChangeEvent(
            {&write.var, &cell, write.var.field, write.input_type, write.value, &write.time});
    if (write.silent)
        return;
    int field_code = element.var.field;
    if (field_code == 0 && !result.value_changed && !write.force)
        field_code = field_quality;
    MarkChanged(cell, database, write.var);
    FanOutTagChange(cell, write.var, write.sender, field_code, write.force ? 1 : 0, bit_mask);
    RunEventScriptsForTag(write.var, write.sender & 0xFFFF);
}

// Step 11: SetVarUsed(var, true). The event scripts run before may have closed or
// replaced the database, so the reference is resolved again, unless the open database
// still gives the scalar header reached at the start for its own tag: the reference's
// element is then that header's cell, as ResolveElement would find it.
void mark_used(const CVoxtaneApp& app, const CVar& var, const CResolvedElement& reached) {
    const CTagsRuntime& tags = *app.m_tags;
    CVoxDatabase* database = tags.m_database.get();
    if (database == nullptr || var.tag <= tags.m_counts.internal)
        return;
    const bool reached_own_scalar =
        (var.member & var_member_mask) == 0 && var.field <= tag_field_count &&
        database->Header(var.tag) == reached.header && reached.header->ArraySize() == 0;
    if (reached_own_scalar) {
        reached.header->single_cell.state_flags |= CTagValue::used_flag;
        return;
    }
    CResolvedElement element;
    if (ResolveElement(var, *database, element))
        element.cell->state_flags |= CTagValue::used_flag;
}

} // namespace

void WriteTag(const CTagWrite& write) {
    CVoxtaneApp& app = GetVoxtaneApp();
    VX_ASSERT_HELD(app.RuntimeLock);
    const CTagsRuntime& tags = *app.m_tags;
    CVoxDatabase* database = nullptr;
    CResolvedElement element;
    if (!reach_element(write.var, write.sender, true, tags, database, element))
        return;
    CStoreResult result;
    uint32_t bit_mask = 0;
    if (element.var.field != 0) {
        std::u16string text = WrittenValueText(write.input_type, write.value);
        if (text.size() > longest_field_text)
            text.resize(longest_field_text);
        bool field_changed = false;
        WriteTagField(element.var, text, *database, element.var.field, field_changed, write.sender);
        result.changed = field_changed;
    } else {
        result = store_value(write, write_options(app), *database, element, bit_mask);
        const bool retentive = (element.header->settings.flags & CTagSettings::retentive_flag) != 0;
        if (result.changed && retentive && !write.silent)
            queue_retentive_write(write.var, *database, element);
    }
    if (result.changed || write.force)
        notify_write(write, tags, *database, element, result, bit_mask);
    mark_used(app, write.var, element);
}

int SetElementQuality(const CVar& var, uint16_t quality, bool silent, bool force, int sender) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CVoxDatabase* database = nullptr;
    CResolvedElement element;
    const CTagsRuntime& tags = TagsRuntime();
    if (!reach_element(var, sender, false, tags, database, element))
        return 0;
    CTagValue& cell = *element.cell;
    const bool changed = cell.quality != quality;
    cell.quality = quality;
    if (!changed && !force)
        return 1;
    const int written = quality;
    if (cell.event_link != 0 && tags.WriteLoggingFlag != 0)
        GenerateTagsChangeEvent(
            {&var, &cell, field_quality, write_input_integer, &written, nullptr});
    if (silent)
        return 1;
    FanOutTagChange(cell, var, sender, field_quality, force ? 1 : 0, 0);
    CVar quality_var = var;
    quality_var.field = field_quality;
    RunEventScriptsForTag(quality_var, sender & 0xFFFF);
    return 1;
}

int SetElementTimeStamp(const CVar& var, const FILETIME& time, bool silent, bool force,
                        int sender) {
    VX_ASSERT_HELD(GetVoxtaneApp().RuntimeLock);
    CVoxDatabase* database = nullptr;
    CResolvedElement element;
    const CTagsRuntime& tags = TagsRuntime();
    if (!reach_element(var, sender, false, tags, database, element))
        return 0;
    CTagValue& cell = *element.cell;
    const bool changed = cell.time_stamp.dwLowDateTime != time.dwLowDateTime ||
                         cell.time_stamp.dwHighDateTime != time.dwHighDateTime || force;
    cell.time_stamp = time;
    if (!changed)
        return 1;
    if (cell.event_link != 0 && tags.WriteLoggingFlag != 0)
        GenerateTagsChangeEvent({&var, &cell, field_time_stamp, -1, nullptr, &time});
    if (silent)
        return 1;
    FanOutTagChange(cell, var, sender, 0, force ? 1 : 0, 0);
    CVar time_var = var;
    time_var.field = field_time_stamp;
    RunEventScriptsForTag(time_var, sender & 0xFFFF);
    return 1;
}
