// Tests of the tag write road through its exports: the rules of range, caps, dead band,
// smoothing and conversion as a table, protection of user tags and blocked elements,
// remote writers, the trace line, the CHANGED cycle, the quality and time-stamp
// setters and the lock exports.
#include "tests/tags/tag_write_fixture.h"

#include "exports/vx.h"
#include "platform/clock.h"
#include "tags/tag_write_seams.h"
#include "tags/write_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using test_support::TagWriteSample;
using test_support::to_utf8;
using test_support::TraceCapture;

// Joins the two halves into one 64-bit number, so that times compare with ordinary operators: high
// 1 and low 0 give 4294967296.
uint64_t ticks(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The reverse of ticks: the first cast keeps the low 32 bits and the shift brings down the high
// ones.
FILETIME filetime(uint64_t value) {
    return FILETIME{static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}

class TagWriteTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test of this fixture works
    // on a database that did not open.
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    TagWriteSample sample;
};

struct WriteCase {
    const char* name;
    const char16_t* tag;
    const char16_t* start;
    // With cap and write_out_of_range both 0, a write of 150 to Ranged is refused and 7 stays; cap
    // alone stores 100, write_out_of_range alone stores 150, and both together store 100.
    int cap;
    int write_out_of_range;
    int input_type;
    // Carries the value for the input types other than 3, which takes the text instead.
    double number;
    const char16_t* text;
    const char16_t* expected;
    // A refused or capped value drops the quality to 64 although the caller passed 192; with
    // write_out_of_range set it stays 192, capped or not.
    uint16_t expected_quality;
    // Null demands that no out-of-range line appears at all, which covers the capped rows too: a
    // capped value leaves no trace.
    const char16_t* expected_trace;
};

// The dead band of 5 holds back 14 after 10 (difference 4) and lets 15 through (difference 5).
// Smoothing stores the mean of old and new, cut toward zero: 10 and 15 give 12, 0 and -3 give -1.
// The rows at the 32-bit ends need wider arithmetic, since the distance from -2147483648 to
// 2147483647 and the sum of 2147483647 and 2147483645 do not fit in an int. Reals written to an
// integer are truncated and clamped to the int range, so 1e10 becomes 2147483647.
const WriteCase write_cases[] = {
    {"in range", u"Ranged", u"0", 0, 0, 1, 50, nullptr, u"50", 192, nullptr},
    {"above range refused", u"Ranged", u"7", 0, 0, 1, 150, nullptr, u"7", 64,
     u"Write Out Of Range, Tag:Ranged  Value:150"},
    {"below range refused", u"Ranged", u"7", 0, 0, 1, -1, nullptr, u"7", 64,
     u"Write Out Of Range, Tag:Ranged  Value:-1"},
    {"above range capped", u"Ranged", u"7", 1, 0, 1, 150, nullptr, u"100", 64, nullptr},
    {"below range capped", u"Ranged", u"7", 1, 0, 1, -20, nullptr, u"0", 64, nullptr},
    {"out of range written", u"Ranged", u"7", 0, 1, 1, 150, nullptr, u"150", 192, nullptr},
    {"out of range written capped", u"Ranged", u"7", 1, 1, 1, 150, nullptr, u"100", 192, nullptr},
    {"real at max by 7 digits", u"RealRange", u"0", 0, 0, 2, 1.0000000001, nullptr, u"1.000000",
     192, nullptr},
    {"real above range", u"RealRange", u"0.5", 0, 0, 2, 1.5, nullptr, u"0.500000", 64,
     u"Write Out Of Range, Tag:RealRange  Value:1.500000"},
    {"real capped", u"RealRange", u"0.5", 1, 0, 2, 1.5, nullptr, u"1.000000", 64, nullptr},
    {"dead band holds", u"Band", u"10", 0, 0, 1, 14, nullptr, u"10", 192, nullptr},
    {"dead band passes", u"Band", u"10", 0, 0, 1, 15, nullptr, u"15", 192, nullptr},
    {"dead band at the 32-bit ends", u"Band", u"-2147483648", 0, 0, 1, 2147483647, nullptr,
     u"2147483647", 192, nullptr},
    {"real dead band holds", u"RealBand", u"1", 0, 0, 2, 1.4, nullptr, u"1.000000", 192, nullptr},
    {"real dead band passes", u"RealBand", u"1", 0, 0, 2, 1.5, nullptr, u"1.500000", 192, nullptr},
    {"smoothing", u"Smooth", u"10", 0, 0, 1, 15, nullptr, u"12", 192, nullptr},
    {"smoothing negative", u"Smooth", u"0", 0, 0, 1, -3, nullptr, u"-1", 192, nullptr},
    {"smoothing at the 32-bit end", u"Smooth", u"2147483647", 0, 0, 1, 2147483645, nullptr,
     u"2147483646", 192, nullptr},
    {"real smoothing", u"RealSmooth", u"1", 0, 0, 2, 2, nullptr, u"1.500000", 192, nullptr},
    {"real to integer truncates", u"Int", u"0", 0, 0, 2, -2.9, nullptr, u"-2", 192, nullptr},
    {"real above 32 bits", u"Int", u"0", 0, 0, 2, 1e10, nullptr, u"2147483647", 192, nullptr},
    {"real below 32 bits", u"Int", u"0", 0, 0, 2, -1e10, nullptr, u"-2147483648", 192, nullptr},
    {"text to integer", u"Int", u"0", 0, 0, 3, 0, u" 42abc", u"42", 192, nullptr},
    {"boolean to integer", u"Int", u"0", 0, 0, 0, 1, nullptr, u"1", 192, nullptr},
    {"unknown input type", u"Int", u"5", 0, 0, 9, 7, nullptr, u"0", 192, nullptr},
    {"integer to real", u"Real", u"0", 0, 0, 1, 3, nullptr, u"3.000000", 192, nullptr},
    {"text to real", u"Real", u"0", 0, 0, 3, 0, u"2.25e1", u"22.500000", 192, nullptr},
    {"negative to boolean", u"Flag", u"1", 0, 0, 1, -5, nullptr, u"0", 192, nullptr},
    {"real to boolean", u"Flag", u"0", 0, 0, 2, 0.5, nullptr, u"1", 192, nullptr},
    {"text 0.9 to boolean", u"Flag", u"1", 0, 0, 3, 0, u"0.9", u"0", 192, nullptr},
    {"text 3 to boolean", u"Flag", u"0", 0, 0, 3, 0, u"3", u"1", 192, nullptr},
    {"real to text", u"Label", u"", 0, 0, 2, 2.5, nullptr, u"2.500000", 192, nullptr},
    {"integer to text", u"Label", u"", 0, 0, 1, -12, nullptr, u"-12", 192, nullptr},
    {"boolean to text", u"Label", u"", 0, 0, 0, 1, nullptr, u"1", 192, nullptr},
};

TEST_F(TagWriteTest, WritesFollowTheRulesOfTheirTag) {
    for (const WriteCase& c : write_cases) {
        SCOPED_TRACE(c.name);
        TagWriteSample::options().cap_out_of_range = c.cap;
        TagWriteSample::options().write_out_of_range = c.write_out_of_range;
        CTagValue* cell = TagWriteSample::cell(c.tag);
        // Rows share these tags, so value and quality are put straight into the cell: a start
        // value sent through the write road would itself meet range, dead band and smoothing.
        cell->SetFromText(c.start);
        cell->quality = 192;
        const int integer = static_cast<int>(c.number);
        // The export reads the untyped pointer by the input type: a double for 2, a UTF-16 text
        // for 3, otherwise an int, which also serves the unknown type 9.
        const void* value = c.input_type == 2   ? static_cast<const void*>(&c.number)
                            : c.input_type == 3 ? static_cast<const void*>(c.text)
                                                : static_cast<const void*>(&integer);
        const FILETIME time = filetime(1000);
        TraceCapture traces;
        VXWriteExtEx(sample.ref(c.tag), c.input_type, value, 192, &time, 0, 0, -1);
        EXPECT_EQ(to_utf8(TagWriteSample::text(c.tag)), to_utf8(c.expected));
        EXPECT_EQ(cell->quality, c.expected_quality);
        if (c.expected_trace != nullptr)
            EXPECT_TRUE(traces.holds(c.expected_trace)) << to_utf8(c.expected_trace);
        else
            EXPECT_FALSE(traces.holds(u"Write Out Of Range"));
    }
}

// With the option at 0 a negative number counts as true, so -5 gives 1; the table row for the same
// write leaves the option alone and gives 0.
TEST_F(TagWriteTest, BooleanRuleFollowsBooleanTrueAboveZero) {
    TagWriteSample::options().BooleanTrueAboveZero = 0;
    VXWriteInt(sample.ref(u"Flag"), -5, -1);
    EXPECT_EQ(TagWriteSample::cell(u"Flag")->integer_value(), 1);
}

TEST_F(TagWriteTest, NanWrittenToAnIntegerIsZero) {
    TagWriteSample::cell(u"Int")->set_integer_value(9);
    VXWriteDouble(sample.ref(u"Int"), std::numeric_limits<double>::quiet_NaN(), -1);
    EXPECT_EQ(TagWriteSample::cell(u"Int")->integer_value(), 0);
}

TEST_F(TagWriteTest, TextIsCutToItsLimit) {
    const std::u16string longer(1500, u'x');
    VXWriteString(sample.ref(u"Label"), longer.c_str(), -1);
    EXPECT_EQ(TagWriteSample::cell(u"Label")->text_value().size(), write_text_limit);
}

TEST_F(TagWriteTest, PlainWriteGetsGoodQualityAndTheTimeOfTheWrite) {
    CTagValue* cell = TagWriteSample::cell(u"Int");
    cell->quality = 0;
    // The clock is read on both sides of the write, and the stamp must lie between the two
    // readings, ends included.
    const uint64_t before = ticks(platform::system_time_as_filetime());
    VXWriteInt(sample.ref(u"Int"), 77, -1);
    const uint64_t after = ticks(platform::system_time_as_filetime());
    EXPECT_EQ(cell->integer_value(), 77);
    EXPECT_EQ(cell->quality, 192);
    EXPECT_GE(ticks(cell->time_stamp), before);
    EXPECT_LE(ticks(cell->time_stamp), after);
}

// The second value, 14, lies within the dead band of 5 around 10, so the value and the time 5000
// stay; the quality 0 passes all the same. The used flag is cleared in between, so that it is the
// second write that has to set it.
TEST_F(TagWriteTest, UnchangedValueKeepsItsTimeStampTakesTheQualityAndMarksUsed) {
    CTagValue* cell = TagWriteSample::cell(u"Band");
    const FILETIME first = filetime(5000);
    VXWriteIntEx(sample.ref(u"Band"), 10, 192, &first, -1);
    cell->state_flags &= ~CTagValue::used_flag;
    const FILETIME second = filetime(9000);
    VXWriteIntEx(sample.ref(u"Band"), 14, 0, &second, -1);
    EXPECT_EQ(cell->integer_value(), 10);
    EXPECT_EQ(ticks(cell->time_stamp), 5000u);
    EXPECT_EQ(cell->quality, 0);
    EXPECT_NE(cell->state_flags & CTagValue::used_flag, 0u);
}

TEST_F(TagWriteTest, BlockedElementRefusesValueWritesFromEveryUnregisteredTask) {
    CTagValue* cell = TagWriteSample::cell(u"Int");
    cell->set_integer_value(3);
    cell->state_flags |= CTagValue::blocked_flag;
    cell->state_flags &= ~CTagValue::used_flag;
    // The senders run from -1 up to the last slot number, 63; none of them is registered here.
    for (int sender : {-1, 0, 5, 63}) {
        VXWriteInt(sample.ref(u"Int"), 4, sender);
        EXPECT_EQ(VXSetQuality(sample.ref(u"Int"), 0, sender), 0);
    }
    // A field of the blocked tag is refused as well. The used flag was cleared above, so finding
    // it still clear below proves that none of these writes went through.
    VXWriteInt(sample.ref(u"Int->HiLimit"), 4, 5);
    EXPECT_EQ(cell->integer_value(), 3);
    EXPECT_EQ(cell->quality, 192);
    EXPECT_EQ(cell->state_flags & CTagValue::used_flag, 0u);
    // The Blocked field stays writable by any task: the write goes through (and marks the
    // tag used).
    VXWriteInt(sample.ref(u"Int->Blocked"), 0, 5);
    EXPECT_NE(cell->state_flags & CTagValue::used_flag, 0u);
}

// The user tags refuse a local write, a remote write and a quality change until UserTagUnlockFlag
// is set; then the same local write is stored.
TEST_F(TagWriteTest, UserTagsAreWrittenOnlyWhileUnlocked) {
    struct Case {
        const char16_t* reference;
        int tag;
    } cases[] = {{u"GroupName", 28}, {u"UserName", 27}, {u"GroupCNFLoLevel", 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.reference));
        ASSERT_EQ(test_support::ReferenceSample::tag(c.reference), c.tag);
        const CVar* ref = sample.ref(c.reference);
        // The default user the security core logged on at open.
        const std::u16string before = TagWriteSample::text(c.reference);
        VXWriteString(ref, u"7", -1);
        VXWriteIntRemote(ref, 7, u"admin", u"Viewer", 5);
        EXPECT_EQ(VXSetQuality(ref, 0, -1), 0);
        EXPECT_EQ(to_utf8(TagWriteSample::text(c.reference)), to_utf8(before));
        TagsRuntime().UserTagUnlockFlag = 1;
        VXWriteString(ref, u"7", -1);
        TagsRuntime().UserTagUnlockFlag = 0;
        EXPECT_EQ(to_utf8(TagWriteSample::text(c.reference)), "7");
    }
    // I26 is tag 26, the last one before the user tags, and takes a write without unlocking.
    EXPECT_EQ(TagWriteSample::text(u"I26"), u"0");
    VXWriteInt(sample.ref(u"I26"), 8, -1);
    EXPECT_EQ(TagWriteSample::text(u"I26"), u"8");
}

