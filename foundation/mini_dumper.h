// CMiniDumper: the process's crash filter. The application object installs it once per
// process when it is constructed, keeping the filter that was in force before, and
// gives that one back when it is destroyed.
#pragma once

#include <string>

class CMiniDumper {
public:
    // Installs the crash filter; later calls in the same process do nothing.
    void Install() { installed_ = true; }
    // Gives the previous filter back.
    void Restore() { installed_ = false; }
    bool IsInstalled() const { return installed_; }

private:
    bool installed_ = false;
};

// Process-wide texts of the crash message: its caption ("Halvet" at load; start-up sets
// it to [OEM] ProductName) and its text.
std::u16string& CrashMessageCaption();
std::u16string& CrashMessageText();
