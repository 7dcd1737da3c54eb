// The event settings: "event.evt", the watched tag elements and the "Tags Change"
// events that real tag writes raise.
#include "tests/alarms/event_fixture.h"

#include "alarms/event_settings.h"
#include "exports/vx.h"
#include "platform/clock.h"
#include "platform/fault_injection.h"
#include "platform/system_time.h"
#include "tags/tag_value.h"
#include "tags/tags_runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::EventsFixture;
using test_support::text_of_field;

// The UTF-16 bytes of the lines with the mark FF FE, each line ending CR LF.
std::string utf16_file(const std::vector<std::u16string>& lines) {
    // The mark FF FE announces the low byte first, and the loop keeps to that order: 'A' becomes
    // 41 00.
    std::string bytes = "\xFF\xFE";
    for (const std::u16string& line : lines)
        for (const char16_t c : line + u"\r\n") {
            bytes += static_cast<char>(c & 0xFF);
            bytes += static_cast<char>(c >> 8);
        }
    return bytes;
}

// Type 7 is "Tags Change", which a watch needs besides the logger itself before a write raises an
// event.
void turn_everything_on() {
    EVSetEventLogger(1);
    for (int type = 1; type <= 7; ++type)
        EVSetEventType(type, 1);
}

// The callers use the result without a null check, so the variable must name a tag of the open
// database.
CTagValue* cell_of(const CVar& var) {
    CTagValue* cell = nullptr;
    VXFindVar(&var, nullptr, &cell, 0);
    return cell;
}

TEST(EventSettingsFile, SaveWritesTheDocumentedLines) {
    EventsFixture fixture;
    turn_everything_on();
    const CVar tank = fixture.var(u"TANK1");
    // The braces use another case than the tag's name, which shows that the message is saved as
    // typed and not resolved.
    EVSetTag(&tank, 1, 2.5, u"Level {Tank1}");
    ASSERT_EQ(EVSaveEventSettings(1), 1);
    // After the empty line come seven type switches, then the count 1 and one line for the watch.
    // The dead band is written with six decimals, so 2.5 becomes 2.500000.
    EXPECT_EQ(test_support::read_bytes(fixture.settings_file()),
              utf16_file({u"Event Settings", u"event", u"2", u"1", u"", u"1", u"1", u"1", u"1",
                          u"1", u"1", u"1", u"1", u"TANK1\t2.500000\tLevel {Tank1}"}));
    EXPECT_EQ(EVSaveEventSettings(1), 1) << "nothing modified: nothing to write";
}

// A save that fails at any step leaves the old file whole and the changes marked.
TEST(EventSettingsFile, AFailedSaveKeepsTheOldFile) {
    struct Case {
        const char* name;
        platform::file_operation operation;
    };
    // Each case breaks a different step of the save: filling the file, forcing it to disk, and
    // putting it in place under its name.
    const Case cases[] = {{"write", platform::file_operation::write},
                          {"fsync", platform::file_operation::fsync},
                          {"rename", platform::file_operation::rename}};
    for (const Case& c : cases) {
        // A new fixture for each case keeps the watches and the file of one failure out of the
        // next.
        EventsFixture fixture;
        const CVar tank = fixture.var(u"TANK1");
        EVSetEventLogger(1);
        EVSetTag(&tank, 1, 1.0, u"old");
        ASSERT_EQ(EVSaveEventSettings(0), 1) << c.name;
        const std::string old_bytes = test_support::read_bytes(fixture.settings_file());
        const CVar flow = fixture.var(u"Flow");
        EVSetTag(&flow, 1, 2.0, u"new");
        {
            // The inner block ends the fault before the save is tried again. Checking that it
            // fired shows that the save reached this step and did not fail for another reason.
            platform::scoped_file_fault fault(c.operation, 1, "event.evt");
            EXPECT_EQ(EVSaveEventSettings(1), 0) << c.name;
            EXPECT_TRUE(fault.fired()) << c.name;
        }
        EXPECT_EQ(test_support::read_bytes(fixture.settings_file()), old_bytes) << c.name;
        EXPECT_EQ(EVSaveEventSettings(1), 1) << c.name << ": the changes are still marked";
        // The result 1 alone proves little, since a save with nothing modified returns it too; the
        // changed bytes show that "Flow" was written.
        EXPECT_NE(test_support::read_bytes(fixture.settings_file()), old_bytes) << c.name;
    }
}

