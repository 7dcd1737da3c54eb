// Location lines of compile errors.
#include "script/compile_error_text.h"

#include "foundation/resource_strings.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

bool starts_with_ignoring_case(std::u16string_view text, std::u16string_view start) {
    return text.size() >= start.size() &&
           platform::equal_ignoring_case(text.substr(0, start.size()), start);
}

// Hosts here pass native paths ("/"), older configurations the backslash form; the
// base name follows the last of either.
std::u16string_view base_name(std::u16string_view source) {
    // Either separator may come last: "C:\App/Cfg.xml" gives "Cfg.xml". A source that ends in a
    // separator gives an empty name.
    const size_t separator = source.find_last_of(u"\\/");
    return separator == std::u16string_view::npos ? source : source.substr(separator + 1);
}

bool has_xml_extension(std::u16string_view source) {
    // The last dot of the whole source counts, so "a.xml/b" leaves "xml/b" and is no XML file.
    const size_t dot = source.rfind(u'.');
    return dot != std::u16string_view::npos &&
           platform::equal_ignoring_case(source.substr(dot + 1), u"xml");
}

int database_title(std::u16string_view base) {
    if (platform::equal_ignoring_case(base, u"ALARMHISTORY.xml"))
        return 129;
    if (platform::equal_ignoring_case(base, u"BATCHHISTORYDBCfg.xml"))
        return 130;
    if (platform::equal_ignoring_case(base, u"DATABASEDEFAULTS.XML"))
        return 131;
    if (platform::equal_ignoring_case(base, u"EVENTHISTORY.XML"))
        return 132;
    // Only the start is compared here, so "Trend5.xml" gives 133, while the names above must match
    // as a whole. Any other name falls through to 134.
    if (starts_with_ignoring_case(base, u"TREND"))
        return 133;
    return 134;
}

// Kind 0: a database configuration file, the runtime desktop, a security group or any
// other named source.
void append_named_source(const CCompileErrorPlace& place, std::u16string& line) {
    // The extension decides first: "Security-A.xml" is shown as a configuration file and does not
    // reach the security group below.
    if (has_xml_extension(place.source)) {
        line += base_name(place.source);
        line += u" (";
        line += compile_error_word(database_title(base_name(place.source)));
        line += u" - ";
        line += compile_error_word(place.position == 1 ? 135 : 136);
        // Fields 1 to 7 have a name; another number shows no field part.
        if (place.column >= 1 && place.column <= 7) {
            line += u" - ";
            // Column 1 gives word 137 and column 7 gives word 143, the last before the desktop's
            // word 144.
            line += compile_error_word(136 + place.column);
        }
        line += u")";
        return;
    }
    if (platform::equal_ignoring_case(place.source, u"Viewer-RuntimeDesktop")) {
        line += compile_error_word(144);
    } else if (starts_with_ignoring_case(place.source, u"Security-")) {
        // The group is what follows the first hyphen, so "Security-Admin-2" gives "Admin-2". Word
        // 145 is itself the format, and its placeholders must take the group and then the
        // position.
        const std::u16string group(place.source.substr(place.source.find(u'-') + 1));
        line += platform::Format(compile_error_word(145), group, place.position);
    } else {
        line += place.source;
    }
}

void append_numbered(std::u16string& line, int word, int32_t value) {
    line += compile_error_word(word);
    line += platform::Format(u": %d", value);
}

// Kind 1: the screen's logic part or an object ID; false for a position without a
// meaning.
bool append_screen_part(int32_t position, std::u16string& line) {
    const auto logic = [&line](int part) {
        line += compile_error_word(146);
        line += u": ";
        line += compile_error_word(part);
    };
    switch (position) {
    case -5:
        line += compile_error_word(150);
        return true;
    case -3:
        logic(149);
        return true;
    case -2:
        logic(148);
        return true;
    case -1:
        logic(147);
        return true;
    default:
        // -4 and anything below -5 end as false. Zero and above is an object ID: 12 gives word 151
        // followed by ": 12".
        if (position < 0)
            return false;
        append_numbered(line, 151, position);
        return true;
    }
}

// Kinds 2 and 5: the header, a body line, or a body row and column.
void append_document_part(int32_t position, int32_t column, std::u16string& line) {
    // Zero and negative positions both mean the header, and the column is then ignored.
    if (position <= 0) {
        line += compile_error_word(152);
        return;
    }
    line += compile_error_word(153);
    line += u" - ";
    // A column above zero turns the line into a row. Position 4 with column 7 gives word 155 with
    // ": 4", a comma, then word 156 with ": 7"; without a column it is word 154 with ": 4".
    append_numbered(line, column > 0 ? 155 : 154, position);
    if (column > 0) {
        line += u", ";
        append_numbered(line, 156, column);
    }
}

int script_word(uint32_t kind) {
    switch (kind) {
    case 3:
        return 157;
    case 4:
        return 158;
    case 6:
        return 159;
    // Kind 7 is what arrives here, since compile_error_location handles 0, 1, 2 and 5 itself and
    // refuses kinds above 7.
    default:
        return 160;
    }
}

void append_quoted(std::u16string& line, int word, std::u16string_view text) {
    // An empty text adds nothing, not even the comma, so a place without texts ends right after
    // its location.
    if (text.empty())
        return;
    line += u", ";
    line += compile_error_word(word);
    line += u": '";
    line += text;
    line += u"'";
}

} // namespace

std::u16string_view compile_error_word(int number) {
    if (number < 129 || number > 162)
        return {};
    return ResourceString(number);
}

// Builds the line from left to right: the dash, the source with its part in brackets as the kind
// demands, then the quoted texts. Kind 0 writes its own brackets, because only its XML files have
// them.
std::optional<std::u16string> compile_error_location(const CCompileErrorPlace& place) {
    if (place.kind > 7)
        return std::nullopt;
    std::u16string line = u"- ";
    if (place.kind == 0) {
        append_named_source(place, line);
    } else {
        line += base_name(place.source);
        line += u" (";
        if (place.kind == 1) {
            // The source name is already in the line at this point; returning nothing drops the
            // half-built text.
            if (!append_screen_part(place.position, line))
                return std::nullopt;
        } else if (place.kind == 2 || place.kind == 5) {
            append_document_part(place.position, place.column, line);
        } else {
            line += compile_error_word(script_word(place.kind));
            line += u", ";
            append_numbered(line, 154, place.position);
        }
        line += u")";
    }
    // Both texts follow for every accepted kind, the error text before the tag.
    append_quoted(line, 161, place.error_text);
    append_quoted(line, 162, place.tag_text);
    return line;
}
