// Tests of what a write or a CHANGED test through a pointer does to the element the
// pointer names: the retentive store saves that element (a class member included) and
// keeps saving it after later direct writes and a restart, the CHANGED cycle of that
// element ends with the host's end-of-cycle call, and a field write through the pointer
// is announced as the field it reached.
#include "tests/tags/tag_database_fixture.h"

#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/retentive_store.h"
#include "tags/vox_database.h"

#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

using test_support::read_bytes;
using test_support::TagDatabaseFixture;
using test_support::to_utf8;
using test_support::utf16le_bytes;

// A class Motor whose member Speed is retentive in the motor M1; P is a pointer declared
// of class Motor, Ptr a plain text pointer, A an integer.
class PointerTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.write_database_file(
            "class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed", u"Running|x|0|Running"});
        fixture.write_database_file("tagl.txt", {u"Application tags", u"0|M1|0|4|Motor|Motor",
                                                 u"<[0].Speed>|1|1|0|0|0|0|0|0||||", u"#A",
                                                 u"#1|@P|0|4|Motor|Motor pointer",
                                                 u"#2|Ptr|0|3|-|Pointer", u"#3|A|0|1|-|Integer"});
        ASSERT_EQ(DBOpen(), 1);
    }

    const CVar* ref(const char16_t* text) {
        CVar var{};
        EXPECT_EQ(DBGetVarExt(&var, text, nullptr), 1) << to_utf8(text);
        kept_.push_back(var);
        return &kept_.back();
    }
    double speed() {
        double value = 0;
        VXReadDouble(ref(u"M1.Speed"), &value);
        return value;
    }
    static void flush() {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        FlushRetentiveValues(*TagDatabaseFixture::database());
    }
    static void restart() {
        DBClose(0);
        ASSERT_EQ(DBOpen(), 1);
    }
    // A restart on retentive files that are not there yet.
    void restart_without_retentive_files() {
        DBClose(0);
        const std::filesystem::path folder = fixture.product.application_subfolder("database");
        std::filesystem::remove(folder / "retentiv.txt");
        std::filesystem::remove(folder / "retentiv.bin");
        ASSERT_EQ(DBOpen(), 1);
    }
    std::string retentive_lines() const {
        return read_bytes(fixture.product.application_subfolder("database") / "retentiv.txt");
    }

    TagDatabaseFixture fixture;

private:
    std::deque<CVar> kept_;
};

// How a reference through P reaches M1.Speed: the pointer's text names the member, or
// the reference does and the text names the motor.
struct PointerCase {
    const char* name;
    const char16_t* pointer_text;
    const char16_t* reference;
};
const PointerCase member_cases[] = {
    {"the pointer names the member", u"M1.Speed", u"@P"},
    {"the reference names the member", u"M1", u"@P.Speed"},
};

TEST_F(PointerTargetTest, AMemberWrittenThroughAPointerIsSavedAndKeepsBeingSaved) {
    for (const PointerCase& c : member_cases) {
        SCOPED_TRACE(c.name);
        restart_without_retentive_files();
        VXWriteString(ref(u"P"), c.pointer_text, -1);
        VXWriteDouble(ref(c.reference), 7.5, -1);
        flush();
        VXWriteDouble(ref(u"M1.Speed"), 9.25, -1);
        flush();
        restart();
        EXPECT_EQ(speed(), 9.25);
        EXPECT_EQ(retentive_lines(), "\xFF\xFE" + utf16le_bytes(u"M1.Speed\r\n"));
    }
}

TEST_F(PointerTargetTest, ChangedThroughAPointerEndsWithTheCycle) {
    for (const PointerCase& c : member_cases) {
        SCOPED_TRACE(c.name);
        VXWriteString(ref(u"P"), c.pointer_text, -1);
        const CVar* through = ref(c.reference);
        VXTerminateChangedVar();
        EXPECT_EQ(VXChangedVar(through), 0);
        VXWriteDouble(through, speed() + 1, -1);
        EXPECT_EQ(VXChangedVar(through), 1);
        VXTerminateChangedVar();
        EXPECT_EQ(VXChangedVar(through), 0);
        // A direct write takes the element off the list the pointer put it on.
        VXWriteDouble(ref(u"M1.Speed"), speed() + 1, -1);
        EXPECT_EQ(VXChangedVar(through), 1);
        VXTerminateChangedVar();
        EXPECT_EQ(VXChangedVar(through), 0);
    }
}

TEST_F(PointerTargetTest, AFieldWrittenThroughAPointerIsAnnouncedAsThatField) {
    ASSERT_EQ(VXExeInit(u"Watcher", nullptr, 77, 4, 1), 1);
    const int watcher = VXTaskInit(u"Watcher", 0, 77);
    ASSERT_GE(watcher, 0);
    CVoxMessage subscription{};
    VXMakeMessage(&subscription, watcher, 1100, 1, nullptr, 0, nullptr);
    VXPrepareEvent(1, ref(u"A"), &subscription, 0);
    VXWriteString(ref(u"Ptr"), u"A->Blocked", -1);
    VXWriteInt(ref(u"@Ptr"), 1, -1);
    CVoxMessage message{};
    ASSERT_EQ(VXGetMessage(&message, watcher), 1);
    EXPECT_EQ(message.changed_field, 58);
    EXPECT_EQ(VXGetMessage(&message, watcher), 0);
    EXPECT_EQ(VXReadBool(ref(u"A->Blocked")), 1);
    VXPrepareEvent(0, ref(u"A"), &subscription, 0);
    VXTaskEnd(watcher);
    VXExeEnd(77);
}

} // namespace
