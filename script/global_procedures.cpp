// Reading, mapping, compiling and writing the runtime procedures file.
#include "script/global_procedures.h"

#include "exports/ap.h"
#include "foundation/pel_binary_file.h"
#include "foundation/pel_stdio_file.h"
#include "platform/file_system.h"
#include "platform/module_table.h"
#include "platform/ole_automation.h"
#include "platform/retry_wait.h"
#include "platform/script_library_forms.h"

#include <chrono>
#include <cstdlib>

namespace {

// Joins script files into one runtime file, reads that file back and has its source compiled.
// WriteRuntimeProceduresFile writes a title, the number of sections, a start line and name for
// each, the last line number and then the source; Load reads the same order back, so the two must
// change together. CompileGlobalProcedures sets the folder, loads and passes the source to the
// compiler library. MapLineToFile uses the loaded section map to turn a line of the joined source
// into a script name and a line within that script.
constexpr int open_attempts = 6;
constexpr auto open_retry_wait = std::chrono::milliseconds(100);

// The leading decimal integer of a line, as the runtime reads numbers: blanks, an
// optional sign, digits; 0 when there is none.
long long leading_number(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i] - u'0');
        // Holding the value at 4294967295 keeps a long run of digits from overflowing, and a
        // positive result still fits the 32-bit start lines. Reading stops at the first other
        // character, so "12abc" gives 12.
        if (value > 0xFFFFFFFFll)
            value = 0xFFFFFFFFll;
    }
    return negative ? -value : value;
}

