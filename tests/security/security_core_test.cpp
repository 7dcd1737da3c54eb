// The security core through its ordinals: the default user at open, log-on and log-off
// with the user tags and the security events they cause, refused log-ons, the users
// file, and the closing of the context.
#include "tests/security/security_fixture.h"

#include "alarms/event_seams.h"
#include "foundation/pel_string.h"
#include "foundation/startup.h"
#include "platform/fault_injection.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace {

using test_support::SecuritySample;
using test_support::SecuritySampleOptions;
using test_support::TraceCapture;

// Failed comparisons of narrow strings are printed by gtest as readable text.
std::string to_utf8(const std::u16string& text) {
    return platform::utf16_to_utf8(text);
}

// Converts a whole list, so that the six user tags can be compared with one expected vector.
std::vector<std::string> utf8_all(const std::vector<std::u16string>& texts) {
    std::vector<std::string> out;
    for (const std::u16string& text : texts)
        out.push_back(to_utf8(text));
    return out;
}

// The trace lines of the UserName writes, in order.
std::vector<std::string> user_name_writes(const TraceCapture& trace) {
    // Lines appear only after a test has called trace_user_name_writes. The whole line is kept,
    // not just the value, so a task's name in front of it would break the comparison.
    std::vector<std::string> writes;
    for (const std::u16string& line : trace.lines)
        if (line.find(u"UserName = ") != std::u16string::npos)
            writes.push_back(to_utf8(line));
    return writes;
}

// The order is name, group, low and high level, then low and high confirmation level. Guest has no
// entry in the users file, hence the empty group and the zeros.
const std::vector<std::string> guest_tags = {"Guest", "", "0", "0", "0", "0"};
const std::vector<std::string> ann_tags = {"Ann", "Operators", "1", "5", "2", "6"};

TEST(SecurityCoreTest, TheDefaultUserIsLoggedOnWhenTheDatabaseOpens) {
    struct Case {
        const char* name;
        std::u16string default_user;
        std::vector<std::string> tags;
    } cases[] = {
        {"no [Security] DefaultUser: Guest, not in the users file", u"", guest_tags},
        {"a default user of the users file", u"Ann", ann_tags},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record outlives a single sample, so it is cleared before the database opens.
        // Otherwise the second case would find the context of the first one in it too.
        reset_core_library_record();
        SecuritySampleOptions options;
        options.default_user = c.default_user;
        SecuritySample sample(options);
        ASSERT_EQ(sample.opened, 1);
        EXPECT_EQ(utf8_all(SecuritySample::user_tags()), c.tags);
        const CoreLibraryRecord seen = core_library_record();
        ASSERT_EQ(seen.opened_contexts.size(), 1u);
        // The context the runtime keeps must be the very one that the core library reported as
        // opened.
        EXPECT_EQ(seen.opened_contexts[0], TagsRuntime().m_securityContext);
        // The core library is given the name "Guest" when the setting is empty, so the fallback is
        // applied before the call.
        EXPECT_EQ(to_utf8(seen.default_user), c.default_user.empty() ? "Guest" : "Ann");
        EXPECT_EQ(to_utf8(seen.application_ini_path), to_utf8(APGetAppIniPath()));
    }
}

