// The value bits, limits, display scaling and reference macros of the tag fields.
#include "tags/tag_field_values.h"

#include "alarms/alarm_type_record.h"
#include "alarms/alr_info.h"
#include "platform/format.h"
#include "platform/text.h"
#include "tags/tag_base.h"
#include "tags/unit_table.h"

#include <climits>
#include <cmath>
#include <optional>

namespace {

// A whole number with leading blanks and an optional sign, strictly inside the 32-bit
// range; nothing else may follow.
std::optional<int> macro_integer(std::u16string_view text) {
    size_t position = 0;
    while (position < text.size() && (text[position] == u' ' || text[position] == u'\t'))
        ++position;
    bool negative = false;
    if (position < text.size() && (text[position] == u'-' || text[position] == u'+'))
        negative = text[position++] == u'-';
    if (position == text.size())
        return std::nullopt;
    long long value = 0;
    for (; position < text.size(); ++position) {
        if (text[position] < u'0' || text[position] > u'9')
            return std::nullopt;
        value = value * 10 + (text[position] - u'0');
        // Testing after each digit keeps the sum far below the 64-bit limit, however many digits
        // the text has.
        if (value > static_cast<long long>(INT_MAX))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // Both ends of the range are refused: 2147483646 is accepted, 2147483647 is not.
    if (value <= INT_MIN || value >= INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The search goes on behind the inserted text, so a replacement is not expanded again. The pattern
// must not be empty, because an empty one matches at every position and the loop would not end.
void replace_all(std::u16string& text, std::u16string_view from, std::u16string_view to) {
    for (size_t at = text.find(from); at != std::u16string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

int GetValueBit(const CTagValue& cell, int bit) {
    if (bit < 0 || bit > 31 || cell.Type() == tag_type_text)
        return 0;
    // The unsigned word makes the shift bring in zeros, so bit 31 of a negative value reads like
    // the others: -1 gives 1 for each bit.
    uint32_t word = static_cast<uint32_t>(GetValueAsBitWord(cell));
    return static_cast<int>((word >> bit) & 1u);
}

int32_t GetValueAsBitWord(const CTagValue& cell) {
    switch (cell.Type()) {
    case tag_type_real: {
        const double truncated = std::trunc(cell.real_value());
        // The negated comparison also catches NaN, for which every comparison is false. The bound
        // keeps the cast to 64 bits within range.
        if (!(std::fabs(truncated) < 9.2e18))
            return 0;
        // Going through 64 bits keeps the low 32 bits of large values: 4294967297.0 gives 1.
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(truncated)));
    }
    case tag_type_text:
        return 0;
    default:
        return cell.integer_value();
    }
}

double GetValueAsReal(const CTagValue& cell) {
    switch (cell.Type()) {
    case tag_type_real:
        return cell.real_value();
    case tag_type_text:
        return platform::text_to_double(cell.text_value());
    default:
        return cell.integer_value();
    }
}

// The pointer leads into the cell's own alarm records, so a store through it changes the live
// limit, as write_limit does.
CAlrTypeRecord* LimitRecord(const CTagValue& cell, int code) {
    const CAlrInfo* info = cell.alarm_info;
    if (info == nullptr || info->alarm_types == nullptr)
        return nullptr;
    const uint32_t type_bit = 1u << (code - 3);
    auto* records = static_cast<CAlrTypeRecord*>(info->alarm_types);
    // The whole low byte must equal the type bit; a record with two type bits set there matches no
    // code.
    for (int n = 0; n < info->AlarmTypeCount(); ++n)
        if ((records[n].flags & 0xFFu) == type_bit)
            return &records[n];
    return nullptr;
}

void DisplayScaling(const TAGBASE& header, double& divisor, double& addend) {
    const CUnitInfo info = DisplayUnitOf(header);
    // Callers divide by the result, so a zero must not get through.
    divisor = info.divisor == 0 ? 1.0 : info.divisor;
    addend = info.addend;
}

void ExpandIndexMacro(std::u16string& text, int element) {
    replace_all(text, u"%%i%%", platform::Format(u"%d", element));
}

void ExpandRangeMacros(std::u16string& text) {
    // Positions are taken in an unchanged copy, because each replacement shifts the characters of
    // the text.
    const std::u16string input = text;
    size_t start = 0;
    while (true) {
        const size_t colon = input.find(u':', start);
        if (colon == std::u16string::npos)
            return;
        const size_t open = colon == 0 ? std::u16string::npos : input.rfind(u'%', colon - 1);
        const size_t close = input.find(u"%%", colon);
        if (open == std::u16string::npos || close == std::u16string::npos) {
            start = colon + 1;
            continue;
        }
        // For "%%1:8%%" open is 1, colon 3 and close 5, so the candidate is "1:8", split is 1, and
        // the macro becomes "8".
        const std::u16string_view candidate(input.data() + open + 1, close - open - 1);
        const size_t split = colon - open - 1;
        const auto a = macro_integer(candidate.substr(0, split));
        const auto b = macro_integer(candidate.substr(split + 1));
        if (!a || !b) {
            start = colon + 1;
            continue;
        }
        std::u16string macro = u"%%";
        macro += candidate;
        macro += u"%%";
        replace_all(text, macro, platform::Format(u"%d", *b));
        start = close;
    }
}

std::u16string FieldReal(double value) {
    return platform::Format(u"%f", value);
}