// A write to Ptr changes which tag it names, a write to @Ptr goes to that tag. The same indirect
// write that leaves GroupName empty reaches Label, so the refusal comes from the target and not
// from the indirection.
TEST_F(TagWriteTest, PointerToAUserTagIsProtectedAsTheUserTag) {
    VXWriteString(sample.ref(u"Ptr"), u"GroupName", -1);
    VXWriteString(sample.ref(u"@Ptr"), u"intruder", -1);
    EXPECT_EQ(TagWriteSample::text(u"GroupName"), u"");
    VXWriteString(sample.ref(u"Ptr"), u"Label", -1);
    VXWriteString(sample.ref(u"@Ptr"), u"through", -1);
    EXPECT_EQ(TagWriteSample::text(u"Label"), u"through");
}

// Four writes give three lines, since the second 7 changes nothing. An empty user drops the
// brackets, and the remote writer is cleared after its write; otherwise the local 7 would be
// traced under Station2.
TEST_F(TagWriteTest, TraceLineCarriesTheRemoteWriter) {
    TagWriteSample::cell(u"Int")->state_flags |= CTagValue::trace_writes_flag;
    TraceCapture traces;
    VXWriteIntRemote(sample.ref(u"Int"), 5, u"ann", u"Station1", 2);
    VXWriteIntRemote(sample.ref(u"Int"), 6, u"", u"Station2", 2);
    VXWriteInt(sample.ref(u"Int"), 7, 2);
    VXWriteInt(sample.ref(u"Int"), 7, 2);
    ASSERT_EQ(traces.lines.size(), 3u);
    EXPECT_EQ(to_utf8(traces.lines[0]), "Station1[ann]: Int = 5");
    EXPECT_EQ(to_utf8(traces.lines[1]), "Station2: Int = 6");
    EXPECT_EQ(to_utf8(traces.lines[2]), "Int = 7");
    EXPECT_TRUE(TagsRuntime().m_remoteWriter.user.empty());
    EXPECT_TRUE(TagsRuntime().m_remoteWriter.station.empty());
}

