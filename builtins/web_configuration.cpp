// SETWEBCONFIG and the rewriting of the web pages. Pages are handled as byte texts:
// the markers are ASCII, and the settings enter as UTF-8.

#include "builtins/web_configuration.h"

#include "builtins/builtin_helpers.h"
#include "exports/ap.h"
#include "foundation/trace.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/text.h"

#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Writes the connection settings of a web client into the script lines of HTML pages.
// BuiltinSetWebConfig gathers its arguments in a CWebSettings, checks them and passes it to
// RewriteWebPages, which finds the pages and hands each to rewrite_page. There the page is cut
// into lines, each goes through rewritten_line, and the joined text replaces the page by way of a
// temporary file. A setting that was not given stays an empty optional, which switches off the
// rules that need it.
constexpr size_t page_line_max = 511;
constexpr int tunnel_path_size = 1024;
constexpr std::u16string_view default_tunnel_path = u"/pelwebsvc/pelwebsvc.dll";
constexpr std::string_view cab_markers[] = {"PGSymbolVMA.cab#version=", "PGSymbolVM.cab#version=",
                                            "PGSymbolA.cab#version=", "PGSymbol.cab#version="};

// Characters that would end the quoted script text a setting is written into, or
// change what it says.
bool holds_unsafe_character(std::u16string_view text) {
    // The bound 0x20 takes in carriage return and line feed, which would break a value across two
    // script lines.
    for (const char16_t c : text)
        if (c == u'"' || c == u'<' || c == u'>' || c == u'\\' || c < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool is_web_url(std::u16string_view text) {
    return !holds_unsafe_character(text) &&
           (text.starts_with(u"http://") || text.starts_with(u"https://"));
}

bool ends_with_ignoring_case(std::u16string_view text, std::u16string_view end) {
    // The length test comes first because the subtraction would wrap around for a text shorter
    // than the ending.
    return text.size() >= end.size() &&
           platform::equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

std::string utf8(std::u16string_view text) {
    return platform::utf16_to_utf8(text);
}

bool contains(std::string_view line, std::string_view part) {
    return line.find(part) != std::string_view::npos;
}

// Changes ASCII letters only, so the bytes of a multi-byte UTF-8 character pass through unaltered.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool contains_ignoring_case(std::string_view line, std::string_view part) {
    // Written as a sum because line.size() - part.size() would wrap around when the part is longer
    // than the line.
    for (size_t at = 0; at + part.size() <= line.size(); ++at) {
        size_t i = 0;
        while (i < part.size() && lower(line[at + i]) == lower(part[i]))
            ++i;
        if (i == part.size())
            return true;
    }
    return false;
}

// The line's end ("\r\n", "\n" or nothing).
std::string_view line_end(std::string_view line) {
    if (line.ends_with("\r\n"))
        return "\r\n";
    return line.ends_with('\n') ? "\n" : "";
}

std::string gateway_url(const CWebSettings& settings, const std::u16string& gateway) {
    if (gateway.empty())
        return {};
    const std::string protocol = *settings.protocol_flag == 0 ? "http" : "https";
    const std::string tunnel = utf8(settings.tunnel_path);
    if (gateway.find(u':') != std::u16string::npos)
        return protocol + "://" + utf8(gateway) + tunnel;
    return protocol + "://" + utf8(gateway) + ":" + std::to_string(*settings.gateway_port) + tunnel;
}

std::string quoted_line(std::string_view name, std::string_view value) {
    return std::string(name) + " =  \"" + std::string(value) + "\"\n";
}

std::string background_line(std::string_view line, const std::string& url) {
    std::string tail;
    const size_t slash = line.rfind('/');
    const size_t quote = line.find('"');
    if (slash != std::string_view::npos) {
        tail = line.substr(slash + 1);
    } else if (quote == std::string_view::npos) {
        // The closing quote of the new value, and the line's own end.
        tail = "\"" + std::string(line_end(line));
    } else if (quote + 1 < line.size() && line[quote + 1] == '"') {
        // An empty value "" names no background file, so the line stays as it is.
        return std::string(line);
    } else {
        tail = line.substr(quote + 1);
    }
    // The slash or quote was the last character of the line, so there is neither a file name nor a
    // closing quote to carry over.
    if (tail.empty())
        return std::string(line);
    return "PGSymbol1.BackgroundPath =  \"" + url + tail;
}

std::string code_base_line(std::string_view line, const std::string& symbol_url) {
    for (const std::string_view marker : cab_markers) {
        const size_t at = line.find(marker);
        if (at == std::string_view::npos)
            continue;
        const std::string rest(line.substr(at));
        constexpr std::string_view dialog = "NfsdlgActiveX.codebase";
        // Tested before the plain attribute because this name also contains "codebase"; the later
        // rule would drop the object's name from the line.
        const size_t dialog_at = line.find(dialog);
        if (dialog_at != std::string_view::npos)
            return std::string(line.substr(0, dialog_at + dialog.size())) + " = \"" + symbol_url +
                   rest;
        if (contains(line, "AnsiCodebase"))
            return "AnsiCodebase = \"" + symbol_url + rest;
        if (contains(line, "codebase"))
            return "codebase = \"" + symbol_url + rest;
        return std::string(line);
    }
    return std::string(line);
}

// One line rewritten by the first rule that matches it, or unchanged.
std::string rewritten_line(std::string_view line, const CWebSettings& settings,
                           const std::string& page_name) {
    const std::string url = settings.backup_url ? utf8(*settings.backup_url) : std::string();
    const bool with_url = settings.backup_url.has_value();
    // Both are needed, since gateway_url reads the two optionals without checking them.
    const bool with_gateway = settings.protocol_flag && settings.gateway_port;
    if (contains(line, "PGSymbol1.HostIPAddress"))
        return quoted_line("PGSymbol1.HostIPAddress", utf8(settings.server));
    if (with_url && contains(line, "PGSymbol1.SymbolPath")) {
        const size_t n = line.size();
        // Counts back from the end: in a line that ends with .sg, a quote and a line feed, the dot
        // is the fifth character from the last. The test n > 5 keeps these positions inside the
        // line.
        const bool symbol =
            n > 5 && line[n - 5] == '.' && lower(line[n - 4]) == 's' && lower(line[n - 3]) == 'g';
        return quoted_line("PGSymbol1.SymbolPath", url + page_name + (symbol ? ".sg" : ".scc"));
    }
    if (with_url && contains(line, "PGSymbol1.ScreenDatabasePath"))
        return quoted_line("PGSymbol1.ScreenDatabasePath", url + page_name + ".tagl");
    if (with_url && contains(line, "PGSymbol1.InternalDatabasePath"))
        return quoted_line("PGSymbol1.InternalDatabasePath", url + "tagi.bin");
    if (with_url && contains(line, "PGSymbol1.BackgroundPath"))
        return background_line(line, url);
    if (with_url && contains(line, "PGSymbol1.ScreenClassPath"))
        return contains_ignoring_case(line, "CLASS.LST")
                   ? quoted_line("PGSymbol1.ScreenClassPath", url + "class.lst")
                   : std::string(line);
    if (settings.host_port && contains(line, "PGSymbol1.HostPort"))
        return "PGSymbol1.HostPort = " + std::to_string(*settings.host_port) + "\n";
    if (settings.second_server && contains(line, "PGSymbol1.Host2IPAddress"))
        return quoted_line("PGSymbol1.Host2IPAddress", utf8(*settings.second_server));
    if (with_gateway && settings.first_gateway && contains(line, "PGSymbol1.GatewayIPAddress1"))
        return quoted_line("PGSymbol1.GatewayIPAddress1",
                           gateway_url(settings, *settings.first_gateway));
    if (with_gateway && settings.second_gateway && contains(line, "PGSymbol1.GatewayIPAddress2"))
        return quoted_line("PGSymbol1.GatewayIPAddress2",
                           gateway_url(settings, *settings.second_gateway));
    // Comes last because it has no marker test of its own: every line that no earlier rule took is
    // passed on.
    if (settings.symbol_url)
        return code_base_line(line, utf8(*settings.symbol_url));
    return std::string(line);
}

// On a failed read `bytes` may hold the part read so far, so the caller must not use it after
// false.
bool read_whole_file(const std::u16string& path, std::string& bytes) {
    CFile file;
    if (!file.Open(path, CFile::modeRead))
        return false;
    try {
        char buffer[4096];
        for (uint32_t count = 0; (count = file.Read(buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, count);
    } catch (const CFileException&) {
        return false;
    }
    return true;
}

// A name in the page's folder that no other rewrite uses: the process, and a number
// counted in it.
std::u16string temporary_page_name(const std::u16string& page) {
    static std::atomic<uint64_t> counter{0};
    // For a.html in process 71 the first name is a.html.71.1.tmp. As it does not end in .html, a
    // later search for *.html does not take it for a page.
    return page + platform::Format(u".%d.%llu.tmp", static_cast<int>(getpid()),
                                   static_cast<unsigned long long>(++counter));
}

void rewrite_page(const std::u16string& page, const std::u16string& file_name,
                  const CWebSettings& settings) {
    std::string bytes;
    if (!read_whole_file(page, bytes)) {
        RuntimeTrace(u"Error opening HTML file.\n");
        return;
    }
    // Ends at the first dot, so main.v2.html gives main, and the screen database becomes main.tagl
    // after the url. A name without a dot is used whole.
    const std::string page_name = utf8(file_name.substr(0, file_name.find(u'.')));
    std::string text;
    // Lines of at most 511 characters; a longer line is taken in pieces.
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        // The line feed stays with its line, so joining the pieces restores the page. A line of
        // 600 bytes gives pieces of 511 and 89, and each is matched against the rules by itself.
        end = end == std::string::npos ? bytes.size() : end + 1;
        end = std::min(end, at + page_line_max);
        text += rewritten_line(std::string_view(bytes).substr(at, end - at), settings, page_name);
        at = end;
    }
    const std::u16string temporary = temporary_page_name(page);
    CFile file;
    if (!file.Open(temporary, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        RuntimeTrace(u"Error opening temporary HTML file.\n");
        return;
    }
    try {
        file.Write(text.data(), static_cast<uint32_t>(text.size()));
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        // The file is given up before it is deleted; the page itself has not been touched at this
        // point.
        file.Abort();
        platform::delete_file(temporary);
        return;
    }
    // The page is replaced only once the new text is written, flushed and closed. Both names are
    // in the same folder, so the rename needs no copy between file systems.
    if (!platform::rename_file(temporary, page, true))
        platform::delete_file(temporary);
}

std::u16string without_trailing_separators(std::u16string path) {
    // Keeps at least one character, so that the root folder "/" is not reduced to an empty path.
    while (path.size() > 1 && (path.back() == u'\\' || path.back() == u'/'))
        path.pop_back();
    return path;
}

} // namespace

int RewriteWebPages(const CWebSettings& settings) {
    std::vector<platform::FindEntry> pages;
    const std::u16string& path = settings.pages_path;
    // A path with one of these endings is searched for as given, so it may name a single page; any
    // other is taken as a folder. Pages ending in .htm are reached only through the first way.
    if (ends_with_ignoring_case(path, u".html") || ends_with_ignoring_case(path, u".htm"))
        pages = platform::find_files(path);
    else
        pages = platform::find_files(without_trailing_separators(path) + u"/*.html");
    bool found = false;
    for (const platform::FindEntry& page : pages) {
        if (page.is_folder)
            continue;
        found = true;
        rewrite_page(page.path, page.name, settings);
    }
    // 0 tells that a page was found, not that it was changed: rewrite_page returns nothing and
    // only traces files it cannot open.
    return found ? 0 : 5;
}

void BuiltinSetWebConfig(CMathValue* result, int argument_count, CMathValue** arguments) {
    if (arguments == nullptr || argument_count < 1)
        return set_integer_result(result, 1);
    // Arguments count by position, so giving the tenth means the nine before it are given too,
    // even if empty. An empty second argument therefore sets backup_url and is refused below with
    // 3.
    const auto given = [&](int number) { return argument_count >= number; };
    if (!is_text(*arguments[0]))
        return set_integer_result(result, 2);
    if (given(2) && !is_text(*arguments[1]))
        return set_integer_result(result, 3);
    if (given(3) && !is_text(*arguments[2]))
        return set_integer_result(result, 4);

    CWebSettings settings;
    settings.server = std::u16string(text_argument(*arguments[0]));
    if (given(2))
        settings.backup_url = std::u16string(text_argument(*arguments[1]));
    if (given(3)) {
        settings.pages_path = std::u16string(text_argument(*arguments[2]));
    } else {
        // The application's web folder, as the runtime composes names in it.
        char16_t pattern[1024] = {};
        if (APAppWebPath(u"*.html", pattern) != nullptr) {
            settings.pages_path = pattern;
            // Cuts the six characters of *.html off again, leaving the folder; RewriteWebPages
            // appends its own pattern.
            settings.pages_path.resize(settings.pages_path.size() - 6);
        }
    }
    if (given(4)) {
        const CMathValue& port = *arguments[3];
        if (is_text(port)) {
            // Reads the leading decimal number: "80x" gives 80, and a text without a number gives
            // 0.
            settings.host_port =
                static_cast<int32_t>(std::strtol(utf8(text_argument(port)).c_str(), nullptr, 10));
        } else if (port.type == value_type_real) {
            const double whole = std::trunc(port.payload.real);
            // Converting a real outside the 32-bit range would be undefined, so it becomes 0, as
            // does a NaN, for which the comparison is false. 8080.9 gives 8080.
            settings.host_port = std::fabs(whole) < 2147483648.0 ? static_cast<int32_t>(whole) : 0;
        } else {
            settings.host_port = argument_integer(port);
        }
    }
    if (given(5))
        settings.second_server = argument_string(*arguments[4]);
    if (given(6))
        settings.protocol_flag = argument_integer(*arguments[5]);
    if (given(7))
        settings.gateway_port = argument_integer(*arguments[6]);
    if (given(8))
        settings.first_gateway = argument_string(*arguments[7]);
    if (given(9))
        settings.second_gateway = argument_string(*arguments[8]);
    if (given(10))
        settings.symbol_url = argument_string(*arguments[9]);

    // Every text that goes into a page's script is checked before any page is touched.
    const std::pair<int, const std::optional<std::u16string>*> addresses[] = {
        {5, &settings.second_server}, {8, &settings.first_gateway}, {9, &settings.second_gateway}};
    const auto refuse = [&](int code, int argument) {
        // Traces the argument's number and not its text.
        RuntimeTrace(platform::Format(u"SetWebConfig: argument %d refused", argument));
        set_integer_result(result, code);
    };
    // The first refusal decides the result: 2 for the server, second server and gateways, then 3
    // for the two addresses that must be web URLs.
    if (holds_unsafe_character(settings.server))
        return refuse(2, 1);
    for (const auto& [argument, address] : addresses)
        if (address->has_value() && holds_unsafe_character(**address))
            return refuse(2, argument);
    if (settings.backup_url && !is_web_url(*settings.backup_url))
        return refuse(3, 2);
    if (settings.symbol_url && !is_web_url(*settings.symbol_url))
        return refuse(3, 10);

    // gateway_url puts this path directly behind the host and port, so a configured value has to
    // begin with a slash, as the default does.
    char16_t tunnel[tunnel_path_size] = {};
    APVoxTaneGetStr(u"Services", u"WebTunneling", std::u16string(default_tunnel_path).c_str(),
                    tunnel, tunnel_path_size);
    settings.tunnel_path = tunnel;
    set_integer_result(result, RewriteWebPages(settings));
}
