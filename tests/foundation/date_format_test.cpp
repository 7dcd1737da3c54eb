// Tests of the date and time exports: dates by the configured order and separator
// (and their fallback when the configuration is unusable), the date masks, dates and
// local times read from text with every refused form, the lossless "high#low" text,
// local times written as text, and changes of order and separator.
#include "exports/vx.h"
#include "foundation/date_format.h"
#include "foundation/voxtane_app.h"
#include "tags/tags_runtime.h"
#include "platform/system_time.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Makes UTF-16 text readable in failure messages.
std::string narrow(std::u16string_view text) {
    return platform::utf16_to_utf8(text);
}

// Joins the halves so that two times compare as one number: {123, 7} is 7 * 2^32 + 123 =
// 30064771195. The high half is widened before the shift, which would be undefined on 32 bits.
uint64_t count_of(FILETIME time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Builds expected values with the platform's own calendar conversion. A date it refuses is
// recorded as a failure at once, so a mistyped expectation does not pass silently.
FILETIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
            int milliseconds = 0) {
    FILETIME time{};
    EXPECT_TRUE(
        platform::calendar_to_filetime(year, month, day, hour, minute, second, milliseconds, time));
    return time;
}

// A start value that is neither zero nor a plausible result. It separates calls that leave their
// output alone from those that clear it.
constexpr FILETIME untouched{0xAAAA, 0xBBBB};

// Keeps the application's date order and separator and puts them back afterwards.
class DateExportsTest : public ::testing::Test {
protected:
    // Saving comes before configure, because VXSetOrderDateAndSeparator replaces the order and the
    // separator and also resets m_clockLastYear to -1.
    void SetUp() override {
        CVoxtaneApp& app = GetVoxtaneApp();
        saved_order_ = app.m_dateOrder;
        saved_separator_ = app.m_dateSeparator;
        saved_year_ = TagsRuntime().m_clockLastYear;
        configure(u"DMY", u"/");
    }
    void TearDown() override {
        CVoxtaneApp& app = GetVoxtaneApp();
        // Written straight to the fields: going through the export would reset the saved year and
        // cut texts longer than 15 characters.
        app.m_dateOrder = saved_order_;
        app.m_dateSeparator = saved_separator_;
        TagsRuntime().m_clockLastYear = saved_year_;
    }
    static void configure(const char16_t* order, const char16_t* separator) {
        // An ASSERT leaves only this helper, so after a failure here the test still runs on, with
        // the former settings.
        ASSERT_EQ(VXSetOrderDateAndSeparator(order, separator, 0), 1);
    }
    static std::u16string formatted(int day, int month, int year, int* result = nullptr,
                                    int size = 64) {
        // Not initialised, so the export has to write at least the terminator. That holds for
        // sizes from 1 up; the test with size 0 calls the export directly on a buffer of its own.
        char16_t buffer[64];
        const int got = VXGetDateFormated(day, month, year, buffer, size);
        if (result != nullptr)
            *result = got;
        return buffer;
    }
    static std::u16string mask(int day, int month, int year, int* result = nullptr) {
        // Room for the longest mask, ten characters as in "DD/MM/YYYY", and the terminator.
        char16_t buffer[11];
        const int got = VXGetDateFormat(day, month, year, buffer, 0);
        if (result != nullptr)
            *result = got;
        return buffer;
    }
    static std::u16string local_text(FILETIME time, int kind, int* result = nullptr,
                                     int size = 64) {
        // The start text shows what a refused call did: it is still there when the buffer was not
        // touched and gone when it was emptied.
        char16_t buffer[64] = u"junk";
        const int got = VXGetStrFromLocalFileTime(&time, buffer, size, kind);
        if (result != nullptr)
            *result = got;
        return buffer;
    }

private:
    std::u16string saved_order_;
    std::u16string saved_separator_;
    // -1 is also the value the export stores when it resets the year.
    int saved_year_ = -1;
};