TEST(EventSettingsFile, LoadReadsEachFormOfTheFile) {
    struct Case {
        const char* name;
        std::vector<std::u16string> lines;
        int result;
        int enabled;
        int type1;
        // The expected watches in list order, each as its dead band and its message.
        std::vector<std::pair<double, std::u16string>> records;
    };
    // Version 2 head: the logger is on, the empty line is the disable line, and of the seven type
    // switches only the first and the last are on.
    const std::u16string head[] = {
        u"Event Settings", u"Event", u"2", u"1", u"", u"1", u"0", u"0", u"0", u"0", u"0", u"1"};
    auto with_tags = [&head](std::vector<std::u16string> tags) {
        std::vector<std::u16string> lines(std::begin(head), std::end(head));
        // The count is made from a single digit, so a case can hold at most nine tags.
        lines.push_back(std::u16string(1, static_cast<char16_t>(u'0' + tags.size())));
        lines.insert(lines.end(), tags.begin(), tags.end());
        return lines;
    };
    // In the version 1 case the switches follow the logger line directly, one line earlier than in
    // version 2; a reader that expected the disable line would take the first switch for it. In
    // the rejected case the logger and type 1 must read 0.
    const Case cases[] = {
        {"second line Event", with_tags({}), 1, 1, 1, {}},
        {"second line other", {u"Event Settings", u"events", u"2", u"1"}, 0, 0, 0, {}},
        {"version 1: no disable line",
         {u"Event Settings", u"event", u"1", u"1", u"1", u"0", u"0", u"0", u"0", u"0", u"1", u"0"},
         1,
         1,
         1,
         {}},
        {"reference alone", with_tags({u"TANK1"}), 1, 1, 1, {{0.0, u""}}},
        {"reference and dead band", with_tags({u"TANK1\t2.5"}), 1, 1, 1, {{2.5, u""}}},
        {"duplicate keeps the first",
         with_tags({u"TANK1\t1\tfirst", u"TANK1\t2\tsecond"}),
         1,
         1,
         1,
         {{1.0, u"first"}}},
        {"unknown tag dropped",
         with_tags({u"Nowhere\t1\tx", u"Flow\t3\tflow"}),
         1,
         1,
         1,
         {{3.0, u"flow"}}},
    };
    for (const Case& c : cases) {
        EventsFixture fixture;
        std::u16string text;
        for (const std::u16string& line : c.lines)
            text += line + u"\r\n";
        test_support::write_text_file(fixture.settings_file(), text);
        EXPECT_EQ(EVLoadEventSettings(), c.result) << c.name;
        EXPECT_EQ(EVIsEnabledEventLogger(), c.enabled) << c.name;
        EXPECT_EQ(EVIsEnabledEventType(1), c.type1) << c.name;
        // With null arrays and a size of 0 the call only reports how many watches there are.
        const int count = EVGetTagList(0, nullptr, nullptr, nullptr, 0);
        ASSERT_EQ(count, static_cast<int>(c.records.size())) << c.name;
        std::vector<CVar> tags(8);
        std::vector<double> dead_bands(8);
        std::vector<std::vector<char16_t>> buffers(8, std::vector<char16_t>(EV_TAG_MESSAGE_SIZE));
        std::vector<char16_t*> messages;
        for (auto& buffer : buffers)
            messages.push_back(buffer.data());
        EXPECT_EQ(EVGetTagList(0, tags.data(), dead_bands.data(), messages.data(), 8), count);
        for (size_t at = 0; at < c.records.size(); ++at) {
            // Exact comparison works here because 0, 1, 2.5 and 3 have exact binary forms.
            EXPECT_EQ(dead_bands[at], c.records[at].first) << c.name;
            EXPECT_EQ(std::u16string(messages[at]), c.records[at].second) << c.name;
        }
        // A start just behind the last watch lists nothing, which is how a caller reading in
        // portions finds the end.
        EXPECT_EQ(EVGetTagList(count, tags.data(), dead_bands.data(), messages.data(), 8), 0)
            << c.name;
    }
}