TEST_F(TagWriteTest, RemoteWritesOfEveryFormStoreTheirValue) {
    const FILETIME time = filetime(1234);
    VXWriteBoolRemote(sample.ref(u"Flag"), 1, u"u", u"s", -1);
    // The Ex form brings its own quality and time, 0 and 1234, and both must land in the cell with
    // the value.
    VXWriteDoubleRemoteEx(sample.ref(u"Real"), 1.25, 0, &time, u"u", u"s", -1);
    VXWriteStringRemote(sample.ref(u"Label"), u"abc", u"u", u"s", -1);
    const int value = 9;
    VXWriteRemoteExtEx2(sample.ref(u"Int"), 1, &value, 192, &time, u"u", u"s", 0, 0, 0, 0, -1, 0);
    EXPECT_EQ(TagWriteSample::text(u"Flag"), u"1");
    EXPECT_EQ(TagWriteSample::cell(u"Real")->real_value(), 1.25);
    EXPECT_EQ(TagWriteSample::cell(u"Real")->quality, 0);
    EXPECT_EQ(ticks(TagWriteSample::cell(u"Real")->time_stamp), 1234u);
    EXPECT_EQ(TagWriteSample::text(u"Label"), u"abc");
    EXPECT_EQ(TagWriteSample::text(u"Int"), u"9");
}

