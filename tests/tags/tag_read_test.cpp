// Tests of the tag read interface: the conversions between every stored and requested
// type, blocked substitutes, unresolved references, the used mark, text buffer lengths,
// field reads, types, qualities and the on-screen counts.
#include "tests/tags/reference_sample.h"

#include "tags/element_reader.h"
#include "tags/tag_read.h"
#include "tags/var_reference.h"

#include <cmath>

namespace {

using test_support::ReferenceSample;
using test_support::to_utf8;

// Reads tag values through typed calls and checks what a value gives when asked for as another
// type. A test writes cells directly or through store(), turns a reference text into a CVar and
// reads that, so storing and reading take separate paths. The reads share the cell's state flags:
// a normal read honours the blocked flag and sets the used flag, an Unblock read does neither.
// Type codes are 0 boolean, 1 integer, 2 real and 3 text. The last test compares CElementReader
// with the reads by type.
class TagReadTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test looks up names in a
    // database that did not open.
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }

    // length is passed on as the buffer size and must not exceed the 64 characters of text. The
    // zeroed buffer makes a read that writes nothing give an empty string.
    static std::u16string read_text(const CVar& var, int length = 64) {
        char16_t text[64] = {};
        VXReadStringExt(&var, text, length, nullptr, nullptr);
        return text;
    }
    ReferenceSample sample;
};

// Stores a value in the scalar of the given type.
const char16_t* store(int type, const char16_t* text) {
    // The position is the type code, so store(2, u"2.5") writes to Level. Nothing checks type,
    // which must be 0 to 3.
    static const char16_t* const names[] = {u"Flag", u"Idx", u"Level", u"Label"};
    ReferenceSample::cell(names[type])->SetFromText(text);
    return names[type];
}

TEST_F(TagReadTest, ConversionsFollowTheTableForEveryPair) {
    struct Case {
        int type;
        const char16_t* stored;
        int as_bool;
        int as_int;
        double as_real;
        const char16_t* as_text;
    };
    // A real loses its fraction as an integer (2.9 gives 2) and stops at the int limits (3.0E10
    // gives 2147483647). Its text shows the binary value to 20 decimals without trailing zeros, so
    // 2.5 stays short and 2.9 does not. A text converts by its leading number, so "12abc" gives
    // 12. Booleans differ by stored type: the integer -7 gives 1, the text "-5" gives 0. The
    // lowest int is written as -2147483647 - 1 because its digits alone overflow int.
    const Case cases[] = {
        {0, u"1", 1, 1, 1.0, u"1"},
        {0, u"0", 0, 0, 0.0, u"0"},
        {1, u"-7", 1, -7, -7.0, u"-7"},
        {1, u"0", 0, 0, 0.0, u"0"},
        {2, u"2.9", 1, 2, 2.9, u"2.89999999999999991118"},
        {2, u"2.5", 1, 2, 2.5, u"2.5"},
        {2, u"100", 1, 100, 100.0, u"100"},
        {2, u"3.0E10", 1, 2147483647, 3.0e10, u"30000000000"},
        {2, u"-3.0E10", 1, -2147483647 - 1, -3.0e10, u"-30000000000"},
        {2, u"0", 0, 0, 0.0, u"0"},
        {3, u"12abc", 1, 12, 12.0, u"12abc"},
        {3, u"-5", 0, -5, -5.0, u"-5"},
        {3, u"", 0, 0, 0.0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.stored));
        const CVar var = ReferenceSample::var(store(c.type, c.stored));
        unsigned short quality = 0;
        EXPECT_EQ(VXReadBoolExt(&var, &quality, nullptr), c.as_bool);
        EXPECT_EQ(quality, 192);
        EXPECT_EQ(VXReadIntExt(&var, nullptr, nullptr), c.as_int);
        double real = -1;
        VXReadDoubleExt(&var, &real, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(real, c.as_real);
        EXPECT_EQ(to_utf8(read_text(var)), to_utf8(c.as_text));
    }
}

TEST_F(TagReadTest, UnresolvedReferencesReadZeroWithQualityZero) {
    // Three ways to have no element: tag 0, a tag number the database lacks, and a pointer tag
    // that leads to no target. The outputs start nonzero so that the test sees them cleared.
    for (CVar var : {CVar{}, CVar{999, 0, 0, 0, 0, 0}, ReferenceSample::var(u"@Ptr")}) {
        unsigned short quality = 7;
        FILETIME stamp{1, 1};
        EXPECT_EQ(VXReadIntExt(&var, &quality, &stamp), 0);
        EXPECT_EQ(quality, 0);
        EXPECT_EQ(stamp.dwLowDateTime, 0u);
        double real = -1;
        VXReadDoubleExt(&var, &real, &quality, nullptr);
        EXPECT_EQ(real, 0.0);
        EXPECT_EQ(read_text(var), u"");
        EXPECT_EQ(VXTypeVar(&var), 0);
        EXPECT_EQ(VXGetQuality(&var), 0);
    }
}