TEST_F(DateExportsTest, DatesByOrderAndSeparator) {
    // A part of 0 or less is left out along with its separator, so 0, 3, 2024 gives "03/2024". The
    // others are padded to two, two and four digits but never cut: year 24 becomes "0024". An
    // order without three capital letters out of D, M and Y, or an empty separator, gives the
    // fixed "01/01/1970" and 0, whatever the date.
    const struct {
        const char* name;
        const char16_t* order;
        const char16_t* separator;
        int day, month, year;
        const char16_t* text;
        int result;
    } cases[] = {
        {"day, month, year", u"DMY", u"/", 5, 3, 2024, u"05/03/2024", 1},
        {"year first with dots", u"YMD", u".", 5, 3, 2024, u"2024.03.05", 1},
        {"month first with dashes", u"MDY", u"-", 5, 3, 2024, u"03-05-2024", 1},
        {"only the first separator character", u"DMY", u"-/", 5, 3, 2024, u"05-03-2024", 1},
        {"only the first three letters", u"DMYD", u"/", 5, 3, 2024, u"05/03/2024", 1},
        {"all parts 0", u"DMY", u"/", 0, 0, 0, u"", 1},
        {"no day", u"DMY", u"/", 0, 3, 2024, u"03/2024", 1},
        {"no year", u"DMY", u"/", 5, 3, 0, u"05/03", 1},
        {"negative month", u"DMY", u"/", 5, -3, 2024, u"05/2024", 1},
        {"wide values", u"DMY", u"/", 123, 3, 12345, u"123/03/12345", 1},
        {"a short year", u"DMY", u"/", 5, 3, 24, u"05/03/0024", 1},
        {"two letters", u"DM", u"/", 5, 3, 2024, u"01/01/1970", 0},
        {"no separator", u"DMY", u"", 5, 3, 2024, u"01/01/1970", 0},
        {"lower-case letters", u"dmy", u"/", 5, 3, 2024, u"01/01/1970", 0},
        {"another letter", u"DMX", u"/", 5, 3, 2024, u"01/01/1970", 0},
    };
    for (const auto& c : cases) {
        configure(c.order, c.separator);
        // -1 is neither of the two possible answers, so a result that was never set cannot pass.
        int result = -1;
        EXPECT_EQ(formatted(c.day, c.month, c.year, &result), c.text) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(DateExportsTest, DateIsCutToTheBuffer) {
    int result = 0;
    // A size of 5 leaves four characters beside the terminator. Cutting the text is no failure, so
    // the result stays 1.
    EXPECT_EQ(formatted(5, 3, 2024, &result, 5), u"05/0");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(formatted(5, 3, 2024, &result, 1), u"");
    configure(u"DM", u"/");
    // The fallback date is cut in the same way, but its 0 still tells the caller that the settings
    // were unusable.
    EXPECT_EQ(formatted(5, 3, 2024, &result, 3), u"01");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(VXGetDateFormated(5, 3, 2024, nullptr, 10), 0);
    char16_t untouched_buffer[4] = u"abc";
    // With a size of 0 there is no room even for a terminator, so nothing may be written.
    EXPECT_EQ(VXGetDateFormated(5, 3, 2024, untouched_buffer, 0), 0);
    EXPECT_EQ(std::u16string(untouched_buffer), u"abc");
}

TEST_F(DateExportsTest, DateMasks) {
    // Day, month and year act only as switches here: a nonzero value puts that part into the mask.
    // Lower-case orders are accepted, unlike for dates. "YYY" with the year on would give
    // "YYYY/YYYY/YYYY", which ends after ten characters.
    const struct {
        const char* name;
        const char16_t* order;
        const char16_t* separator;
        int day, month, year;
        const char16_t* text;
        int result;
    } cases[] = {
        {"all parts", u"DMY", u"/", 1, 1, 1, u"DD/MM/YYYY", 1},
        {"without the year", u"DMY", u"/", 1, 1, 0, u"DD/MM", 1},
        {"without the day", u"DMY", u"/", 0, 1, 1, u"MM/YYYY", 1},
        {"without the month", u"DMY", u"/", 1, 0, 1, u"DD/YYYY", 1},
        {"the year alone", u"DMY", u"/", 0, 0, 1, u"YYYY", 1},
        {"nothing", u"DMY", u"/", 0, 0, 0, u"", 1},
        {"year first with dots", u"YMD", u".", 1, 1, 1, u"YYYY.MM.DD", 1},
        {"year first, the year alone", u"YMD", u".", 0, 0, 1, u"YYYY", 1},
        {"lower-case letters count", u"ymd", u"-", 1, 1, 1, u"YYYY-MM-DD", 1},
        {"cut to ten characters", u"YYY", u"/", 0, 0, 1, u"YYYY/YYYY/", 1},
        {"two letters", u"DM", u"/", 1, 1, 1, u"DD/MM/YYYY", 0},
        {"no separator", u"DMY", u"", 1, 1, 1, u"DD/MM/YYYY", 0},
    };
    for (const auto& c : cases) {
        configure(c.order, c.separator);
        int result = -1;
        EXPECT_EQ(mask(c.day, c.month, c.year, &result), c.text) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    EXPECT_EQ(VXGetDateFormat(1, 1, 1, nullptr, 0), 0);
}

// Asking for the mask must not change the stored order: a lower-case order stays
// unusable for dates whatever was asked before.
TEST_F(DateExportsTest, MaskLeavesTheStoredOrderAlone) {
    // Lower case is the telling choice: the mask accepts it and dates do not. If the mask stored a
    // capitalised order, the second date would suddenly succeed.
    configure(u"dmy", u"/");
    int result = -1;
    EXPECT_EQ(formatted(5, 3, 2024, &result), u"01/01/1970");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mask(1, 1, 1), u"DD/MM/YYYY");
    EXPECT_EQ(formatted(5, 3, 2024, &result), u"01/01/1970");
    EXPECT_EQ(result, 0);
    char16_t order[16];
    char16_t separator[16];
    // Reads the stored order itself, as the dates alone would not show a change to some other
    // unusable value.
    ASSERT_EQ(VXGetOrderDateAndSeparator(order, separator, 16), 1);
    EXPECT_EQ(std::u16string(order), u"dmy");
}

TEST_F(DateExportsTest, DatesReadByOrderAndSeparator) {
    // Six characters and 118 digits make 124, the first length that is refused; the text below has
    // 123 and is still read.
    const std::u16string long_text = u"05/03/" + std::u16string(118, u'1');
    const std::u16string longest_text = u"05/03/" + std::u16string(117, u'1');
    // The first and second part may be empty and then count as 0, but something must follow the
    // second separator. Each part is read as a leading integer, so "5x" is 5, and there is no
    // calendar check: 45/13/2024 passes. The 117-digit year ends at the largest int, 2147483647.
    const struct {
        const char* name;
        const char16_t* order;
        const char16_t* separator;
        std::u16string text;
        int result, day, month, year;
    } cases[] = {
        {"day, month, year", u"DMY", u"/", u"05/03/2024", 1, 5, 3, 2024},
        {"between blanks, short", u"DMY", u"/", u" 5/3/24 ", 1, 5, 3, 24},
        {"between tabs", u"DMY", u"/", u"\t05/03/2024\t", 1, 5, 3, 2024},
        {"no range test", u"DMY", u"/", u"45/13/2024", 1, 45, 13, 2024},
        {"leading integers", u"DMY", u"/", u"5x/3y/2024z", 1, 5, 3, 2024},
        {"year first with dots", u"YMD", u".", u"2024.03.05", 1, 5, 3, 2024},
        {"month first", u"MDY", u"-", u"03-05-2024", 1, 5, 3, 2024},
        {"an empty first part", u"DMY", u"/", u"/03/2024", 1, 0, 3, 2024},
        {"an empty second part", u"DMY", u"/", u"05//2024", 1, 5, 0, 2024},
        {"no third part", u"DMY", u"/", u"05/03", 0, 0, 0, 0},
        {"an empty third part", u"DMY", u"/", u"05/03/", 0, 0, 0, 0},
        {"an empty second rest", u"DMY", u"/", u"05/", 0, 0, 0, 0},
        {"no separator at all", u"DMY", u"/", u"05032024", 0, 0, 0, 0},
        {"the other separator", u"DMY", u"/", u"05.03.2024", 0, 0, 0, 0},
        {"empty text", u"DMY", u"/", u"", 0, 0, 0, 0},
        {"lower-case order", u"dmy", u"/", u"05/03/2024", 0, 0, 0, 0},
        {"another letter last", u"DMX", u"/", u"05/03/2024", 0, 0, 0, 0},
        {"unusable order", u"DM", u"/", u"05/03/2024", 0, 0, 0, 0},
        {"123 characters", u"DMY", u"/", longest_text, 1, 5, 3, 2147483647},
        {"124 characters", u"DMY", u"/", long_text, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        configure(c.order, c.separator);
        // Starting from 99 shows that a refused text sets all three outputs to 0 and does not
        // leave old values behind.
        int day = 99, month = 99, year = 99;
        EXPECT_EQ(VXGetDateInFormat(c.text.c_str(), &day, &month, &year), c.result) << c.name;
        EXPECT_EQ(day, c.day) << c.name;
        EXPECT_EQ(month, c.month) << c.name;
        EXPECT_EQ(year, c.year) << c.name;
    }
    int year = 0;
    // Each output may be null on its own when the caller has no use for it.
    EXPECT_EQ(VXGetDateInFormat(u"05/03/2024", nullptr, nullptr, &year), 1);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(VXGetDateInFormat(nullptr, nullptr, nullptr, &year), 0);
    EXPECT_EQ(year, 0);
}

TEST_F(DateExportsTest, LocalTimesReadFromText) {
    // Kind 0 reads a time, 1 a date and 2 both; a time alone is placed on 1 January 1602. Failures
    // come in two forms: a character that does not belong, a surplus blank or an unknown kind
    // leaves the output untouched, while text that is incomplete or out of range sets it to zero.
    // Digits after the dot are a count of milliseconds, so ".5" is 5 and not 500.
    const struct {
        const char* name;
        const char16_t* separator;
        const char16_t* text;
        int kind;
        int result;
        FILETIME time; // `untouched`: out is left as it was
    } cases[] = {
        {"hours and minutes", u"/", u"12:30", 0, 1, at(1602, 1, 1, 12, 30)},
        {"seconds and milliseconds", u"/", u"12:30:15.5", 0, 1, at(1602, 1, 1, 12, 30, 15, 5)},
        {"three digits of milliseconds", u"/", u"12:30:15.123", 0, 1,
         at(1602, 1, 1, 12, 30, 15, 123)},
        {"hours alone", u"/", u"12", 0, 0, FILETIME{0, 0}},
        {"a colon after the hours", u"/", u"12:", 0, 0, FILETIME{0, 0}},
        {"empty text", u"/", u"", 0, 0, FILETIME{0, 0}},
        {"four digits of milliseconds", u"/", u"12:30:15.1234", 0, 0, FILETIME{0, 0}},
        {"a fifth piece", u"/", u"12:30:15:10:5", 0, 0, FILETIME{0, 0}},
        {"hour 25", u"/", u"25:00", 0, 0, FILETIME{0, 0}},
        {"hour 24", u"/", u"24:00", 0, 0, FILETIME{0, 0}},
        {"minute 60", u"/", u"12:60", 0, 0, FILETIME{0, 0}},
        {"a blank in a time", u"/", u"12 :30", 0, 0, untouched},
        {"a second dot", u"/", u"12:30:15.1.2", 0, 0, untouched},
        {"a letter", u"/", u"12:3O", 0, 0, untouched},
        {"a minus sign", u"/", u"-1:30", 0, 0, untouched},
        {"date and time", u"/", u"05/03/2024 08:15", 2, 1, at(2024, 3, 5, 8, 15)},
        {"date and full time", u"/", u"05/03/2024 08:15:30.250", 2, 1,
         at(2024, 3, 5, 8, 15, 30, 250)},
        {"the date of date and time", u"/", u"05/03/2024 08:15", 1, 1, at(2024, 3, 5)},
        {"a date alone", u"/", u"05/03/2024", 1, 1, at(2024, 3, 5)},
        {"a date alone as date and time", u"/", u"05/03/2024", 2, 0, FILETIME{0, 0}},
        {"a date and a blank", u"/", u"05/03/2024 ", 2, 0, FILETIME{0, 0}},
        {"a date with a dot", u"/", u"05/03/2024.", 1, 0, untouched},
        {"two blanks", u"/", u"05/03/2024 08:15 x", 2, 0, untouched},
        {"a second blank", u"/", u"05/03/2024 08:15 ", 2, 0, untouched},
        {"the year 9999", u"/", u"31/12/9999 23:59", 2, 1, at(9999, 12, 31, 23, 59)},
        {"the year 10000", u"/", u"01/01/10000 00:00", 2, 0, FILETIME{0, 0}},
        {"a short year", u"/", u"5/3/24", 1, 0, FILETIME{0, 0}},
        {"30 February", u"/", u"30/02/2024 08:00", 2, 0, FILETIME{0, 0}},
        {"month 13", u"/", u"05/13/2024", 1, 0, FILETIME{0, 0}},
        {"no time after the blank", u"/", u"05/03/2024 08", 2, 0, FILETIME{0, 0}},
        {"dots as separator", u".", u"05.03.2024 08:15:10.250", 2, 1,
         at(2024, 3, 5, 8, 15, 10, 250)},
        {"dots as separator, date alone", u".", u"05.03.2024", 1, 1, at(2024, 3, 5)},
        {"a blank as separator ends the date part", u" ", u"05 03 2024", 1, 0, FILETIME{0, 0}},
        {"an unknown kind", u"/", u"12:30", 3, 0, untouched},
        {"a negative kind", u"/", u"12:30", -1, 0, untouched},
    };
    for (const auto& c : cases) {
        configure(u"DMY", c.separator);
        // Set again for each case, since a zero left by the case before would hide an output that
        // was not touched.
        FILETIME time = untouched;
        EXPECT_EQ(VXGetLocalFileTimeFromStr(c.text, &time, c.kind), c.result) << c.name;
        // Checked for failures as well, as the table says for each one whether the output is
        // cleared or kept.
        EXPECT_EQ(count_of(time), count_of(c.time)) << c.name;
    }
    FILETIME time = untouched;
    EXPECT_EQ(VXGetLocalFileTimeFromStr(nullptr, &time, 0), 0);
    EXPECT_EQ(VXGetLocalFileTimeFromStr(u"12:30", nullptr, 0), 0);
}

TEST_F(DateExportsTest, HalvesTextIsLossless) {
    char16_t buffer[32];
    // The structure holds the low half first while the text starts with the high half, so {123, 7}
    // is written as "7#123".
    const FILETIME seven{123, 7};
    ASSERT_EQ(VXGetStrFromTime(&seven, buffer, 32), 1);
    EXPECT_EQ(std::u16string(buffer), u"7#123");
    FILETIME back{};
    ASSERT_EQ(VXGetTimeFromStr(buffer, &back), 1);
    EXPECT_EQ(count_of(back), count_of(seven));

    // All bits set is the hardest value: a signed conversion or a rounding one would not bring it
    // back unchanged.
    for (const FILETIME time : {FILETIME{0, 0}, FILETIME{0xFFFFFFFF, 0xFFFFFFFF},
                                FILETIME{0x89ABCDEF, 0x01D96F2A}, at(2040, 7, 1, 12, 0, 0, 1)}) {
        ASSERT_EQ(VXGetStrFromTime(&time, buffer, 32), 1);
        FILETIME read{1, 1};
        ASSERT_EQ(VXGetTimeFromStr(buffer, &read), 1) << narrow(buffer);
        EXPECT_EQ(count_of(read), count_of(time)) << narrow(buffer);
    }
    // Cut after three characters, "7#1" still looks like a whole value and the result is 1. A
    // caller with a small buffer gets no warning.
    ASSERT_EQ(VXGetStrFromTime(&seven, buffer, 4), 1);
    EXPECT_EQ(std::u16string(buffer), u"7#1");
    EXPECT_EQ(VXGetStrFromTime(&seven, buffer, 0), 0);
    EXPECT_EQ(VXGetStrFromTime(nullptr, buffer, 32), 0);
}

TEST_F(DateExportsTest, TimesReadFromText) {
    // Each half is read as a real number, truncated, and reduced to its low 32 bits: 4294967297 is
    // 2^32 + 1 and leaves 1, -1 becomes 0xFFFFFFFF. Text without "#" is tried as a date, a time or
    // both. "08:15x" leaves the output untouched, as the local-time reader does for a stray
    // character.
    const struct {
        const char* name;
        const char16_t* text;
        int result;
        FILETIME time;
    } cases[] = {
        {"two halves", u"7#123", 1, FILETIME{123, 7}},
        {"reals are truncated", u"7.9#123.99", 1, FILETIME{123, 7}},
        {"negative halves keep their low bits", u"-1#-2", 1, FILETIME{0xFFFFFFFE, 0xFFFFFFFF}},
        {"halves beyond 32 bits", u"4294967297#0", 1, FILETIME{0, 1}},
        {"quoted halves", u"\"7\"#\"123\"", 1, FILETIME{123, 7}},
        {"three fields", u"1#2#3", 0, FILETIME{0, 0}},
        {"two empty halves", u"#", 1, FILETIME{0, 0}},
        {"a date and a time", u"05/03/2024 08:15", 1, at(2024, 3, 5, 8, 15)},
        {"a date", u"05/03/2024", 1, at(2024, 3, 5)},
        {"a time", u"08:15", 1, at(1602, 1, 1, 8, 15)},
        {"neither", u"hello", 0, FILETIME{0, 0}},
        {"an empty text", u"", 0, FILETIME{0, 0}},
        {"a bad time", u"08:15x", 0, untouched},
    };
    for (const auto& c : cases) {
        FILETIME time = untouched;
        // The fixture's "DMY" and "/" are in force, which the rows with a date depend on.
        EXPECT_EQ(VXGetTimeFromStr(c.text, &time), c.result) << c.name;
        EXPECT_EQ(count_of(time), count_of(c.time)) << c.name;
    }
    FILETIME time{};
    EXPECT_EQ(VXGetTimeFromStr(nullptr, &time), 0);
    EXPECT_EQ(VXGetTimeFromStr(u"7#1", nullptr), 0);
}

// What VXGetStrFromLocalFileTime writes, VXGetTimeFromStr reads back, whatever the
// separator: a time alone is told by its shape (hours and ":" first, no blank), so the
// milliseconds' "." is no date separator even when the separator is ".".
TEST_F(DateExportsTest, WrittenTimesReadBackWithEverySeparator) {
    // Each field has a value of its own except hour and day-sized numbers padded to two digits,
    // and the milliseconds are nonzero so that the "." is written.
    const FILETIME time = at(2024, 3, 5, 8, 5, 3, 7);
    const struct {
        const char16_t* order;
        const char16_t* separator;
    } settings[] = {
        {u"DMY", u"/"},
        {u"DMY", u"."},
        {u"YMD", u"-"},
        {u"MDY", u":"},
    };
    // What survives depends on the kind: a time alone comes back on 1 January 1602, and a date
    // alone comes back as midnight.
    const struct {
        int kind;
        FILETIME expected;
    } kinds[] = {
        {0, at(1602, 1, 1, 8, 5, 3, 7)},
        {1, at(2024, 3, 5)},
        {2, time},
    };
    for (const auto& setting : settings) {
        configure(setting.order, setting.separator);
        for (const auto& kind : kinds) {
            // The string_view makes this a comparison of the text; two plain pointers would be
            // compared by address.
            if (kind.kind == 1 && setting.separator == std::u16string_view(u":"))
                continue; // "03:05:2024" has the shape of a time: ":" belongs to times
            const std::u16string text = local_text(time, kind.kind);
            FILETIME read = untouched;
            EXPECT_EQ(VXGetTimeFromStr(text.c_str(), &read), 1) << narrow(text);
            EXPECT_EQ(count_of(read), count_of(kind.expected)) << narrow(text);
        }
    }
    // The dot is the hard setting, as it separates both dates and milliseconds. "8:05:03.5" has to
    // be taken as a time and "05.03.2024" as a date.
    configure(u"DMY", u".");
    const struct {
        const char16_t* text;
        int result;
        FILETIME time;
    } cases[] = {
        {u"08:05", 1, at(1602, 1, 1, 8, 5)},   {u"8:05:03.5", 1, at(1602, 1, 1, 8, 5, 3, 5)},
        {u"05.03.2024", 1, at(2024, 3, 5)},    {u"05.03.2024 08:05:03.007", 1, time},
        {u"08:05:03.0071", 0, FILETIME{0, 0}}, {u"08.05:03", 0, FILETIME{0, 0}},
    };
    for (const auto& c : cases) {
        FILETIME read = untouched;
        EXPECT_EQ(VXGetTimeFromStr(c.text, &read), c.result) << narrow(c.text);
        EXPECT_EQ(count_of(read), count_of(c.time)) << narrow(c.text);
    }
}

TEST_F(DateExportsTest, LocalTimesWrittenAsText) {
    const FILETIME plain = at(2024, 3, 5, 8, 5, 3);
    const FILETIME with_ms = at(2024, 3, 5, 8, 5, 3, 7);
    // Milliseconds are written only when they are not zero, and then with three digits. A kind
    // other than 0 and 1 means date and time, whereas the reading side refuses it. Size 11 holds
    // exactly the ten characters of the date. A count of 2^63 no longer fits a signed 64-bit
    // number and is refused with an empty text.
    const struct {
        const char* name;
        FILETIME time;
        int kind;
        int size;
        const char16_t* text;
        int result;
    } cases[] = {
        {"a time without milliseconds", plain, 0, 64, u"08:05:03", 1},
        {"a time with milliseconds", with_ms, 0, 64, u"08:05:03.007", 1},
        {"a date", with_ms, 1, 64, u"05/03/2024", 1},
        {"date and time", with_ms, 2, 64, u"05/03/2024 08:05:03.007", 1},
        {"another kind is date and time", plain, 7, 64, u"05/03/2024 08:05:03", 1},
        {"cut to the buffer", with_ms, 2, 11, u"05/03/2024", 1},
        {"a buffer of one", with_ms, 2, 1, u"", 1},
        {"a size of 0", with_ms, 2, 0, u"junk", 0},
        {"a count of 2^63", FILETIME{0, 0x80000000}, 2, 64, u"", 0},
        {"the first count", FILETIME{0, 0}, 2, 64, u"01/01/1601 00:00:00", 1},
        {"after 2038", at(2040, 7, 1, 23, 59, 59, 999), 2, 64, u"01/07/2040 23:59:59.999", 1},
    };
    for (const auto& c : cases) {
        int result = -1;
        EXPECT_EQ(local_text(c.time, c.kind, &result, c.size), c.text) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
    char16_t buffer[8] = u"junk";
    // A null time empties the buffer, whereas a size of 0 in the cases above left it as it was.
    EXPECT_EQ(VXGetStrFromLocalFileTime(nullptr, buffer, 8, 2), 0);
    EXPECT_EQ(std::u16string(buffer), u"");
    EXPECT_EQ(VXGetStrFromLocalFileTime(&plain, nullptr, 8, 2), 0);
}

TEST_F(DateExportsTest, LocalTimeTextWithAnUnusableOrder) {
    // Two letters are too few for an order, so each date below takes the fixed fallback.
    configure(u"DM", u"/");
    const FILETIME time = at(2024, 3, 5, 8, 5, 3);
    int result = -1;
    EXPECT_EQ(local_text(time, 1, &result), u"01/01/1970");
    EXPECT_EQ(result, 0);
    // The time part is still written, but the fallback date is no success.
    EXPECT_EQ(local_text(time, 2, &result), u"01/01/1970 08:05:03");
    EXPECT_EQ(result, 0);
    // A time alone uses neither order nor separator, so the unusable settings do not turn it into
    // a failure.
    EXPECT_EQ(local_text(time, 0, &result), u"08:05:03");
    EXPECT_EQ(result, 1);
}

TEST_F(DateExportsTest, OrderAndSeparatorAreReplacedAndCopied) {
    CVoxtaneApp& app = GetVoxtaneApp();
    // Any year will do here, as long as it differs from the -1 that the next call must store.
    TagsRuntime().m_clockLastYear = 2024;
    // Null keeps the current value; here the separator stays "/", and in the next call the order
    // stays "ymd".
    ASSERT_EQ(VXSetOrderDateAndSeparator(u"ymd", nullptr, 0), 1);
    EXPECT_EQ(app.m_dateOrder, u"ymd"); // stored as given
    EXPECT_EQ(app.m_dateSeparator, u"/");
    EXPECT_EQ(TagsRuntime().m_clockLastYear, -1);
    ASSERT_EQ(VXSetOrderDateAndSeparator(nullptr, u"-", 0), 1);
    EXPECT_EQ(app.m_dateOrder, u"ymd");
    EXPECT_EQ(app.m_dateSeparator, u"-");
    // Both texts have 18 characters and are stored cut to 15, which with a terminator fits the
    // 16-character buffers used for reading them back.
    ASSERT_EQ(VXSetOrderDateAndSeparator(u"YMDYMDYMDYMDYMDYMD", u"0123456789abcdefgh", 0), 1);
    EXPECT_EQ(app.m_dateOrder, u"YMDYMDYMDYMDYMD");
    EXPECT_EQ(app.m_dateSeparator, u"0123456789abcde");

    char16_t order[16] = u"x";
    char16_t separator[16] = u"x";
    // The one size applies to both buffers: 4 leaves three characters in each.
    ASSERT_EQ(VXGetOrderDateAndSeparator(order, separator, 4), 1);
    EXPECT_EQ(std::u16string(order), u"YMD");
    EXPECT_EQ(std::u16string(separator), u"012");
    ASSERT_EQ(VXGetOrderDateAndSeparator(nullptr, separator, 16), 1);
    EXPECT_EQ(std::u16string(separator), u"0123456789abcde");
    // With size 0 nothing is written and the call still answers 1. The "YMD" checked below is the
    // text left from the earlier call.
    ASSERT_EQ(VXGetOrderDateAndSeparator(order, nullptr, 0), 1);
    EXPECT_EQ(std::u16string(order), u"YMD");
}

// A date written after a change of order and separator reads back with them, and the
// local-time texts follow the change.
TEST_F(DateExportsTest, ChangesOfOrderAndSeparatorRoundTrip) {
    // Day 5 and month 3 are both valid as either part, so swapping them would give a wrong date
    // and not an error. The 45 milliseconds need a leading zero.
    const FILETIME time = at(2024, 3, 5, 14, 7, 9, 45);
    const struct {
        const char16_t* order;
        const char16_t* separator;
        const char16_t* date_time;
    } cases[] = {
        {u"DMY", u"/", u"05/03/2024 14:07:09.045"},  {u"MDY", u"/", u"03/05/2024 14:07:09.045"},
        {u"YMD", u".", u"2024.03.05 14:07:09.045"},  {u"YDM", u"-", u"2024-05-03 14:07:09.045"},
        {u"DMY", u"..", u"05.03.2024 14:07:09.045"},
    };
    for (const auto& c : cases) {
        // For the ".." case only the first dot is used, in writing as well as in reading.
        configure(c.order, c.separator);
        EXPECT_EQ(local_text(time, 2), c.date_time) << narrow(c.order);
        FILETIME read{};
        // Reads the literal text of the case, which the line before has just shown to be what the
        // writer gives.
        ASSERT_EQ(VXGetLocalFileTimeFromStr(c.date_time, &read, 2), 1) << narrow(c.order);
        EXPECT_EQ(count_of(read), count_of(time)) << narrow(c.order);
        int day = 0, month = 0, year = 0;
        // The date part alone goes through the third reader, VXGetDateInFormat, which has to agree
        // with the other two on order and separator.
        const std::u16string date = local_text(time, 1);
        ASSERT_EQ(VXGetDateInFormat(date.c_str(), &day, &month, &year), 1) << narrow(c.order);
        EXPECT_EQ(day, 5);
        EXPECT_EQ(month, 3);
        EXPECT_EQ(year, 2024);
    }
}

TEST_F(DateExportsTest, DateOfALocalTimeForTraceLines) {
    // Optional second output: one call gives a trace line both its date text and the time fields.
    // The call without it below shows that it may be left out.
    platform::SystemTime fields;
    EXPECT_EQ(FormatDateOfLocalTime(at(2024, 3, 5, 14, 7, 9, 45), &fields), u"05/03/2024");
    EXPECT_EQ(fields.hour, 14);
    EXPECT_EQ(fields.minute, 7);
    EXPECT_EQ(fields.second, 9);
    EXPECT_EQ(fields.milliseconds, 45);
    configure(u"YMD", u"-");
    EXPECT_EQ(FormatDateOfLocalTime(at(2024, 3, 5)), u"2024-03-05");
    // A count of 2^63 cannot be converted. The text is empty and the fields are cleared, so the
    // year 2024 from the first call does not linger.
    EXPECT_EQ(FormatDateOfLocalTime(FILETIME{0, 0x80000000}, &fields), u"");
    EXPECT_EQ(fields.year, 0);
    // Empty settings take the same fallback date as the exports.
    configure(u"", u"");
    EXPECT_EQ(FormatDateOfLocalTime(at(2024, 3, 5)), u"01/01/1970");
}

} // namespace
