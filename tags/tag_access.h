// VoxTaneInterfaces::CTagAccess: tag reads and writes by reference text for the core
// library. Names are resolved as DBGetVarExt (or, where a constant may stand in for a
// tag, VXGetVarCte) resolves them; a name that does not resolve gives false and nothing
// is written. Writes go through the write road as no task (sender -1).
//
//   int32_t level = 0;
//   tag_access.ReadInt(u"12.9", &level, 1);    // true, 12: a constant accepted
#pragma once

#include "platform/security_interfaces.h"

namespace VoxTaneInterfaces {

class CTagAccess final : public ITagAccess {
public:
    bool ReadString(const char16_t* name, std::u16string* out) override;
    bool ReadDouble(const char16_t* name, double* out, uint8_t accept_constant) override;
    bool ReadInt(const char16_t* name, int32_t* out, uint8_t accept_constant) override;
    bool ReadShort(const char16_t* name, int16_t* out, uint8_t accept_constant) override;
    bool ReadBool(const char16_t* name, uint8_t* out) override;
    bool WriteString(const char16_t* name, std::u16string text) override;
    bool WriteDouble(const char16_t* name, double value) override;
    bool WriteShort(const char16_t* name, int16_t value) override;
    bool WriteInt(const char16_t* name, int32_t value) override;
    bool WriteBool(const char16_t* name, uint8_t value) override;
    // Writes the six user tags with the user tags unlocked, all under RuntimeLock.
    bool SetUser(const char16_t* user_name, const char16_t* group_name, int32_t lo_level,
                 int32_t hi_level, int32_t cnf_lo_level, int32_t cnf_hi_level) override;
    bool NotImplementedA(int, int, int, int, int, int) override;
    // The text with its expression fields expanded without blank filling
    // (VXExecuteStringExt), into 1025 characters or twice the text's length when that is
    // more.
    std::u16string ExecuteString(const char16_t* text) override;
    bool NotImplementedB(int, int, int, int, int) override;
};

} // namespace VoxTaneInterfaces
