// An application for the security tests: internal tags that hold the six user tags
// (GroupCNFHiLevel can be left out), application tags of each type, the users file of
// the security core with two users, and the event logger switched on for Security
// System events once the database is open.
//
//   SecuritySample sample;
//   EXPECT_EQ(sample.log_on(u"Ann", u"ann-password"), core_log_on_done);
#pragma once

#include "tests/support/runtime_helpers.h"
#include "tests/tags/tag_database_fixture.h"

#include "alarms/alarms_runtime.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/file_system.h"
#include "platform/module_table.h"
#include "platform/sync.h"
#include "siblings/security/core_library.h"
#include "siblings/security/security_users.h"
#include "tags/tags_runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace test_support {

struct SecuritySampleOptions {
    bool with_cnf_hi_level = true;
    std::u16string default_user; // empty: [Security] DefaultUser is not written
};

class SecuritySample {
public:
    explicit SecuritySample(SecuritySampleOptions options = {}) {
        write_internal_tags(options.with_cnf_hi_level);
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|Count|0|1|-|Integer",
                                                 u"#1|Level|0|2|-|Real", u"#2|Label|0|3|-|Text",
                                                 u"#3|Flag|0|0|-|Boolean"});
        write_users_file();
        if (!options.default_user.empty())
            APSetStr(u"Security", u"DefaultUser", options.default_user.c_str());
        opened = DBOpen();
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        CPELEventSettings& settings = AlarmsRuntime().m_eventSettings;
        settings.Enabled = 1;
        settings.TypeEnabled[0] = 1;
        AlarmsRuntime().m_recentEvents.clear();
    }
    ~SecuritySample() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        AlarmsRuntime().m_eventSettings.Reset();
        AlarmsRuntime().m_recentEvents.clear();
    }

    static constexpr const char16_t* ann_password = u"ann-Pa55word";
    static constexpr const char16_t* bob_password = u"bob-Pa55word";

    std::u16string users_path() const {
        return (fixture.product.application_subfolder("database") / "users.sec").u16string();
    }

    // The core library's entry point of the ordinal, in the form given.
    template <class Entry> static Entry* entry(unsigned short ordinal) {
        const platform::ModuleHandle module = platform::load_module(u"vkern.dll");
        Entry* found =
            platform::from_entry_point<Entry>(platform::get_entry_point(module, ordinal));
        platform::free_module(module);
        return found;
    }
    static int log_on(const char16_t* user, const char16_t* password) {
        return entry<CoreLogOnEntry>(core_ordinal_log_on)(user, password, 0);
    }
    static int log_off() { return entry<CoreLogOffEntry>(core_ordinal_log_off)(); }

    // The value of a tag as text ("" when it does not resolve).
    static std::u16string text(const char16_t* name) {
        CVar var{};
        DBGetVarExt(&var, name, nullptr);
        char16_t value[1100] = {};
        VXReadString(&var, value, 1099);
        return value;
    }
    // UserName, GroupName and the four levels, as texts.
    static std::vector<std::u16string> user_tags() {
        std::vector<std::u16string> values;
        for (const char16_t* name : {u"UserName", u"GroupName", u"GroupLoLevel", u"GroupHiLevel",
                                     u"GroupCNFLoLevel", u"GroupCNFHiLevel"})
            values.push_back(text(name));
        return values;
    }
    // Every write of UserName shows as a trace line from now on.
    static void trace_user_name_writes() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        *FindTagValueStateFlags(u"UserName") |= tag_value_trace_writes;
    }
    static std::vector<CEventInformation> events() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        const std::deque<CEventInformation>& kept = AlarmsRuntime().m_recentEvents;
        return {kept.begin(), kept.end()};
    }

    TagDatabaseFixture fixture;
    int opened = 0;

private:
    // The users Ann and Bob. Their keys take a while to derive, so the file is made once
    // and copied into each sample.
    void write_users_file() const {
        static const std::string bytes = [this] {
            CSecurityUserFile users(users_path());
            EXPECT_TRUE(
                users.AddUser({u"Ann", u"Operators", u"Ann Smith", 1, 5, 2, 6}, ann_password));
            EXPECT_TRUE(users.AddUser({u"Bob", u"Engineers", u"", 10, 50, 20, 60}, bob_password));
            EXPECT_TRUE(users.Save());
            std::ifstream file(platform::resolve_path(users_path()), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        }();
        std::ofstream file(platform::resolve_path(users_path()),
                           std::ios::binary | std::ios::trunc);
        file << bytes;
    }

    // I1..I26, then the user tags from number 27.
    void write_internal_tags(bool with_cnf_hi_level) {
        std::u16string text = u"Internal tags\r\n";
        std::vector<std::u16string> names;
        for (int i = 1; i <= 26; ++i)
            names.push_back(u"I" + platform_number(i));
        for (const char16_t* user :
             {u"UserName", u"GroupName", u"GroupLoLevel", u"GroupHiLevel", u"GroupCNFLoLevel"})
            names.push_back(user);
        if (with_cnf_hi_level)
            names.push_back(u"GroupCNFHiLevel");
        for (size_t i = 0; i < names.size(); ++i) {
            const std::u16string number = i == 0 ? u"0" : u"#" + platform_number(int(i));
            const bool is_text = names[i] == u"UserName" || names[i] == u"GroupName";
            text += number + u"|" + names[i] + (is_text ? u"|0|3|-|User" : u"|0|1|-|Tag") + u"\r\n";
        }
        write_text_file(fixture.product.bin() / "tagi.bin", text);
    }
    static std::u16string platform_number(int value) {
        const std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
};

} // namespace test_support
