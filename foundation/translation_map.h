// The runtime translation map and how VXTranslate uses it. Texts are translated line
// by line; a line may carry changing values as placeholder groups "{$$$name:value$$$}",
// which are reduced to "{name}" for the lookup and put back into the translation. Also
// the translation options of the application file's [Options] section and what the
// last legacy translation read was, both kept in the application object.
//
//   CTextMap map{{u"Level {tank} high", u"Niveau {tank} haut"}};
//   TranslateText(map, u"Level {$$$tank:T-101$$$} high", false, 260);   // Niveau T-101 haut
#pragma once

#include "exports/vx.h"

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// The translation options. The flags are single values that the option exports read
// and write without a lock; the start-up column, a text, has a small lock of its own so
// that a read never sees half a write.
class CTranslationOptions {
public:
    std::atomic<int> ignore_space{0};
    std::atomic<int> keep_original{0};
    std::atomic<int> resolve_order{0};
    // Stored for other programs; nothing in this library reads it.
    std::atomic<int> alarm_resolve_order{0};

    void set_startup_column(std::u16string_view column);
    std::u16string startup_column() const;

private:
    mutable std::mutex column_lock_;
    std::u16string startup_column_;
};

// What the last legacy translation read was given (under RuntimeLock): the path as
// composed, the column argument unchanged and the two flags.
struct CLegacyTranslationInfo {
    std::u16string path;
    std::u16string column;
    int trim_spaces = 0;
    int keep_original = 0;
};

// Name to value of the placeholder groups of one line, in ascending order of the names
// (exact character comparison).
using CPlaceholderValues = std::map<std::u16string, std::u16string>;

// Reduces every group "{$$$name:value$$$}" of the text to "{name}" and appends its value
// to the entry of its name (a name used twice gets both values joined in order). False
// when a group lacks its ":" or its "$$$}"; the text is then partly reduced and must
// not be used. True also when there is no group.
bool ExtractTextPlaceholders(std::u16string& text, CPlaceholderValues& values);

// The first position at or after `from` where `part` occurs in `text`, comparing the
// characters in upper case; npos when there is none.
size_t FindTextIgnoreCase(std::u16string_view text, std::u16string_view part, size_t from);

// Replaces every "{name}" of the text (name matched ignoring case) by the name's value
// and cuts the result to size-1 characters. Only the text as given is searched: a value
// put in is never searched for the "{name}" of another group. Where the same place
// matches two names that differ only in case, the name that sorts first wins.
void ReplaceTextPlaceholders(std::u16string& text, const CPlaceholderValues& values, size_t size);

// One line through the map: its translation when the map holds the line (blanks
// removed at both ends of the key when `ignore_spaces` is set); else the line with its
// placeholder groups reduced, translated when the map holds the reduced text, and the
// values put back. A line with a malformed group comes back unchanged.
std::u16string TranslateLine(const CTextMap& map, std::u16string_view line, bool ignore_spaces,
                             size_t size);

// The text translated line by line, each line end kept as it was ("\r\n" or "\n"), cut
// to size-1 characters.
std::u16string TranslateText(const CTextMap& map, std::u16string_view text, bool ignore_spaces,
                             size_t size);

// The text without the blanks (U+0020 only) at both ends.
std::u16string_view trim_blanks(std::u16string_view text);
