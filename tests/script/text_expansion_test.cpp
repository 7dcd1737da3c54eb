// Tests of the "{expression}" text expansion: blank filling to the field's width, unclosed
// fields, the bad-value mark, number formats, field marks, comments, the destination's
// size, translation before and after, the expansion nested in another on one thread,
// and the listing of the tags read by a text's fields.
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/thread_context.h"
#include "foundation/voxtane_app.h"
#include "script/text_expansion.h"

#include "tests/tags/tag_database_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using test_support::TagDatabaseFixture;

class TextExpansionTest : public ::testing::Test {
protected:
    TextExpansionTest() {
        fixture.write_database_file("tagl.txt",
                                    {u"Application tags", u"0|T|0|1|-|Integer", u"#1|R|0|2|-|Real",
                                     u"#2|Txt|0|3|-|Text", u"#3|Bad|0|1|-|Bad quality",
                                     u"#4|A|0|1|-|Integer", u"#5|B|0|1|-|Integer"});
        opened = DBOpen();
        const CVar t = var(u"T");
        VXWriteInt(&t, 5, -1);
        const CVar r = var(u"R");
        VXWriteDouble(&r, 2.5, -1);
        const CVar txt = var(u"Txt");
        VXWriteString(&txt, u"open", -1);
        const CVar bad = var(u"Bad");
        VXWriteIntEx(&bad, 7, 0, nullptr, -1);
    }
    ~TextExpansionTest() override {
        VXResetNumberOfDecimalPoints();
        VXSetResolveOrderTranslate(0);
        set_translations({});
    }

    static CVar var(const char16_t* name) {
        CVar reference{};
        DBGetVar(&reference, name);
        return reference;
    }
    static void set_translations(CTextMap map) {
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        GetVoxtaneApp().RuntimeTranslationMap = std::move(map);
    }

    struct Call {
        int no_fill = 0;
        int mark_bad = 0;
        int translate = 0;
        int use_decimal_points = 0;
        int decimals = -1;
        int field_marks = 0;
        int size = 256;
    };
    static std::u16string expand(const char16_t* text, const Call& call) {
        std::vector<char16_t> out(static_cast<size_t>(call.size) + 4, u'#');
        EXPECT_EQ(VXExecuteStringExt2(text, out.data(), call.size, call.no_fill, call.mark_bad,
                                      call.translate, -1, nullptr, call.use_decimal_points,
                                      call.decimals, call.field_marks),
                  1);
        // Nothing is written past the destination's size.
        for (size_t i = static_cast<size_t>(call.size); i < out.size(); ++i)
            EXPECT_EQ(out[i], u'#');
        return out.data();
    }
    static std::u16string fill(const char16_t* text) { return expand(text, {}); }
    static std::u16string no_fill(const char16_t* text) {
        Call call;
        call.no_fill = 1;
        return expand(text, call);
    }

    TagDatabaseFixture fixture;
    int opened = 0;
};

TEST_F(TextExpansionTest, FieldsAreReplacedByTheirValues) {
    ASSERT_EQ(opened, 1);
    struct Case {
        const char* name;
        const char16_t* text;
        std::u16string filled;
        std::u16string unfilled;
    };
    const Case cases[] = {
        {"filled to the field's width", u"A{T}B", u"A5  B", u"A5B"},
        {"no closing brace ends the text", u"x{T", u"x", u"x"},
        {"a later unclosed field keeps what came before", u"{T}y{T", u"5  y", u"5y"},
        {"the first closing brace ends the field", u"{T}}", u"5  }", u"5}"},
        {"an expression over tags", u"{T*2+1}", u"11     ", u"11"},
        {"a text value", u"[{Txt}]", u"[open ]", u"[open]"},
        {"a longer value is not cut", u"{Txt+Txt}", u"openopen ", u"openopen"},
        {"a comment is an empty value", u"{//note}", u"        ", u""},
        {"a field that does not compile is empty", u"a{1+}b", u"a    b", u"ab"},
        {"an empty field runs to a cleared value", u"a{}b", u"a0 b", u"a0b"},
        {"a bad value without the mark is formatted", u"{Bad}", u"7    ", u"7"},
        {"no fields", u"plain text", u"plain text", u"plain text"},
        {"an empty text", u"", u"", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill(c.text), c.filled);
        EXPECT_EQ(no_fill(c.text), c.unfilled);
    }
}

