// Line-by-line translation through a text map, with the placeholder groups of expanded
// expression fields taken out before the lookup and put back after it.
#include "foundation/translation_map.h"

#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace {

// Both markers are four characters long, and the reducing code uses their sizes rather than a
// literal 4, so a marker can change length without changes to the index arithmetic.
constexpr std::u16string_view group_open = u"{$$$";
constexpr std::u16string_view group_close = u"$$$}";

// One "{name}" of the text to be replaced by a value.
struct placeholder_place {
    // Half-open range [begin, end) in the searched text. `value` points into the caller's
    // CPlaceholderValues, so that map must outlive the place and keep the entry.
    size_t begin;
    size_t end;
    const std::u16string* value;
};

// Ranges that only touch do not overlap: for "{a}{b}" the places 0..3 and 3..6 give 3 < 3, which
// is false, so both are kept.
bool overlaps_any(const std::vector<placeholder_place>& places, size_t begin, size_t end) {
    return std::any_of(places.begin(), places.end(), [&](const placeholder_place& place) {
        return begin < place.end && place.begin < end;
    });
}

// Every place of "{name}" in the text that no name sorting before it has taken.
std::vector<placeholder_place> find_placeholder_places(std::u16string_view text,
                                                       const CPlaceholderValues& values) {
    std::vector<placeholder_place> places;
    // The map yields names in ascending order, which makes the winner predictable: with "TANK" and
    // "tank" both present, "TANK" comes first and takes each "{tank}" of the text.
    for (const auto& [name, value] : values) {
        const std::u16string pattern = u"{" + name + u"}";
        for (size_t at = FindTextIgnoreCase(text, pattern, 0); at != std::u16string_view::npos;
             at = FindTextIgnoreCase(text, pattern, at + pattern.size())) {
            if (!overlaps_any(places, at, at + pattern.size()))
                places.push_back({at, at + pattern.size(), &value});
        }
    }
    // Places were gathered name by name, but ReplaceTextPlaceholders copies the text from left to
    // right and needs them in text order.
    std::sort(
        places.begin(), places.end(),
        [](const placeholder_place& a, const placeholder_place& b) { return a.begin < b.begin; });
    return places;
}

void cut_to_size(std::u16string& text, size_t size) {
    // One character of `size` is left for a terminator: 260 keeps at most 259. The test for 0
    // stops the unsigned subtraction from wrapping round.
    const size_t room = size > 0 ? size - 1 : 0;
    if (text.size() > room)
        text.resize(room);
}

// The key of a line: the line itself, or without blanks at both ends.
std::u16string lookup_key(std::u16string_view line, bool ignore_spaces) {
    return std::u16string(ignore_spaces ? trim_blanks(line) : line);
}

} // namespace

void CTranslationOptions::set_startup_column(std::u16string_view column) {
    std::lock_guard hold(column_lock_);
    startup_column_ = column;
}

std::u16string CTranslationOptions::startup_column() const {
    // The returned copy is made before the lock is released, so the caller's string is independent
    // of later writes.
    std::lock_guard hold(column_lock_);
    return startup_column_;
}

// The result is a view into the caller's characters and is valid only as long as they are. Text of
// blanks alone gives an empty view.
std::u16string_view trim_blanks(std::u16string_view text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(u' ');
    return text.substr(first, last - first + 1);
}

