// The servers of the transfer tests, on 127.0.0.1 at free ports and stopped with the
// object: an FTP server of python3-pyftpdlib (a user "op" with the password "pw" and
// anonymous access, both on one folder, its data throttled so that a transfer lasts a
// moment), and an HTTP server answering each path with a fixed response and closing
// the connection after it.
//
//   CPythonFtpServer ftp(folder);
//   CNFFTP("127.0.0.1", "op", "pw", 1, ftp.port())
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

// Runs each server for the lifetime of its object, the FTP one as a child process and the HTTP one
// on a thread. Both constructors return once the server is listening, so the port can be used
// immediately, and they throw if the start fails. The system picks the ports: the child reports
// its own through a pipe, while the HTTP server asks its socket. The destructors signal the server
// and wait for it to end, so nothing is served afterwards. The child receives this process's
// environment through environ.
extern char** environ;

namespace test_support {

class CPythonFtpServer {
public:
    // `bytes_per_second` limits the data connections (0: no limit).
    CPythonFtpServer(const std::filesystem::path& folder, int bytes_per_second) {
        // The arguments are the folder and the rate limit. The alarm ends the server after 300
        // seconds even if the test process dies without stopping it. The port is flushed because
        // output to a pipe is buffered and the constructor waits for that line.
        static const char* script = R"(
import signal, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer
signal.alarm(300)
authorizer = DummyAuthorizer()
authorizer.add_user('op', 'pw', sys.argv[1], perm='elradfmwMT')
authorizer.add_anonymous(sys.argv[1], perm='elradfmwMT')
limit = int(sys.argv[2])
class Limited(ThrottledDTPHandler):
    read_limit = limit
    write_limit = limit
class Handler(FTPHandler):
    pass
Handler.authorizer = authorizer
if limit > 0:
    Handler.dtp_handler = Limited
server = FTPServer(('127.0.0.1', 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
)";
        int output[2];
        if (pipe(output) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child performs these actions in the order added: its standard output becomes the
        // pipe, its error output is discarded and its copy of the read end is closed.
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string root = folder.string();
        const std::string limit = std::to_string(bytes_per_second);
        const char* arguments[] = {"/usr/bin/python3", "-c",          script,
                                   root.c_str(),       limit.c_str(), nullptr};
        // posix_spawn returns the error number itself, with 0 for success.
        const int spawned = posix_spawn(&pid_, arguments[0], &actions, nullptr,
                                        const_cast<char**>(arguments), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up its write end, otherwise the read below would not see end of
        // file when the child exits early.
        close(output[1]);
        if (spawned != 0) {
            close(output[0]);
            throw std::runtime_error("cannot start python3");
        }
        std::string line;
        pollfd entry{output[0], POLLIN, 0};
        char byte = 0;
        // Reads up to the newline one byte at a time, waiting at most 30 seconds for each. A
        // timeout or an early exit of the child leaves the line incomplete or empty.
        while (line.find('\n') == std::string::npos && poll(&entry, 1, 30000) > 0 &&
               read(output[0], &byte, 1) == 1)
            line += byte;
        close(output[0]);
        // An empty line converts to 0, which is handled as a failed start.
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) {
            // The destructor does not run when a constructor throws, so the child has to be ended
            // here.
            stop();
            throw std::runtime_error("the FTP server did not start");
        }
    }
    ~CPythonFtpServer() { stop(); }
    int port() const { return port_; }

private:
    void stop() {
        // A pid of 0 would make kill signal the whole process group.
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the child and ensures it has gone before the caller continues.
        waitpid(pid_, &status, 0);
        pid_ = 0;
    }
    pid_t pid_ = 0;
    int port_ = 0;
};

// One thread serves the connections in turn, so a slow client holds up the next one.
class CLoopbackHttpServer {
public:
    // Raw responses by request path; any other path gets a 404.
    explicit CLoopbackHttpServer(std::map<std::string, std::string> responses)
        : responses_(std::move(responses)) {
        if (pipe(stop_) != 0)
            throw std::runtime_error("pipe");
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Port 0 in the zeroed address lets the system choose, and getsockname then reads the
        // choice back into the same structure.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
        // Started last, because the thread uses the listener and the stop pipe.
        thread_ = std::thread([this] { serve(); });
    }
    // The byte is not read by the thread, so the pipe stays readable and wakes both of its polls.
    // The descriptors are closed after the join, when the thread no longer uses them.
    ~CLoopbackHttpServer() {
        (void)!write(stop_[1], "x", 1);
        thread_.join();
        close(listener_);
        close(stop_[0]);
        close(stop_[1]);
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int requests() const { return requests_; }

private:
    void serve() {
        for (;;) {
            pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(entries, 2, -1) <= 0 || entries[1].revents != 0)
                return;
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char bytes[1024];
            // Reads to the blank line that ends the headers. A request body is not waited for.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd reading[2] = {{client, POLLIN, 0}, {stop_[0], POLLIN, 0}};
                if (poll(reading, 2, -1) <= 0 || reading[1].revents != 0)
                    break;
                const ssize_t read = recv(client, bytes, sizeof bytes, 0);
                if (read <= 0)
                    break;
                request.append(bytes, static_cast<size_t>(read));
            }
            ++requests_;
            // For "GET /ok HTTP/1.1" the path starts at 4 and ends before the space at 7. Without
            // a space, npos + 1 wraps to 0, so an empty request gives an empty path.
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            const auto found = responses_.find(path);
            const std::string response =
                found != responses_.end()
                    ? found->second
                    : "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\n"
                      "not found";
            // MSG_NOSIGNAL turns a write to a vanished client into an error instead of a SIGPIPE
            // that would end the test program.
            send(client, response.data(), response.size(), MSG_NOSIGNAL);
            shutdown(client, SHUT_WR);
            close(client);
        }
    }
    std::map<std::string, std::string> responses_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace test_support