// The first query puts the element on the watch list and the second finds it there, so the size
// stays 1. Queries do not reset the answer; VXTerminateChangedVar does, and writing 1 over 1
// afterwards is no change.
TEST_F(TagWriteTest, ChangedIsSetByAWriteAndClearedAtTheEndOfTheCycle) {
    const CVar* ref = sample.ref(u"Arr[2]");
    EXPECT_EQ(VXChangedVar(ref), 0);
    EXPECT_EQ(VXChangedVar(ref), 0);
    EXPECT_EQ(test_support::TagDatabaseFixture::database()->WatchList().Size(), 1u);
    VXWriteInt(ref, 1, -1);
    EXPECT_EQ(VXChangedVar(ref), 1);
    EXPECT_EQ(VXChangedVar(ref), 1);
    VXTerminateChangedVar();
    EXPECT_EQ(VXChangedVar(ref), 0);
    VXWriteInt(ref, 1, -1);
    EXPECT_EQ(VXChangedVar(ref), 0);
    EXPECT_EQ(VXChangedVar(sample.ref(u"Nothing")), 0);
}

TEST_F(TagWriteTest, QualitySetterStoresOnlyTheQuality) {
    CTagValue* cell = TagWriteSample::cell(u"Int");
    const FILETIME stamp = cell->time_stamp;
    EXPECT_EQ(VXSetQuality(sample.ref(u"Int"), 192, -1), 1);
    // The cell takes the low 16 bits: 0x10040 becomes 0x40, which is 64.
    EXPECT_EQ(VXSetQualityExt(sample.ref(u"Int"), 0x10040, 0, 1, -1), 1);
    EXPECT_EQ(cell->quality, 64);
    EXPECT_EQ(ticks(cell->time_stamp), ticks(stamp));
    EXPECT_EQ(VXSetQuality(sample.ref(u"Nothing"), 0, -1), 0);
}

