// The security callback's notices: the quiet mode, the security events of blocking,
// creation, removal and password changes, user tags that do not exist yet, and the
// tracer and translator handed to the core library with it.
#include "tests/security/security_fixture.h"

#include "tags/core_library_adapters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using test_support::SecuritySample;
using test_support::SecuritySampleOptions;
using test_support::TraceCapture;

std::string to_utf8(const std::u16string& text) {
    return platform::utf16_to_utf8(text);
}

// Keeps the order of the events, so a test can compare a whole run of notices in one step.
std::vector<std::string> messages() {
    std::vector<std::string> texts;
    for (const CEventInformation& event : SecuritySample::events())
        texts.push_back(to_utf8(event.Message.GetString()));
    return texts;
}

// The four levels differ from one another, so two swapped fields would show in the user tags. The
// notice text differs from the plain name, so a test can tell which of the two ended up in an
// event.
CSecurityUserInfo user(const char16_t* name) {
    CSecurityUserInfo record;
    record.user_name = name;
    record.station = u"Panel7";
    record.notice_text = std::u16string(name) + u" (notice)";
    record.group_name = u"Group of " + std::u16string(name);
    record.group_lo_level = 1;
    record.group_hi_level = 2;
    record.group_cnf_lo_level = 3;
    record.group_cnf_hi_level = 4;
    return record;
}

class SecurityCallBackTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a database
    // that did not open.
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    SecuritySample sample;
    // Members are initialised in the order of their declaration, so the runtime's pointer is read
    // only after the sample has been built. Moving this line above sample would dereference it too
    // early.
    CSecurityCallBack& callback = *TagsRuntime().m_securityCallBack;
};

TEST_F(SecurityCallBackTest, UserNoticesBecomeSecurityEvents) {
    const CSecurityUserInfo ann = user(u"Ann");
    // The first argument chooses the message: 1 gives "User blocked" and 0 gives "User unblocked".
    callback.OnUserBlocked(1, &ann);
    callback.OnUserBlocked(0, &ann);
    callback.OnUserCreated(&ann);
    callback.OnUserRemoved(&ann);
    callback.OnPasswordChanged(&ann);
    // With a null user the event leaves the callback without a name, and its text is used
    // unchanged.
    callback.OnSecurityEvent(u"Free text", nullptr);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "User blocked: Ann (notice)", "User unblocked: Ann (notice)",
                              "User created: Ann (notice)", "User removed: Ann (notice)",
                              "Password changed [User: %s] Ann (notice)", "Free text"}));
    const std::vector<CEventInformation> events = SecuritySample::events();
    // The message carries the notice text "Ann (notice)", while the event's User field has the
    // plain user name.
    EXPECT_EQ(to_utf8(events[0].User.GetString()), "Ann");
    EXPECT_EQ(to_utf8(events[0].Station.GetString()), "Panel7");
    EXPECT_EQ(events[5].Type, 1);
    EXPECT_EQ(to_utf8(events[5].User.GetString()), "Guest") << "the logger asks the core library";
}

TEST_F(SecurityCallBackTest, NoEventWhileTheLoggerOrSecurityEventsAreOff) {
    const CSecurityUserInfo ann = user(u"Ann");
    // Pass 0 turns the whole logger off and leaves the event type on; pass 1 does the reverse.
    // Either switch alone must be enough to suppress the event.
    for (int which = 0; which < 2; ++which) {
        {
            // The settings are shared runtime state, so they are changed under RuntimeLock. The
            // inner block gives the lock back before the callback is called.
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
            settings.Enabled = which == 0 ? 0 : 1;
            settings.TypeEnabled[0] = which == 0 ? 1 : 0;
        }
        callback.OnUserBlocked(1, &ann);
        callback.OnSecurityEvent(u"Free text", &ann);
        EXPECT_TRUE(SecuritySample::events().empty()) << which;
    }
}

TEST_F(SecurityCallBackTest, TheQuietModeIgnoresAllButUserChanges) {
    // SetMode answers 1 when it accepts the mode, and GetMode then reports quiet_mode as 3.
    EXPECT_EQ(callback.SetMode(CSecurityCallBack::quiet_mode), 1);
    EXPECT_EQ(callback.GetMode(), 3);
    const CSecurityUserInfo ann = user(u"Ann");
    // In the normal mode this notice would write the user tags. UserName must still be Guest
    // afterwards.
    callback.OnLogOnOff(1, &ann);
    callback.OnUserBlocked(1, &ann);
    callback.OnUserRemoved(&ann);
    callback.OnUserCreated(&ann);
    callback.OnPasswordChanged(&ann);
    callback.OnSecurityEvent(u"Free text", &ann);
    // The notice to allow remote servers normally writes an entry to the application file, so the
    // quiet mode has to hold back file writes as well as tags and events.
    callback.OnAllowRemoteServer(1);
    EXPECT_EQ(to_utf8(SecuritySample::text(u"UserName")), "Guest");
    EXPECT_TRUE(SecuritySample::events().empty());
    EXPECT_EQ(test_support::read_profile_fresh(sample.fixture.product.application_file(),
                                               u"StartupTasks", u"AllowTCPServerRemote"),
              u"<missing>");

    // This is the one notice the quiet mode lets through. It writes all six user tags, in the
    // order name, group, the two levels and the two confirmation levels.
    callback.OnUserChanged(&ann);
    EXPECT_EQ(SecuritySample::user_tags(),
              (std::vector<std::u16string>{u"Ann", u"Group of Ann", u"1", u"2", u"3", u"4"}));
    callback.SetMode(0);
    // Even outside the quiet mode a 0 writes no entry; the file changes only with the 1 below.
    callback.OnAllowRemoteServer(0);
    EXPECT_EQ(test_support::read_profile_fresh(sample.fixture.product.application_file(),
                                               u"StartupTasks", u"AllowTCPServerRemote"),
              u"<missing>");
    callback.OnAllowRemoteServer(1);
    EXPECT_EQ(test_support::read_profile_fresh(sample.fixture.product.application_file(),
                                               u"StartupTasks", u"AllowTCPServerRemote"),
              u"1");
    // Both overloads answer 1 for these values.
    EXPECT_EQ(callback.Accept(5), 1);
    EXPECT_EQ(callback.Accept(u"x"), 1);
}

