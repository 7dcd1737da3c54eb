// Tests that a field write keeps its writer all the way: the value, limit or quality
// write that a bit, display or quality field makes runs as the task that wrote the field,
// so subscribers see that task as the sender, event scripts run for it, a refusal is
// announced from it, and the rights of the TCP server over blocked elements hold for the
// inner write too.
#include "tests/tags/tag_database_fixture.h"

#include "exports/ap.h"
#include "exports/vx.h"
#include "foundation/voxtane_app.h"
#include "platform/sync.h"
#include "tags/tag_base.h"
#include "tags/vox_database.h"

#include "tests/support/runtime_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;
using test_support::to_utf8;
using test_support::TraceCapture;

constexpr uint16_t good_quality = 192;
constexpr double bits_maximum = 15;

// Bits is an integer of range 0..15 that a server-like program's task watches; a
// condition script over Bits divides by Zero, so that each of its runs traces the
// division by zero with the name of the task it runs for.
class FieldWriteWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.write_database_file("tagl.txt",
                                    {u"Application tags", u"0|Bits|0|1|-|Bits",
                                     u"<[0]>|1|0|0|0|0|0|0|15||||", u"#A", u"#1|Zero|0|1|-|Zero"});
        ASSERT_EQ(DBOpen(), 1);
        ASSERT_EQ(VXExeInit(u"Watcher", nullptr, 77, 4, 1), 1);
        watcher = VXTaskInit(u"Watcher", 0, 77);
        writer = VXTaskInit(u"Writer", 0, 1);
        server = VXTaskInit(u"TCPServer", 0, 1);
        ASSERT_GE(watcher, 0);
        ASSERT_GE(writer, 0);
        ASSERT_GE(server, 0);
        DBGetVarExt(&bits, u"Bits", nullptr);
        VXMakeMessage(&subscription, watcher, 1100, 1, nullptr, 0, nullptr);
        VXPrepareEvent(1, &bits, &subscription, 0);
        ASSERT_EQ(VXSetGlobalProcedureEventScripts(1, u"Bits / Zero > 0", u"OnBits"), 1);
    }
    void TearDown() override {
        VXSetGlobalProcedureEventScripts(1, u"Bits / Zero > 0", u"");
        VXPrepareEvent(0, &bits, &subscription, 0);
        VXTaskEnd(server);
        VXTaskEnd(writer);
        VXTaskEnd(watcher);
        VXExeEnd(77);
    }

    // Bits holding 0 with good quality and its range, blocked or not; the watcher's
    // queue empty.
    void reset_bits(bool blocked) {
        {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            TAGBASE* header = TagDatabaseFixture::database()->Header(bits.tag);
            header->settings.maximum = bits_maximum;
            CTagValue& cell = header->single_cell;
            cell.set_integer_value(0);
            cell.quality = good_quality;
            cell.state_flags &= ~CTagValue::blocked_flag;
            if (blocked)
                cell.state_flags |= CTagValue::blocked_flag;
        }
        VXCleanMessageQueue(watcher);
    }
    static const CTagValue& bits_cell() {
        return TagDatabaseFixture::database()
            ->Header(TagDatabaseFixture::tag(u"Bits"))
            ->single_cell;
    }
    static double bits_maximum_now() {
        return TagDatabaseFixture::database()
            ->Header(TagDatabaseFixture::tag(u"Bits"))
            ->settings.maximum;
    }
    std::vector<CVoxMessage> watcher_messages() const {
        std::vector<CVoxMessage> messages;
        CVoxMessage message{};
        while (VXGetMessage(&message, watcher) == 1)
            messages.push_back(message);
        return messages;
    }

    TagDatabaseFixture fixture;
    CVar bits{};
    CVoxMessage subscription{};
    int watcher = -1;
    int writer = -1;
    int server = -1;
};

struct FieldWriteCase {
    const char* name;
    bool by_server; // else by the plain task "Writer"
    bool blocked;
    const char16_t* reference;
    const char16_t* written;
    int value;
    uint16_t quality;
    double maximum;
    bool runs_scripts; // the inner write is a notified write of the value
};

const FieldWriteCase field_write_cases[] = {
    {"a bit set", false, false, u"Bits->B0", u"1", 1, good_quality, bits_maximum, true},
    {"the display value", false, false, u"Bits->DisplayValue", u"5", 5, good_quality, bits_maximum,
     true},
    {"a bit above the range is refused", false, false, u"Bits->B4", u"1", 0, 64, bits_maximum,
     true},
    {"the server sets a bit of a blocked element", true, true, u"Bits->B1", u"1", 2, good_quality,
     bits_maximum, true},
    {"the server sets the quality of a blocked element", true, true, u"Bits->Quality", u"24", 0, 24,
     bits_maximum, false},
    {"the server sets the display maximum of a blocked element", true, true, u"Bits->DisplayMax",
     u"50", 0, good_quality, 50, false},
};

TEST_F(FieldWriteWriterTest, TheWriteAFieldMakesGoesAsTheFieldsWriter) {
    for (const FieldWriteCase& c : field_write_cases) {
        SCOPED_TRACE(c.name);
        reset_bits(c.blocked);
        const int sender = c.by_server ? server : writer;
        const std::u16string task_name = c.by_server ? u"TCPServer" : u"Writer";
        CVar field{};
        ASSERT_EQ(DBGetVarExt(&field, c.reference, nullptr), 1);
        TraceCapture traces;
        VXWriteString(&field, c.written, sender);

        EXPECT_EQ(bits_cell().integer_value(), c.value);
        EXPECT_EQ(bits_cell().quality, c.quality);
        EXPECT_EQ(bits_maximum_now(), c.maximum);
        const std::vector<CVoxMessage> messages = watcher_messages();
        EXPECT_FALSE(messages.empty());
        for (const CVoxMessage& message : messages)
            EXPECT_EQ(message.sender, sender) << "field " << message.changed_field;
        for (const std::u16string& line : traces.lines)
            EXPECT_NE(line, u"Division by zero") << "a script ran as no task";
        const std::u16string script_trace = task_name + u": Group 1, Line 1 (Division by zero)";
        EXPECT_EQ(traces.holds(script_trace), c.runs_scripts) << to_utf8(script_trace);
    }
}

} // namespace
