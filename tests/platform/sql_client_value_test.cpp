// Tests of CHvValue, the typed value of the SQL client library's rows: its setters,
// copies and comparisons, and what happens to its heap text on each change of type.
#include "platform/sql_client_api.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Cuts a 64-bit count into the two halves of FILETIME, the low one first; the cast drops the upper
// bits.
FILETIME file_time(uint64_t count) {
    return FILETIME{static_cast<uint32_t>(count), static_cast<uint32_t>(count >> 32)};
}

// Lets a table row hold a ready value in one expression, though the type is filled through
// setters. A lambda without captures converts to the plain function pointer. The value is returned
// by value, so the rows also rely on its text surviving that.
CHvValue made(void (*fill)(CHvValue&)) {
    CHvValue value;
    fill(value);
    return value;
}

TEST(SqlClientValueTest, ANewValueIsEmptyAndResetReturnsItThere) {
    CHvValue value;
    EXPECT_EQ(value.Type(), hvdb_empty);
    // Asking for a number that the value does not hold gives 0 and no error.
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_EQ(value.TextBuffer(), nullptr);
    EXPECT_EQ(value.TextLength(), 0);

    // Gives the value a heap text first, so that Reset has something to free and a length to
    // clear.
    value.SetText(u"held");
    value.Reset();
    EXPECT_EQ(value.Type(), hvdb_empty);
    EXPECT_EQ(value.TextBuffer(), nullptr);
    EXPECT_EQ(value.TextLength(), 0);
    EXPECT_EQ(value.GetDouble(), 0.0);
}

TEST(SqlClientValueTest, SettersWriteTheirTypeAndFreeAHeldText) {
    struct Case {
        const char* name;
        void (*set)(CHvValue&);
        uint8_t type;
        int32_t integer; // checked for types 0 and 1
    };
    // A flag is stored as 0 or 1, so the 7 is read back as 1.
    const Case cases[] = {
        {"bool nonzero", [](CHvValue& v) { v.SetBool(7); }, hvdb_boolean, 1},
        {"bool zero", [](CHvValue& v) { v.SetBool(0); }, hvdb_boolean, 0},
        {"int", [](CHvValue& v) { v.SetInt(-42); }, hvdb_integer, -42},
        {"double", [](CHvValue& v) { v.SetDouble(2.5); }, hvdb_double, 0},
        {"time", [](CHvValue& v) { v.SetFileTime(file_time(0x1122334455667788)); }, hvdb_time_stamp,
         0},
    };
    for (const Case& c : cases) {
        CHvValue value;
        // Every row starts from a text, so each setter must drop the old buffer as well as store
        // its own value.
        value.SetText(u"a text to free");
        c.set(value);
        EXPECT_EQ(value.Type(), c.type) << c.name;
        EXPECT_EQ(value.TextBuffer(), nullptr) << c.name;
        EXPECT_EQ(value.TextLength(), 0) << c.name;
        // On a value that is not a text, GetText still gives a string that can be read, while
        // TextBuffer gives null.
        EXPECT_STREQ(reinterpret_cast<const char*>(value.GetText()), "") << c.name;
        // The integer column counts only for the boolean and integer types; the 0 in the other
        // rows is a filler.
        if (c.type <= hvdb_integer) {
            EXPECT_EQ(value.GetInt(), c.integer) << c.name;
        }
    }
    CHvValue time;
    time.SetFileTime(file_time(0x1122334455667788));
    // The halves differ, so swapping them anywhere between setter and getter would show.
    EXPECT_EQ(time.GetFileTime().dwHighDateTime, 0x11223344u);
    EXPECT_EQ(time.GetFileTime().dwLowDateTime, 0x55667788u);
    CHvValue integer;
    integer.SetInt(5);
    EXPECT_EQ(integer.GetFileTime().dwLowDateTime, 0u); // only a time stamp gives one
}

TEST(SqlClientValueTest, TextsAreCutAtTheLongestAndEmptyTextsKeepNoBuffer) {
    // One unit more than the longest text kept, 65536, so exactly the last x must be lost.
    const std::u16string long_text(65537, u'x');
    CHvValue value;
    value.SetText(long_text.c_str());
    EXPECT_EQ(value.Type(), hvdb_text);
    EXPECT_EQ(value.TextLength(), 65536);
    // The string is built by reading up to the terminator, so this also proves that the cut text
    // ends in the right place.
    EXPECT_EQ(std::u16string(value.GetText()), long_text.substr(0, 65536));

    // A shorter text reuses (reallocates) the buffer and ends where it should.
    value.SetText(u"ab");
    EXPECT_EQ(value.TextLength(), 2);
    EXPECT_EQ(std::u16string(value.GetText()), u"ab");

    CHvValue from_empty, from_null;
    from_empty.SetText(u"");
    from_null.SetText(nullptr);
    // The third way to an empty text: this value held a buffer before, which has to go, while the
    // type stays text.
    value.SetText(u"");
    for (const CHvValue* empty : {&from_empty, &from_null, &value}) {
        EXPECT_EQ(empty->Type(), hvdb_text);
        EXPECT_EQ(empty->TextBuffer(), nullptr);
        EXPECT_EQ(empty->TextLength(), 0);
    }
    // A null pointer counts as an empty text and not as an empty value, so the two compare equal.
    EXPECT_TRUE(from_empty.IsEqual(from_null));
    EXPECT_TRUE(value.IsEqual(from_empty));
}

