// Tests of the compile-error location line: every kind of source with its parts, the
// optional compiler and tag texts, the cut to the buffer and the refusals.
#include "exports/vx.h"
#include "script/compile_error_text.h"

#include "tests/support/product_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace {

using test_support::to_utf8;

// One call of VXGenerateFormatedMessage and its outcome. What position and column mean depends on
// kind and source, so a row only makes sense when these fields are read together.
struct LocationCase {
    const char* label;
    // A path or a bare name. Recognised files are shown by their last component, with either slash
    // as separator, while an unrecognised name such as C:\Some\Thing.txt is kept whole.
    const char16_t* source;
    unsigned kind;
    // For kind 1, negative values pick a screen part and 0 or more is an object ID. For kinds 2
    // and 5, 0 is the header and other values are a body line. In a database configuration, 1
    // gives Primary, and the rows with 0 and 2 give Secondary.
    int position;
    // In a document body, 0 selects the "Line: 12" form and a non-zero value the "Row: 12, Col: 3"
    // form. In a database configuration it picks the field, and 8 simply drops the field from the
    // line.
    int column;
    // Null and empty both leave out the suffix; the "object ID" row passes empty strings to hold
    // this.
    const char16_t* error_text;
    const char16_t* tag_text;
    const char16_t* expected; // null: the call answers 0 and gives no text
};

// Rows are independent, so new ones can go anywhere. Mixed-case names are deliberate:
// Security-Operators and SECURITY-Shift-A both match, and the group name is all that follows the
// first dash.
const LocationCase location_cases[] = {
    // The published examples.
    {"screen part", u"C:\\App\\Screen\\Main.scr", 1, -2, 0, nullptr, nullptr,
     u"- Main.scr (Screen Logic: While Open)"},
    {"document line with error", u"Calc.mat", 2, 12, 0, u"syntax", nullptr,
     u"- Calc.mat (Body - Line: 12), compiler error: 'syntax'"},
    {"document row and column", u"Calc.mat", 2, 12, 3, nullptr, nullptr,
     u"- Calc.mat (Body - Row: 12, Col: 3)"},
    {"alarm history configuration", u"C:\\App\\Config\\ALARMHISTORY.xml", 0, 2, 2, nullptr, nullptr,
     u"- ALARMHISTORY.xml (Database Configuration - Alarm History - Secondary -  User name)"},
    {"security group", u"Security-Operators", 0, 4, 0, nullptr, nullptr,
     u"- Security Group: 'Operators', Advanced Dialog, Pos: 4"},
    {"global procedures with tag", u"scriptglobal.gis", 3, 40, 0, nullptr, u"Tag1",
     u"- scriptglobal.gis (Global Procedures, Line: 40), tag/expression: 'Tag1'"},
    {"screen position -4", u"Main.scr", 1, -4, 0, nullptr, nullptr, nullptr},
    {"kind 8", u"Main.scr", 8, 1, 0, nullptr, nullptr, nullptr},

    // The other screen parts.
    {"screen attributes", u"Main.scr", 1, -5, 0, nullptr, nullptr,
     u"- Main.scr (Screen Attributes)"},
    {"on close", u"Main.scr", 1, -3, 0, nullptr, nullptr, u"- Main.scr (Screen Logic: On Close)"},
    {"on open", u"Main.scr", 1, -1, 0, nullptr, nullptr, u"- Main.scr (Screen Logic: On Open)"},
    {"object ID 0", u"Main.scr", 1, 0, 0, nullptr, nullptr, u"- Main.scr (ID: 0)"},
    {"object ID", u"Main.scr", 1, 17, 0, u"", u"", u"- Main.scr (ID: 17)"},
    {"screen position -6", u"Main.scr", 1, -6, 0, nullptr, nullptr, nullptr},
    {"native path", u"/app/screen/Main.scr", 1, 5, 0, nullptr, nullptr, u"- Main.scr (ID: 5)"},

    // Documents and scripts.
    {"document header", u"Calc.mat", 5, 0, 4, nullptr, nullptr,
     u"- Calc.mat (Header: Verify all fields)"},
    {"document row of kind 5", u"Calc.mat", 5, 1, 1, u"e", u"A+",
     u"- Calc.mat (Body - Row: 1, Col: 1), compiler error: 'e', tag/expression: 'A+'"},
    {"startup script", u"scriptstartup.gis", 4, 3, 0, nullptr, nullptr,
     u"- scriptstartup.gis (Startup Script, Line: 3)"},
    {"graphics script", u"x\\scriptgraphics.gis", 6, 9, 0, nullptr, nullptr,
     u"- scriptgraphics.gis (Graphics Script, Line: 9)"},
    {"screen script", u"Main.scr", 7, 2, 0, nullptr, nullptr,
     u"- Main.scr (Screen Script, Line: 2)"},

    // Database configuration titles, selectors and fields.
    {"batch history", u"BatchHistoryDBCfg.XML", 0, 1, 1, nullptr, nullptr,
     u"- BatchHistoryDBCfg.XML (Database Configuration - Batch History - Primary - Connection "
     u"string)"},
    {"defaults", u"DatabaseDefaults.xml", 0, 1, 3, nullptr, nullptr,
     u"- DatabaseDefaults.xml (Database Configuration - Defaults - Primary - Password)"},
    {"event history", u"EVENTHISTORY.xml", 0, 0, 4, nullptr, nullptr,
     u"- EVENTHISTORY.xml (Database Configuration - Event History - Secondary - Host)"},
    {"trend", u"trendGroup1.xml", 0, 1, 5, nullptr, nullptr,
     u"- trendGroup1.xml (Database Configuration - Trend History - Primary - Table Name)"},
    {"other configuration", u"Other.xml", 0, 1, 6, nullptr, nullptr,
     u"- Other.xml (Database Configuration - Primary - Status)"},
    {"reload field", u"Other.xml", 0, 1, 7, nullptr, nullptr,
     u"- Other.xml (Database Configuration - Primary - Reload)"},
    {"field outside 1 to 7", u"Other.xml", 0, 1, 8, nullptr, nullptr,
     u"- Other.xml (Database Configuration - Primary)"},

    // Other named sources.
    {"runtime desktop", u"viewer-runtimedesktop", 0, 0, 0, u"bad", nullptr,
     u"- Project Settings/Runtime Desktop - Title Bar, compiler error: 'bad'"},
    {"any other name whole", u"C:\\Some\\Thing.txt", 0, 0, 0, nullptr, nullptr,
     u"- C:\\Some\\Thing.txt"},
    {"security group with a dash", u"SECURITY-Shift-A", 0, 2, 0, nullptr, nullptr,
     u"- Security Group: 'Shift-A', Advanced Dialog, Pos: 2"},
};

