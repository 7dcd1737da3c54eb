// Start-up and shut-down of the runtime: RunStartup fills the application object from
// the program INI, the application-selection INI and the application file; shut-down
// frees what it made. VXInitialize and VXTerminatingMainProcess are the exports.
//
//   platform::set_host_executable_path(u"/opt/product/bin/vxhost");
//   VXInitialize();          // runs RunStartup once per process
#pragma once

#include <string>
#include <string_view>

class CVoxtaneApp;

// The start-up sequence: 1 when it ran to its end or stopped early because the embedded
// runtime's window exists or [Install] Version is empty; 0 when the sockets layer did
// not start. Ends the process (exit code 0) when the application file is incomplete and
// no backup restores it.
int RunStartup();

// Frees what start-up made, in order, and lets a later VXInitialize start again.
void ShutdownRuntime(CVoxtaneApp& app);

// Writes "Dump\appinfo.ini" of the web folder with [Info] Started = "Fail: <text>".
void WriteAppInfo(std::u16string_view failure_text);
void RecordStartFailure();
// Shows "Incomplete application files!" as an error (or logs it on a blind device).
int ReportIncompleteApplication();

// The program INI of a host path: the extension of the file name replaced by "ini", or
// ".ini" appended to a file name without "." (a "." in a folder name is never taken).
std::u16string ProgramIniPathOf(std::u16string_view host_path);
