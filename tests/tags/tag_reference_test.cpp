// Tests of tag references: the text form read and written back, the split into parts,
// resolution with index tags, clamping, pointers and dotted names, the rebasing on a
// mnemonic's tag, the message packing and the used mark.
#include "tests/tags/reference_sample.h"

#include "tags/var_reference.h"

namespace {

using test_support::ReferenceSample;
using test_support::to_utf8;
using test_support::TraceCapture;

// Turns reference texts into CVar records and follows these to a cell, an index, a message or a
// text again. Reading a text fixes the tag, member and field numbers, but index tags and pointers
// are resolved at each use, so tests set Idx or Ptr before the read that depends on them. The sign
// of CVar.index carries its meaning: a negative value is a literal element number negated, a
// positive one is the number of the index tag.
class TagReferenceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(sample.opened, 1); }
    ReferenceSample sample;
};

TEST_F(TagReferenceTest, TextFormRoundTrips) {
    struct Case {
        const char16_t* text;
        const char16_t* tag;
        int index; // literal index negated, or 0 for an index tag
        const char16_t* index_tag;
        int offset, member, field, flags;
        const char16_t* written;
    };
    // Different spellings lead to one record and one written form: "Tank[2+Idx]" and "Tank[Idx+2]"
    // both come back as "Tank[Idx + 2]", and "Tank[]" means element 0. In dotted names a full tag
    // name wins, so "A.B.C" is a tag, while "A.B.Speed" is member 1 of the tag "A.B".
    const Case cases[] = {
        {u"Tank[Idx+2]", u"Tank", 0, u"Idx", 2, 0, 0, 0, u"Tank[Idx + 2]"},
        {u"Tank[2+Idx]", u"Tank", 0, u"Idx", 2, 0, 0, 0, u"Tank[Idx + 2]"},
        {u"Tank[Idx]", u"Tank", 0, u"Idx", 0, 0, 0, 0, u"Tank[Idx]"},
        {u"Tank[3]", u"Tank", -3, nullptr, 0, 0, 0, 0, u"Tank[3]"},
        {u"Tank[ 5 ]", u"Tank", -5, nullptr, 0, 0, 0, 0, u"Tank[5]"},
        {u"Tank[]", u"Tank", 0, nullptr, 0, 0, 0, 0, u"Tank[0]"},
        {u"  $Tank[4]  ", u"Tank", -4, nullptr, 0, 0, 0, 0, u"Tank[4]"},
        {u"Tank[$Idx]", u"Tank", 0, u"Idx", 0, 0, 0, 0, u"Tank[Idx]"},
        {u"Level->HiLimit", u"Level", 0, nullptr, 0, 0, 4, 0, u"Level->HiLimit"},
        {u"level->description", u"Level", 0, nullptr, 0, 0, 2, 0, u"Level->Description"},
        {u"M1.Speed", u"M1", 0, nullptr, 0, 1, 0, 0, u"M1.Speed"},
        {u"M1.running->Quality", u"M1", 0, nullptr, 0, 2, 24, 0, u"M1.Running->Quality"},
        {u"@Ptr", u"Ptr", 0, nullptr, 0, 0, 0, 1, u"@Ptr"},
        {u"A.B.C", u"A.B.C", 0, nullptr, 0, 0, 0, 0, u"A.B.C"},
        {u"A.B.Speed", u"A.B", 0, nullptr, 0, 1, 0, 0, u"A.B.Speed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(to_utf8(c.text));
        CVar var{};
        ASSERT_EQ(DBGetVarExt(&var, c.text, nullptr), 1);
        EXPECT_EQ(var.tag, ReferenceSample::tag(c.tag));
        EXPECT_EQ(var.index, c.index_tag ? ReferenceSample::tag(c.index_tag) : c.index);
        EXPECT_EQ(var.offset, c.offset);
        EXPECT_EQ(var.member, c.member);
        EXPECT_EQ(var.field, c.field);
        EXPECT_EQ(var.flags, c.flags);
        EXPECT_EQ(to_utf8(ReferenceSample::name_of(var)), to_utf8(c.written));
        // The written text may differ from the input, so it is read once more and must give an
        // equal record, not just a valid one.
        CVar again{};
        EXPECT_EQ(DBGetVarExt(&again, c.written, nullptr), 1) << "the written text reads back";
        EXPECT_TRUE(CVarEquals(again, var));
    }
}

TEST_F(TagReferenceTest, MalformedTextsGiveZeroWithTagZero) {
    // Each text breaks one rule, such as an unclosed bracket, a second offset or an unknown
    // member. "Tank[Idx+1024]" has the form of the accepted "Tank[Idx+2]" and fails for the size
    // of its offset.
    for (const char16_t* text : {u"Level-HiLimit", u"Tank[3", u"Tank3]", u"Tank[Idx+2+1]",
                                 u"Tank[Idx+]", u"Tank[Idx+1024]", u"M1.Torque", u"Level->Nothing",
                                 u"Nothing", u"", u"Tank[Nobody]", u"#n Tank", u"Tank[1]x"}) {
        SCOPED_TRACE(to_utf8(text));
        // The record starts filled, so a failed read must reset the tag itself.
        CVar var{7, -1, 1, 1, 1, 1};
        EXPECT_EQ(DBGetVarExt(&var, text, nullptr), 0);
        EXPECT_EQ(var.tag, 0);
    }
}

TEST_F(TagReferenceTest, SplitGivesThePartsAndTheirPrefixes) {
    char16_t name[256], prefix[256], index_text[256], index_prefix[256], member[256], field[256];
    int indirect = -1, index = -1, offset = -1;
    auto split = [&](const char16_t* text) {
        return DBSplitVarExt(text, name, prefix, &indirect, index_text, &index, &offset,
                             index_prefix, member, field);
    };
    // The prefix keeps its "#" but loses the ":", and the "@" is reported through indirect, not in
    // the name.
    ASSERT_EQ(split(u"#Pump:@Tank[Idx + 7].Speed->Min"), 1);
    EXPECT_EQ(std::u16string(prefix), u"#Pump");
    EXPECT_EQ(std::u16string(name), u"Tank");
    EXPECT_EQ(indirect, 1);
    EXPECT_EQ(std::u16string(index_text), u"Idx");
    EXPECT_EQ(offset, 7);
    EXPECT_EQ(std::u16string(member), u"Speed");
    EXPECT_EQ(std::u16string(field), u"Min");
    // A literal after an index prefix leaves the index text empty. The split gives it as plain 2,
    // whereas a CVar holds it as -2.
    ASSERT_EQ(split(u"Tank[#n:2]"), 1);
    EXPECT_EQ(std::u16string(index_prefix), u"#n");
    EXPECT_EQ(std::u16string(index_text), u"");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(split(nullptr), 0);
    EXPECT_EQ(DBSplitVarExt(u"Tank", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr),
              0);
}

TEST_F(TagReferenceTest, IndexPastTheEndTracesAndReadsTheClampedElement) {
    ReferenceSample::cell(u"Tank", 5)->set_integer_value(55);
    ReferenceSample::cell(u"Tank", 0)->set_integer_value(10);
    TraceCapture trace;
    const CVar var = ReferenceSample::var(u"Tank[7]");
    // Element 7 does not exist, so the read falls back to the last one, element 5, which holds 55.
    EXPECT_EQ(VXReadInt(&var), 55);
    EXPECT_TRUE(trace.holds(u"Warning: Tag Tank[7], try to access invalid index:7"));
    // The index query does not clamp as the read does: it answers 0 here, not 5.
    EXPECT_EQ(VXGetIndex(&var), 0);
    // An index tag below the array's start clamps to element 0.
    ReferenceSample::cell(u"Idx")->set_integer_value(-4);
    const CVar indexed = ReferenceSample::var(u"Tank[Idx]");
    EXPECT_EQ(VXReadInt(&indexed), 10);
    EXPECT_TRUE(trace.holds(u"Warning: Tag Tank[Idx], try to access invalid index:-4"));
}

TEST_F(TagReferenceTest, IndexTagsResolveToTheirElementAndGiveTheElementNumber) {
    ReferenceSample::cell(u"Idx")->set_integer_value(1);
    ReferenceSample::cell(u"Tank", 3)->set_integer_value(33);
    // Idx holds 1, so the reference leads to element 1 + 2 = 3.
    const CVar var = ReferenceSample::var(u"Tank[Idx+2]");
    EXPECT_EQ(VXReadInt(&var), 33);
    EXPECT_EQ(VXGetIndex(&var), 3);
    CVar element{}, index_tag{};
    EXPECT_EQ(VXGetArrayVar(&var, &element, &index_tag), 1);
    EXPECT_EQ(element.index, -3);
    EXPECT_EQ(index_tag.tag, ReferenceSample::tag(u"Idx"));
    const CVar literal = ReferenceSample::var(u"Tank[4]");
    // The result tells whether an index tag was resolved, so a literal index gives 0.
    EXPECT_EQ(VXGetArrayVar(&literal, &element, &index_tag), 0);
    EXPECT_EQ(VXGetIndex(&literal), 4);
    const CVar scalar = ReferenceSample::var(u"Level");
    EXPECT_EQ(VXGetIndex(&scalar), 0);
}

TEST_F(TagReferenceTest, PointerTagsLeadToTheTargetTheirTextNames) {
    ReferenceSample::cell(u"Ptr")->SetFromText(u"Tank[2]");
    ReferenceSample::cell(u"Tank", 2)->set_integer_value(22);
    const CVar var = ReferenceSample::var(u"@Ptr");
    EXPECT_EQ(VXReadInt(&var), 22);
    CVar pointer{}, target{};
    EXPECT_EQ(VXGetIndirectVar(&var, &pointer, &target), 1);
    EXPECT_EQ(pointer.tag, ReferenceSample::tag(u"Ptr"));
    EXPECT_EQ(pointer.flags, 0);
    EXPECT_EQ(target.tag, ReferenceSample::tag(u"Tank"));
    EXPECT_EQ(target.index, -2);
    TAGBASE* header = nullptr;
    CTagValue* cell = nullptr;
    // The last argument chooses the cell: 1 follows the pointer to its target, 0 stops at the
    // pointer tag itself.
    EXPECT_EQ(VXFindVar(&var, &header, &cell, 1), 1);
    EXPECT_EQ(cell, ReferenceSample::cell(u"Tank", 2));
    EXPECT_EQ(VXFindVar(&var, &header, &cell, 0), 1);
    EXPECT_EQ(cell, ReferenceSample::cell(u"Ptr"));
    ReferenceSample::cell(u"Ptr")->SetFromText(u"Nothing");
    // The call still gives 1 for a pointer whose text names no tag, so callers must check
    // target.tag as well.
    EXPECT_EQ(VXGetIndirectVar(&var, &pointer, &target), 1);
    EXPECT_EQ(target.tag, 0);
    EXPECT_EQ(VXFindVar(&var, &header, &cell, 1), 0);
    // cell held the Ptr cell from the call before, so a failed search must clear it.
    EXPECT_EQ(cell, nullptr);
    // Only a text tag can point.
    const CVar not_a_pointer = ReferenceSample::var(u"@Level");
    EXPECT_EQ(VXGetIndirectVar(&not_a_pointer, &pointer, &target), 0);
}

TEST_F(TagReferenceTest, PackingKeepsEveryFieldOfTheReference) {
    // Tag 65535 and the indexes 32767 and -32768 are ends of the unsigned and signed 16-bit
    // ranges, so the two words must keep both top bits and signs.
    const CVar cases[] = {
        {16384, -3, 0x1FFF, 78, 0xFF, 1023},
        {65535, 32767, 5, 0, 1, 0},
        {1, 0, 0, 0, 0, 0},
        {0x4001, -32768, 0xE001, 4, 0, 0xFFFF},
    };
    for (const CVar& var : cases) {
        SCOPED_TRACE(var.tag);
        uintptr_t word = 0;
        intptr_t long_part = 0;
        VXMakeCVarParam(&var, &word, &long_part);
        CVar back{};
        VXGetCVarParam(&back, word, long_part);
        EXPECT_TRUE(CVarEquals(back, var));
    }
}

TEST_F(TagReferenceTest, EqualityAndBucketsCoverTheWholeRecord) {
    const CVar a{3, -2, 1, 4, 0, 0};
    CVar b = a;
    EXPECT_TRUE(CVarEquals(a, b));
    b.offset = 1;
    EXPECT_FALSE(CVarEquals(a, b));
    // The index counts by its size without the sign: 3 + 2 + 1 + 4 is 10, and 10 % 7 gives bucket
    // 3.
    EXPECT_EQ(CVarBucket(a, 7), (3u + 2u + 1u + 4u) % 7);
}

TEST_F(TagReferenceTest, MnemonicReferenceRebasesOnItsTagOrGivesTheIndex) {
    // The screen gives each mnemonic a value. In a reference, the text after "#T:" is the default,
    // used when the mnemonic is not found, so "#T:Level" becomes Tank[2] and "#Missing:Level"
    // stays Level. The screen is found without its extension and regardless of case.
    ASSERT_EQ(VXAddScreen(u"main.scr", u"#T: Tank[2] #L: Level #N: 3 #S: \"4 rows\""), 1);
    const CVar rebased = ReferenceSample::var(u"#T:Level", u"MAIN");
    EXPECT_EQ(rebased.tag, ReferenceSample::tag(u"Tank"));
    EXPECT_EQ(rebased.index, -2);
    const CVar by_default = ReferenceSample::var(u"#Missing:Level", u"MAIN");
    EXPECT_EQ(by_default.tag, ReferenceSample::tag(u"Level"));
    EXPECT_EQ(ReferenceSample::var(u"Tank[#N:1]", u"main").index, -3);
    // A text counts by its leading number, so "4 rows" gives the literal index 4, held as -4. A
    // mnemonic that names a tag, as #L does, makes that tag the index tag.
    EXPECT_EQ(ReferenceSample::var(u"Tank[#S:1]", u"main").index, -4);
    EXPECT_EQ(ReferenceSample::var(u"Tank[#L:1]", u"main").index, ReferenceSample::tag(u"Level"));
    // Without a screen name there is no mnemonic to look up, so the default 1 stands.
    EXPECT_EQ(ReferenceSample::var(u"Tank[#N:1]").index, -1);
}

TEST_F(TagReferenceTest, UsedMarkIsKeptForApplicationTagsOnly) {
    const CVar level = ReferenceSample::var(u"Level");
    EXPECT_EQ(DBGetVarUsed(&level), 0);
    EXPECT_EQ(DBSetVarUsed(&level, 1), 1);
    EXPECT_EQ(DBGetVarUsed(&level), 1);
    EXPECT_EQ(DBSetVarUsed(&level, 0), 1);
    EXPECT_EQ(DBGetVarUsed(&level), 0);
    const CVar clock = ReferenceSample::var(u"_Clock");
    EXPECT_EQ(DBSetVarUsed(&clock, 1), 0);
    const CVar none{};
    EXPECT_EQ(DBSetVarUsed(&none, 1), 0);
    EXPECT_EQ(DBGetRestartComm(), 0);
}

TEST_F(TagReferenceTest, NamesWrittenFitTheBufferOrFail) {
    const CVar var = ReferenceSample::var(u"Tank[Idx+2]");
    char16_t text[14] = {u'x'};
    // A name that does not fit is refused and leaves an empty text, unlike the value reads, which
    // cut theirs to the buffer.
    EXPECT_EQ(DBGetVarName(&var, text, 13), 0) << "13 characters need 14";
    EXPECT_EQ(std::u16string(text), u"");
    EXPECT_EQ(DBGetVarName(&var, text, 14), 1);
    EXPECT_EQ(std::u16string(text), u"Tank[Idx + 2]");
    char16_t prefix[256] = {};
    // The prefix is the part before the first dot, so A.B.C gives A and not A.B. A name without a
    // dot has none.
    EXPECT_EQ(DBTagIntegrationGetTagPrefix(ReferenceSample::tag(u"A.B.C"), prefix), 1);
    EXPECT_EQ(std::u16string(prefix), u"A");
    EXPECT_EQ(DBTagIntegrationGetTagPrefix(ReferenceSample::tag(u"Level"), prefix), 0);
}

} // namespace