TEST_F(TagReadTest, BlockedElementsReadTheirSubstituteWithQualityZero) {
    TAGBASE* idx = ReferenceSample::header(u"Idx");
    // The substitute comes from the minimum but takes the tag's own type first: 4.7 becomes 4 for
    // an integer tag, so even the double read below gives 4.0.
    idx->settings.minimum = 4.7;
    idx->single_cell.set_integer_value(9);
    idx->single_cell.quality = 192;
    idx->single_cell.state_flags |= CTagValue::blocked_flag;
    const CVar var = ReferenceSample::var(u"Idx");
    unsigned short quality = 99;
    EXPECT_EQ(VXReadIntExt(&var, &quality, nullptr), 4);
    EXPECT_EQ(quality, 0);
    double real = 0;
    VXReadDouble(&var, &real);
    EXPECT_EQ(real, 4.0);
    EXPECT_EQ(VXReadBool(&var), 1);
    EXPECT_EQ(read_text(var), u"4");
    EXPECT_EQ(VXGetQuality(&var), 0);
    // Normal reads set the used flag, so it is cleared here to show that the Unblock read leaves
    // it clear.
    idx->single_cell.state_flags &= ~CTagValue::used_flag;
    EXPECT_EQ(VXReadIntUnblock(&var, &quality, nullptr), 9);
    EXPECT_EQ(quality, 192);
    EXPECT_EQ(idx->single_cell.state_flags & CTagValue::used_flag, 0u);

    TAGBASE* label = ReferenceSample::header(u"Label");
    label->single_cell.SetFromText(u"Pump");
    label->single_cell.state_flags |= CTagValue::blocked_flag;
    EXPECT_EQ(read_text(ReferenceSample::var(u"Label")), u"");
    TAGBASE* flag = ReferenceSample::header(u"Flag");
    flag->single_cell.SetFromText(u"1");
    flag->single_cell.state_flags |= CTagValue::blocked_flag;
    EXPECT_EQ(read_text(ReferenceSample::var(u"Flag")), u"0");
    TAGBASE* level = ReferenceSample::header(u"Level");
    level->settings.minimum = -1.5;
    level->single_cell.state_flags |= CTagValue::blocked_flag;
    VXReadDouble(sample.ref(u"Level"), &real);
    EXPECT_EQ(real, -1.5);
}

TEST_F(TagReadTest, NormalReadsMarkTheTagUsedAndUnblockReadsDoNot) {
    const CVar var = ReferenceSample::var(u"Level");
    CTagValue* cell = ReferenceSample::cell(u"Level");
    unsigned short quality = 0;
    FILETIME stamp{};
    // The Unblock reads come first, because a single normal read sets the flag and would hide a
    // mark set by one of them.
    VXReadIntUnblock(&var, &quality, &stamp);
    double real = 0;
    VXReadDoubleUnblock(&var, &real, nullptr, nullptr);
    char16_t text[16];
    VXReadStringUnblock(&var, text, 16, nullptr, nullptr);
    VXReadBoolUnblock(&var, nullptr, nullptr);
    EXPECT_EQ(cell->state_flags & CTagValue::used_flag, 0u);
    VXReadInt(&var);
    EXPECT_NE(cell->state_flags & CTagValue::used_flag, 0u);
    EXPECT_EQ(DBIsTagUsed(u"Level"), 1);
}

TEST_F(TagReadTest, TextReadsKeepWithinTheBufferLength) {
    ReferenceSample::cell(u"Idx")->set_integer_value(456);
    ReferenceSample::cell(u"Level")->set_real_value(100.0);
    const CVar idx = ReferenceSample::var(u"Idx");
    const CVar level = ReferenceSample::var(u"Level");
    // The length counts the terminator, so 3 leaves room for two digits of 456.
    EXPECT_EQ(read_text(idx, 3), u"45");
    EXPECT_EQ(read_text(level, 4), u"100");
    ReferenceSample::cell(u"Level")->set_real_value(2.25);
    // Two characters of 2.25 would be "2.", but the bare point is dropped as well.
    EXPECT_EQ(read_text(level, 3), u"2");
    EXPECT_EQ(read_text(level, 1), u"");
    char16_t text[16] = {u'x', u'y'};
    // The Unblock read writes a real with six decimals, unlike the normal read, which gives no
    // trailing zeros.
    VXReadStringUnblock(&level, text, 16, nullptr, nullptr);
    EXPECT_EQ(std::u16string(text), u"2.250000");
    char16_t untouched[2] = {u'x', 0};
    VXReadStringExt(&level, untouched, 0, nullptr, nullptr);
    EXPECT_EQ(untouched[0], u'x');
}

