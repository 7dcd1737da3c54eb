// The security notices of the core library: user tags, traces and security events.
#include "tags/security_callback.h"

#include "alarms/event_seams.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/log_debug.h"
#include "foundation/voxtane_app.h"
#include "platform/format.h"
#include "platform/sync.h"
#include "tags/tags_runtime.h"

#include <string>

namespace {

// The adapters write as no task: a task number here would hide the change from that
// task's own subscriptions and lend the write that task's rights.
constexpr int no_task_sender = -1;

// Message numbers that LogSecurityEvent passes to EVSetEventMessage to choose the text of the
// event.
enum SecurityMessage : int {
    message_user_blocked = 2,
    message_user_unblocked = 3,
    message_password_changed = 5,
    message_user_created = 7,
    message_user_removed = 8,
};

// Resolves the tag of the name; false (and tag 0) when it does not resolve.
bool resolve(const char16_t* name, CVar& var) {
    // Cleared first, so a failed lookup cannot leave an old tag number behind. Success needs both
    // a nonzero result and a nonzero tag.
    var = CVar{};
    return DBGetVarExt(&var, name, nullptr) != 0 && var.tag != 0;
}

bool write_text(const char16_t* name, const std::u16string& text) {
    CVar var;
    if (!resolve(name, var))
        return false;
    // The return value of the helper tells only that the name resolved; the outcome of the write
    // itself is not looked at.
    VXWriteString(&var, text.c_str(), no_task_sender);
    return true;
}

bool write_level(const char16_t* name, int32_t value) {
    CVar var;
    if (!resolve(name, var))
        return false;
    VXWriteInt(&var, value, no_task_sender);
    return true;
}

// Holds RuntimeLock for the two queries only and releases it on return, so the event is built and
// generated after this hold has ended.
bool security_events_on() {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    return EVIsEnabledEventLogger() != 0 && EVIsEnabledEventType(event_type_security_system) != 0;
}

} // namespace

// Both overloads agree to whatever is passed, in quiet mode too.
int CSecurityCallBack::Accept(int /*value*/) {
    return 1;
}

int CSecurityCallBack::Accept(const char16_t* /*text*/) {
    return 1;
}

// Log-on and log-off take the same path: the direction is ignored and the tags simply receive what
// the record holds.
void CSecurityCallBack::OnLogOnOff(int /*log_on*/, const CSecurityUserInfo* user) {
    if (quiet() || user == nullptr)
        return;
    if (VXGetLogDebug(LogCategory::Security) != 0)
        VXTrace(platform::Format(u"User:%s Group:%s", user->user_name, user->group_name).c_str());
    WriteUserTags(*user);
}

void CSecurityCallBack::Ignore() {}

void CSecurityCallBack::OnAllowRemoteServer(int allow) {
    // Only a permission is acted on. A zero leaves the StartupTasks entry as it is rather than
    // clearing it.
    if (quiet() || allow == 0)
        return;
    APSetStr(u"StartupTasks", u"AllowTCPServerRemote", u"1");
}

void CSecurityCallBack::IgnoreNotice() {
    [[maybe_unused]] const int mode = m_mode.load();
}

void CSecurityCallBack::Reserved() {}

void CSecurityCallBack::OnSecurityEvent(const char16_t* text, const CSecurityUserInfo* user) {
    if (quiet() || !security_events_on())
        return;
    CEventInformation event;
    event.Type = event_type_security_system;
    event.Message = text != nullptr ? text : u"";
    // The event borrows the strings of the record, so the record must live until EVGenerateEvent
    // returns. An empty name or station leaves the event's own default in place.
    if (user != nullptr && !user->user_name.empty())
        event.User = user->user_name.c_str();
    if (user != nullptr && !user->station.empty())
        event.Station = user->station.c_str();
    EVGenerateEvent(&event);
}

void CSecurityCallBack::OnUserBlocked(int blocked, const CSecurityUserInfo* user) {
    if (quiet() || user == nullptr)
        return;
    // One notice serves both directions; a nonzero flag picks message 2, zero picks message 3.
    LogSecurityEvent(*user, blocked != 0 ? message_user_blocked : message_user_unblocked);
}