TEST(EventSettingsFile, ADroppedDuplicateVanishesAtTheNextSave) {
    EventsFixture fixture;
    test_support::write_text_file(
        fixture.settings_file(),
        test_support::crlf_lines({u"Event Settings", u"event", u"2", u"1", u"", u"1", u"1", u"1",
                                  u"1", u"1", u"1", u"1", u"2", u"TANK1\t1\tfirst",
                                  u"TANK1\t2\tsecond"}));
    ASSERT_EQ(EVLoadEventSettings(), 1);
    // The argument is 0 because with 1 a set that counts as unmodified is not written. The new
    // file has the count 1 instead of 2, and the dead band 1 is now spelled 1.000000.
    ASSERT_EQ(EVSaveEventSettings(0), 1);
    const std::string saved = test_support::read_bytes(fixture.settings_file());
    EXPECT_EQ(saved, utf16_file({u"Event Settings", u"event", u"2", u"1", u"", u"1", u"1", u"1",
                                 u"1", u"1", u"1", u"1", u"1", u"TANK1\t1.000000\tfirst"}));
}

// Every watch that is kept survives a save and a load: "Flow[2]" reaches the one cell of
// the tag Flow, which is no array, and is kept as Flow.
TEST(EventSettingsWatches, AKeptWatchSurvivesASaveAndALoad) {
    // The references cover a value, a field of a tag, an index, and an index with a field.
    const char16_t* const references[] = {u"TANK1", u"Flow->Quality", u"Flow[2]",
                                          u"Flow[2]->Quality"};
    for (const char16_t* reference : references) {
        EventsFixture fixture;
        const CVar var = fixture.var(reference);
        EVSetTag(&var, 1, 1.0, u"kept");
        // Checked before the save as well, so that a failure after the load points to the file and
        // not to the adding.
        ASSERT_EQ(EVIsEnabledTag(&var), 1) << test_support::to_utf8(reference);
        ASSERT_EQ(EVSaveEventSettings(0), 1);
        ASSERT_EQ(EVLoadEventSettings(), 1);
        // The variable still carries its original reference, so the lookup must lead "Flow[2]" to
        // the watch kept as Flow.
        EXPECT_EQ(EVIsEnabledTag(&var), 1) << test_support::to_utf8(reference);
        EXPECT_EQ(EVGetTagList(0, nullptr, nullptr, nullptr, 0), 1)
            << test_support::to_utf8(reference);
    }
}