TEST_F(TagReadTest, FieldReadsGiveQuality192ButTheBitFieldsTheElementsQuality) {
    // Quality 0 on the element tells the two sources apart: a limit field reports 192 regardless,
    // a bit field reports the element's own 0.
    ReferenceSample::cell(u"Idx")->quality = 0;
    unsigned short quality = 0;
    const CVar limit = ReferenceSample::var(u"Idx->HiLimit");
    VXReadIntExt(&limit, &quality, nullptr);
    EXPECT_EQ(quality, 192);
    const CVar bit = ReferenceSample::var(u"Idx->B3");
    VXReadIntExt(&bit, &quality, nullptr);
    EXPECT_EQ(quality, 0);
    // A field reference has the type of the field, not of the tag: Idx is an integer, yet its
    // limit is real and its time stamp text.
    EXPECT_EQ(VXTypeVar(&limit), 2);
    EXPECT_EQ(VXTypeVar(&bit), 0);
    EXPECT_EQ(VXTypeVar(sample.ref(u"Idx->TimeStamp")), 3);
    EXPECT_EQ(VXTypeVar(sample.ref(u"Idx->Size")), 1);
    EXPECT_EQ(VXTypeVar(sample.ref(u"Label")), 3);
}

TEST_F(TagReadTest, BlockReadsFillEverySlot) {
    ReferenceSample::cell(u"Idx")->set_integer_value(5);
    ReferenceSample::cell(u"Level")->set_real_value(1.5);
    // The empty CVar checks that an unresolved reference gets zeros in its own slot instead of
    // keeping the preset -1.
    const CVar vars[] = {ReferenceSample::var(u"Idx"), ReferenceSample::var(u"Level"), CVar{}};
    int values[3] = {-1, -1, -1};
    unsigned short qualities[3] = {};
    FILETIME stamps[3] = {};
    VXReadIntBlock(vars, 3, qualities, stamps, values);
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(qualities[1], 192);
    EXPECT_EQ(qualities[2], 0);
    double reals[3] = {};
    VXReadDoubleBlock(vars, 3, reals, nullptr, nullptr);
    EXPECT_EQ(reals[1], 1.5);
    char16_t a[8], b[8], c[8];
    char16_t* texts[] = {a, b, c};
    VXReadStringBlock(vars, 3, texts, 8, qualities, nullptr);
    EXPECT_EQ(std::u16string(b), u"1.5");
    int types[3] = {};
    VXTypeVarBlock(vars, 3, types);
    EXPECT_EQ(types[0], 1);
    EXPECT_EQ(types[1], 2);
}

TEST_F(TagReadTest, QualityTexts) {
    // The two top bits of the low byte select the text: 200 & 192 is 192, 70 & 192 is 64, 130 &
    // 192 is 128 and 3 & 192 is 0.
    const struct {
        unsigned short quality;
        const char16_t* text;
    } cases[] = {{200, u"GOOD"}, {70, u"UNCERTAIN"}, {130, u"IDS_QUALITY_NA"}, {3, u"BAD"}};
    for (const auto& c : cases) {
        // 15 characters just hold IDS_QUALITY_NA and its terminator. The call takes no length, so
        // the caller must provide enough room.
        char16_t text[15] = {};
        VXGetTextQuality(c.quality, text);
        EXPECT_EQ(std::u16string(text), c.text);
        EXPECT_EQ(VXCheckQuality(c.quality), c.quality & 192);
    }
}

TEST_F(TagReadTest, OnScreenCountsCountInAndOutWithTheIndexTag) {
    ReferenceSample::cell(u"Idx")->set_integer_value(2);
    const CVar indexed = ReferenceSample::var(u"Tank[Idx]");
    // An indexed reference counts up two cells: the element that Idx selects at this moment,
    // Tank[2], and Idx itself.
    VXSetVarOnScreen(&indexed, 1);
    EXPECT_EQ(ReferenceSample::cell(u"Tank", 2)->on_screen_count, 1);
    EXPECT_EQ(ReferenceSample::cell(u"Idx")->on_screen_count, 1);
    EXPECT_EQ(VXIsVarOnScreen(&indexed), 0) << "an index-tag reference never answers 1";
    EXPECT_EQ(VXIsVarOnScreen(sample.ref(u"Tank[2]")), 1);
    VXSetVarOnScreen(&indexed, 0);
    // The second release has nothing left to count down, so the counts must stay at 0 and not
    // become -1.
    VXSetVarOnScreen(&indexed, 0);
    EXPECT_EQ(ReferenceSample::cell(u"Tank", 2)->on_screen_count, 0);
    EXPECT_EQ(ReferenceSample::cell(u"Idx")->on_screen_count, 0);
}