TEST_F(TextExpansionTest, BadValuesAreMarkedWhenAsked) {
    Call call;
    call.mark_bad = 1;
    EXPECT_EQ(expand(u"{Bad}", call), u"????????");
    EXPECT_EQ(expand(u"<{Bad+100000}>", call), u"<????????    >");
    // A tag that does not exist is a field that does not compile, not a bad value.
    EXPECT_EQ(expand(u"{Missing}", call), u"         ");
    EXPECT_EQ(expand(u"{T}", call), u"5  ");
}

TEST_F(TextExpansionTest, RealsFollowTheNumberOfDecimals) {
    Call call;
    call.no_fill = 1;
    EXPECT_EQ(expand(u"{R}", call), u"2.500000");
    call.decimals = 2;
    EXPECT_EQ(expand(u"{R}", call), u"2.50");
    call.decimals = 0;
    EXPECT_EQ(expand(u"{R}", call), u"2");

    VXSetNumberOfDecimalPoints(1, 3);
    call.decimals = -1;
    EXPECT_EQ(expand(u"{R}", call), u"2.500000");
    call.use_decimal_points = 1;
    EXPECT_EQ(expand(u"{R}", call), u"2.500");
    // Below the table's only threshold: its default of six.
    EXPECT_EQ(expand(u"{R/10}", call), u"0.250000");
    // Given decimals take precedence over the table.
    call.decimals = 1;
    EXPECT_EQ(expand(u"{R}", call), u"2.5");
    // Integers are not touched by either.
    EXPECT_EQ(expand(u"{T}", call), u"5");
}

TEST_F(TextExpansionTest, FieldMarksCarryTheExpressionAndTheValue) {
    Call call;
    call.field_marks = 1;
    EXPECT_EQ(expand(u"{T}", call), u"{$$$T:5$$$}");
    EXPECT_EQ(expand(u"Level {T + 1} m", call), u"Level {$$$T + 1:6$$$} m");
    call.mark_bad = 1;
    EXPECT_EQ(expand(u"{Bad}", call), u"{$$$Bad:????????$$$}");
    // A field that does not compile carries no marks.
    EXPECT_EQ(expand(u"{1+}", call), u"    ");
    // A comment compiles: its empty value is marked like any other.
    EXPECT_EQ(expand(u"{//note}", call), u"{$$$//note:$$$}");
}

TEST_F(TextExpansionTest, TheResultIsCutToTheDestination) {
    Call call;
    call.size = 4;
    EXPECT_EQ(expand(u"ABCDEF", call), u"ABC");
    EXPECT_EQ(expand(u"A{T}B", call), u"A5 ");
    call.no_fill = 1;
    EXPECT_EQ(expand(u"A{T}BCD", call), u"A5B");
    call.size = 3;
    call.field_marks = 1;
    EXPECT_EQ(expand(u"A{T}", call), u"A{");
    call.size = 1;
    EXPECT_EQ(expand(u"A{T}", call), u"");
}

TEST_F(TextExpansionTest, NullTextsWriteNothing) {
    char16_t out[8] = {u'#', u'#', 0};
    EXPECT_EQ(VXExecuteString(nullptr, out, 8, 0), 0);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(VXExecuteString(u"{T}", nullptr, 8, 0), 0);
    EXPECT_EQ(VXExecuteString(u"{T}", out, 0, 0), 1);
    EXPECT_EQ(out[0], u'#');
}

