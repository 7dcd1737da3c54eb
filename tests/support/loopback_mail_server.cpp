// The tests' loopback mail server and their TLS certificate.
#include "tests/support/loopback_mail_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace test_support {

namespace {

// Keeps the two halves the server needs for a handshake next to the path of the PEM file that
// clients read. The one instance is a static, so the pointers stay valid until the process ends.
struct CTestCertificate {
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    std::string path;
};

// Names the certificate as both issuer and subject in the context, which fits a self-signed one.
// X509_add_ext stores its own copy (-1 appends it at the end), so the local extension is freed
// here.
void add_extension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate for 127.0.0.1, made once per test program.
const CTestCertificate& test_certificate() {
    // A function-local static is built once even when the test's thread and the server's thread
    // get here together, so both see the same key and file.
    static const CTestCertificate made = [] {
        CTestCertificate result;
        result.key = EVP_EC_gen("P-256");
        result.certificate = X509_new();
        X509* certificate = result.certificate;
        // The version field counts from zero: 2 means X.509 v3, the version that may carry
        // extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one day ago (86400 s) to 365 days ahead, so a slightly wrong clock does not
        // make it "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(certificate), -86400);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 86400L * 365);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, so a client can check the certificate with nothing
        // but the certificate itself.
        X509_set_issuer_name(certificate, name);
        X509_set_pubkey(certificate, result.key);
        add_extension(certificate, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign");
        // A client that connects to an IP address compares it with the IP entries here, not with a
        // DNS name.
        add_extension(certificate, NID_subject_alt_name, "IP:127.0.0.1");
        // The signature covers the fields and extensions set above, so signing has to be the last
        // change to the certificate.
        X509_sign(certificate, result.key, EVP_sha256());
        // The process number keeps test programs that run at the same time from overwriting each
        // other's file.
        result.path = (std::filesystem::temp_directory_path() /
                       ("voxtane-test-ca-" + std::to_string(getpid()) + ".pem"))
                          .string();
        FILE* file = std::fopen(result.path.c_str(), "w");
        if (file == nullptr)
            throw std::runtime_error("cannot write the test certificate");
        PEM_write_X509(file, certificate);
        std::fclose(file);
        return result;
    }();
    return made;
}

// One TLS context serves all connections; it is made at the first switch to TLS, which also makes
// the certificate if nothing has asked for it yet.
SSL_CTX* server_context() {
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(made, test_certificate().certificate);
        SSL_CTX_use_PrivateKey(made, test_certificate().key);
        return made;
    }();
    return context;
}

} // namespace

// Getting the path first makes sure the file is written before the variable names it. The 1 lets
// setenv replace a value inherited from the environment.
std::string trust_test_certificate() {
    static const std::string path = [] {
        const std::string file = test_certificate().path;
        setenv("SSL_CERT_FILE", file.c_str(), 1);
        return file;
    }();
    return path;
}

// "a\r\nb" gives "a" and "b"; "a\r\n" gives only "a", because the loop ends once start reaches the
// size. Two line ends in a row give an empty line, and a lone LF stays inside its line.
std::vector<std::string> crlf_split(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// The thread starts last because it uses the stop pipe, the listener and the script as soon as it
// runs.
CLoopbackMailServer::CLoopbackMailServer(CMailServerScript script) : script_(std::move(script)) {
    if (pipe(stop_pipe_) != 0)
        throw std::runtime_error("pipe");
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener_, 8) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
}

// The stop byte is never read from the pipe, so it stays readable and wakes the poll in
// ServeConnection and then the one in Serve. The descriptors are closed only after the join, since
// the thread polls them until it ends.
CLoopbackMailServer::~CLoopbackMailServer() {
    const char stop = 1;
    (void)!write(stop_pipe_[1], &stop, 1);
    thread_.join();
    close(listener_);
    close(stop_pipe_[0]);
    close(stop_pipe_[1]);
}

std::string CLoopbackMailServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Returns a copy made under the lock, because the server's thread may append while a test looks at
// the text.
std::string CLoopbackMailServer::received() const {
    const std::lock_guard hold(lock_);
    return received_;
}