TEST_F(TagReadTest, StartupParameterAndAlarmTextsKeepWithinTheBuffer) {
    TAGBASE* level = ReferenceSample::header(u"Level");
    VXSetParamStartup(&level->settings, u"12345");
    char16_t text[8] = {};
    VXGetParamStartup(&level->settings, text, 4);
    EXPECT_EQ(std::u16string(text), u"123") << "four characters, the terminator included";
    EXPECT_EQ(VXGetAlrInfo(&level->single_cell), nullptr);
    // text still holds "123" from the read above, so the empty result shows that the call writes a
    // terminator when it has no text to give.
    VXGetAlrRemoteAck(&level->single_cell, text, 8);
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(VXGetAlrType(&level->single_cell, 2), nullptr);
}

} // namespace

// CElementReader gives what ElementType and the read of that type give, used mark
// included, or leaves the reference to them (and then reads and marks nothing).
TEST_F(TagReadTest, AnElementReadOnceMatchesTheTypeAndTheReadOfThatType) {
    ReferenceSample::cell(u"Flag")->SetFromText(u"1");
    ReferenceSample::cell(u"Idx")->SetFromText(u"2");
    ReferenceSample::cell(u"Level")->SetFromText(u"2.5");
    ReferenceSample::cell(u"Label")->SetFromText(u"Pump running");
    ReferenceSample::cell(u"Tank", 2)->SetFromText(u"17");
    ReferenceSample::cell(u"Tank", 2)->quality = 0x40;
    TAGBASE* blocked = ReferenceSample::header(u"A.B.C");
    blocked->settings.minimum = 3.5;
    blocked->single_cell.state_flags |= CTagValue::blocked_flag;
    CVar outside = ReferenceSample::var(u"Tank");
    // Literal indexes are stored negated, so this refers to element 9, past the end of Tank.
    outside.index = -9;
    CVar internal{};
    internal.tag = 1;
    struct Case {
        const char* name;
        CVar var;
        // True where the reader must do the read itself, false where it must decline and leave the
        // reference to the functions by type.
        bool read_once;
    };
    const Case cases[] = {
        {"boolean", ReferenceSample::var(u"Flag"), true},
        {"integer", ReferenceSample::var(u"Idx"), true},
        {"real", ReferenceSample::var(u"Level"), true},
        {"text", ReferenceSample::var(u"Label"), true},
        {"array element", ReferenceSample::var(u"Tank[2]"), true},
        {"element by index tag", ReferenceSample::var(u"Tank[Idx]"), true},
        {"class member", ReferenceSample::var(u"M1.Speed"), true},
        {"blocked", ReferenceSample::var(u"A.B.C"), false},
        {"internal tag", internal, false},
        {"index outside the array", outside, false},
        {"indirect", ReferenceSample::var(u"@Ptr"), false},
        {"field", ReferenceSample::var(u"Level->Min"), false},
        {"no such tag", CVar{999, 0, 0, 0, 0, 0}, false},
    };
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    const auto used = [](const CVar& var) {
        CTagValue* cell = nullptr;
        return FindVar(var, true, nullptr, &cell) &&
               (cell->state_flags & CTagValue::used_flag) != 0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a mark left by an earlier case: Tank[2] and Tank[Idx] lead to the same element,
        // since Idx holds 2.
        SetVarUsed(c.var, false);
        CElementRead once;
        ASSERT_EQ(CElementReader().Read(c.var, once, 1025), c.read_once);
        if (!c.read_once)
            continue;
        // The mark is noted before it is cleared, because the second read can set it again and
        // would hide what the reader did.
        const bool used_once = used(c.var);
        SetVarUsed(c.var, false);
        uint16_t quality = 1;
        ASSERT_EQ(once.type, ElementType(c.var));
        switch (once.type) {
        case 0:
        case 1:
            EXPECT_EQ(once.integer, ReadIntValue(c.var, &quality, nullptr, read_normal));
            break;
        case 2:
            EXPECT_EQ(once.real, ReadDoubleValue(c.var, &quality, nullptr, read_normal));
            break;
        default: {
            char16_t text[1026];
            ReadStringValue(c.var, text, 1026, &quality, nullptr, read_normal);
            EXPECT_EQ(std::u16string(once.text), std::u16string(text));
            break;
        }
        }
        EXPECT_EQ(once.quality, quality);
        EXPECT_EQ(used_once, used(c.var));
    }
}
