/*
 * Finds the executable's folder, converts text between UTF-8 and UTF-16, and holds the command
 * table. Static HostCommandRegistration objects in other source files append to that table, and
 * host_commands gives read access to the same one.
 */
#include "hosts/vxhost_runtime.h"

#include <unistd.h>

#include <climits>

namespace vxhost {

// The folder of this executable, with a final "/".
std::string own_folder() {
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "./";
    // readlink writes no terminator, so the string takes its size from the returned length.
    std::string text(path, static_cast<size_t>(length));
    return text.substr(0, text.rfind('/') + 1);
}

std::u16string to_utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // The mask leaves the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three
        // further bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = U+00E9.
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        if (code >= 0x10000) {
            // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into
            // D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

std::string to_utf8(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        char32_t code = *text;
        // Reading text[1] stays within the string, as *text is not the terminator. A surrogate
        // without its partner is encoded alone, as three bytes.
        if (code >= 0xD800 && code < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

namespace {

std::vector<HostCommand>& command_table() {
    // Built on first use, so a registration in another file can run before this file's statics are
    // initialised.
    static std::vector<HostCommand> table;
    return table;
}

} // namespace

HostCommandRegistration::HostCommandRegistration(const HostCommand& command) {
    command_table().push_back(command);
}

const std::vector<HostCommand>& host_commands() {
    return command_table();
}

} // namespace vxhost