bool ExtractTextPlaceholders(std::u16string& text, CPlaceholderValues& values) {
    values.clear();
    size_t from = 0;
    for (size_t start = text.find(group_open, from); start != std::u16string::npos;
         start = text.find(group_open, from)) {
        const size_t name_begin = start + group_open.size();
        const size_t colon = text.find(u':', name_begin);
        if (colon == std::u16string::npos)
            return false;
        const size_t value_end = text.find(group_close, colon + 1);
        if (value_end == std::u16string::npos)
            return false;
        const std::u16string name = text.substr(name_begin, colon - name_begin);
        // Appending instead of assigning joins the values of a repeated name; the first use starts
        // from the empty string that operator[] creates.
        values[name] += text.substr(colon + 1, value_end - colon - 1);
        // "{$$$name:value$$$}" becomes "{name}".
        text.replace(colon, value_end + group_close.size() - colon, 1, u'}');
        // The tail is replaced before the head is shortened, because `colon` and `value_end` are
        // positions in the unshortened text. In "Level {$$$tank:T-101$$$} high" ten characters
        // from 14 become "}", then three go from 7.
        text.erase(start + 1, group_open.size() - 1);
        // Continues just behind the "}" of the reduced group, at 6 + 1 + 4 + 1 = 12 in that
        // example.
        from = start + 1 + name.size() + 1;
    }
    return true;
}

size_t FindTextIgnoreCase(std::u16string_view text, std::u16string_view part, size_t from) {
    // Testing `from` first keeps the subtraction from wrapping. An empty `part` passes and is
    // found at `from` itself.
    if (from > text.size() || part.size() > text.size() - from)
        return std::u16string_view::npos;
    for (size_t at = from; at + part.size() <= text.size(); ++at) {
        size_t matched = 0;
        while (matched < part.size() &&
               platform::to_upper(text[at + matched]) == platform::to_upper(part[matched]))
            ++matched;
        if (matched == part.size())
            return at;
    }
    return std::u16string_view::npos;
}

void ReplaceTextPlaceholders(std::u16string& text, const CPlaceholderValues& values, size_t size) {
    const std::vector<placeholder_place> places = find_placeholder_places(text, values);
    if (!places.empty()) {
        // The result grows in a string of its own because the places are positions in the
        // unchanged `text`.
        std::u16string result;
        size_t copied = 0;
        for (const placeholder_place& place : places) {
            result.append(text, copied, place.begin - copied);
            result += *place.value;
            copied = place.end;
        }
        result.append(text, copied, std::u16string::npos);
        text = std::move(result);
    }
    cut_to_size(text, size);
}

std::u16string TranslateLine(const CTextMap& map, std::u16string_view line, bool ignore_spaces,
                             size_t size) {
    // The line is tried first with its groups as they stand, so an entry for one exact value wins
    // over the reduced one. This translation is returned without the cut to `size`, which
    // TranslateText makes itself.
    if (const auto entry = map.find(lookup_key(line, ignore_spaces)); entry != map.end())
        return entry->second;
    std::u16string reduced(line);
    CPlaceholderValues values;
    if (!ExtractTextPlaceholders(reduced, values))
        return std::u16string(line);
    const auto entry = map.find(lookup_key(reduced, ignore_spaces));
    // Without an entry the reduced line serves as its own translation, so the values still return
    // to their places and only the markers and names disappear.
    std::u16string result = entry != map.end() ? entry->second : reduced;
    ReplaceTextPlaceholders(result, values, size);
    return result;
}

std::u16string TranslateText(const CTextMap& map, std::u16string_view text, bool ignore_spaces,
                             size_t size) {
    std::u16string result;
    size_t start = 0;
    for (size_t feed = text.find(u'\n'); feed != std::u16string_view::npos;
         feed = text.find(u'\n', start)) {
        // The test `feed > start` keeps an empty line from looking at a character before its own
        // start, which for the first line would lie before the text.
        const bool after_cr = feed > start && text[feed - 1] == u'\r';
        const size_t line_end = after_cr ? feed - 1 : feed;
        result += TranslateLine(map, text.substr(start, line_end - start), ignore_spaces, size);
        result += after_cr ? u"\r\n" : u"\n";
        start = feed + 1;
        // Whatever follows would be cut off anyway, so the remaining lines need no lookup.
        if (result.size() >= size)
            break;
    }
    // The rest after the last line feed, or the whole text when it has none. After a final line
    // feed this is an empty line, which is looked up too.
    if (result.size() < size)
        result += TranslateLine(map, text.substr(start), ignore_spaces, size);
    cut_to_size(result, size);
    return result;
}
