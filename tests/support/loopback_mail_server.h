// A mail server for tests on 127.0.0.1 at a free port: it answers each command line with
// the reply its script gives and records every byte it receives, in the order received.
// After a reply beginning "354" it reads mail data up to the line "." and answers it with
// the script's reply to ".". A command named in `tls_command` is answered and then the
// connection turns to TLS with the test certificate (127.0.0.1 in its names), which
// `trust_test_certificate` makes the process trust. Connections are served one after the
// other; every wait ends when the server is destroyed.
//
//   CLoopbackMailServer server({"220 ready\r\n", [](const std::string& line) {
//       return line.rfind("DATA", 0) == 0 ? "354 go\r\n" : "250 ok\r\n"; }});
//   CNFEMAIL("127.0.0.1:" + std::to_string(server.port()), ...)
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

struct CMailServerScript {
    // Sent when a connection opens; empty sends nothing.
    std::string greeting;
    // The reply to one received line (CR LF included); empty sends nothing.
    std::function<std::string(const std::string& line)> reply;
    // A command ("STARTTLS", "STLS") after whose reply the connection turns to TLS.
    std::string tls_command;
    // Whether a reply beginning "354" opens a data phase that ends with the line ".".
    bool data_phase = true;
};

class CLoopbackMailServer {
public:
    explicit CLoopbackMailServer(CMailServerScript script);
    ~CLoopbackMailServer();
    CLoopbackMailServer(const CLoopbackMailServer&) = delete;
    CLoopbackMailServer& operator=(const CLoopbackMailServer&) = delete;

    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string address() const;
    // Every byte received so far (after TLS, the decrypted bytes).
    std::string received() const;
    // The bytes received before TLS started (all of them when it never did).
    std::string received_in_the_clear() const;
    // The number of connections accepted so far.
    int connections() const { return connections_; }
    bool tls_started() const { return tls_started_; }

private:
    void Serve();
    void ServeConnection(int client);

    CMailServerScript script_;
    int listener_ = -1;
    int stop_pipe_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex lock_;
    std::string received_;
    std::string received_in_the_clear_;
    std::atomic<int> connections_{0};
    std::atomic<bool> tls_started_{false};
    std::thread thread_;
};

// Makes the process trust the test certificate (SSL_CERT_FILE), once, before any TLS
// client context is made; returns the certificate file's path.
std::string trust_test_certificate();

// The lines of a text split at CR LF (the last piece kept when it has no line end).
std::vector<std::string> crlf_split(const std::string& text);

} // namespace test_support
