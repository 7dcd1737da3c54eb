// One TCP connection of a mail dialogue (SMTP or POP3) on POSIX sockets, with the upgrade
// to TLS that STARTTLS and STLS ask for (OpenSSL, the system's trusted certificates, the
// server's name or address checked against its certificate). Every read waits at most the
// given time-out for data; nothing here knows the dialogue's commands.
//
//   platform::CMailConnection connection;
//   if (connection.Connect("127.0.0.1", 25) == 0) connection.SendText("QUIT\r\n");
#pragma once

#include <string>
#include <string_view>

struct ssl_st;

namespace platform {

class CMailConnection {
public:
    CMailConnection() = default;
    // Closes an open connection without a word to the server.
    ~CMailConnection();
    CMailConnection(const CMailConnection&) = delete;
    CMailConnection& operator=(const CMailConnection&) = delete;

    // Connects to a dotted IPv4 address: 0 connected; 1 a connection is already open;
    // 2 no socket could be made (or the text is no dotted address); 3 the connection was
    // refused (the socket is closed again); 4 the socket cannot be put into blocking mode
    // (it stays open).
    int Connect(std::string_view dotted_address, int port);
    bool IsOpen() const { return socket_ >= 0; }
    // Shuts down both directions and closes the socket: 0 done or nothing open; 1 the
    // shutdown failed; 2 the close failed; 3 both.
    int Close();

    // Sends the bytes (over TLS once it is started); false when they cannot all be sent.
    bool SendText(std::string_view text);
    // The next received byte; 0 when none arrives within `timeout_seconds`, or the
    // connection reports an error or its end.
    unsigned char ReadByte(int timeout_seconds);
    // Reads a line up to its line feed (the carriage return stays in it) into `line`; at
    // most `limit` bytes. False when no line feed came (the bytes read are in `line`).
    bool ReadLine(std::string& line, int timeout_seconds, size_t limit);

    // Starts TLS on the open connection: the server's certificate must chain to a trusted
    // one and name `server_name` (a host name, or the dotted address it was reached by).
    // False when the handshake or a check fails; the connection is closed then. Each
    // read and write of the handshake and of the records after it waits at most
    // `timeout_seconds` (the socket's own time-outs, since OpenSSL reads on its own).
    bool StartTls(std::string_view server_name, int timeout_seconds);
    bool IsSecure() const { return tls_ != nullptr; }

private:
    // Waits for the socket to be readable (or writable) until the deadline; false when the
    // time passes or the socket reports an error.
    bool WaitFor(bool writable, long long deadline_ms) const;
    int ReceiveSome(unsigned char* into, int size, int timeout_seconds);
    void DropTls();

    int socket_ = -1;
    ssl_st* tls_ = nullptr;
    // The receive buffer: bytes [position_, filled_) are not served yet.
    unsigned char buffer_[512] = {};
    int position_ = 0;
    int filled_ = 0;
};

} // namespace platform
