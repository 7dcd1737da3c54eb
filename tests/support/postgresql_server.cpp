// Starting and stopping the tests' PostgreSQL server with the server's own tools.
#include "tests/support/postgresql_server.h"

#include "tests/support/command_output.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace test_support {

namespace {

const char* const server_bin = "/usr/lib/postgresql/15/bin";
// The database superuser that initdb creates and ConnectionText logs in as, not an account of the
// operating system.
const char* const server_user = "vxtest";

// Lives outside the server object, because after a failed start that object and its folder with
// the logs are gone while Failure() still has to give the reason.
std::string failure_text;

// A port on 127.0.0.1 that nothing listens on at this moment, from the system.
int free_port() {
    // Binding to port 0 makes the system pick a port. Closing the probe frees it again, so the
    // number is only a candidate; 0 means that none was found.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    if (probe < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(probe);
    return port;
}

// Wraps a text as one shell word: it's becomes 'it'\''s', closing the quote, adding an escaped one
// and opening it again. Calls can be nested, as as_server_user does with commands that already
// hold quoted parts.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char character : text) {
        if (character == '\'')
            result += "'\\''";
        else
            result += character;
    }
    return result + "'";
}

// A file that cannot be opened gives an empty text, so a failure message is still built when there
// is no log.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void stop_shared_server();

std::unique_ptr<PostgresqlServer>& shared_server() {
    static std::unique_ptr<PostgresqlServer> server;
    return server;
}

void stop_shared_server() {
    shared_server().reset();
}

} // namespace

// The cd lets commands use names such as "data" and "server.log" relative to the server's folder.
// The whole line is quoted once more because a second shell reads it, under root the one that
// runuser starts as nobody.
std::string PostgresqlServer::as_server_user(const std::string& command) const {
    const std::string in_folder = "cd " + quoted(folder_.path().string()) + " && " + command;
    if (geteuid() != 0)
        return "sh -c " + quoted(in_folder);
    return "runuser -u nobody -- sh -c " + quoted(in_folder);
}

// Hands the folder over, creates the data, then starts the server. The handover has to come first,
// since under root initdb runs as nobody and must be able to write there.
bool PostgresqlServer::initialise(std::string& failure) {
    const std::filesystem::path data = folder_.path() / "data";
    if (geteuid() == 0) {
        // The server's user owns its folder; everyone else may only pass through.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr ||
            chown(folder_.path().c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            failure = "cannot hand the server folder to the user nobody";
            return false;
        }
    }
    int status = -1;
    // Trust authentication is why ConnectionText needs no password. The output goes to a log in
    // the server's folder, which the failure message below quotes.
    const std::string initdb = std::string(server_bin) + "/initdb -D " + quoted(data.string()) +
                               " -U " + server_user + " --auth=trust -E UTF8 --no-sync" +
                               " --locale=C.UTF-8 > initdb.log 2>&1";
    command_output(as_server_user(initdb), &status);
    if (status != 0) {
        failure = "initdb failed: " + read_file(folder_.path() / "initdb.log");
        return false;
    }
    // A port taken between the probe and the start makes the start fail: take another.
    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = free_port();
        Start();
    }
    // The log is read now because Shared drops the object on failure, and its folder with it.
    if (!running_)
        failure = "the server did not start: " + read_file(folder_.path() / "server.log");
    return running_;
}

// pg_ctl -w returns only once the server is ready or 60 s have passed, so status 0 means it can be
// used. The port is taken from port_ unchanged, which keeps it the same after a Stop. The options
// are quoted as one word for -o, though they hold a quoted path themselves.
bool PostgresqlServer::Start() {
    int status = -1;
    const std::string options = "-p " + std::to_string(port_) + " -k " +
                                quoted(folder_.path().string()) +
                                " -h 127.0.0.1 -F -c shared_buffers=16MB";
    command_output(as_server_user(std::string(server_bin) + "/pg_ctl -D data -l server.log -w " +
                                  "-t 60 -o " + quoted(options) + " start > /dev/null 2>&1"),
                   &status);
    running_ = status == 0;
    return running_;
}

