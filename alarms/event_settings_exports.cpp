// The EV exports of the event settings: the logger's switches and disable tag, the file
// "event.evt" and the watched tag elements. Each holds RuntimeLock.
#include "alarms/alarms_runtime.h"
#include "alarms/event_settings.h"

#include "exports/db.h"
#include "exports/ev.h"
#include "foundation/export_guard.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// A reference into the shared room, not a copy: the exports below call it only inside their locked
// section.
CPELEventSettings& settings() {
    return AlarmsRuntime().m_eventSettings;
}

void set_tag(const CVar* tag, int add, double dead_band, const char16_t* message) {
    if (tag == nullptr)
        return;
    // A null message becomes an empty text first, since AddWatch takes a view, which cannot be
    // built from a null pointer. When removing, only the reference counts.
    if (add != 0)
        settings().AddWatch(*tag, dead_band, message != nullptr ? message : u"");
    else
        settings().RemoveWatch(*tag);
}

void copy_message(const std::u16string& message, char16_t* buffer) {
    if (buffer == nullptr)
        return;
    // The caller's buffer must hold EV_TAG_MESSAGE_SIZE units; a longer message is cut to leave
    // room for the terminator.
    const size_t count = std::min(message.size(), static_cast<size_t>(EV_TAG_MESSAGE_SIZE - 1));
    std::copy_n(message.data(), count, buffer);
    buffer[count] = u'\0';
}

} // namespace

extern "C" VX_EXPORT int EVIsEnabledEventLogger(void) {
    return run_locked(u"EVIsEnabledEventLogger", 0, [] { return settings().Enabled != 0 ? 1 : 0; });
}

extern "C" VX_EXPORT void EVSetEventLogger(int enabled) {
    run_locked_void(u"EVSetEventLogger", [enabled] {
        // Setting the same value leaves Modified alone. The raw numbers are compared, so going
        // from 1 to 2 counts as a change although EVIsEnabledEventLogger reports 1 for both.
        if (settings().Enabled == enabled)
            return;
        settings().Enabled = enabled;
        settings().Modified = 1;
    });
}

extern "C" VX_EXPORT int EVIsEnabledEventType(int type) {
    return run_locked(u"EVIsEnabledEventType", 0,
                      [type] { return settings().IsTypeEnabled(type); });
}

extern "C" VX_EXPORT void EVSetEventType(int type, int enabled) {
    run_locked_void(u"EVSetEventType", [=] { settings().SetTypeEnabled(type, enabled); });
}

extern "C" VX_EXPORT void EVGetDisable(char16_t* buffer, int size) {
    run_locked_void(u"EVGetDisable", [=] {
        // The size must be positive before 1 is taken from it: a negative result would turn into a
        // huge unsigned count.
        if (buffer == nullptr || size <= 0)
            return;
        const std::u16string& text = settings().DisableText;
        // Size 4 with the text "Tank1" gives "Tan" and the terminator; size 1 gives just the
        // terminator.
        const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.data(), count, buffer);
        buffer[count] = u'\0';
    });
}

extern "C" VX_EXPORT void EVSetDisable(const char16_t* text) {
    run_locked_void(u"EVSetDisable", [text] {
        const std::u16string given = text != nullptr ? text : u"";
        CPELEventSettings& current = settings();
        // Compared before the assignment below, which would hide the change.
        if (current.DisableText != given)
            current.Modified = 1;
        current.DisableText = given;
        // Cleared first, so an empty text leaves tag 0, which the logger takes as no disable tag.
        // The name is looked up again even when the text is unchanged.
        current.DisableTag = CVar{};
        if (!given.empty())
            DBGetVarExt(&current.DisableTag, given.c_str(), nullptr);
    });
}

extern "C" VX_EXPORT int EVLoadEventSettings(void) {
    return run_locked(u"EVLoadEventSettings", 0, [] { return settings().Load(); });
}

extern "C" VX_EXPORT int EVSaveEventSettings(int only_if_modified) {
    return run_locked(u"EVSaveEventSettings", 0, [only_if_modified] {
        // Nothing to write counts as success, so the caller gets 1 and the file stays untouched;
        // with a flag of 0 the save runs regardless.
        if (only_if_modified != 0 && settings().Modified == 0)
            return 1;
        return settings().Save();
    });
}

extern "C" VX_EXPORT int EVIsEnabledTag(const CVar* tag) {
    return run_locked(u"EVIsEnabledTag", 0,
                      [tag] { return tag != nullptr && settings().IsWatched(*tag) ? 1 : 0; });
}

extern "C" VX_EXPORT void EVSetTag(const CVar* tag, int add, double dead_band,
                                   const char16_t* message) {
    run_locked_void(u"EVSetTag", [=] { set_tag(tag, add, dead_band, message); });
}

extern "C" VX_EXPORT void EVSetTagList(const CVar* tags, int add, const double* dead_bands,
                                       const char16_t* const* messages, int count) {
    run_locked_void(u"EVSetTagList", [=] {
        if (tags == nullptr)
            return;
        // The whole list is handled under one hold of the lock. Without dead bands each entry gets
        // 0.0, without messages an empty text; a count of 0 or less does nothing.
        for (int at = 0; at < count; ++at)
            set_tag(&tags[at], add, dead_bands != nullptr ? dead_bands[at] : 0.0,
                    messages != nullptr ? messages[at] : nullptr);
    });
}

extern "C" VX_EXPORT int EVGetTagList(int start, CVar* tags, double* dead_bands,
                                      char16_t** messages, int maximum) {
    return run_locked(u"EVGetTagList", 0, [=] {
        const std::vector<CEventTagRecord*>& records = settings().Records;
        // A null array asks for the number of records, whatever start and maximum say, so a caller
        // can size its arrays first.
        if (tags == nullptr)
            return static_cast<int>(records.size());
        int copied = 0;
        // With 5 records, start 3 and maximum 10, records 3 and 4 land in places 0 and 1 and the
        // result is 2. A negative start is raised to 0 just for the conversion; the loop condition
        // then copies nothing.
        for (size_t at = static_cast<size_t>(std::max(start, 0));
             at < records.size() && copied < maximum && start >= 0; ++at, ++copied) {
            const CEventTagRecord& record = *records[at];
            tags[copied] = record.Tag;
            if (dead_bands != nullptr)
                dead_bands[copied] = record.DeadBand;
            // Each entry is a buffer supplied by the caller; a null entry is skipped while its tag
            // and dead band are still copied.
            if (messages != nullptr)
                copy_message(record.Message, messages[copied]);
        }
        return copied;
    });
}

extern "C" VX_EXPORT void EVRemoveTags(int tag) {
    // As Modified is not set here, this call alone does not make a save with only_if_modified
    // write the file.
    run_locked_void(u"EVRemoveTags", [tag] { settings().RemoveTags(tag); });
}