TEST(SecurityCoreTest, LogOnAndLogOffWriteTheUserTagsAndRaiseSecurityEvents) {
    SecuritySample sample;
    ASSERT_EQ(sample.opened, 1);
    SecuritySample::trace_user_name_writes();
    // A task in slot 0: the user tags must not be written in its name.
    ASSERT_EQ(VXTaskInit2(u"Viewer", 1, 0, u""), 0);
    TraceCapture trace;

    // The name is typed in lower case and still matches. The tags then show "Ann", the spelling in
    // the users file.
    EXPECT_EQ(SecuritySample::log_on(u"ann", SecuritySample::ann_password), core_log_on_done);
    EXPECT_EQ(utf8_all(SecuritySample::user_tags()), ann_tags);
    EXPECT_EQ(user_name_writes(trace), (std::vector<std::string>{"UserName = ", "UserName = Ann"}))
        << "empty first, then the name, and as no task";

    std::u16string current;
    // The entry is fetched by its ordinal and called through the type in the template argument, so
    // the two must belong together.
    SecuritySample::entry<CoreCurrentUserEntry>(core_ordinal_current_user)(&current);
    EXPECT_EQ(to_utf8(current), "Ann");

    // Log-off does not leave the station without a user: the default user returns, with the empty
    // group and zero levels. A second log-off has nobody to remove and answers so.
    EXPECT_EQ(SecuritySample::log_off(), core_log_off_done);
    EXPECT_EQ(utf8_all(SecuritySample::user_tags()), guest_tags);
    EXPECT_EQ(SecuritySample::log_off(), core_nobody_logged_on) << "the default user stays on";

    const std::vector<CEventInformation> events = SecuritySample::events();
    // Only Ann's log-on and log-off are recorded. The return of the default user and the second
    // log-off add no event.
    ASSERT_EQ(events.size(), 2u);
    struct Expected {
        const char* message;
        const char* user;
        const char* full_name;
    } expected[] = {{"LogOn", "Ann", "Ann Smith"}, {"LogOff", "Ann", "Ann Smith"}};
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(expected[i].message);
        EXPECT_EQ(events[i].Type, 1);
        EXPECT_EQ(to_utf8(events[i].Message.GetString()), expected[i].message);
        // The log-off event must still name Ann, although Guest is the current user by the time
        // the test reads it.
        EXPECT_EQ(to_utf8(events[i].User.GetString()), expected[i].user);
        EXPECT_EQ(to_utf8(events[i].User_Full.GetString()), expected[i].full_name);
        EXPECT_NE(events[i].Time.dwHighDateTime, 0u) << "the logger fills the time";
        EXPECT_NE(events[i].Bias, INT_MAX);
    }
    // Gives task slot 0 back, which the test took at its start.
    VXTaskEnd(0);
}

TEST(SecurityCoreTest, LoggingOnTheSameUserAgainNotifiesTheSubscribersAgain) {
    SecuritySample sample;
    ASSERT_EQ(sample.opened, 1);
    SecuritySample::trace_user_name_writes();
    TraceCapture trace;
    // The second log-on is not cut short because Bob is already on. It clears the name and writes
    // it again, so a subscriber that waits for a change of UserName sees both log-ons.
    EXPECT_EQ(SecuritySample::log_on(u"Bob", SecuritySample::bob_password), core_log_on_done);
    EXPECT_EQ(SecuritySample::log_on(u"Bob", SecuritySample::bob_password), core_log_on_done);
    EXPECT_EQ(user_name_writes(trace), (std::vector<std::string>{"UserName = ", "UserName = Bob",
                                                                 "UserName = ", "UserName = Bob"}));
    EXPECT_EQ(utf8_all(SecuritySample::user_tags()),
              (std::vector<std::string>{"Bob", "Engineers", "10", "50", "20", "60"}));
}

// The event logger fills User, User_Full and Station from the core library, each only
// when the producer of the event left it empty.
TEST(SecurityCoreTest, TheEventLoggerFillsOnlyTheTextsLeftEmpty) {
    SecuritySample sample;
    ASSERT_EQ(sample.opened, 1);
    ASSERT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password), core_log_on_done);
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // Removes the event of Ann's own log-on, so that the list below holds one event for each
        // case and the indexes agree.
        AlarmsRuntime().m_recentEvents.clear();
    }
    // The first two texts go into the event and the last two are expected in the log. When the
    // producer names Bob but gives no full name, the field stays empty: Ann Smith is the full name
    // of the user logged on and must not be put beside Bob.
    struct Case {
        const char* name;
        const char16_t* user;
        const char16_t* full_name;
        const char* filled_user;
        const char* filled_full_name;
    } cases[] = {
        {"nothing given", u"", u"", "Ann", "Ann Smith"},
        {"a full name given", u"", u"Night shift", "Ann", "Night shift"},
        {"a user given", u"Bob", u"", "Bob", ""},
        {"both given", u"Bob", u"Robert", "Bob", "Robert"},
    };
    for (const Case& c : cases) {
        CEventInformation event;
        event.Type = event_type_security_system;
        event.Message = u"Check";
        event.User = c.user;
        event.User_Full = c.full_name;
        // The event is raised directly, without the callback, so only the logger itself can have
        // filled the missing texts.
        EVGenerateEvent(&event);
    }
    const std::vector<CEventInformation> events = SecuritySample::events();
    // The events are matched to the cases by position, so the count has to agree before the loop
    // indexes both.
    ASSERT_EQ(events.size(), std::size(cases));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(to_utf8(events[i].User.GetString()), cases[i].filled_user);
        EXPECT_EQ(to_utf8(events[i].User_Full.GetString()), cases[i].filled_full_name);
    }
}