// Stopping a stopped server succeeds at once. Fast mode disconnects open clients instead of
// waiting for them to leave.
bool PostgresqlServer::Stop() {
    if (!running_)
        return true;
    int status = -1;
    command_output(as_server_user(std::string(server_bin) +
                                  "/pg_ctl -D data -m fast -w -t 60 stop > /dev/null 2>&1"),
                   &status);
    // A failed stop leaves running_ true, so a later call or the destructor tries again.
    running_ = status != 0;
    return !running_;
}

// Dropping the role first lets a test call this again for the same user with another password.
bool PostgresqlServer::RequirePassword(const std::string& user, const std::string& password) {
    bool made = false;
    RunSql("DROP ROLE IF EXISTS \"" + user + "\"; CREATE ROLE \"" + user + "\" LOGIN PASSWORD '" +
               password + "'",
           &made);
    if (!made)
        return false;
    // The first line that matches decides: this one comes before the trusted ones.
    int status = -1;
    // sed's "1i" puts the rule on the first line of the file, and the reload makes the server read
    // it without a restart, so open connections stay.
    command_output(as_server_user("sed -i " +
                                  quoted("1i host all " + user + " 127.0.0.1/32 scram-sha-256") +
                                  " data/pg_hba.conf && " + server_bin +
                                  "/pg_ctl -D data reload > /dev/null 2>&1"),
                   &status);
    if (status != 0)
        return false;
    // The server takes a reload a moment later: wait until the user is asked for the
    // password (a connection without one then fails), for at most 60 s of a busy machine.
    for (int attempt = 0; attempt < 1200; ++attempt) {
        // -w keeps psql from prompting and the empty password file hides saved passwords, so the
        // login fails instead of hanging once a password is asked for.
        int refused = -1;
        command_output("PGPASSFILE=/dev/null " + std::string(server_bin) + "/psql -X -q -t -A -w " +
                           quoted("host=127.0.0.1 port=" + std::to_string(port_) +
                                  " dbname=postgres user=" + user) +
                           " -c 'SELECT 1' > /dev/null 2>&1",
                       &refused);
        if (refused != 0)
            return true;
        usleep(50000);
    }
    return false;
}

// The server is stopped in the body, before the member folder_ is destroyed and removes the data
// it runs on.
PostgresqlServer::~PostgresqlServer() {
    Stop();
}

std::string PostgresqlServer::ConnectionText() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=postgres user=" + server_user;
}

// -X skips the user's psqlrc, and -t -A leave bare values, so SELECT 1 gives "1\n". On failure
// rows already printed are dropped, so a partial result is not taken for a full one.
std::string PostgresqlServer::RunSql(const std::string& sql, bool* ok) const {
    int status = -1;
    const std::string output =
        command_output(std::string(server_bin) + "/psql -X -q -t -A -v ON_ERROR_STOP=1 " +
                           quoted(ConnectionText()) + " -c " + quoted(sql) + " 2>/dev/null",
                       &status);
    if (ok != nullptr)
        *ok = status == 0;
    return status == 0 ? output : std::string();
}

PostgresqlServer* PostgresqlServer::Shared() {
    static bool tried = false;
    if (!tried) {
        // Set before the attempt, so a failed start is not repeated: later calls return null at
        // once instead of waiting again.
        tried = true;
        // The constructor is private, so std::make_unique could not call it.
        std::unique_ptr<PostgresqlServer> server(new PostgresqlServer());
        if (server->initialise(failure_text)) {
            shared_server() = std::move(server);
            // Registered after shared_server() has built its static pointer. Exit work runs in
            // reverse order, so the handler still finds the pointer alive.
            std::atexit(stop_shared_server);
        }
    }
    return shared_server().get();
}

// Empty until a start has failed.
const std::string& PostgresqlServer::Failure() {
    return failure_text;
}

} // namespace test_support