TEST_F(TextExpansionTest, TheShortFormsPassTheirFlags) {
    char16_t out[64] = {};
    EXPECT_EQ(VXExecuteString(u"A{T}B", out, 64, 1), 1);
    EXPECT_EQ(std::u16string(out), u"A5B");
    EXPECT_EQ(VXExecuteString2(u"{Bad}", out, 64, 1, 1), 1);
    EXPECT_EQ(std::u16string(out), u"????????");
    set_translations({{u"Hello", u"Bonjour"}});
    EXPECT_EQ(VXExecuteString3(u"Hello", out, 64, 1, 0, 1), 1);
    EXPECT_EQ(std::u16string(out), u"Bonjour");
    EXPECT_EQ(VXExecuteStringExt(u"{T}", out, 64, 0, 0, 0, 3, nullptr), 1);
    EXPECT_EQ(std::u16string(out), u"5  ");
}

TEST_F(TextExpansionTest, TranslationRunsAfterOrBeforeTheExpansion) {
    set_translations({{u"Level {T} m", u"Niveau {T} m"}, {u"Level {T}", u"Niveau {T*10}"}});
    Call call;
    call.no_fill = 1;
    call.translate = 1;
    call.field_marks = 1;
    // After: the marked text is looked up with each group reduced to its name.
    EXPECT_EQ(expand(u"Level {T} m", call), u"Niveau 5 m");
    // Before: the source itself is translated, then its fields are expanded.
    VXSetResolveOrderTranslate(1);
    call.field_marks = 0;
    EXPECT_EQ(expand(u"Level {T}", call), u"Niveau 50");
    // Cut after the translation too.
    VXSetResolveOrderTranslate(0);
    call.field_marks = 1;
    call.size = 5;
    EXPECT_EQ(expand(u"Level {T} m", call), u"Leve");
}

// A field whose expression writes a tag makes the write road expand again on this
// thread. The inner expansion must leave the thread's buffers as the outer one has them.
TEST_F(TextExpansionTest, ANestedExpansionLeavesTheThreadsBuffersAlone) {
    CThreadContext* context = GetCallingThreadContext();
    ASSERT_NE(context, nullptr);
    context->expansion_in_use = true;
    context->expansion_work_text = u"outer work";
    context->expansion_text = u"outer field";
    context->expression_buffer.fill(0xAB);

    EXPECT_EQ(no_fill(u"A{T}B{Txt}"), u"A5Bopen");

    EXPECT_TRUE(context->expansion_in_use);
    EXPECT_EQ(context->expansion_work_text, u"outer work");
    EXPECT_EQ(context->expansion_text, u"outer field");
    for (uint8_t byte : context->expression_buffer)
        ASSERT_EQ(byte, 0xAB);
    context->expansion_in_use = false;
    // And the next expansion of the thread uses them again.
    EXPECT_EQ(no_fill(u"{T}"), u"5");
    EXPECT_FALSE(context->expansion_in_use);
}

TEST_F(TextExpansionTest, TheTagsReadByTheFieldsAreListed) {
    std::vector<CVar> vars(8);
    int count = -1;
    const auto names = [&](int n) {
        std::vector<std::u16string> list;
        for (int i = 0; i < n; ++i) {
            char16_t name[256] = {};
            DBGetVarName(&vars[static_cast<size_t>(i)], name, 256);
            list.emplace_back(name);
        }
        return list;
    };
    using Names = std::vector<std::u16string>;
    EXPECT_EQ(VXGetVarsInString(u"{A+B} {A}", vars.data(), 8, &count), 1);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(names(count), (Names{u"A", u"B", u"A"}));

    EXPECT_EQ(VXGetVarsInString(u"{A+B} {A}", vars.data(), 2, &count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(VXGetVarsInString(u"{A+B} {A}", vars.data(), 0, &count), 1);
    EXPECT_EQ(count, 0);
    // A field that does not compile lists nothing; the others still count.
    EXPECT_EQ(VXGetVarsInString(u"{1+} {T}", vars.data(), 8, &count), 1);
    EXPECT_EQ(names(count), (Names{u"T"}));
    // An unclosed field fails, with the tags found before it.
    EXPECT_EQ(VXGetVarsInString(u"{B} {A", vars.data(), 8, &count), 0);
    EXPECT_EQ(names(count), (Names{u"B"}));

    count = 7;
    EXPECT_EQ(VXGetVarsInString(nullptr, vars.data(), 8, &count), 0);
    EXPECT_EQ(count, 7);
}

} // namespace
