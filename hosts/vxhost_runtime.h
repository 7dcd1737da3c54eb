// What every vxhost command shares: the exports bound from the loaded library, the
// text conversions, and the table of commands that files other than vxhost.cpp add.
#pragma once

#include "exports/ap.h"
#include "exports/vx.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vxhost {

// The folder of this executable, with a final "/".
std::string own_folder();
std::u16string to_utf16(const std::string& text);
std::string to_utf8(const char16_t* text);

// The exports vxhost calls, bound from the loaded library.
struct Runtime {
    void* library = nullptr;
    decltype(&VXSetHostExecutablePath) set_host_path = nullptr;
    decltype(&VXInitialize) initialize = nullptr;
    decltype(&VXTerminatingMainProcess) terminating = nullptr;
    decltype(&VXGetNoVolatileFolder) root_folder = nullptr;
    decltype(&VXGetCompanyID) company_id = nullptr;
    decltype(&APVoxTane32INI) program_ini = nullptr;
    decltype(&APVoxTaneGetStr) program_ini_text = nullptr;
    decltype(&APGetStr) application_text = nullptr;
    decltype(&APGetAppIniPath) application_file = nullptr;
    decltype(&APGetAppPath) application_folder = nullptr;
    decltype(&APGetAppScreenPath) screen_folder = nullptr;
    decltype(&APGetAppDatabasePath) database_folder = nullptr;
    decltype(&APGetAppConfigPath) config_folder = nullptr;
    decltype(&APGetAppHstPath) history_folder = nullptr;
    decltype(&APGetAppAlarmPath) alarm_folder = nullptr;
    decltype(&APGetAppSymbolPath) symbol_folder = nullptr;
    decltype(&APAppWebPath) web_path = nullptr;
    decltype(&APVoxTaneBinPath) bin_path = nullptr;
    decltype(&APVoxTaneDrvPath) driver_path = nullptr;

    template <class Function> bool bind(Function& slot, const char* name) {
        slot = reinterpret_cast<Function>(dlsym(library, name));
        if (slot == nullptr)
            std::fprintf(stderr, "vxhost: the library lacks %s\n", name);
        return slot != nullptr;
    }

    bool bind_all() {
        return bind(set_host_path, "VXSetHostExecutablePath") && bind(initialize, "VXInitialize") &&
               bind(terminating, "VXTerminatingMainProcess") &&
               bind(root_folder, "VXGetNoVolatileFolder") && bind(company_id, "VXGetCompanyID") &&
               bind(program_ini, "APVoxTane32INI") && bind(program_ini_text, "APVoxTaneGetStr") &&
               bind(application_text, "APGetStr") && bind(application_file, "APGetAppIniPath") &&
               bind(application_folder, "APGetAppPath") &&
               bind(screen_folder, "APGetAppScreenPath") &&
               bind(database_folder, "APGetAppDatabasePath") &&
               bind(config_folder, "APGetAppConfigPath") &&
               bind(history_folder, "APGetAppHstPath") && bind(alarm_folder, "APGetAppAlarmPath") &&
               bind(symbol_folder, "APGetAppSymbolPath") && bind(web_path, "APAppWebPath") &&
               bind(bin_path, "APVoxTaneBinPath") && bind(driver_path, "APVoxTaneDrvPath");
    }
};

// A command of its own file: its word, how many words follow it, a usage line, and what
// it does once the runtime has started (and the viewer, when asked, plays). A command
// returns vxhost's exit code; 0 lets the next command run.
struct HostCommand {
    const char* word;
    int argument_count;
    const char* usage;
    int (*run)(const Runtime& runtime, const std::vector<std::string>& arguments);
};

// Adds a command to the table; each command file holds one static registration.
struct HostCommandRegistration {
    explicit HostCommandRegistration(const HostCommand& command);
};

// The commands registered so far, in no particular order.
const std::vector<HostCommand>& host_commands();

} // namespace vxhost
