// The functions over tags named at run time: FORCETAGCHANGE, SetTagValue, GetTagValue and
// ClassMembersToStrVector.
#include "builtins/runtime_task_functions.h"
#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "script/script_seams.h"

#include "tests/builtins/builtin_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CBuiltinOutcome;
using test_support::to_utf8;

// The fixture's database again, with a class of the members Speed and Run, an array
// Motors of it (elements 0..2), a single Drive, a text array Names (0..4) and a counter
// that an event script of A counts up in.
class TagAccessTest : public BuiltinFixture {
public:
    // The base set-up has already opened its database, so that one is closed and the files
    // replaced before DBOpen reads them. The script is written, packed and then reloaded, in that
    // order, so that OnA can be attached to a tag later.
    void SetUp() override {
        BuiltinFixture::SetUp();
        DBClose(1);
        // A Class: line opens a class and the lines after it are its members. Drive, the class
        // used by Motors, therefore has Speed as member 1 and Run as member 2.
        tags.write_database_file("class.lst", {u"Classes", u"Class:Motor", u"Speed|x|2|Speed",
                                               u"Running|x|0|Running", u"Class:Drive",
                                               u"Speed|x|2|Speed", u"Run|x|0|Run"});
        // After the name comes the highest index, so Names with 4 has five elements, and then the
        // type: 0 to 3 for boolean, integer, real and text, and from 4 on the classes in the order
        // of the class list, which makes Drive 5. The @ before Ptr marks a tag that holds another
        // tag's name.
        tags.write_database_file(
            "tagl.txt", {u"Application tags", u"0|I|0|1|-|Integer", u"#1|R|0|2|-|Real",
                         u"#2|T|0|3|-|Text", u"#3|D|0|0|-|Boolean", u"#4|Bad|0|1|-|Bad quality",
                         u"#5|Arr|10|1|-|Array", u"#6|Idx|0|1|-|Index", u"#7|M|3|4|Motor|Motors",
                         u"#8|@Ptr|0|3|-|Indirect", u"#9|Motors|2|5|Drive|Drives",
                         u"#10|Drive|0|5|Drive|One drive", u"#11|Names|4|3|-|Names",
                         u"#12|A|0|1|-|A", u"#13|Count|0|1|-|Count", u"#14|Small|1|3|-|Two names"});
        ASSERT_EQ(DBOpen(), 1);
        const std::filesystem::path folder = tags.product.root() / "scripts";
        std::filesystem::create_directories(folder);
        test_support::write_text_file(folder / "scriptglobal.gis",
                                      u"Sub OnA()\r\n $Count = $Count + 1\r\nEnd Sub\r\n",
                                      test_support::TextEncoding::utf16_with_mark);
        const std::u16string path = test_support::path_text(folder / "scriptglobal.gis");
        const char16_t* paths[] = {path.c_str()};
        ASSERT_EQ(VXPackGlobalProcedures(paths, 1), 1);
        VXReloadGlobalProcedures();
    }

    // Reads a tag of any type in its text form, which lets one helper check text and converted
    // numbers alike.
    static std::string text_of(const char16_t* name) {
        const CVar reference = var(name);
        char16_t text[1026] = {};
        VXReadStringExt(&reference, text, 1026, nullptr, nullptr);
        return to_utf8(text);
    }
    // Returns all five elements, so a name written to the wrong place or left over from before
    // shows up as well.
    static std::vector<std::string> names() {
        std::vector<std::string> texts;
        for (const char16_t* name :
             {u"Names[0]", u"Names[1]", u"Names[2]", u"Names[3]", u"Names[4]"})
            texts.push_back(text_of(name));
        return texts;
    }
    // Sets the field with which one member of one element is blocked. Members count from 1, so 2
    // on Motors[1] means its Run; the other elements keep theirs.
    static void block(const char16_t* element, int member) {
        CVar reference = var(element);
        reference.member = static_cast<uint16_t>(member);
        reference.field = 58;
        VXWriteBool(&reference, 1, -1);
    }
};

