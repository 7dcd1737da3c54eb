// SETWEBCONFIG: points the application's web pages at a server. The settings come from
// the call's arguments; RewriteWebPages rewrites the lines of known object properties in
// each page, through a temporary file of a unique name renamed over the page.
#pragma once

#include <optional>
#include <string>

struct CMathValue;

struct CWebSettings {
    std::u16string server;
    std::optional<std::u16string> backup_url;
    std::u16string pages_path;
    std::optional<int32_t> host_port;
    std::optional<std::u16string> second_server;
    std::optional<int32_t> protocol_flag;
    std::optional<int32_t> gateway_port;
    std::optional<std::u16string> first_gateway;
    std::optional<std::u16string> second_gateway;
    std::optional<std::u16string> symbol_url;
    std::u16string tunnel_path;
};

// 0 done (also when single pages could not be opened), 5 no page found.
int RewriteWebPages(const CWebSettings& settings);

// 0 done; 1 no argument; 2 an address that is not a text or holds a double quote, "<",
// ">", a backslash or a control character; 3 a URL that is not a text, holds one of
// those or begins neither with "http://" nor with "https://"; 4 a path that is not a
// text; 5 no page found. Nothing is rewritten unless every argument passes.
void BuiltinSetWebConfig(CMathValue* result, int argument_count, CMathValue** arguments);