void CSecurityCallBack::OnUserRemoved(const CSecurityUserInfo* user) {
    if (!quiet() && user != nullptr)
        LogSecurityEvent(*user, message_user_removed);
}

void CSecurityCallBack::OnUserCreated(const CSecurityUserInfo* user) {
    if (!quiet() && user != nullptr)
        LogSecurityEvent(*user, message_user_created);
}

void CSecurityCallBack::OnPasswordChanged(const CSecurityUserInfo* user) {
    if (!quiet() && user != nullptr)
        LogSecurityEvent(*user, message_password_changed);
}

// Has no quiet test, unlike OnLogOnOff, so a changed record reaches the user tags in mode 3 as
// well.
void CSecurityCallBack::OnUserChanged(const CSecurityUserInfo* user) {
    if (user != nullptr)
        WriteUserTags(*user);
}

void CSecurityCallBack::IgnoreSecond() {}

void CSecurityCallBack::IgnoreThird() {}

void CSecurityCallBack::RetryUserTags() {
    // WriteUserTags takes the same lock again on this thread, so RuntimeLock has to allow nested
    // holds.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    if (m_userTagsPending == 0)
        return;
    // A copy is passed because WriteUserTags may assign its argument to m_storedUser; passing the
    // member itself would make it source and target at once.
    const CSecurityUserInfo stored = m_storedUser;
    WriteUserTags(stored);
}

int CSecurityCallBack::SetMode(int mode) {
    // The mode is atomic, so it is changed here without RuntimeLock.
    m_mode = mode;
    return 1;
}

int CSecurityCallBack::GetMode() {
    return m_mode;
}

void CSecurityCallBack::OnAutoLogOff() {
    VXTraceDebugEx(u"Performed auto log off.", nullptr, 1);
}

void CSecurityCallBack::WriteUserTags(const CSecurityUserInfo& user) {
    // RuntimeLock is held across the whole sequence: while the user tags are unlocked no
    // other writer may slip in a write of its own.
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CTagsRuntime& tags = TagsRuntime();
    // Opens the user tags for the writes below. It must be set back to 0 at the end, still under
    // the lock, or they would stay unlocked.
    tags.UserTagUnlockFlag = 1;
    // When the name does not resolve for the empty write, the second write is not tried and the
    // record becomes pending.
    const bool name_written =
        write_text(u"UserName", u"") && write_text(u"UserName", user.user_name);
    m_userTagsPending = name_written ? 0 : 1;
    bool all_written = write_text(u"GroupName", user.group_name);
    // The write stands to the left of && so that it runs even after an earlier one failed; the
    // other way round, one unresolved tag would stop the rest from being written.
    all_written = write_level(u"GroupLoLevel", user.group_lo_level) && all_written;
    all_written = write_level(u"GroupHiLevel", user.group_hi_level) && all_written;
    all_written = write_level(u"GroupCNFLoLevel", user.group_cnf_lo_level) && all_written;
    all_written = write_level(u"GroupCNFHiLevel", user.group_cnf_hi_level) && all_written;
    // Only ever raises the flag, so a failed user name stays pending even when the group and its
    // levels were written.
    if (!all_written)
        m_userTagsPending = 1;
    tags.UserTagUnlockFlag = 0;
    // The record is kept only while something is pending. A retry then writes the whole sequence
    // again, including the tags that resolved this time.
    if (m_userTagsPending != 0)
        m_storedUser = user;
}

void LogSecurityEvent(const CSecurityUserInfo& user, int number) {
    if (!security_events_on())
        return;
    CEventInformation event;
    event.Type = event_type_security_system;
    // These pointers borrow from the record, which must stay alive until the event has been
    // generated.
    event.User = user.user_name.c_str();
    event.Station = user.station.c_str();
    EVSetEventMessage(&event, number, user.notice_text.c_str());
    EVGenerateEvent(&event);
}
