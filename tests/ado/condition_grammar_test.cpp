// The condition texts of the database library and the criteria entries they give, and
// the time-stamp texts it reads, through the runtime's wrappers.
#include "tests/ado/database_fixture.h"

#include "platform/system_time.h"
#include "tests/support/scoped_time_zone.h"

#include <string>
#include <vector>

namespace ado_test {
namespace {

// The columns the conditions name: a blank in one name, each type once.
const std::vector<std::u16string> condition_names = {u"Count", u"Tag",   u"Value",
                                                     u"When",  u"Acked", u"Line No"};
// Matched to condition_names by index, so both lists must grow together: generate passes a single
// count for the two arrays. The same index is the number after "c" in the expected texts, so c3 is
// When, a time stamp.
const std::vector<int32_t> condition_types = {hvado_integer,    hvado_text,    hvado_double,
                                              hvado_time_stamp, hvado_boolean, hvado_integer};

std::vector<_CHvADOCriteria> generate(const std::u16string& condition) {
    GetVoxtaneApp();
    // These pointers borrow the buffers of condition_names, which is constant and lives until the
    // program ends, so they stay valid through the call.
    std::vector<const char16_t*> names;
    for (const std::u16string& name : condition_names)
        names.push_back(name.c_str());
    // The empty condition expects no entries at all, so any of these three left behind would show
    // in its text.
    std::vector<_CHvADOCriteria> criteria(3); // stale entries: replaced, not kept
    HvADOGenerateCriterias(condition.c_str(), static_cast<int>(names.size()), names.data(),
                           condition_types.data(), criteria);
    return criteria;
}

// An entry as text: "c<column><op><operand>" for a comparison, the connector's name
// otherwise, "unfilled" for operator -1.
std::string entry_text(const _CHvADOCriteria& entry) {
    // Connectors and the unfilled entry return here, before column and operand are read; only
    // comparisons go on to the code below.
    switch (entry.code) {
    case hvado_not_filled:
        return "unfilled";
    case hvado_and:
        return "AND";
    case hvado_or:
        return "OR";
    case hvado_open_bracket:
        return "(";
    case hvado_close_bracket:
        return ")";
    default:
        break;
    }
    // Indexed by the comparison code. The codes 1 to 3 print "?", which no expected text holds, so
    // such an entry fails its case. The range check below keeps any other code from reading past
    // the array.
    const char* operators[] = {"=", "?", "?", "?", "<", "<=", ">", ">="};
    std::string text = "c" + std::to_string(entry.column) +
                       (entry.code >= 0 && entry.code <= 7 ? operators[entry.code] : "?");
    // The operand's own type picks the prefix, not the column's. "Value = 2" on the double column
    // thus reads "c2=i2", while 2.5 reads "c2>=r2.500000", std::to_string giving six decimals.
    const _CHvADOValue& operand = entry.operand;
    switch (operand.type) {
    case hvado_boolean:
        return text + (operand.integer ? "true" : "false");
    case hvado_integer:
        return text + "i" + std::to_string(operand.integer);
    case hvado_double:
        return text + "r" + std::to_string(operand.real);
    case hvado_text:
        return text + "'" + test_support::to_utf8(std::u16string(operand.text.view())) + "'";
    // The stored time is UTC, hence the final Z: expected texts hold the converted hour, not the
    // one written in the condition.
    case hvado_time_stamp: {
        platform::SystemTime fields{};
        platform::filetime_to_system_time(operand.time, fields);
        char buffer[80];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03dZ", fields.year,
                      fields.month, fields.day, fields.hour, fields.minute, fields.second,
                      fields.milliseconds);
        return text + buffer;
    }
    default:
        return text + "empty";
    }
}

// No entries give "", while a refused condition gives "unfilled", so the two outcomes cannot be
// confused.
std::string entries_text(const std::vector<_CHvADOCriteria>& entries) {
    std::string text;
    for (const _CHvADOCriteria& entry : entries)
        text += (text.empty() ? "" : " ") + entry_text(entry);
    return text;
}

TEST(ConditionGrammarTest, TextsGiveTheirEntries) {
    // Must outlive the loop, because local times are converted while each condition is read.
    test_support::ScopedTimeZone berlin("Europe/Berlin");
    // Entries are expected flat and in reading order: brackets are entries of their own, and mixed
    // AND and OR stay ungrouped.
    const struct {
        const char16_t* condition;
        const char* entries;
    } cases[] = {
        {u"", ""},
        {u"   \t ", ""},
        {u"Count = 3", "c0=i3"},
        {u"Count < 3", "c0<i3"},
        {u"Count <= 3", "c0<=i3"},
        {u"Count > -3", "c0>i-3"},
        {u"Count>=3", "c0>=i3"},
        {u"count = 3 and TAG = 'A'", "c0=i3 AND c1='A'"},
        {u"Count = 3 Or Count = 4 AND Tag = 'B'", "c0=i3 OR c0=i4 AND c1='B'"},
        {u"(Count = 3 OR Count = 4) AND Tag = 'B'", "( c0=i3 OR c0=i4 ) AND c1='B'"},
        {u"((Count = 1))", "( ( c0=i1 ) )"},
        {u"Tag = 'it''s'", "c1='it's'"},
        {u"Tag = '; DROP TABLE t; --'", "c1='; DROP TABLE t; --'"},
        {u"Tag = 12", "c1='12'"},
        {u"Value >= 2.5", "c2>=r2.500000"},
        {u"Value = 2", "c2=i2"},
        {u"Acked = TRUE", "c4=true"},
        {u"Acked = false", "c4=false"},
        {u"\"Line No\" = 7", "c5=i7"},
        {u"\"line no\" > 7", "c5>i7"},
        // Berlin is one hour ahead of UTC in winter, two in summer.
        {u"When >= '2026-01-15 10:30'", "c3>=2026-01-15 09:30:00.000Z"},
        {u"When < '2026-07-01T08:00:05.25'", "c3<2026-07-01 06:00:05.250Z"},
        // Not conditions: one unfilled entry each.
        {u"Count", "unfilled"},
        {u"Count =", "unfilled"},
        {u"Count = = 3", "unfilled"},
        {u"Missing = 3", "unfilled"},
        {u"Line No = 3", "unfilled"},
        {u"Count = 3 AND", "unfilled"},
        {u"AND Count = 3", "unfilled"},
        {u"(Count = 3", "unfilled"},
        {u"Count = 3)", "unfilled"},
        {u"Count = 3 Count = 4", "unfilled"},
        {u"Tag = 'open", "unfilled"},
        {u"Count = 'three'", "unfilled"},
        {u"Count = 3x", "unfilled"},
        {u"Acked = 'yes'", "unfilled"},
        {u"When = '2026-13-01 10:00'", "unfilled"},
        {u"When = 5", "unfilled"},
        {u"Count <> 3", "unfilled"},
        {u"1 = 1", "unfilled"},
        {u"Count = 3; DELETE FROM t", "unfilled"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(entries_text(generate(each.condition)), each.entries)
            << test_support::to_utf8(each.condition);
    }
}

TEST(ConditionGrammarTest, DeepBracketsAreRefusedWithoutExhaustingTheStack) {
    // The brackets are never closed, so the text is refused at any depth. The depth matters
    // because a reader that recursed for every bracket could run out of stack before it returned.
    std::u16string deep(100000, u'(');
    deep += u"Count = 1";
    EXPECT_EQ(entries_text(generate(deep)), "unfilled");
}

TEST(TimeStampTextTest, TextsAreReadInTheMachinesZone) {
    // New York is five hours behind UTC in January and four in June, so 10:30 becomes 15:30 or
    // 14:30.
    test_support::ScopedTimeZone new_york("America/New_York");
    // Refused rows leave the UTC fields at zero, and the loop never reads them. A fraction is a
    // decimal part of a second, so ".5" means 500 milliseconds.
    const struct {
        const char16_t* text;
        bool read;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0; // UTC
    } cases[] = {
        {u"2026-01-15 10:30", true, 2026, 1, 15, 15, 30, 0, 0},
        {u"2026-01-15T10:30:45", true, 2026, 1, 15, 15, 30, 45, 0},
        {u"2026-06-15 10:30:45.5", true, 2026, 6, 15, 14, 30, 45, 500},
        {u"2026-06-15 10:30:45.123", true, 2026, 6, 15, 14, 30, 45, 123},
        {u" 2026-06-15 10:30 ", true, 2026, 6, 15, 14, 30, 0, 0},
        {u"2026-06-15", false},
        {u"2026-06-15 10:30:45.1234", false},
        {u"2026-02-30 10:30", false},
        {u"2026-06-15 24:00", false},
        {u"15.06.2026 10:30", false},
        {u"2026-6-15 10:30", false},
        {u"", false},
        {u"now", false},
    };
    GetVoxtaneApp();
    for (const auto& each : cases) {
        _CHvADOValue value;
        // Starts from a filled integer, so a refused text must actively reset the value to empty
        // rather than leave it alone.
        HvADOSetInt(value, 9);
        HvADOSetTSFromStr(value, each.text);
        const std::string name = test_support::to_utf8(each.text);
        if (!each.read) {
            EXPECT_EQ(value.type, hvado_empty) << name;
            continue;
        }
        // Stops the test on a wrong type, since the time compared below has meaning only for a
        // time stamp.
        ASSERT_EQ(value.type, hvado_time_stamp) << name;
        FILETIME expected{};
        ASSERT_TRUE(platform::calendar_to_filetime(each.year, each.month, each.day, each.hour,
                                                   each.minute, each.second, each.milliseconds,
                                                   expected));
        // FILETIME has no equality operator, so its two 32-bit halves are compared one by one,
        // exact to its 100-nanosecond unit.
        EXPECT_EQ(value.time.dwLowDateTime, expected.dwLowDateTime) << name;
        EXPECT_EQ(value.time.dwHighDateTime, expected.dwHighDateTime) << name;
    }
}

} // namespace
} // namespace ado_test
