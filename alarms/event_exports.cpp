// The EV exports over one caller's event record: its line and binary forms, the type
// names and the security messages. Only EVGetTypeNumber takes RuntimeLock.
#include "alarms/event_line.h"
#include "alarms/event_seams.h"

#include "exports/ev.h"
#include "foundation/export_guard.h"
#include "foundation/my_buffer.h"
#include "foundation/resource_strings.h"
#include "platform/text.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr size_t longest_event_message = 1023;

// Types 1..7 are the string table's 202..207 and 209, type 8 its 241.
std::u16string_view type_name(int type) {
    if (type >= 1 && type <= 6)
        return ResourceString(201 + type);
    if (type == 7)
        return ResourceString(209);
    if (type == 8)
        return ResourceString(241);
    // Any other number has an empty name, which copy_cut passes on as an empty text.
    return {};
}

// Messages 0..9 are the string table's 226..235; any other number gives 225.
std::u16string_view security_message(int number) {
    if (number < 0 || number > 9)
        return ResourceString(225);
    return ResourceString(226 + number);
}

// Copies the text into the buffer of `size` characters, cut to fit, terminated; the
// count copied.
int copy_cut(std::u16string_view text, char16_t* buffer, int size) {
    // With no room even for a terminator the buffer is left untouched, so a caller must not read
    // it after a size of 0.
    if (buffer == nullptr || size <= 0)
        return 0;
    // One character is kept back for the terminator: a size of 10 takes nine characters of text.
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::copy_n(text.data(), count, buffer);
    buffer[count] = u'\0';
    return static_cast<int>(count);
}

} // namespace

extern "C" VX_EXPORT int EVEventToStringEx(const CEventInformation* event, char16_t* buffer,
                                           int size) {
    return run_guarded(u"EVEventToStringEx", 0, [=] {
        if (event == nullptr || buffer == nullptr || size <= 0)
            return 0;
        return copy_cut(EventLine(event), buffer, size);
    });
}

extern "C" VX_EXPORT void EVEventToString(const CEventInformation* event, char16_t* buffer) {
    // No size comes from the caller, so the buffer must have room for EV_EVENT_LINE_MINIMUM
    // characters.
    EVEventToStringEx(event, buffer, EV_EVENT_LINE_MINIMUM);
}

extern "C" VX_EXPORT void EVStringToEvent(char16_t* text, CEventInformation* event) {
    run_guarded_void(u"EVStringToEvent", [=] {
        if (event == nullptr)
            return;
        // A null text is parsed as an empty line, not skipped, so the parser still gets to work on
        // the event.
        ParseEventLine(text != nullptr ? std::u16string_view(text) : std::u16string_view(), *event);
    });
}

VX_EXPORT void EVEventToString2(const CEventInformation* event, CMyBuffer* stream, int) {
    run_guarded_void(u"EVEventToString2", [=] {
        if (event == nullptr || stream == nullptr)
            return;
        // The writer works on a copy taken from the caller's record, which stays as it is.
        CEventInformation copy;
        copy.ReadEventBytes(event);
        WriteEventBinary(copy, *stream);
    });
}

VX_EXPORT void EVStringToEvent2(CMyBuffer* stream, CEventInformation* event) {
    run_guarded_void(u"EVStringToEvent2", [=] {
        if (stream == nullptr || event == nullptr)
            return;
        // Reset comes before the read, so a field that the stream does not fill cannot keep a
        // value from the record's earlier use.
        ResetEventInformation(*event);
        ReadEventBinary(*stream, *event);
    });
}

// Returns the caller's own buffer, also when it is null and nothing was copied.
extern "C" VX_EXPORT char16_t* EVGetTypeName(int type, char16_t* buffer, int size) {
    return run_guarded(u"EVGetTypeName", buffer, [=] {
        copy_cut(type_name(type), buffer, size);
        return buffer;
    });
}

extern "C" VX_EXPORT int EVGetTypeNumber(const char16_t* name) {
    return run_locked(u"EVGetTypeNumber", -1, [name] {
        if (name == nullptr)
            return -1;
        // Inverse of EVGetTypeName: the name is compared with the same string table texts,
        // ignoring case, and the first match wins. A null or unknown name gives -1.
        for (int type = 1; type <= 8; ++type)
            if (platform::equal_ignoring_case(type_name(type), name))
                return type;
        return -1;
    });
}

// The 1 does not tell whether the number was known: an unknown one delivers the text of string
// 225, and a null buffer gets nothing but the result is the same.
extern "C" VX_EXPORT int EVGetMessage(int number, char16_t* buffer, int size) {
    return run_guarded(u"EVGetMessage", 1, [=] {
        copy_cut(security_message(number), buffer, size);
        return 1;
    });
}

extern "C" VX_EXPORT void EVSetEventMessage(CEventInformation* event, int number,
                                            const char16_t* text) {
    run_guarded_void(u"EVSetEventMessage", [=] {
        if (event == nullptr)
            return;
        // A null text counts as empty; the message then still ends in the blank.
        const std::u16string_view added = text != nullptr ? std::u16string_view(text) : u"";
        std::u16string message(security_message(number));
        // The blank and the given text keep their room; the message text gives way first.
        const size_t room =
            longest_event_message - std::min(longest_event_message, added.size() + 1);
        // An added text of 100 characters leaves 1023 - 101 = 922 for the message. From 1022
        // characters on the room is 0 and the message disappears.
        if (message.size() > room)
            message.resize(room);
        message += u' ';
        message += added;
        // Cuts only when the added text is itself longer than 1022 characters: of 1100, the blank
        // and the first 1022 remain.
        if (message.size() > longest_event_message)
            message.resize(longest_event_message);
        event->Message = message.c_str();
    });
}
