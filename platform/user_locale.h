// The user locale's number, date and time formats, as one record: what number
// formatting with the locale's separators and the user's short date and time texts read.
// It is en-US until a host or a test replaces it; the runtime never changes it itself.
//
//   CUserLocale locale = platform::user_locale();   // a copy, safe on any thread
//   locale.decimal_separator = u",";
//   platform::set_user_locale(locale);
#pragma once

#include <string>

struct CUserLocale {
    // Numbers.
    std::u16string decimal_separator = u".";
    std::u16string thousands_separator = u",";
    // Digits per group, from the decimal separator outward, as the locale writes it
    // ("3;0": groups of three repeated).
    std::u16string grouping = u"3;0";
    // Whether a number between -1 and 1 shows a "0" before the decimal separator.
    int leading_zero = 1;
    // Where the minus goes: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-", 4 "1.1 -".
    int negative_order = 1;

    // Dates and times, as pictures: d dd day, M MM month, yy yyyy year; h hh hours of 12,
    // H HH hours of 24, mm minutes, ss seconds, tt the designator; other characters as
    // they stand. The date picture carries the order of day, month and year and the
    // separators between them.
    std::u16string short_date_format = u"M/d/yyyy";
    std::u16string time_format = u"h:mm:ss tt";
    std::u16string am_designator = u"AM";
    std::u16string pm_designator = u"PM";
};

namespace platform {

// A copy of the record in force.
CUserLocale user_locale();
// Replaces the record for every later reader; CUserLocale{} puts en-US back.
void set_user_locale(const CUserLocale& locale);

} // namespace platform
