// "event.evt": the event settings as a UTF-16 text file of the application's
// configuration folder, one item per line:
//   "Event Settings", "event", version (2), logger switch, disable-tag text (version 2
//   and on), the switches of types 1..6, the switch of type 7, the number N of tag
//   lines, then N lines "reference TAB dead band ("%f") TAB message".
// A save writes "<file>_NEW_" beside the file, flushes it and renames it over the file,
// under the file's update lock, so the file is always the old or the new settings.
#include "alarms/event_settings.h"

#include "exports/ap.h"
#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/pel_stdio_file.h"
#include "platform/file_system.h"
#include "platform/file_update_lock.h"
#include "platform/format.h"
#include "platform/text.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::u16string_view settings_file_name = u"event.evt";
constexpr std::u16string_view new_file_suffix = u"_NEW_";
constexpr size_t longest_settings_line = 1023;
constexpr int longest_reference_text = 1024;
constexpr int saved_version = 2;

std::u16string settings_path() {
    char16_t buffer[1024] = {};
    return APAppConfigPath(std::u16string(settings_file_name).c_str(), buffer) != nullptr
               ? std::u16string(buffer)
               : std::u16string();
}

// Lines of the open file as the reader takes them: at most 1023 characters, trimmed of
// white space; past the end every line is empty.
class settings_line_reader {
public:
    explicit settings_line_reader(CPELStdioFile& file) : file_(file) {}

    std::u16string next() {
        std::u16string line;
        if (ended_ || !file_.ReadString(line)) {
            ended_ = true;
            return {};
        }
        if (line.size() > longest_settings_line)
            line.resize(longest_settings_line);
        return std::u16string(platform::trim_wide_space(line));
    }
    int next_number() { return platform::text_to_int(next()); }
    bool ended() const { return ended_; }

private:
    CPELStdioFile& file_;
    bool ended_ = false;
};

// One tag line: the reference before the first TAB, the dead band after it and the
// message after a second TAB.
struct tag_line {
    std::u16string reference;
    double dead_band = 0.0;
    std::u16string message;
};

tag_line split_tag_line(std::u16string_view line) {
    tag_line parsed;
    const size_t first = line.find(u'\t');
    parsed.reference = std::u16string(line.substr(0, first));
    if (first == std::u16string_view::npos)
        return parsed;
    const std::u16string_view rest = line.substr(first + 1);
    parsed.dead_band = platform::text_to_double(rest);
    const size_t second = rest.find(u'\t');
    if (second != std::u16string_view::npos)
        parsed.message = std::u16string(rest.substr(second + 1));
    return parsed;
}

// A line break inside a text would end its line in the file: written as a blank.
std::u16string one_line(std::u16string_view text) {
    std::u16string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }, u' ');
    return line;
}

// The text form of a reference for the file; empty when it is longer than 1024.
std::u16string reference_text(const CVar& var) {
    char16_t buffer[longest_reference_text + 2] = {};
    DBGetVarName(&var, buffer, longest_reference_text + 2);
    const std::u16string text(buffer);
    return text.size() > static_cast<size_t>(longest_reference_text) ? std::u16string() : text;
}

// The file's lines, each with its line end.
std::vector<std::u16string> file_lines(const CPELEventSettings& settings) {
    std::vector<std::u16string> lines = {
        u"Event Settings\n", u"event\n", platform::Format(u"%d\n", saved_version),
        platform::Format(u"%d\n", settings.Enabled), one_line(settings.DisableText) + u"\n"};
    for (const int enabled : settings.TypeEnabled)
        lines.push_back(platform::Format(u"%d\n", enabled));
    lines.push_back(platform::Format(u"%d\n", settings.TagsChangeEnabled));
    lines.push_back(platform::Format(u"%d\n", static_cast<int>(settings.Records.size())));
    for (const CEventTagRecord* record : settings.Records)
        lines.push_back(platform::Format(u"%s\t%f\t%s\n", reference_text(record->Tag),
                                         record->DeadBand, one_line(record->Message)));
    return lines;
}

// Writes the lines into a new file and renames it over `target`; false (the new file
// removed) on any failure.
bool replace_file(const std::u16string& target, const std::vector<std::u16string>& lines) {
    platform::file_update_lock lock;
    lock.lock(target); // a missing file has no other writer to wait for
    const std::u16string written = target + std::u16string(new_file_suffix);
    CPELStdioFile file;
    if (!file.Open(written, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        platform::delete_file(written);
        return false;
    }
    lock.give_access_rights_to(file.descriptor());
    try {
        for (const std::u16string& line : lines)
            file.WriteString(line);
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        platform::delete_file(written);
        return false;
    }
    if (platform::rename_file(written, target, true))
        return true;
    platform::delete_file(written);
    return false;
}

} // namespace

int CPELEventSettings::Load() {
    return LoadFile(settings_path());
}

int CPELEventSettings::LoadFile(std::u16string_view path) {
    Reset();
    CPELStdioFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText))
        return 0;
    try {
        settings_line_reader lines(file);
        lines.next();
        if (!platform::equal_ignoring_case(lines.next(), u"event"))
            return 0;
        const int version = lines.next_number();
        Enabled = lines.next_number();
        if (version >= 2) {
            DisableText = lines.next();
            if (!DisableText.empty())
                DBGetVarExt(&DisableTag, DisableText.c_str(), nullptr);
        }
        for (int& enabled : TypeEnabled)
            enabled = lines.next_number();
        TagsChangeEnabled = lines.next_number();
        const int count = lines.next_number();
        // Past the end every tag line is missing, and is skipped.
        for (int line = 0; line < count && !lines.ended(); ++line) {
            const tag_line parsed = split_tag_line(lines.next());
            CVar var = {};
            if (parsed.reference.empty() ||
                DBGetVarExt(&var, parsed.reference.c_str(), nullptr) == 0 || var.tag == 0)
                continue;
            AddWatch(var, parsed.dead_band, parsed.message);
        }
    } catch (const CFileException&) {
        Modified = 0;
        return 0;
    }
    // What was read is the file's content, not a change.
    Modified = 0;
    return 1;
}

int CPELEventSettings::Save() {
    return SaveFile(settings_path());
}

int CPELEventSettings::SaveFile(std::u16string_view path) {
    if (path.empty())
        return 0;
    const std::u16string target = platform::native_to_path(platform::canonical_path(path));
    if (!replace_file(target, file_lines(*this)))
        return 0;
    Modified = 0;
    return 1;
}
