// CSecurityCallBack: the runtime's side of the core library's security notices. Log-on,
// log-off and user changes become writes of the user tags (WriteUserTags); blocking,
// removal, creation, password changes and free-text notices become "Security System"
// events of the event logger. Mode 3 is the quiet mode in which most notices are
// ignored.
//
//   callback.OnLogOnOff(1, &record);   // UserName goes "" then record.user_name
//   callback.SetMode(3);               // quiet: only OnUserChanged still writes
#pragma once

#include "platform/security_interfaces.h"

#include <atomic>
#include <cstdint>

class CSecurityCallBack final : public SecurityManagement::ICallBack {
public:
    static constexpr int quiet_mode = 3;

    int Accept(int value) override;
    int Accept(const char16_t* text) override;
    void OnLogOnOff(int log_on, const CSecurityUserInfo* user) override;
    void Ignore() override;
    void OnAllowRemoteServer(int allow) override;
    void IgnoreNotice() override;
    void Reserved() override;
    void OnSecurityEvent(const char16_t* text, const CSecurityUserInfo* user) override;
    void OnUserBlocked(int blocked, const CSecurityUserInfo* user) override;
    void OnUserRemoved(const CSecurityUserInfo* user) override;
    void OnUserCreated(const CSecurityUserInfo* user) override;
    void OnPasswordChanged(const CSecurityUserInfo* user) override;
    void OnUserChanged(const CSecurityUserInfo* user) override;
    void IgnoreSecond() override;
    void IgnoreThird() override;
    void RetryUserTags() override;
    int SetMode(int mode) override;
    int GetMode() override;
    void OnAutoLogOff() override;

    // Writes the record to the user tags: UserName first empty, then the name, so that
    // its subscribers see a change even for the same user; then GroupName and the four
    // levels. A user tag that does not resolve keeps the record for RetryUserTags.
    void WriteUserTags(const CSecurityUserInfo& user);

    // The record kept for RetryUserTags, and whether one is pending (under RuntimeLock).
    const CSecurityUserInfo& StoredUser() const { return m_storedUser; }
    bool UserTagsPending() const { return m_userTagsPending != 0; }

private:
    bool quiet() const { return m_mode == quiet_mode; }

    int32_t m_userTagsPending = 0;
    CSecurityUserInfo m_storedUser;
    // Set and read from any host thread.
    std::atomic<int32_t> m_mode{0};
};

// A "Security System" event of the record, whose Message is security message `number`
// followed by a blank and the record's notice text; only while the event logger and
// Security System events are on.
void LogSecurityEvent(const CSecurityUserInfo& user, int number);