TEST_F(TagAccessTest, ForceTagChangeProcessesAnEqualValueAsAChange) {
    // Both tags get their start values before the event script is attached, so these writes cannot
    // count as changes.
    set_integer(u"A", 5);
    set_integer(u"Count", 0);
    ASSERT_EQ(VXSetGlobalProcedureEventScripts(0, u"A", u"OnA"), 1);
    set_integer(u"A", 5);
    EXPECT_EQ(read_integer(u"Count"), 0) << "a plain write of the same value is no change";
    const CBuiltinOutcome forced = evaluate(u"FORCETAGCHANGE(\"A\", 5)");
    EXPECT_EQ(forced.integer(), 1);
    EXPECT_EQ(read_integer(u"A"), 5);
    EXPECT_EQ(read_integer(u"Count"), 1) << "the event script of A ran";
    // An empty procedure name detaches the script again, so it does not outlast this test.
    VXSetGlobalProcedureEventScripts(0, u"A", u"");

    // An unknown tag gives 0 with quality 192: the call itself was valid and just had nothing to
    // write to.
    EXPECT_EQ(evaluate(u"FORCETAGCHANGE(\"Nothing\", 5)").integer(), 0);
    EXPECT_EQ(evaluate(u"FORCETAGCHANGE(\"Nothing\", 5)").quality(), 192);
    EXPECT_EQ(evaluate(u"FORCETAGCHANGE(3, 5)").integer(), 0);
    // A real number written to a text tag is turned into text with six decimals; a text goes in as
    // it is.
    EXPECT_EQ(evaluate(u"FORCETAGCHANGE(\"T\", 2.5)").integer(), 1);
    EXPECT_EQ(text_of(u"T"), "2.500000");
    EXPECT_EQ(evaluate(u"FORCETAGCHANGE(\"T\", \"as is\")").integer(), 1);
    EXPECT_EQ(text_of(u"T"), "as is");
}

TEST_F(TagAccessTest, SetTagValueWritesThroughAnIndirectTagOnlyForTheQXApplication) {
    set_text(u"Ptr", u"T");
    for (const bool qx : {true, false}) {
        APSetStr(u"Options", u"QXApp", qx ? u"1" : u"0");
        set_text(u"T", u"before");
        // Without the option the call overwrites Ptr itself, so each round has to point it at T
        // again.
        set_text(u"Ptr", u"T");
        // With the option on, the name Ptr is treated as @Ptr and the text lands in T; with it
        // off, Ptr itself receives it. The result 0 means success here, and -1 an unknown tag.
        const CBuiltinOutcome outcome = evaluate(u"SETTAGVALUE(\"Ptr\", \"Level\")");
        EXPECT_EQ(outcome.integer(), 0) << qx;
        EXPECT_EQ(text_of(u"T"), qx ? "Level" : "before") << qx;
        EXPECT_EQ(text_of(u"Ptr"), qx ? "T" : "Level") << qx;
    }
    APSetStr(u"Options", u"QXApp", u"1");
    set_text(u"Ptr", u"T");
    EXPECT_EQ(evaluate(u"SETTAGVALUE(\"@Ptr\", \"Again\")").integer(), 0);
    EXPECT_EQ(text_of(u"T"), "Again") << "a name with @ is not prefixed again";
    APSetStr(u"Options", u"QXApp", u"0");
    // The value is passed as text and converted to the tag's type, so "12" arrives in the integer
    // tag as 12.
    EXPECT_EQ(evaluate(u"SETTAGVALUE(\"I\", \"12\")").integer(), 0);
    EXPECT_EQ(read_integer(u"I"), 12);
    const CBuiltinOutcome unknown = evaluate(u"SETTAGVALUE(\"Nothing\", \"1\")");
    EXPECT_EQ(unknown.integer(), -1);
    EXPECT_EQ(unknown.quality(), 0);
}

