// The functions over tags named at run time: FORCETAGCHANGE writes a value that is
// processed as a change even when it equals the stored one, SetTagValue and GetTagValue
// write and read by name, and ClassMembersToStrVector lists the member names of a class
// tag into a text array.
#include "builtins/builtin_helpers.h"
#include "builtins/runtime_task_functions.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/format.h"

#include <string>

namespace {

// FORCETAGCHANGE's value as text: an integer "%ld", a text unchanged, any other "%f".
std::u16string forced_value_text(const CMathValue& value) {
    if (value.type == 0 || value.type == value_type_integer)
        return platform::Format(u"%ld", static_cast<long>(MTGetInteger(&value)));
    if (is_text(value))
        return std::u16string(text_argument(value));
    return platform::Format(u"%f", MTGetReal(&value));
}

CVar element_of(const CVar& reference, int index) {
    CVar element = reference;
    element.index = static_cast<int16_t>(-index);
    return element;
}

// An argument as MTGetString gives it; a text is taken in place, without the lock.
std::u16string string_of(const CMathValue& argument) {
    return is_text(argument) ? std::u16string(text_argument(argument)) : argument_string(argument);
}

// The field code of a member's Blocked field.
constexpr uint8_t blocked_field = 58;

} // namespace

void BuiltinForceTagChange(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2) || !is_text(*arguments[0]))
        return;
    const std::u16string value = forced_value_text(*arguments[1]);
    CVar tag{};
    if (!resolve_tag_name(*arguments[0], tag))
        return;
    VXWriteExt(&tag, value_type_text, value.c_str(), 0, 1, no_sender_task);
    set_integer_result(result, 1);
}

void BuiltinSetTagValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, 0);
    if (!has_arguments(argument_count, arguments, 2))
        return;
    const std::u16string name = string_of(*arguments[0]);
    const std::u16string value = string_of(*arguments[1]);
    // One hold over the resolution and the write: each export inside re-enters it.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVar tag{};
    if (!resolve_tag_name(name, tag)) {
        set_integer_result(result, -1);
        result->quality = 0;
        return;
    }
    // The setting is read on every call that it can change: one on an indirect tag.
    if ((name.empty() || name.front() != u'@') && DBIsIndirect(tag.tag) != 0 &&
        APGetInt(u"Options", u"QXApp", 0) == 1)
        resolve_tag_name(u"@" + name, tag);
    VXWriteString(&tag, value.c_str(), no_sender_task);
}

void BuiltinGetTagValue(CMathValue* result, int argument_count, CMathValue** arguments) {
    set_integer_result(result, -1);
    if (arguments == nullptr || argument_count < 1 || argument_count > 2)
        return;
    const std::u16string name = string_of(*arguments[0]);
    // One hold over the resolution, the type and the read: each export inside re-enters it.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CVar tag{};
    if (!resolve_tag_name(name, tag)) {
        result->quality = 0;
        return;
    }
    const int type = VXTypeVar(&tag);
    switch (type) {
    case 0:
    case 1:
        set_integer_result(result, VXReadInt(&tag));
        result->type = type;
        return;
    case 2: {
        double value = 0.0;
        VXReadDoubleExt(&tag, &value, nullptr, nullptr);
        return set_real_result(result, value);
    }
    case 3:
        // Read in place: the result holds 1025 characters and the terminator.
        result->type = value_type_text;
        VXReadStringExt(&tag, result->payload.text, text_result_max + 1, nullptr, nullptr);
        return;
    default:
        // A whole class tag: its type code and no value.
        set_no_value_result(result);
        result->type = type;
        return;
    }
}

void BuiltinClassMembersToStrVector(CMathValue* result, int argument_count,
                                    CMathValue** arguments) {
    set_integer_result(result, 0);
    if (arguments == nullptr || (argument_count != 4 && argument_count != 5))
        return set_integer_result(result, -1);
    if (!is_text(*arguments[0]) || !is_integer(*arguments[1]) || !is_integer(*arguments[2]) ||
        !is_text(*arguments[3]))
        return set_integer_result(result, -2);
    CVar target{};
    if (!resolve_tag_name(*arguments[3], target))
        return set_integer_result(result, -3);
    int target_size = 0;
    DBGetTagSize(target.tag, &target_size);
    for (int i = 0; i <= target_size; ++i) {
        const CVar element = element_of(target, i);
        VXWriteString(&element, u"", no_sender_task);
    }
    CVar source{};
    if (!resolve_tag_name(*arguments[0], source))
        return set_integer_result(result, -4);
    int source_size = 0;
    DBGetTagSize(source.tag, &source_size);
    int type = 0;
    char16_t class_name[1026] = {};
    DBGetTagType(source.tag, &type, class_name);
    int class_number = 0;
    DBClassFindName(class_name, &class_number);
    int member_count = 0;
    if (type > 3)
        DBClassGetMemberCount(class_number, &member_count);
    if (type <= 3 || member_count <= 0)
        return set_integer_result(result, -5);
    int position = argument_count == 5 ? static_cast<int16_t>(MTGetInteger(arguments[4])) : 1;
    const int first = arguments[1]->payload.integer;
    const int count = arguments[2]->payload.integer;
    // A negative first element lies outside the array as much as one past its end.
    if (first < 0 || static_cast<int64_t>(first) + count > static_cast<int64_t>(source_size) + 1)
        return set_integer_result(result, -6);
    if (count <= 0)
        return;
    char16_t tag_name[1026] = {};
    DBGetTagName(source.tag, tag_name);
    for (int e = first; e < first + count; ++e) {
        for (int member = 1; member <= member_count; ++member) {
            CVar blocked = element_of(source, e);
            blocked.member = static_cast<uint16_t>(member);
            blocked.field = blocked_field;
            if (VXReadBoolExt(&blocked, nullptr, nullptr) != 0)
                continue;
            char16_t member_name[1026] = {};
            DBClassGetMemberName(class_number, member, member_name);
            if (member_name[0] == 0)
                continue;
            const std::u16string text =
                source_size != 0 ? platform::Format(u"%s[%d].%s", tag_name, e, member_name)
                                 : platform::Format(u"%s.%s", tag_name, member_name);
            if (position >= 0 && position <= target_size) {
                const CVar element = element_of(target, position);
                VXWriteString(&element, text.c_str(), no_sender_task);
                ++position;
            }
        }
    }
}