TEST(CompileErrorTextTest, LocationLines) {
    for (const LocationCase& c : location_cases) {
        char16_t buffer[200];
        // The filler makes the check for a cleared destination meaningful: a call that wrote
        // nothing would leave '#' in buffer[0].
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        // The size is counted in char16_t units, not bytes.
        const int result = VXGenerateFormatedMessage(0, c.source, c.kind, c.position, c.column,
                                                     c.error_text, c.tag_text, buffer, 200);
        // These rows have a usable source and buffer but an unsupported kind or position, so the
        // refusal comes after the destination was emptied.
        if (c.expected == nullptr) {
            EXPECT_EQ(result, 0) << c.label;
            EXPECT_EQ(buffer[0], u'\0') << c.label << ": the destination is cleared";
            continue;
        }
        EXPECT_EQ(result, 1) << c.label;
        // Both sides are converted to UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(to_utf8(buffer), to_utf8(c.expected)) << c.label;
    }
}

TEST(CompileErrorTextTest, RefusalsAndTheCut) {
    char16_t buffer[16];
    // The filler must stay in place through the first four calls, because one check after them
    // covers them all.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(VXGenerateFormatedMessage(1, u"Main.scr", 1, 0, 0, nullptr, nullptr, buffer, 16), 0);
    EXPECT_EQ(VXGenerateFormatedMessage(0, u"", 1, 0, 0, nullptr, nullptr, buffer, 16), 0);
    EXPECT_EQ(VXGenerateFormatedMessage(0, nullptr, 1, 0, 0, nullptr, nullptr, buffer, 16), 0);
    EXPECT_EQ(VXGenerateFormatedMessage(0, u"Main.scr", 1, 0, 0, nullptr, nullptr, buffer, 0), 0);
    EXPECT_EQ(buffer[0], u'#') << "refused before the destination is touched";
    EXPECT_EQ(VXGenerateFormatedMessage(0, u"Main.scr", 1, 0, 0, nullptr, nullptr, nullptr, 16), 0);

    // The full line "- Main.scr (ID: 17)" has 19 characters. A size of 8 keeps 7 of them plus the
    // terminator, and the result is still 1, so a caller can't detect the cut from it.
    EXPECT_EQ(VXGenerateFormatedMessage(0, u"Main.scr", 1, 17, 0, nullptr, nullptr, buffer, 8), 1);
    EXPECT_EQ(to_utf8(buffer), "- Main.");
    // Index 8 is the first unit past the stated size, so the surviving filler shows that nothing
    // was written beyond it.
    EXPECT_EQ(buffer[8], u'#');
    // Room for the terminator alone still counts as success. The previous call left '-' in
    // buffer[0], so the zero must come from this one.
    EXPECT_EQ(VXGenerateFormatedMessage(0, u"Main.scr", 1, 17, 0, nullptr, nullptr, buffer, 1), 1);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST(CompileErrorTextTest, WordsByNumber) {
    // The leading space belongs to the word and explains the double space before "User name" in
    // the alarm history row.
    EXPECT_EQ(to_utf8(std::u16string(compile_error_word(138))), " User name");
    EXPECT_EQ(to_utf8(std::u16string(compile_error_word(129))),
              "Database Configuration - Alarm History");
    EXPECT_EQ(to_utf8(std::u16string(compile_error_word(162))), "tag/expression");
    // 128 and 163 lie just outside the words checked at 129 and 162; such numbers give an empty
    // text.
    EXPECT_TRUE(compile_error_word(128).empty());
    EXPECT_TRUE(compile_error_word(163).empty());
}

} // namespace
