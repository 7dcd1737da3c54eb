// The host path, the exit of the process and the sockets start, each with the value or
// hook a host or test installed, kept under one lock and used outside it (a hook may
// take as long as it likes, or throw).
#include "platform/process.h"

#include "platform/file_system.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

struct ProcessSettings {
    std::mutex mutex;
    std::u16string host_path;
    ProcessExitHook exit_hook;
    SocketStartHook socket_start_hook;
};

ProcessSettings& settings() {
    static ProcessSettings* const instance = new ProcessSettings();
    return *instance;
}

// The target of /proc/self/exe, growing the buffer for long paths; empty on failure.
std::string own_executable_path() {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::u16string host_executable_path() {
    {
        ProcessSettings& process = settings();
        std::lock_guard<std::mutex> hold(process.mutex);
        if (!process.host_path.empty())
            return process.host_path;
    }
    return native_to_path(own_executable_path());
}

void set_host_executable_path(std::u16string_view path) {
    ProcessSettings& process = settings();
    std::lock_guard<std::mutex> hold(process.mutex);
    process.host_path = path;
}

ProcessExitHook set_process_exit_hook(ProcessExitHook hook) {
    ProcessSettings& process = settings();
    std::lock_guard<std::mutex> hold(process.mutex);
    std::swap(process.exit_hook, hook);
    return hook;
}

void exit_process(int code) {
    ProcessExitHook hook;
    {
        ProcessSettings& process = settings();
        std::lock_guard<std::mutex> hold(process.mutex);
        hook = process.exit_hook;
    }
    if (!hook)
        std::exit(code);
    hook(code);
    throw ProcessExitRequested{code};
}

SocketStartHook set_socket_start_hook(SocketStartHook hook) {
    ProcessSettings& process = settings();
    std::lock_guard<std::mutex> hold(process.mutex);
    std::swap(process.socket_start_hook, hook);
    return hook;
}

bool start_sockets() {
    SocketStartHook hook;
    {
        ProcessSettings& process = settings();
        std::lock_guard<std::mutex> hold(process.mutex);
        hook = process.socket_start_hook;
    }
    return hook ? hook() : true;
}

uint32_t current_thread_id() {
    return static_cast<uint32_t>(gettid());
}

} // namespace platform