TEST(SecurityCoreTest, ARefusedLogOnLeavesTheUserTagsAsTheyWere) {
    SecuritySample sample;
    ASSERT_EQ(sample.opened, 1);
    // Ann is logged on first so that there is something to lose: with Guest on, a refusal that
    // fell back to the default user would not be noticed.
    ASSERT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password), core_log_on_done);
    SecuritySample::trace_user_name_writes();
    {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        // Drops Ann's log-on event, which would otherwise shift the refusals by one place.
        AlarmsRuntime().m_recentEvents.clear();
    }
    TraceCapture trace;
    // Bob is tried with Ann's password, with his own in capitals, and with an empty and a null
    // one. Names ignore case but passwords do not, and a null pointer is refused like any wrong
    // password. Carl has no entry at all, yet the answer is the same as for a wrong password.
    struct Case {
        const char* name;
        const char16_t* user;
        const char16_t* password;
    } cases[] = {
        {"wrong password", u"Bob", u"ann-Pa55word"},
        {"password of another case", u"Bob", u"BOB-PA55WORD"},
        {"empty password", u"Bob", u""},
        {"null password", u"Bob", nullptr},
        {"unknown user", u"Carl", u"bob-Pa55word"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SecuritySample::log_on(c.user, c.password), core_log_on_refused);
        EXPECT_EQ(utf8_all(SecuritySample::user_tags()), ann_tags);
    }
    // A successful log-on first writes an empty name. A refusal must not get even that far, or
    // UserName would flicker while Ann is still on.
    EXPECT_TRUE(user_name_writes(trace).empty());
    const std::vector<CEventInformation> events = SecuritySample::events();
    ASSERT_EQ(events.size(), std::size(cases));
    EXPECT_EQ(to_utf8(events[0].Message.GetString()), "Invalid attempt to log: Bob");
    // The event names the user who was tried, not Ann, who is logged on at that moment.
    EXPECT_EQ(to_utf8(events[0].User.GetString()), "Bob");
    EXPECT_EQ(to_utf8(events[4].Message.GetString()), "Invalid attempt to log: Carl");
}

