// The mail dialogue's connection: plain sockets, then TLS on request.
#include "platform/mail_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace platform {

namespace {

// The steady clock does not move with changes of the system time, so a clock adjustment cannot
// shorten or stretch a wait. Only differences between two of these values mean anything.
long long now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A negative time-out counts as 0, which makes the deadline already due: WaitFor then returns
// false without polling. The factor is widened before the multiplication, since 3,000,000 seconds
// is 3,000,000,000 ms and exceeds a 32-bit int.
long long deadline_after(int timeout_seconds) {
    return now_ms() + static_cast<long long>(timeout_seconds < 0 ? 0 : timeout_seconds) * 1000;
}

// The one client context of the process: the system's trusted certificates (the
// SSL_CERT_FILE and SSL_CERT_DIR of the environment when set), TLS 1.2 at least.
SSL_CTX* client_context() {
    // The language runs this initializer once, even when several threads arrive together. If
    // creation fails, the null stays for the life of the process and StartTls refuses before it
    // touches the connection.
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        if (made != nullptr) {
            SSL_CTX_set_min_proto_version(made, TLS1_2_VERSION);
            SSL_CTX_set_default_verify_paths(made);
            // On the client side this makes a failed certificate check fail the handshake itself.
            SSL_CTX_set_verify(made, SSL_VERIFY_PEER, nullptr);
        }
        return made;
    }();
    return context;
}

bool is_dotted_address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

} // namespace

// The TLS object goes first because it still refers to the descriptor closed below.
CMailConnection::~CMailConnection() {
    DropTls();
    if (socket_ >= 0)
        ::close(socket_);
}