TEST(EventSettingsWatches, AddRemoveAndListKeepTheCellsLinked) {
    EventsFixture fixture;
    const CVar tank = fixture.var(u"TANK1");
    const CVar flow = fixture.var(u"Flow");
    EVSetTag(&tank, 1, 5.0, u"old");
    // Adding a watch that exists changes nothing. New values need a removal first, as the steps
    // below do.
    EVSetTag(&tank, 1, 9.0, u"new");
    double dead_band = 0;
    char16_t message[EV_TAG_MESSAGE_SIZE];
    char16_t* messages[] = {message};
    CVar listed = {};
    ASSERT_EQ(EVGetTagList(0, &listed, &dead_band, messages, 1), 1);
    EXPECT_EQ(dead_band, 5.0) << "re-adding keeps the old dead band";
    EXPECT_EQ(std::u16string(message), u"old");
    EVSetTag(&tank, 0, 0, nullptr);
    // A link of 0 means that the cell has no node, so writes to it have no watch to look up.
    EXPECT_EQ(cell_of(tank)->event_link, 0u) << "the last record takes the node with it";
    EVSetTag(&tank, 1, 9.0, u"new");
    ASSERT_EQ(EVGetTagList(0, &listed, &dead_band, messages, 1), 1);
    EXPECT_EQ(dead_band, 9.0);
    CVar quality = tank;
    // Field 24 is the quality, watched by a record of its own beside the one for the value of the
    // same cell.
    quality.field = 24;
    EVSetTag(&quality, 1, 0, u"");
    EVSetTag(&flow, 1, 0, u"");
    EXPECT_EQ(EVIsEnabledTag(&quality), 1);
    // Three watches on two cells: the value and the quality of TANK1, and the value of Flow.
    EXPECT_EQ(EVGetTagList(0, nullptr, nullptr, nullptr, 0), 3);
    EXPECT_NE(cell_of(tank)->event_link, 0u);
    // The argument -1 removes the watches of all tags, and the cells must lose their links along
    // with them.
    EVRemoveTags(-1);
    EXPECT_EQ(EVGetTagList(0, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(cell_of(tank)->event_link, 0u);
    EXPECT_EQ(cell_of(flow)->event_link, 0u);
    EXPECT_EQ(EVIsEnabledTag(&tank), 0);
}

TEST(EventSettingsWatches, ReopeningTheDatabaseRebuildsEveryLink) {
    EventsFixture fixture;
    turn_everything_on();
    const CVar tank = fixture.var(u"TANK1");
    const CVar flow = fixture.var(u"Flow");
    EVSetTag(&tank, 1, 1.0, u"tank");
    EVSetTag(&flow, 1, 2.0, u"flow");
    DBClose(0);
    // The new result is stored in the fixture so that it matches the database that is now open.
    fixture.opened = DBOpen();
    ASSERT_NE(fixture.opened, 0);
    // The variables were found before the close and must still lead to their watches in the
    // reopened database.
    EXPECT_EQ(EVIsEnabledTag(&tank), 1);
    EXPECT_EQ(EVIsEnabledTag(&flow), 1);
    // Two tags sharing one link would mix up their watches. The check also fails if both links
    // were lost and read 0.
    EXPECT_NE(cell_of(tank)->event_link, cell_of(flow)->event_link);
    EXPECT_EQ(EVIsEnabledEventLogger(), 1);
}

// The Tags Change rule through the write road.
class TagsChange : public ::testing::Test {
protected:
    // The tag holds 10 when the watch is added, and the tests measure their moves from that base.
    // Events from the setup are forgotten last, so each test starts with an empty list.
    void SetUp() override {
        turn_everything_on();
        VXWriteInt(&tank, 10, -1);
        EVSetTag(&tank, 1, 5.0, u"Level {TANK1}");
        EventsFixture::forget_events();
    }
    std::vector<CEventInformation> events() const { return EventsFixture::recent_events(); }
    // The record is found and read under the runtime lock, and only the number leaves it. TANK1
    // must be watched, since the record is used without a null check.
    double last_value() const {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        return FindEventTagRecord(cell_of(tank)->event_link, 0)->LastValue;
    }

    // The fixture must be declared before the tag: members are initialised in this order, and the
    // tag is looked up through the fixture.
    EventsFixture fixture;
    CVar tank = fixture.var(u"TANK1");
};

TEST_F(TagsChange, TheDeadBandHoldsBackSmallMoves) {
    // From 10 to 14 is a move of 4, inside the dead band of 5. The last value stays 10, so small
    // moves add up instead of being lost one by one.
    VXWriteInt(&tank, 14, -1);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(last_value(), 10.0);
    FILETIME stamp = {};
    platform::calendar_to_filetime(2025, 3, 4, 5, 6, 7, 8, stamp);
    // The write to 15 is 5 away from 10 and raises the event, so a move equal to the dead band is
    // enough, although the step from 14 is only 1.
    VXWriteIntEx(&tank, 15, 192, &stamp, -1);
    const std::vector<CEventInformation> raised = events();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].Type, 7);
    EXPECT_EQ(text_of_field(raised[0].Value), u"15");
    // The previous value is the one the watch last kept, 10, and not the 14 that was written in
    // between.
    EXPECT_EQ(text_of_field(raised[0].Prev_Value), u"10");
    EXPECT_EQ(text_of_field(raised[0].Info), u"TANK1");
    EXPECT_EQ(text_of_field(raised[0].Message), u"Level 15");
    // The event carries the time stamp given with the write, not the time at which it was raised.
    EXPECT_EQ(platform::filetime_to_u64(raised[0].Time), platform::filetime_to_u64(stamp));
    EXPECT_EQ(last_value(), 15.0);
}

