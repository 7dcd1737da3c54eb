// A product folder for the benchmarks that start the runtime: written once in a fresh
// temporary folder with the given application tag list, then started with traces off.
//
//   if (!bench_product::start(application_list())) return 1;
//   DBOpen();
#pragma once

#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/process.h"
#include "platform/text.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench_product {

namespace fs = std::filesystem;

inline fs::path& root() {
    static fs::path folder;
    return folder;
}

inline fs::path database_folder() {
    return root() / "Apps" / "Demo" / "database";
}

inline std::u16string text(const std::string& utf8) {
    return platform::utf8_to_utf16(utf8);
}

// Writes the text as UTF-16LE with its byte-order mark.
inline void write_utf16(const fs::path& path, const std::u16string& content) {
    std::ofstream out(path, std::ios::binary);
    out.write("\xFF\xFE", 2);
    out.write(reinterpret_cast<const char*>(content.data()),
              static_cast<std::streamsize>(content.size() * 2));
}

// Writes the product folder with `application_list` as "tagl.txt" and runs VXInitialize
// as its host program; false when the folder cannot be made or start-up fails.
inline bool start(const std::u16string& application_list) {
    std::string pattern = (fs::temp_directory_path() / "voxtane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    root() = pattern;
    const fs::path bin = root() / "bin";
    const fs::path application = root() / "Apps" / "Demo";
    for (const char* folder : {"database", "config", "screen", "hst", "alarm", "symbol", "web"})
        fs::create_directories(application / folder);
    fs::create_directories(bin);
    std::ofstream(bin / "vxhost").put('\n');
    write_utf16(bin / "vxhost.ini", u"[Install]\r\nVersion=1.0\r\n[OEM]\r\nCompanyID=0\r\n");
    write_utf16(root() / "VUVUZ.INI", u"[Application]\r\nConfiguration=" +
                                          text((application / "Demo.app").string()) +
                                          u"\r\nDirectory=" + text(application.string()) + u"\r\n");
    write_utf16(application / "Demo.app",
                u"[Info]\r\nProductID=1\r\nCompanyID=0\r\n[Options]\r\nLocalLog=FALSE\r\n");
    write_utf16(bin / "tagi.bin", u"Internal tags\r\n");
    write_utf16(database_folder() / "tagl.txt", application_list);
    platform::set_host_executable_path(text((bin / "vxhost").string()));
    SetTraceSink([](std::u16string_view) {});
    return VXInitialize() == 1;
}

// Shuts the runtime down (closing the database when it is open) and removes the folder.
inline void stop() {
    ShutdownRuntime(GetVoxtaneApp());
    std::error_code ignored;
    fs::remove_all(root(), ignored);
}

} // namespace bench_product