int CMailConnection::Connect(std::string_view dotted_address, int port) {
    if (socket_ >= 0)
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const std::string text(dotted_address);
    if (inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1)
        return 2;
    // The new descriptor stays a local until the connection stands, so results 2 and 3 leave the
    // object closed and Connect can be called again.
    const int made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (made < 0)
        return 2;
    if (::connect(made, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(made);
        return 3;
    }
    socket_ = made;
    position_ = filled_ = 0;
    // Blocking mode matters to the callers: SendText takes "would block" for a failure, and
    // StartTls expects SSL_connect to finish in one call. The socket is already stored here, so
    // after result 4 it still has to be closed.
    const int flags = fcntl(socket_, F_GETFL);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return 4;
    return 0;
}

int CMailConnection::Close() {
    if (socket_ < 0)
        return 0;
    // The TLS closing notice has to go out while the socket can still send, so before the shutdown
    // below. Its result is ignored and does not enter the returned code.
    if (tls_ != nullptr)
        SSL_shutdown(tls_);
    DropTls();
    int code = 0;
    // The two failures are separate bits, so both together give 1 | 2 = 3. Whatever fails, the
    // object forgets the socket and its buffered bytes.
    if (::shutdown(socket_, SHUT_RDWR) != 0)
        code |= 1;
    if (::close(socket_) != 0)
        code |= 2;
    socket_ = -1;
    position_ = filled_ = 0;
    return code;
}

void CMailConnection::DropTls() {
    if (tls_ != nullptr)
        SSL_free(tls_);
    tls_ = nullptr;
}

bool CMailConnection::WaitFor(bool writable, long long deadline_ms) const {
    for (;;) {
        // The remaining time is worked out anew in each round, so an interrupted poll does not
        // restart the full wait.
        const long long left = deadline_ms - now_ms();
        if (left <= 0)
            return false;
        pollfd entry{socket_, static_cast<short>(writable ? POLLOUT : POLLIN), 0};
        // The cap keeps the cast to int in range. With 1,500,000 ms left, the first poll ends
        // after 1,000,000 with 0 ready and the loop polls again for the rest.
        const int ready = ::poll(&entry, 1, static_cast<int>(left > 1000000 ? 1000000 : left));
        if (ready > 0)
            return true; // readable, or an error or hang-up that the next call reports
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool CMailConnection::SendText(std::string_view text) {
    if (socket_ < 0)
        return false;
    size_t sent = 0;
    // A send may take only part of the text: if 60 of 100 bytes go out, the next round starts at
    // offset 60 with 40 left. Empty text on an open connection succeeds at once.
    while (sent < text.size()) {
        const size_t left = text.size() - sent;
        if (tls_ != nullptr) {
            const int written = SSL_write(tls_, text.data() + sent, static_cast<int>(left));
            if (written <= 0)
                return false;
            sent += static_cast<size_t>(written);
            continue;
        }
        // Without MSG_NOSIGNAL, sending to a connection the peer has closed would raise SIGPIPE,
        // which by default ends the process.
        const ssize_t written = ::send(socket_, text.data() + sent, left, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        sent += static_cast<size_t>(written);
    }
    return true;
}

// Reads what arrives within the time-out into the buffer; the count, 0 for none.
int CMailConnection::ReceiveSome(unsigned char* into, int size, int timeout_seconds) {
    if (socket_ < 0)
        return 0;
    const long long deadline = deadline_after(timeout_seconds);
    for (;;) {
        // Bytes already decrypted wait inside OpenSSL, where poll cannot see them. If a 2000-byte
        // record is read into 512 bytes, 1488 remain pending, and waiting on the socket first
        // could time out although data is there.
        if (tls_ != nullptr && SSL_pending(tls_) > 0) {
            const int read = SSL_read(tls_, into, size);
            return read > 0 ? read : 0;
        }
        if (!WaitFor(false, deadline))
            return 0;
        if (tls_ != nullptr) {
            // The socket is readable, so a record is arriving; one that stops half-way
            // is bounded by the socket's receive time-out set at StartTls.
            const int read = SSL_read(tls_, into, size);
            if (read > 0)
                return read;
            const int error = SSL_get_error(tls_, read);
            // No application data is complete yet; the next wait runs against the same deadline.
            if (error == SSL_ERROR_WANT_READ)
                continue;
            return 0;
        }
        // Poll may report a socket readable and the read still find nothing. MSG_DONTWAIT turns
        // that into another bounded wait instead of a block past the deadline.
        const ssize_t read = ::recv(socket_, into, static_cast<size_t>(size), MSG_DONTWAIT);
        if (read > 0)
            return static_cast<int>(read);
        if (read < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return 0; // an error, or the end of the connection
    }
}

unsigned char CMailConnection::ReadByte(int timeout_seconds) {
    // The socket is asked only when the buffer is used up; bytes left by ReadLine are served
    // first, since both share the buffer.
    if (position_ >= filled_) {
        position_ = 0;
        filled_ = ReceiveSome(buffer_, static_cast<int>(sizeof buffer_), timeout_seconds);
        if (filled_ <= 0) {
            filled_ = 0;
            return 0;
        }
    }
    return buffer_[position_++];
}

bool CMailConnection::ReadLine(std::string& line, int timeout_seconds, size_t limit) {
    line.clear();
    // The time-out applies to each refill, so it bounds the gap between arrivals and not the time
    // for the whole line.
    while (line.size() < limit) {
        if (position_ >= filled_) {
            position_ = 0;
            filled_ = ReceiveSome(buffer_, static_cast<int>(sizeof buffer_), timeout_seconds);
            if (filled_ <= 0) {
                filled_ = 0;
                return false;
            }
        }
        const char byte = static_cast<char>(buffer_[position_++]);
        line += byte;
        if (byte == '\n')
            return true;
    }
    // The limit was reached first. With limit 4 and "250 OK\r\n" received, the line is "250 " and
    // the next read goes on at "OK\r\n".
    return false;
}

bool CMailConnection::StartTls(std::string_view server_name, int timeout_seconds) {
    SSL_CTX* context = client_context();
    // A refusal here leaves the connection as it was; failures further down close it.
    if (socket_ < 0 || tls_ != nullptr || context == nullptr)
        return false;
    timeval limit{};
    // At least one second, because a zero value for these socket options means no time-out at all.
    limit.tv_sec = timeout_seconds < 1 ? 1 : timeout_seconds;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // Whatever the server sent before the handshake is dropped: a reply cannot be
    // trusted once the dialogue turns to TLS.
    position_ = filled_ = 0;
    tls_ = SSL_new(context);
    const std::string name(server_name);
    bool ready = tls_ != nullptr && SSL_set_fd(tls_, socket_) == 1;
    // An address is compared with the certificate's IP entries. The server name extension is left
    // out, as it carries host names only.
    if (ready && is_dotted_address(name)) {
        ready = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_), name.c_str()) == 1;
    } else if (ready) {
        // The first call adds the host name to the certificate check; the second tells the server
        // which name is wanted, so that it can choose the matching certificate.
        ready = SSL_set1_host(tls_, name.c_str()) == 1 &&
                SSL_set_tlsext_host_name(tls_, name.c_str()) == 1;
    }
    if (ready)
        ready = SSL_connect(tls_) == 1 && SSL_get_verify_result(tls_) == X509_V_OK;
    if (!ready) {
        // OpenSSL's error queue belongs to the thread, and entries left in it could mislead a
        // later SSL_get_error for another connection.
        ERR_clear_error();
        DropTls();
        ::close(socket_);
        // The socket is given up as well, so a dialogue cannot go on in plain text after a failed
        // upgrade.
        socket_ = -1;
        return false;
    }
    return true;
}

} // namespace platform