TEST_F(TagWriteTest, TimeStampSetterStoresOnlyTheTimeStamp) {
    CTagValue* cell = TagWriteSample::cell(u"Int");
    cell->set_integer_value(4);
    const FILETIME time = filetime(777);
    EXPECT_EQ(VXSetTimeStamp(sample.ref(u"Int"), &time, -1), 1);
    // Setting the same time again still answers 1, so the result tells success and not change.
    EXPECT_EQ(VXSetTimeStamp(sample.ref(u"Int"), &time, -1), 1);
    EXPECT_EQ(ticks(cell->time_stamp), 777u);
    EXPECT_EQ(cell->integer_value(), 4);
    EXPECT_EQ(VXSetTimeStampExt(sample.ref(u"Int"), nullptr, 0, 0, -1), 0);
}

TEST_F(TagWriteTest, BlockWritesWriteEachElementInOrder) {
    // Arr[1] is listed twice, so the order shows: 6 is stored first and then overwritten by 7 with
    // quality 0.
    const CVar vars[] = {test_support::ReferenceSample::var(u"Arr[0]"),
                         test_support::ReferenceSample::var(u"Arr[1]"),
                         test_support::ReferenceSample::var(u"Arr[1]")};
    const int values[] = {5, 6, 7};
    const unsigned short qualities[] = {192, 192, 0};
    const FILETIME times[] = {filetime(1), filetime(2), filetime(3)};
    VXWriteIntBlock(vars, 3, values, qualities, times, 0, 0, -1);
    EXPECT_EQ(TagWriteSample::text(u"Arr", 0), u"5");
    EXPECT_EQ(TagWriteSample::text(u"Arr", 1), u"7");
    EXPECT_EQ(TagWriteSample::cell(u"Arr", 1)->quality, 0);
    const char16_t* texts[] = {u"a", u"b"};
    const CVar labels[] = {test_support::ReferenceSample::var(u"Label"),
                           test_support::ReferenceSample::var(u"Label")};
    VXWriteStringBlock(labels, 2, texts, qualities, times, 0, 0, -1);
    EXPECT_EQ(TagWriteSample::text(u"Label"), u"b");
}

