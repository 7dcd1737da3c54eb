// Process services the runtime's start-up asks for: the host executable's path, the
// end of the process, and the start of the sockets layer. Hosts and tests may replace
// each of them before start-up.
//
//   platform::set_host_executable_path(u"/opt/product/bin/vxhost");
//   if (!platform::start_sockets()) { ... }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// The host executable's full path: the one a host or test set, else the target of
// /proc/self/exe in the runtime's text form; empty when neither can be taken.
std::u16string host_executable_path();
// Sets the path that `host_executable_path` reports; an empty text restores the
// program's own path.
void set_host_executable_path(std::u16string_view path);

// The calling thread's identifier as the system numbers threads (unique among the
// threads alive in the process), for names that must differ from thread to thread.
uint32_t current_thread_id();

// What `exit_process` throws when an installed exit hook returns. It derives from no
// standard exception, so only a handler that asks for it (or catch (...)) stops it.
struct ProcessExitRequested {
    int code;
};

// Replaces the end of the process for a test, which sees the exit code. The hook
// should not return; when it does, `exit_process` throws ProcessExitRequested{code}.
// An empty hook restores the system's exit. Returns the hook that was in force.
using ProcessExitHook = std::function<void(int code)>;
ProcessExitHook set_process_exit_hook(ProcessExitHook hook);

// Ends the process with the exit code (std::exit: buffers are flushed and the static
// objects of the program and its libraries are destroyed, as the system's exit
// detaches every library), or calls the installed hook. Never returns to its caller.
[[noreturn]] void exit_process(int code);

// Starts the sockets layer: true (POSIX sockets need no start), unless a test's hook
// answers otherwise. An empty hook restores the default. Returns the hook in force.
using SocketStartHook = std::function<bool()>;
SocketStartHook set_socket_start_hook(SocketStartHook hook);
bool start_sockets();

} // namespace platform