TEST(SecurityCoreTest, TheUsersFileHoldsOnlySaltedKeysAndOnlyItsOwnerMayReadIt) {
    SecuritySample sample;
    const std::string native = platform::resolve_path(sample.users_path());
    // The raw bytes are read instead of the parsed users, since the question is what stands on the
    // disk.
    std::ifstream file(native, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    for (const char16_t* password : {SecuritySample::ann_password, SecuritySample::bob_password}) {
        const std::string clear = platform::utf16_to_utf8(password);
        EXPECT_EQ(bytes.find(clear), std::string::npos);
        // This part is common to both passwords, so a file that held only a piece of one of them
        // would be noticed too.
        EXPECT_EQ(bytes.find("Pa55word"), std::string::npos);
    }
    // Two users of one password get different salts and keys.
    CSecurityUserFile users(sample.users_path());
    ASSERT_TRUE(users.Load());
    // Cid gets Ann's password on purpose. Without a salt of their own, the two users would end up
    // with equal keys.
    ASSERT_TRUE(users.AddUser({u"Cid", u"", u"", 0, 0, 0, 0}, SecuritySample::ann_password));
    ASSERT_TRUE(users.Save());
    struct stat status {};
    ASSERT_EQ(::stat(native.c_str(), &status), 0);
    // The mode is checked after a save by this code: reading and writing for the owner, nothing
    // for group and others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // A finished save must not leave its ".new" file behind.
    EXPECT_FALSE(platform::file_exists(sample.users_path() + u".new"));
    CSecurityUserFile reread(sample.users_path());
    ASSERT_TRUE(reread.Load());
    // Ann and Bob come from the sample and Cid was just added.
    ASSERT_EQ(reread.Users().size(), 3u);
    // Find ignores case, so "ANN" and "cid" both hit. The pointers refer to entries of reread,
    // which has to stay alive while they are used.
    const CSecurityUser* ann = reread.Find(u"ANN");
    const CSecurityUser* cid = reread.Find(u"cid");
    ASSERT_TRUE(ann != nullptr && cid != nullptr);
    EXPECT_NE(ann->salt, cid->salt);
    EXPECT_NE(ann->key, cid->key);
    EXPECT_GE(ann->iterations, security_key_iterations);
    // The password still matches although Cid's key differs from Ann's, because the check works
    // with the salt stored in the same entry.
    EXPECT_TRUE(PasswordMatches(*cid, SecuritySample::ann_password));
    EXPECT_FALSE(PasswordMatches(*cid, SecuritySample::bob_password));
}

TEST(SecurityCoreTest, BadUsersAndBadLinesAreRefused) {
    // The file must be loaded first; without Ann in the list her name in capitals would not count
    // as a duplicate.
    SecuritySample sample;
    CSecurityUserFile users(sample.users_path());
    ASSERT_TRUE(users.Load());
    // The users file has one user on a line with TABs between the fields. A TAB inside a name
    // would shift the fields behind it, and a line break would start a second line, so such texts
    // are refused before they can reach the file.
    struct Case {
        const char* name;
        CSecurityUserProfile profile;
    } cases[] = {
        {"empty name", {u"", u"", u"", 0, 0, 0, 0}},
        {"a name already there, in another case", {u"ANN", u"", u"", 0, 0, 0, 0}},
        {"a TAB in the name", {u"A\tB", u"", u"", 0, 0, 0, 0}},
        {"a line break in the full name", {u"Dan", u"", u"Dan\nEvil", 0, 0, 0, 0}},
        // Its line would begin with "#" and read back as a comment: the user would be lost.
        {"a name beginning with #", {u"#Gus", u"", u"", 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(users.AddUser(c.profile, u"x")) << c.name;

    // A damaged line is skipped; the others still load.
    const std::string native = platform::resolve_path(sample.users_path());
    {
        // The stream is closed at the end of this block, which writes its buffer out before the
        // file is read again.
        std::ofstream append(native, std::ios::binary | std::ios::app);
        append << "Eve\tx\tx\t1\t2\t3\t4\tplain\t1\tab\tcd\n";
        // This line has three fields, too few for a user.
        append << "Fay\tonly three\tfields\n";
    }
    CSecurityUserFile reread(sample.users_path());
    ASSERT_TRUE(reread.Load());
    // The two are Ann and Bob. The refused profiles above left nothing behind, and the damaged
    // lines do not make Load fail.
    EXPECT_EQ(reread.Users().size(), 2u);
    EXPECT_EQ(reread.Find(u"Eve"), nullptr);
    // A missing file is different from a damaged line: here Load itself answers false.
    EXPECT_FALSE(CSecurityUserFile(sample.users_path() + u".missing").Load());
}

TEST(SecurityCoreTest, AFailedSaveKeepsTheUsersFileAsItWas) {
    SecuritySample sample;
    const std::string native = platform::resolve_path(sample.users_path());
    // Reads the file anew at every call, so a comparison sees the present state of the disk and
    // not an earlier copy.
    auto contents = [&native] {
        std::ifstream file(native, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    };
    const std::string before = contents();
    CSecurityUserFile users(sample.users_path());
    ASSERT_TRUE(users.Load());
    // The new user exists only in memory until a save succeeds.
    ASSERT_TRUE(users.AddUser({u"Cid", u"", u"", 0, 0, 0, 0}, u"cid"));
    // The list covers the steps of a save up to putting the new file in place. A failure at any of
    // the four must leave the old file complete.
    for (const platform::file_operation operation :
         {platform::file_operation::open, platform::file_operation::write,
          platform::file_operation::fsync, platform::file_operation::rename}) {
        SCOPED_TRACE(static_cast<int>(operation));
        platform::scoped_file_fault fault(operation, 1, "users.sec");
        EXPECT_FALSE(users.Save());
        // Shows that Save really reached the failing step. Without this check a save that failed
        // earlier for another reason would also pass.
        EXPECT_TRUE(fault.fired());
        EXPECT_EQ(contents(), before);
        // The partly written ".new" file is removed after a failure, so nothing is left for the
        // next attempt to trip over.
        EXPECT_FALSE(platform::file_exists(sample.users_path() + u".new"));
    }
    // The fault ended with its scope, and Cid is still in the users object. The same save can
    // therefore be repeated without adding him again.
    EXPECT_TRUE(users.Save());
    EXPECT_NE(contents(), before);
}

TEST(SecurityCoreTest, ChangesOfUsersAreSavedAndAFailedSaveChangesNothing) {
    SecuritySample sample;
    using Block = CoreBlockUserEntry;
    // The name is given in lower case and the entry still finds Bob. A 1 blocks the user and a 0
    // lifts the block.
    EXPECT_EQ(SecuritySample::entry<Block>(core_ordinal_block_user)(u"bob", 1), core_change_done);
    // The mark is kept in the users file, and a blocked user cannot log on.
    CSecurityUserFile reread(sample.users_path());
    // A new object reads the file, so the mark found there was saved and is not just kept in the
    // core's memory.
    ASSERT_TRUE(reread.Load());
    ASSERT_NE(reread.Find(u"Bob"), nullptr);
    EXPECT_TRUE(reread.Find(u"Bob")->profile.blocked);
    EXPECT_FALSE(reread.Find(u"Ann")->profile.blocked);
    // The password is right, so the refusal comes from the block alone.
    EXPECT_EQ(SecuritySample::log_on(u"Bob", SecuritySample::bob_password), core_log_on_refused);

    // A change whose save fails answers so and leaves the users as they were.
    {
        // The rename is the step that puts the new file in place, so the failure comes as late as
        // it can.
        platform::scoped_file_fault fault(platform::file_operation::rename, 1, "users.sec");
        EXPECT_EQ(SecuritySample::entry<Block>(core_ordinal_block_user)(u"bob", 0),
                  core_users_not_saved);
    }
    // Memory and file must agree: after the failed save Bob counts as blocked again, as the file
    // still says.
    EXPECT_EQ(SecuritySample::entry<CoreUserStateEntry>(core_ordinal_user_state)(u"bob"),
              core_user_blocked);
    // The same call succeeds once the rename works again, and Bob can log on at once, without
    // reopening the database.
    EXPECT_EQ(SecuritySample::entry<Block>(core_ordinal_block_user)(u"bob", 0), core_change_done);
    EXPECT_EQ(SecuritySample::log_on(u"Bob", SecuritySample::bob_password), core_log_on_done);
}

TEST(SecurityCoreTest, LevelsAndSignaturesFollowTheUserLoggedOn) {
    SecuritySample sample;
    // The three entries are fetched once, before anybody logs on. They ask for the current user at
    // the time of the call, so the same pointers give new answers after Ann's log-on.
    auto level =
        SecuritySample::entry<CoreCheckSecurityLevelEntry>(core_ordinal_check_security_level);
    auto sign = SecuritySample::entry<CoreCheckSignatureEntry>(core_ordinal_check_signature);
    auto signer = SecuritySample::entry<CoreLastSignerEntry>(core_ordinal_last_signer);
    // The default user (not in the users file) has no levels and cannot sign.
    EXPECT_EQ(level(1, 0), 0);
    // Level 2 is inside Ann's confirmation range, but at this point the default user is on.
    EXPECT_EQ(sign(2, 0, nullptr), 0);
    ASSERT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password), core_log_on_done);
    // Ann: levels 1..5, confirmation levels 2..6.
    struct Case {
        int level;
        int type;
        int granted;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {5, 0, 1}, {6, 0, 0}, {1, 1, 0}, {6, 1, 1}, {7, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(level(c.level, c.type), c.granted) << c.level << " type " << c.type;
    CPelString<64> name;
    // Nobody has signed yet, so there is no last signer to report.
    EXPECT_EQ(signer(&name, 3), 0);
    // A signature is checked against the confirmation range 2 to 6, so 7 is refused. 6 is accepted
    // although it lies above Ann's ordinary range of 1 to 5.
    EXPECT_EQ(sign(7, 0, nullptr), 0);
    EXPECT_EQ(sign(6, 0, nullptr), 1);
    EXPECT_EQ(signer(&name, 3), 1);
    EXPECT_EQ(std::u16string(name.GetString()), u"Ann");
    // A text longer than the string's own room goes to a heap buffer it then owns.
    auto list = SecuritySample::entry<CoreUserListEntry>(core_ordinal_user_list);
    CSecurityUserFile users(sample.users_path());
    ASSERT_TRUE(users.Load());
    // 80 characters alone exceed the room for 64 in the string that receives the list.
    const std::u16string long_name(80, u'x');
    ASSERT_TRUE(users.AddUser({long_name, u"", u"", 0, 0, 0, 0}, u"x"));
    ASSERT_TRUE(users.Save());
    SecuritySample::log_off();
    // The new user was saved through a separate object, so the database is closed and opened again
    // to make the core library read the file.
    DBClose(0);
    ASSERT_EQ(DBOpen(), 1);
    CPelString<64> all;
    EXPECT_EQ(list(&all, core_list_all_users), 1);
    EXPECT_TRUE(all.IsOnHeap());
    // The list puts each name in double quotes with a line break between two names and none at the
    // end.
    EXPECT_EQ(std::u16string(all.GetString()), u"\"Ann\"\n\"Bob\"\n\"" + long_name + u"\"");
}

TEST(SecurityCoreTest, TheLastCloseClosesTheContextAndLogOnThenHasNoContext) {
    reset_core_library_record();
    void* context = nullptr;
    {
        SecuritySample sample;
        ASSERT_EQ(sample.opened, 1);
        // The pointer is kept only to be compared later. The context behind it is gone after the
        // last close.
        context = TagsRuntime().m_securityContext;
        ASSERT_NE(context, nullptr);
        // The sample has opened the database once already, so this is a second open and two closes
        // are needed to end it.
        EXPECT_EQ(DBOpen(), 1);
        DBClose(1);
        EXPECT_EQ(TagsRuntime().m_securityContext, context) << "not the last close";
        DBClose(0);
        EXPECT_EQ(TagsRuntime().m_securityContext, nullptr);
        // The record must hold exactly this one context, closed by the second call and not by the
        // first.
        EXPECT_EQ(core_library_record().closed_contexts, std::vector<void*>{context});
        // Without a context both calls give an answer of their own, different from a refused
        // password or from nobody being logged on.
        EXPECT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password),
                  core_no_security_context);
        EXPECT_EQ(SecuritySample::log_off(), core_no_security_context);
    }
    // The sample was destroyed at the end of the block, after the database had been closed by
    // hand. Its clean-up must not close the context a second time.
    EXPECT_EQ(core_library_record().closed_contexts.size(), 1u) << "closed once";
}

TEST(SecurityCoreTest, ShutDownClosesAContextLeftOpen) {
    reset_core_library_record();
    SecuritySample sample;
    void* context = TagsRuntime().m_securityContext;
    ASSERT_NE(context, nullptr);
    // The database is still open here, so shut-down has to close the context itself. The sample is
    // destroyed only afterwards and must cope with a runtime that has already ended.
    ShutdownRuntime(GetVoxtaneApp());
    EXPECT_EQ(core_library_record().closed_contexts, std::vector<void*>{context});
    // Nothing may call back into the adapters that shut-down deleted.
    EXPECT_EQ(SecuritySample::log_on(u"Ann", SecuritySample::ann_password),
              core_no_security_context);
}

} // namespace