TEST(SqlClientValueTest, ComparisonsFollowTypeAndValue) {
    struct Case {
        const char* name;
        CHvValue left, right;
        bool equal;
    };
    // The type is part of the comparison: boolean 1 and integer 1 differ, and so do an empty value
    // and an empty text. The flags 3 and 9 are equal because both are stored as 1. Two NaN values
    // differ, as they do for the double type itself.
    const Case cases[] = {
        {"bool 1 and int 1", made([](CHvValue& v) { v.SetBool(1); }),
         made([](CHvValue& v) { v.SetInt(1); }), false},
        {"bool from different flags", made([](CHvValue& v) { v.SetBool(3); }),
         made([](CHvValue& v) { v.SetBool(9); }), true},
        {"ints", made([](CHvValue& v) { v.SetInt(4); }), made([](CHvValue& v) { v.SetInt(4); }),
         true},
        {"different ints", made([](CHvValue& v) { v.SetInt(4); }),
         made([](CHvValue& v) { v.SetInt(5); }), false},
        {"NaN and NaN", made([](CHvValue& v) { v.SetDouble(std::nan("")); }),
         made([](CHvValue& v) { v.SetDouble(std::nan("")); }), false},
        {"doubles", made([](CHvValue& v) { v.SetDouble(0.5); }),
         made([](CHvValue& v) { v.SetDouble(0.5); }), true},
        {"texts", made([](CHvValue& v) { v.SetText(u"abc"); }),
         made([](CHvValue& v) { v.SetText(u"abc"); }), true},
        {"prefix text", made([](CHvValue& v) { v.SetText(u"ab"); }),
         made([](CHvValue& v) { v.SetText(u"abc"); }), false},
        {"empty and non-empty text", made([](CHvValue& v) { v.SetText(u""); }),
         made([](CHvValue& v) { v.SetText(u"a"); }), false},
        {"times", made([](CHvValue& v) { v.SetFileTime(file_time(1ull << 40)); }),
         made([](CHvValue& v) { v.SetFileTime(file_time(1ull << 40)); }), true},
        {"different times", made([](CHvValue& v) { v.SetFileTime(file_time(1ull << 40)); }),
         made([](CHvValue& v) { v.SetFileTime(file_time(1)); }), false},
        {"empties", CHvValue(), CHvValue(), true},
        {"empty and empty text", CHvValue(), made([](CHvValue& v) { v.SetText(u""); }), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left.IsEqual(c.right), c.equal) << c.name;
        // Asked in both directions because a one-sided check could hide a mistake: comparing ab
        // with abc over the length of the left text alone would call them equal in one order only.
        EXPECT_EQ(c.right.IsEqual(c.left), c.equal) << c.name;
        EXPECT_EQ(c.left.IsDifferent(c.right), !c.equal) << c.name;
    }
}

TEST(SqlClientValueTest, AssignAndCopiesTakeTypeAndValue) {
    // One value of each type and both kinds of text. NaN has no place here, since a correct copy
    // of it would still compare as different.
    const CHvValue sources[] = {
        made([](CHvValue& v) { v.SetBool(1); }),
        made([](CHvValue& v) { v.SetInt(-3); }),
        made([](CHvValue& v) { v.SetDouble(1.25); }),
        made([](CHvValue& v) { v.SetText(u"copied"); }),
        made([](CHvValue& v) { v.SetText(u""); }),
        made([](CHvValue& v) { v.SetFileTime(file_time(99)); }),
        CHvValue(),
    };
    for (const CHvValue& source : sources) {
        CHvValue target;
        // The target holds a text beforehand, so Assign must replace an old buffer and not just
        // fill an empty value.
        target.SetText(u"to be replaced");
        target.Assign(source);
        EXPECT_TRUE(target.IsEqual(source)) << int(source.Type());
        EXPECT_EQ(target.Type(), source.Type());
        // Only a text that is not empty has a buffer to compare. Sharing it would let a change to
        // one value alter the other, and both destructors would free the same memory.
        if (source.TextBuffer() != nullptr) {
            EXPECT_NE(target.TextBuffer(), source.TextBuffer()); // a copy of its own
        }
        // The copy constructor starts with no earlier content, unlike Assign, so it is checked on
        // its own.
        const CHvValue constructed(source);
        EXPECT_TRUE(constructed.IsEqual(source)) << int(source.Type());
    }
    // From an empty value the target's text is freed and it becomes empty.
    CHvValue target;
    target.SetText(u"held");
    target.Assign(CHvValue());
    EXPECT_EQ(target.Type(), hvdb_empty);
    EXPECT_EQ(target.TextBuffer(), nullptr);
    EXPECT_EQ(target.TextLength(), 0);
}

} // namespace
