// The user locale record: en-US until replaced, replaced whole for every later reader,
// and en-US again from a default record.
#include "platform/user_locale.h"

#include <gtest/gtest.h>

namespace {

TEST(UserLocaleTest, EnUsUntilReplacedAndAgainFromTheDefaultRecord) {
    const CUserLocale initial = platform::user_locale();
    EXPECT_EQ(initial.decimal_separator, u".");
    EXPECT_EQ(initial.thousands_separator, u",");
    EXPECT_EQ(initial.grouping, u"3;0");
    EXPECT_EQ(initial.leading_zero, 1);
    EXPECT_EQ(initial.negative_order, 1);
    EXPECT_EQ(initial.short_date_format, u"M/d/yyyy");
    EXPECT_EQ(initial.time_format, u"h:mm:ss tt");

    CUserLocale german = initial;
    german.decimal_separator = u",";
    german.thousands_separator = u".";
    german.short_date_format = u"dd.MM.yyyy";
    german.time_format = u"HH:mm:ss";
    platform::set_user_locale(german);
    const CUserLocale replaced = platform::user_locale();
    EXPECT_EQ(replaced.decimal_separator, u",");
    EXPECT_EQ(replaced.short_date_format, u"dd.MM.yyyy");
    // A copy taken before stays as it was.
    EXPECT_EQ(initial.decimal_separator, u".");

    platform::set_user_locale(CUserLocale{});
    EXPECT_EQ(platform::user_locale().decimal_separator, u".");
    EXPECT_EQ(platform::user_locale().time_format, u"h:mm:ss tt");
}

} // namespace