TEST_F(TagAccessTest, GetTagValueGivesTheValueInTheTagsType) {
    set_real(u"R", 2.5);
    set_integer(u"I", 7);
    set_text(u"T", u"text");
    // The type of the result follows the tag: 2 for a real. A second argument is accepted and
    // leaves the value as it is.
    EXPECT_EQ(evaluate(u"GETTAGVALUE(\"R\")").type(), 2);
    EXPECT_EQ(evaluate(u"GETTAGVALUE(\"R\")").real(), 2.5);
    EXPECT_EQ(evaluate(u"GETTAGVALUE(\"I\", 1)").integer(), 7);
    EXPECT_EQ(to_utf8(evaluate(u"GETTAGVALUE(\"T\")").text()), "text");
    const CBuiltinOutcome unknown = evaluate(u"GETTAGVALUE(\"Nothing\")");
    EXPECT_EQ(unknown.integer(), -1);
    EXPECT_EQ(unknown.quality(), 0);
    // One argument too many gives -1 like an unknown tag, but with quality 192 instead of 0.
    const CBuiltinOutcome three = call(289, {text(u"I"), integer(1), integer(2)});
    EXPECT_EQ(three.type(), 1);
    EXPECT_EQ(three.integer(), -1);
    EXPECT_EQ(three.quality(), 192);
}

TEST_F(TagAccessTest, ClassMembersToStrVectorListsTheMembersThatAreNotBlocked) {
    // Old texts in the first and last element show that the whole target is emptied, not just the
    // part that is filled.
    for (const char16_t* name : {u"Names[0]", u"Names[4]"})
        set_text(name, u"old");
    block(u"Motors[1]", 2);
    // The numbers are a first element and a count, so 0 and 2 cover Motors[0] and Motors[1].
    // Without a fifth argument the names start at element 1, and the blocked Run of Motors[1]
    // leaves no gap.
    EXPECT_EQ(evaluate(u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 0, 2, \"Names\")").integer(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"", "Motors[0].Speed", "Motors[0].Run",
                                                 "Motors[1].Speed", ""}));
    EXPECT_EQ(evaluate(u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 3, 2, \"Names\")").integer(), -6);
    EXPECT_EQ(names(), std::vector<std::string>(5, "")) << "emptied before the range check";

    // Position 3 puts the two names into elements 3 and 4. A single tag is listed without an
    // index.
    EXPECT_EQ(evaluate(u"CLASSMEMBERSTOSTRVECTOR(\"Drive\", 0, 1, \"Names\", 3)").integer(), 0);
    EXPECT_EQ(names(), (std::vector<std::string>{"", "", "", "Drive.Speed", "Drive.Run"}));
    // Small has the elements 0 and 1 and filling starts at 1, so one name fits and the rest is
    // lost without an error.
    EXPECT_EQ(evaluate(u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 0, 3, \"Small\")").integer(), 0)
        << "names beyond the target are dropped";
    EXPECT_EQ(text_of(u"Small[1]"), "Motors[0].Speed");
    // From position -1 the second name would fall on element 0, yet that stays empty too: a
    // negative position drops the whole list.
    EXPECT_EQ(evaluate(u"CLASSMEMBERSTOSTRVECTOR(\"Drive\", 0, 1, \"Names\", -1)").integer(), 0);
    EXPECT_EQ(names(), std::vector<std::string>(5, ""))
        << "a position before element 0 writes nothing, as one past the end";

    struct Case {
        const char16_t* expression;
        int32_t code;
    };
    // The codes tell the causes apart: -1 no target given, -2 an argument of the wrong type, -3
    // unknown target, -4 unknown source, -5 a source without a class, -6 a first element outside
    // the array. A count of 0 is valid and succeeds.
    const Case cases[] = {
        {u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 0, 2)", -1},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 0, 2, 5)", -2},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 0, 2, \"Nothing\")", -3},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Nothing\", 0, 2, \"Names\")", -4},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Arr\", 0, 2, \"Names\")", -5},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", 1, 0, \"Names\")", 0},
        {u"CLASSMEMBERSTOSTRVECTOR(\"Motors\", -1, 2, \"Names\")", -6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluate(c.expression).integer(), c.code) << to_utf8(c.expression);
    // Even 0.0, which would convert without loss, is refused.
    EXPECT_EQ(call(231, {text(u"Motors"), real(0.0), integer(2), text(u"Names")}).integer(), -2)
        << "positions are integers";
}

} // namespace