TEST(SecurityCallBackMissingTagTest, AUserTagThatDoesNotResolveKeepsTheRecordForTheRetry) {
    SecuritySampleOptions options;
    // Leaves one of the six user tags out of the database. The sample must still open, since a
    // missing user tag is no reason to refuse it.
    options.with_cnf_hi_level = false;
    SecuritySample sample(options);
    ASSERT_EQ(sample.opened, 1);
    CSecurityCallBack& callback = *TagsRuntime().m_securityCallBack;
    // The default user's log-on at open found no GroupCNFHiLevel.
    EXPECT_TRUE(callback.UserTagsPending());
    // The record is kept because one of its tags could not be written. The retry needs the whole
    // record and not just the name.
    EXPECT_EQ(to_utf8(callback.StoredUser().user_name), "Guest");

    // The log-on itself succeeds although one tag is missing, and Ann's record takes the place of
    // the Guest record.
    ASSERT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password), core_log_on_done);
    EXPECT_EQ(to_utf8(SecuritySample::text(u"UserName")), "Ann") << "the others are written";
    EXPECT_EQ(to_utf8(SecuritySample::text(u"GroupCNFLoLevel")), "2");
    EXPECT_EQ(to_utf8(callback.StoredUser().user_name), "Ann");

    // The retry writes the stored record again: UserName goes back to Ann after a change.
    callback.OnUserChanged(nullptr);
    // SetUser writes the tags directly, past the callback, so the stored record still says Ann
    // while the tag says Other. The retry has to bring Ann back, which also shows that the notice
    // with a null user before it did not erase the record.
    TagsRuntime().m_tagAccess->SetUser(u"Other", u"", 0, 0, 0, 0);
    callback.RetryUserTags();
    EXPECT_EQ(to_utf8(SecuritySample::text(u"UserName")), "Ann");
    EXPECT_TRUE(callback.UserTagsPending()) << "GroupCNFHiLevel is still missing";
}

TEST_F(SecurityCallBackTest, TheSecurityDebugCategoryTracesEachLogOn) {
    const CSecurityUserInfo ann = user(u"Ann");
    {
        TraceCapture trace;
        callback.OnLogOnOff(1, &ann);
        // The first capture is closed with its block, so the second one starts empty and cannot
        // find a line of this log-on.
        EXPECT_FALSE(trace.holds(u"User:Ann")) << "the category is off";
    }
    // With the local log on, every debug category counts as on.
    GetVoxtaneApp().m_startupOptions.local_log = 1;
    TraceCapture trace;
    callback.OnLogOnOff(1, &ann);
    // The option belongs to the application object, which outlives this test. It is cleared before
    // the check, so a failed expectation cannot leave it set.
    GetVoxtaneApp().m_startupOptions.local_log = 0;
    EXPECT_TRUE(trace.holds(u"User:Ann Group:Group of Ann"));
}

// Log-ons on one thread while another writes tags and raises security events, whose
// user the event logger asks of the core library under RuntimeLock: neither waits for
// the other forever.
TEST_F(SecurityCallBackTest, LogOnsAndEventsOnOtherThreadsDoNotBlockEachOther) {
    std::atomic<bool> done{false};
    // This thread captures local variables by reference. That holds because the test joins it
    // before any of them goes out of scope.
    std::thread events([&] {
        VoxTaneInterfaces::CTagAccess& access = *TagsRuntime().m_tagAccess;
        // The loop has no fixed count: it keeps raising events until the log-ons are finished, so
        // the two kinds of work overlap for as long as possible.
        for (int i = 0; !done; ++i) {
            access.WriteInt(u"Count", i);
            callback.OnSecurityEvent(u"Tick", nullptr);
        }
    });
    std::thread log_ons([] {
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(SecuritySample::log_on(u"Bob", SecuritySample::bob_password),
                      core_log_on_done);
            EXPECT_EQ(SecuritySample::log_off(), core_log_off_done);
        }
    });
    // The order matters. The log-on thread is joined first and only then is done set; setting it
    // earlier could end the events before the first log-on. If the two threads blocked each other,
    // the test would hang in one of these joins.
    log_ons.join();
    done = true;
    events.join();
    // Bob's last log-off puts the default user back, whose group name is empty.
    EXPECT_EQ(to_utf8(SecuritySample::text(u"UserName")), "Guest");
    EXPECT_EQ(to_utf8(SecuritySample::text(u"GroupName")), "");
    EXPECT_FALSE(SecuritySample::events().empty());
}

TEST_F(SecurityCallBackTest, TheTracerTracesAndTheTranslatorTranslates) {
    TraceCapture trace;
    TagsRuntime().m_tracer->Trace(u"Security core: ready");
    EXPECT_TRUE(trace.holds(u"Security core: ready"));
    // The old text must be replaced even when no translation is found. The source text is then the
    // result, so an output left untouched would show as "old".
    std::u16string out = u"old";
    TagsRuntime().m_translator->Translate(u"Start", &out);
    EXPECT_EQ(to_utf8(out), "Start") << "no translation loaded";
}

} // namespace