TEST_F(TagWriteTest, SilentWriteOfARetentiveTagIsNotQueuedNorMarked) {
    const int value = 3;
    const FILETIME time = filetime(1);
    // The 1 after the time makes the write silent: the value 3 is stored, but no retentive save is
    // queued and the changed flag stays clear. The plain write of 4 then queues one, which shows
    // that the tag is retentive after all.
    VXWriteExtEx(sample.ref(u"Counter"), 1, &value, 192, &time, 1, 0, -1);
    EXPECT_EQ(TagWriteSample::text(u"Counter"), u"3");
    EXPECT_TRUE(test_support::TagDatabaseFixture::database()->RetentivePending().Empty());
    EXPECT_EQ(TagWriteSample::cell(u"Counter")->state_flags & CTagValue::changed_flag, 0u);
    VXWriteInt(sample.ref(u"Counter"), 4, -1);
    EXPECT_EQ(test_support::TagDatabaseFixture::database()->RetentivePending().Size(), 1u);
}

TEST_F(TagWriteTest, NoTaskHoldsTheLinkTasksRightsWhileNoneIsRegistered) {
    // No VXTaskInit has run, so each number from -1 to the last slot, 63, must be denied both
    // names.
    for (int task = -1; task < 64; ++task) {
        EXPECT_FALSE(IsTaskRegisteredAs(task, u"TCPServer"));
        EXPECT_FALSE(IsTaskRegisteredAs(task, u"TCPCl"));
    }
}

// The lock nests: two locks need two unlocks. A third unlock without a lock to match leaves it not
// held.
TEST(TagWriteExportsTest, DatabaseLockHoldsRuntimeLockUntilUnlocked) {
    CCriticalSection& lock = GetVoxtaneApp().RuntimeLock;
    VXDatabaseLock();
    VXDatabaseLock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    VXDatabaseUnlock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    VXDatabaseUnlock();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    VXDatabaseUnlock();
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(TagWriteExportsTest, CurrentFileTimeIsTheSystemTime) {
    const uint64_t before = ticks(platform::system_time_as_filetime());
    FILETIME now{};
    VXGetCurrentFileTime(&now);
    EXPECT_GE(ticks(now), before);
    EXPECT_LE(ticks(now), ticks(platform::system_time_as_filetime()));
    VXGetCurrentFileTime(nullptr);
}

TEST(TagWriteExportsTest, TrimStringRemovesWhiteSpaceAtBothEnds) {
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {{u"  a b \t", u"a b"}, {u"", u""}, {u" \r\n ", u""}, {u"x", u"x"}};
    for (const Case& c : cases) {
        std::u16string text = c.text;
        // The trim works in the buffer itself, hence the copy of the literal. The string object
        // keeps its old length, so the result is read through c_str, up to the terminator.
        VXTrimString(text.data());
        EXPECT_EQ(to_utf8(text.c_str()), to_utf8(c.expected)) << to_utf8(c.text);
    }
    VXTrimString(nullptr);
}

} // namespace
