// The interfaces through which the security and localisation core library calls back into
// the runtime, and the user record it passes. The runtime implements them
// (tags/security_callback.h, tags/tag_access.h, tags/core_library_adapters.h) and hands
// the objects over by ordinal; the core library (siblings/security/) calls their slots.
// Texts cross as std::u16string: both sides are compiled here, so no fixed string layout
// is needed.
//
//   callback->OnLogOnOff(1, &record);             // the user tags follow the record
//   tag_access->ReadInt(u"Level", &value, true);  // a tag read for the core library
#pragma once

#include <cstdint>
#include <string>

// The user that the core library reports with a notice.
struct CSecurityUserInfo {
    std::u16string user_name;   // the UserName tag; the User of security events
    std::u16string station;     // the Station of security events
    std::u16string notice_text; // appended to the message of security events
    std::u16string group_name;  // the GroupName tag
    int32_t group_lo_level = -1;
    int32_t group_hi_level = -1;
    int32_t group_cnf_lo_level = -1;
    int32_t group_cnf_hi_level = -1;
};

namespace SecurityManagement {

// The 19 notices of the core library, in slot order. The callback is never deleted
// through this interface, so it has no virtual destructor.
class ICallBack {
public:
    virtual int Accept(int value) = 0;                                                     // 0
    virtual int Accept(const char16_t* text) = 0;                                          // 1
    virtual void OnLogOnOff(int log_on, const CSecurityUserInfo* user) = 0;                // 2
    virtual void Ignore() = 0;                                                             // 3
    virtual void OnAllowRemoteServer(int allow) = 0;                                       // 4
    virtual void IgnoreNotice() = 0;                                                       // 5
    virtual void Reserved() = 0;                                                           // 6
    virtual void OnSecurityEvent(const char16_t* text, const CSecurityUserInfo* user) = 0; // 7
    virtual void OnUserBlocked(int blocked, const CSecurityUserInfo* user) = 0;            // 8
    virtual void OnUserRemoved(const CSecurityUserInfo* user) = 0;                         // 9
    virtual void OnUserCreated(const CSecurityUserInfo* user) = 0;                         // 10
    virtual void OnPasswordChanged(const CSecurityUserInfo* user) = 0;                     // 11
    virtual void OnUserChanged(const CSecurityUserInfo* user) = 0;                         // 12
    virtual void IgnoreSecond() = 0;                                                       // 13
    virtual void IgnoreThird() = 0;                                                        // 14
    virtual void RetryUserTags() = 0;                                                      // 15
    virtual int SetMode(int mode) = 0;                                                     // 16
    virtual int GetMode() = 0;                                                             // 17
    virtual void OnAutoLogOff() = 0;                                                       // 18

protected:
    ~ICallBack() = default;
};

} // namespace SecurityManagement

namespace VoxTaneInterfaces {

// Tag reads and writes by reference text. False when the text does not resolve.
class ITagAccess {
public:
    virtual bool ReadString(const char16_t* name, std::u16string* out) = 0;
    virtual bool ReadDouble(const char16_t* name, double* out, uint8_t accept_constant) = 0;
    virtual bool ReadInt(const char16_t* name, int32_t* out, uint8_t accept_constant) = 0;
    virtual bool ReadShort(const char16_t* name, int16_t* out, uint8_t accept_constant) = 0;
    virtual bool ReadBool(const char16_t* name, uint8_t* out) = 0;
    virtual bool WriteString(const char16_t* name, std::u16string text) = 0;
    virtual bool WriteDouble(const char16_t* name, double value) = 0;
    virtual bool WriteShort(const char16_t* name, int16_t value) = 0;
    virtual bool WriteInt(const char16_t* name, int32_t value) = 0;
    virtual bool WriteBool(const char16_t* name, uint8_t value) = 0;
    virtual bool SetUser(const char16_t* user_name, const char16_t* group_name, int32_t lo_level,
                         int32_t hi_level, int32_t cnf_lo_level, int32_t cnf_hi_level) = 0;
    virtual bool NotImplementedA(int, int, int, int, int, int) = 0;
    virtual std::u16string ExecuteString(const char16_t* text) = 0;
    virtual bool NotImplementedB(int, int, int, int, int) = 0;
    virtual ~ITagAccess() = default;
};

class ITracer {
public:
    virtual void Trace(const char16_t* text) = 0;
    virtual ~ITracer() = default;
};

class ITranslator {
public:
    virtual void Translate(const char16_t* text, std::u16string* out) = 0;
    virtual ~ITranslator() = default;
};

} // namespace VoxTaneInterfaces