std::u16string decimal(long long value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string base_name(std::u16string_view path) {
    // Either kind of slash ends the folder part; a path without one is returned whole.
    const size_t slash = path.find_last_of(u"\\/");
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

int CGlobalProcedureFiles::SetFolder(const char16_t* folder) {
    // A refused folder leaves the one set earlier in place.
    if (folder == nullptr || *folder == 0)
        return 0;
    m_folder = folder;
    if (m_folder.back() != u'\\')
        m_folder += u'\\';
    return 1;
}

std::u16string CGlobalProcedureFiles::GetRuntimeFilePath() const {
    return m_folder + u"Config\\" + runtime_file_name;
}

int CGlobalProcedureFiles::Load() {
    // Everything is reset first, so a failed load cannot leave the previous file's source behind.
    // A failure further down can leave some sections filled, so the contents count only after a
    // return of 1.
    m_source.clear();
    m_startLines.clear();
    m_sectionFiles.clear();
    m_lastProcedureLine = 1;

    CPELBinaryFile file(true);
    const std::u16string path = GetRuntimeFilePath();
    // A file that another program is writing may refuse a few opens, or not be there
    // yet while it is being replaced: every failed open is tried again.
    for (int attempt = 1;; ++attempt) {
        if (file.Open(path, CFile::modeRead | CFile::shareDenyNone))
            break;
        // Six attempts with five waits between them: a file that stays unavailable costs about
        // half a second of waiting before the load fails.
        if (attempt == open_attempts)
            return 0;
        platform::wait_before_next_attempt(open_retry_wait);
    }
    // UTF-16 text starts after the two-byte order mark, which would otherwise become part of the
    // first line.
    if (file.text_encoding() == CPELStdioFile::TextEncoding::utf16)
        file.Seek(2, CFile::begin);

    std::u16string line;
    // The first read takes the title line, which is dropped; the second overwrites it with the
    // section count.
    if (!file.ReadString(line) || !file.ReadString(line))
        return 0;
    const long long sections = leading_number(line);
    // No sections is a valid file: the load succeeds with an empty source and a last line of 1.
    if (sections <= 0)
        return 1;
    // The sections grow as their lines are read: the count of a damaged file could
    // otherwise ask for billions of empty sections before its short end is found.
    for (long long i = 0; i < sections; ++i) {
        if (!file.ReadString(line))
            return 0;
        m_startLines.push_back(static_cast<uint32_t>(leading_number(line)));
        // The name slot is added before the name is read, so both vectors keep the same length
        // even when the file ends here. MapLineToFile indexes them with one subscript.
        m_sectionFiles.emplace_back();
        if (!file.ReadString(line))
            return 0;
        m_sectionFiles.back() = line;
    }
    if (!file.ReadString(line))
        return 0;
    m_lastProcedureLine = static_cast<int32_t>(leading_number(line));
    ReadRemainingText(file, m_source);
    return 1;
}

std::u16string CGlobalProcedureFiles::MapLineToFile(uint32_t& line) const {
    for (size_t i = m_startLines.size(); i-- > 0;) {
        if (m_startLines[i] > line)
            continue;
        line = line - m_startLines[i] + 1;
        const std::u16string& name = m_sectionFiles[i];
        const size_t backslash = name.rfind(u'\\');
        // A backslash at index 0 or 1 does not count as the end of a folder: "C:\x.gis" gives
        // "x.gis", while "a\x.gis" is returned whole.
        if (backslash != std::u16string::npos && backslash > 1)
            return name.substr(backslash + 1);
        return name;
    }
    // Reached when there are no sections or the line lies before the first start; line is then
    // left unchanged.
    return u"scriptglobal.gis";
}

bool ReadRemainingText(CPELBinaryFile& file, std::u16string& text) {
    // Signed arithmetic, so that a position past the end shows as a negative number and not as a
    // huge length.
    const long long remaining =
        static_cast<long long>(file.GetLength()) - static_cast<long long>(file.GetPosition());
    if (remaining < 0)
        return false;
    text.clear();
    if (remaining == 0)
        return true;
    if (file.text_encoding() != CPELStdioFile::TextEncoding::utf16 || remaining % 2 != 0)
        return false;
    std::string bytes(static_cast<size_t>(remaining), '\0');
    size_t read = 0;
    // One read may deliver less than was asked for, so reading goes on until the buffer is full or
    // a read returns nothing.
    while (read < bytes.size()) {
        const uint32_t got =
            file.Read(bytes.data() + read, static_cast<uint32_t>(bytes.size() - read));
        if (got == 0)
            break;
        read += got;
    }
    // Works in place on the bytes actually read, and has to come before they are paired into
    // characters.
    if (file.is_scrambled())
        UnscrambleTextBytes(bytes.data(), read, bytes.data());
    // Two bytes make one character, low byte first: 0x41 0x00 becomes 0x0041. After a short read a
    // lone last byte is dropped, and the caller gets the text so far together with false.
    text.resize(read / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return read == bytes.size();
}

int CompileGlobalProcedures(std::u16string& compiled, CGlobalProcedureFiles& files) {
    compiled.clear();
    files.SetFolder(APGetAppPath());
    if (files.Load() == 0)
        return 0;
    const platform::ModuleHandle library = platform::load_module(u"PelScriptCompiler.dll");
    if (library == 0)
        return 0;
    auto* compile = platform::from_entry_point<PSCCompileScriptForm>(
        platform::get_entry_point(library, "PSCCompileScript"));
    if (compile == nullptr) {
        platform::free_module(library);
        return 0;
    }
    HRESULT com = platform::initialize_com(true);
    if (com != S_OK && com != S_FALSE)
        com = platform::initialize_com(false);
    // This copy has to live until compile returns, because the library is given a pointer into it.
    const std::u16string source = files.GetSource();
    char16_t* output = nullptr;
    int32_t error_code = 0;
    int32_t error_line = 0;
    char16_t error_text[1024] = {};
    const int32_t answer = compile(0, u"VBScript", source.c_str(), &output, 0, 1, 1, &error_code,
                                   error_text, 1024, &error_line, 0, 0, 0);
    platform::free_module(library);
    if (com == S_OK)
        platform::uninitialize_com();
    if (answer == 0 || output == nullptr)
        return 0;
    // The module is already unloaded here, so the output must be memory that outlives it and that
    // std::free can release. It is copied before it is freed.
    compiled = output;
    std::free(output);
    return 1;
}

int WriteRuntimeProceduresFile(std::u16string_view application_folder,
                               const std::vector<std::u16string>& scripts) {
    std::u16string source;
    std::vector<std::pair<uint32_t, std::u16string>> sections;
    // Counts the lines of all scripts so far, so the next section starts at lines + 1. Scripts of
    // 10 and 4 lines start at 1 and 11, and the last line is 14. An empty script shares its start
    // with the one after it, and the backward walk in MapLineToFile then picks the later.
    uint32_t lines = 0;
    for (const std::u16string& script : scripts) {
        // The map holds one name a line: a name with a line end could not be read back.
        if (base_name(script).find_first_of(u"\r\n") != std::u16string::npos)
            return 0;
        CPELStdioFile file;
        if (!file.Open(script, CFile::modeRead | CFile::shareDenyNone))
            return 0;
        sections.emplace_back(lines + 1, base_name(script));
        // Each line gets its own line end, even the last of a script that has none, so the next
        // script begins on a new line and the start lines stay right.
        for (std::u16string line; file.ReadString(line); ++lines)
            source += line + u"\r\n";
    }
    std::u16string folder(application_folder);
    if (folder.empty())
        return 0;
    if (folder.back() != u'\\' && folder.back() != u'/')
        folder += u'\\';
    const std::u16string config = folder + u"Config";
    if (!platform::folder_exists(config) && !platform::create_folders(config))
        return 0;
    // Written beside the file and renamed over it, so that a failed write leaves the
    // previous file as it was.
    const std::u16string target = config + u"\\" + CGlobalProcedureFiles::runtime_file_name;
    const std::u16string partial = target + u".new";
    try {
        CPELBinaryFile file(true);
        if (!file.Open(partial, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite))
            return 0;
        std::u16string head = u"Runtime global procedures\r\n" +
                              decimal(static_cast<long long>(sections.size())) + u"\r\n";
        for (const auto& [start, name] : sections)
            head += decimal(start) + u"\r\n" + name + u"\r\n";
        head += decimal(lines) + u"\r\n";
        file.WriteString(head);
        file.WriteString(source);
        // Closed inside the try, so that an exception from the close also removes the partial
        // file, and before the rename, so that this object no longer holds the file open.
        file.Close();
    } catch (...) {
        platform::delete_file(partial);
        return 0;
    }
    if (!platform::rename_file(partial, target, true)) {
        platform::delete_file(partial);
        return 0;
    }
    return 1;
}