std::string CLoopbackMailServer::received_in_the_clear() const {
    const std::lock_guard hold(lock_);
    return received_in_the_clear_;
}

// Accepts and serves on one thread, so a second client waits in the listen backlog until the first
// connection ends.
void CLoopbackMailServer::Serve() {
    for (;;) {
        pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0)
            continue;
        // Stop is looked at before the listener, so a client still waiting does not delay the end.
        if (entries[1].revents != 0)
            return;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++connections_;
        ServeConnection(client);
        close(client);
    }
}

// Gathers bytes in `pending`, takes one complete line at a time and answers it. The same loop goes
// on after the switch to TLS, because read_more and send_text choose the plain socket or TLS by
// whether `tls` is set.
void CLoopbackMailServer::ServeConnection(int client) {
    SSL* tls = nullptr;
    std::string pending;
    bool in_data = false;
    // Reads more bytes into `pending`; false at the end, on an error or on stop.
    auto read_more = [&]() {
        // TLS may already hold decrypted bytes that the socket no longer shows as readable;
        // polling then could wait for data that has already come.
        if (tls == nullptr || SSL_pending(tls) == 0) {
            pollfd entries[2] = {{client, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            if (poll(entries, 2, -1) <= 0 || entries[1].revents != 0)
                return false;
        }
        char bytes[1024];
        const int read = tls != nullptr ? SSL_read(tls, bytes, sizeof bytes)
                                        : static_cast<int>(recv(client, bytes, sizeof bytes, 0));
        if (read <= 0)
            return false;
        pending.append(bytes, static_cast<size_t>(read));
        // Locked only after the blocking read, so a test that calls received() does not wait for
        // the client's next bytes.
        const std::lock_guard hold(lock_);
        received_.append(bytes, static_cast<size_t>(read));
        if (tls == nullptr)
            received_in_the_clear_.append(bytes, static_cast<size_t>(read));
        return true;
    };
    auto send_text = [&](const std::string& text) {
        if (text.empty())
            return;
        if (tls != nullptr)
            SSL_write(tls, text.data(), static_cast<int>(text.size()));
        else
            send(client, text.data(), text.size(), MSG_NOSIGNAL);
    };
    send_text(script_.greeting);
    for (;;) {
        // One read may bring several lines or part of one: with "A\r\nB" pending, A is answered
        // and B stays until its line end arrives.
        const size_t end = pending.find("\r\n");
        if (end == std::string::npos) {
            if (!read_more())
                break;
            continue;
        }
        const std::string line = pending.substr(0, end + 2);
        pending.erase(0, end + 2);
        // Mail lines get no reply, but read_more has already recorded them. The line "." ends the
        // phase and goes on below, so the script answers it like a command.
        if (in_data) {
            if (line != ".\r\n")
                continue;
            in_data = false;
        }
        const std::string reply = script_.reply ? script_.reply(line) : std::string();
        send_text(reply);
        // rfind with position 0 tests whether the reply begins with "354". The flag takes effect
        // from the next line on.
        if (script_.data_phase && reply.rfind("354", 0) == 0)
            in_data = true;
        const std::string command = line.substr(0, line.size() - 2);
        // The match is exact, upper and lower case included, and holds only while the connection
        // is plain; once TLS runs, the same command just gets its reply.
        if (!script_.tls_command.empty() && command == script_.tls_command && tls == nullptr) {
            tls = SSL_new(server_context());
            SSL_set_fd(tls, client);
            // Drops what the client sent in the clear after the command, so it is not answered as
            // part of the TLS session.
            pending.clear();
            if (SSL_accept(tls) != 1)
                break;
            // Set only after a completed handshake, so a failed one leaves tls_started() as it
            // was.
            tls_started_ = true;
        }
    }
    // Frees the TLS state but leaves the socket open; Serve closes that after this returns.
    if (tls != nullptr) {
        SSL_shutdown(tls);
        SSL_free(tls);
    }
}

} // namespace test_support
