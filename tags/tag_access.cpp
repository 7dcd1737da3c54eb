// Tag access by name for the core library.
#include "tags/tag_access.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/mneumonic_value.h"
#include "tags/tags_runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace VoxTaneInterfaces {

namespace {

// Passed as the sender of each write in this file: the writes come from a library call, with no
// task behind them.
constexpr int no_task_sender = -1;
constexpr int longest_read_text = 1025;

// Clears `var` first, so nothing from an earlier lookup survives. A null name, a failed lookup and
// a lookup that yields tag 0 all count as unresolved, and callers then leave without touching a
// tag.
bool resolve(const char16_t* name, CVar& var) {
    var = CVar{};
    return name != nullptr && DBGetVarExt(&var, name, nullptr) != 0 && var.tag != 0;
}

// The name as tag or constant: a tag's value through `read_tag`, a constant's number only
// when constants are accepted.
template <class Value, class ReadTag, class FromNumber>
bool read_tag_or_constant(const char16_t* name, Value* out, uint8_t accept_constant,
                          ReadTag read_tag, FromNumber from_number) {
    // `*out` is written only on the two success paths, so on false the caller's value is
    // unchanged.
    if (name == nullptr || out == nullptr)
        return false;
    CTagOrConstant operand;
    if (VXGetVarCte(&operand, name, nullptr) == 0)
        return false;
    // A tag is read whatever `accept_constant` says; the switch matters only for the operands
    // below. A constant that is not a number is refused even when constants are accepted.
    if (operand.kind == CTagOrConstant::kind_tag) {
        *out = read_tag(operand.var);
        return true;
    }
    if (accept_constant == 0 || operand.kind != CTagOrConstant::kind_number)
        return false;
    *out = from_number(operand.number);
    return true;
}

// Quality and time stamp are required by the call but dropped here, so callers cannot tell a good
// value from a doubtful one.
int32_t read_int(const CVar& var) {
    unsigned short quality = 0;
    FILETIME time{};
    return VXReadIntExt(&var, &quality, &time);
}

} // namespace

// True means that the name resolved; the quality that comes back with the text is not looked at.
bool CTagAccess::ReadString(const char16_t* name, std::u16string* out) {
    CVar var;
    if (out == nullptr || !resolve(name, var))
        return false;
    // One character longer than the length handed to the read and zeroed throughout, so a text
    // that fills all 1025 characters still ends in a zero when it is assigned to `*out`.
    char16_t text[longest_read_text + 1] = {};
    unsigned short quality = 0;
    FILETIME time{};
    VXReadStringExt(&var, text, longest_read_text, &quality, &time);
    *out = text;
    return true;
}

bool CTagAccess::ReadDouble(const char16_t* name, double* out, uint8_t accept_constant) {
    return read_tag_or_constant(
        name, out, accept_constant,
        [](const CVar& var) {
            double value = 0.0;
            unsigned short quality = 0;
            FILETIME time{};
            VXReadDoubleExt(&var, &value, &quality, &time);
            return value;
        },
        [](double number) { return number; });
}

bool CTagAccess::ReadInt(const char16_t* name, int32_t* out, uint8_t accept_constant) {
    return read_tag_or_constant(name, out, accept_constant, read_int,
                                [](double number) { return platform::real_to_int32(number); });
}

// Goes through ReadInt and keeps the low 16 bits instead of clamping: 70000 gives 4464 and 40000
// gives -25536.
bool CTagAccess::ReadShort(const char16_t* name, int16_t* out, uint8_t accept_constant) {
    int32_t value = 0;
    if (out == nullptr || !ReadInt(name, &value, accept_constant))
        return false;
    *out = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
    return true;
}

bool CTagAccess::ReadBool(const char16_t* name, uint8_t* out) {
    CVar var;
    if (out == nullptr || !resolve(name, var))
        return false;
    *out = read_int(var) != 0 ? 1 : 0;
    return true;
}

// As in the other writers here, true means that the name resolved; what the write call itself
// reports is not passed on.
bool CTagAccess::WriteString(const char16_t* name, std::u16string text) {
    CVar var;
    if (!resolve(name, var))
        return false;
    VXWriteString(&var, text.c_str(), no_task_sender);
    return true;
}

bool CTagAccess::WriteDouble(const char16_t* name, double value) {
    CVar var;
    if (!resolve(name, var))
        return false;
    VXWriteDouble(&var, value, no_task_sender);
    return true;
}

bool CTagAccess::WriteShort(const char16_t* name, int16_t value) {
    CVar var;
    if (!resolve(name, var))
        return false;
    // Widened without its sign, so -1 is handed over as 65535. ReadShort takes the low 16 bits and
    // turns 65535 back into -1, whereas ReadInt on the same value gives 65535.
    VXWriteInt(&var, static_cast<int>(static_cast<uint16_t>(value)), no_task_sender);
    return true;
}

bool CTagAccess::WriteInt(const char16_t* name, int32_t value) {
    CVar var;
    if (!resolve(name, var))
        return false;
    VXWriteInt(&var, value, no_task_sender);
    return true;
}

bool CTagAccess::WriteBool(const char16_t* name, uint8_t value) {
    CVar var;
    if (!resolve(name, var))
        return false;
    VXWriteInt(&var, value != 0 ? 1 : 0, no_task_sender);
    return true;
}

bool CTagAccess::SetUser(const char16_t* user_name, const char16_t* group_name, int32_t lo_level,
                         int32_t hi_level, int32_t cnf_lo_level, int32_t cnf_hi_level) {
    // Held until the return, so the flag is raised, the six tags are written and the flag is
    // lowered again before another holder of RuntimeLock can run.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    // Must be raised before the first write and lowered after the last. The results of the writes
    // are not collected, so the method returns true even if one of the names does not resolve.
    tags.UserTagUnlockFlag = 1;
    WriteString(u"UserName", user_name != nullptr ? user_name : u"");
    WriteString(u"GroupName", group_name != nullptr ? group_name : u"");
    WriteInt(u"GroupLoLevel", lo_level);
    WriteInt(u"GroupHiLevel", hi_level);
    WriteInt(u"GroupCNFLoLevel", cnf_lo_level);
    WriteInt(u"GroupCNFHiLevel", cnf_hi_level);
    tags.UserTagUnlockFlag = 0;
    return true;
}

bool CTagAccess::NotImplementedA(int, int, int, int, int, int) {
    return false;
}

std::u16string CTagAccess::ExecuteString(const char16_t* text) {
    if (text == nullptr)
        return std::u16string();
    const size_t length = std::char_traits<char16_t>::length(text);
    // A text of 100 characters gets 1025, one of 600 gets 1200. The cap is there because the size
    // is passed on as an int.
    const size_t size = std::min<size_t>(std::max<size_t>(1025, 2 * length), INT32_MAX);
    // Zero-filled, so the result is empty text if the call writes nothing; the returned string
    // ends at the first zero.
    std::vector<char16_t> expanded(size, u'\0');
    VXExecuteStringExt(text, expanded.data(), static_cast<int>(size), 1, 0, 0, no_task_sender,
                       nullptr);
    return std::u16string(expanded.data());
}

// Ignores its arguments and reports failure, as NotImplementedA does.
bool CTagAccess::NotImplementedB(int, int, int, int, int) {
    return false;
}

} // namespace VoxTaneInterfaces