TEST_F(TagsChange, DeadBandZeroRaisesEveryChange) {
    // The watch is removed first because adding it again would keep the dead band 5 from the
    // setup.
    EVSetTag(&tank, 0, 0, nullptr);
    EVSetTag(&tank, 1, 0.0, u"");
    const CVar flow = fixture.var(u"Flow");
    EVSetTag(&flow, 1, 0.0, u"");
    for (const int value : {11, 12, 13})
        VXWriteInt(&tank, value, -1);
    VXWriteDouble(&flow, 0.5, -1);
    VXWriteDouble(&flow, 0.75, -1);
    const std::vector<CEventInformation> raised = events();
    // Three writes to TANK1 and two to Flow give five events, listed oldest first, so index 4 is
    // the write of 0.75.
    ASSERT_EQ(raised.size(), 5u);
    EXPECT_EQ(text_of_field(raised[4].Value), u"0.750000");
    EXPECT_EQ(text_of_field(raised[4].Prev_Value), u"0.500000");
}

TEST_F(TagsChange, QualityAndTimeStampChangesRaiseTheirOwn) {
    CVar quality = tank;
    quality.field = 24;
    CVar time_stamp = tank;
    time_stamp.field = 25;
    EVSetTag(&quality, 1, 0.0, u"quality");
    EVSetTag(&time_stamp, 1, 0.0, u"stamp");
    // Only the quality changes, so the watches on the value and the time stamp of the same tag
    // stay silent.
    VXSetQualityExt(&tank, 0, 0, 0, -1);
    std::vector<CEventInformation> raised = events();
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(text_of_field(raised[0].Value), u"0");
    EXPECT_EQ(text_of_field(raised[0].Message), u"quality");
    FILETIME stamp = {};
    platform::calendar_to_filetime(2025, 1, 2, 3, 4, 5, 6, stamp);
    VXSetTimeStampExt(&tank, &stamp, 0, 0, -1);
    raised = events();
    // The list was not cleared in between, so the quality event is still at index 0 and the time
    // stamp event follows it.
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(text_of_field(raised[1].Message), u"stamp");
    EXPECT_EQ(platform::filetime_to_u64(raised[1].Time), platform::filetime_to_u64(stamp));
}

// A quality record's dead band compares qualities: 192 to 190 stays inside 5.
TEST_F(TagsChange, TheQualityDeadBandComparesQualities) {
    CVar quality = tank;
    quality.field = 24;
    EVSetTag(&quality, 1, 5.0, u"");
    // The distance is 192 - 190 = 2. Comparing with the tag's value 10 instead would give 180 and
    // raise an event.
    VXSetQualityExt(&tank, 190, 0, 0, -1);
    EXPECT_TRUE(events().empty());
    VXSetQualityExt(&tank, 0, 0, 0, -1);
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(TagsChange, NoneWhileTheLoggerOrTheTypeIsOffOrDuringARetarget) {
    struct Case {
        const char* name;
        int logger;
        int type7;
        int write_logging;
    };
    // Each case turns off one condition and leaves the other two on, so each is shown to hold back
    // the event by itself.
    const Case cases[] = {
        {"logger off", 0, 1, 1}, {"type 7 off", 1, 0, 1}, {"retargeting", 1, 1, 0}};
    int value = 100;
    for (const Case& c : cases) {
        EVSetEventLogger(c.logger);
        EVSetEventType(7, c.type7);
        {
            CSingleLock hold(GetVoxtaneApp().RuntimeLock);
            TagsRuntime().WriteLoggingFlag = c.write_logging;
        }
        // The values 200, 300 and 400 lie far outside the dead band of 5, so only the switched-off
        // condition can keep the list empty.
        value += 100;
        VXWriteInt(&tank, value, -1);
        EXPECT_TRUE(events().empty()) << c.name;
        // The flag belongs to the shared runtime, so it is set back to 1 under the lock before the
        // next case or test writes a tag.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        TagsRuntime().WriteLoggingFlag = 1;
    }
}

} // namespace
