// A real PostgreSQL server for the tests: Debian's postgresql-15 started with initdb and
// pg_ctl in a temporary folder, listening on 127.0.0.1 at a free port (and on a socket in
// that folder), with trust authentication for its one user. The server refuses to run as
// root, so under root it runs as the unprivileged user "nobody". One server serves a
// whole test program: it starts at the first use and stops when the program ends.
//
//   test_support::PostgresqlServer* server = test_support::PostgresqlServer::Shared();
//   if (server == nullptr) GTEST_SKIP() << test_support::PostgresqlServer::Failure();
//   std::string text = server->ConnectionText();   // "host=127.0.0.1 port=... dbname=..."
#pragma once

#include "tests/support/product_folder.h"

#include <memory>
#include <string>

namespace test_support {

class PostgresqlServer {
public:
    // The program's server, started on first use; null when it could not start (then
    // Failure() says why, with the server's log).
    static PostgresqlServer* Shared();
    static const std::string& Failure();

    ~PostgresqlServer();
    PostgresqlServer(const PostgresqlServer&) = delete;
    PostgresqlServer& operator=(const PostgresqlServer&) = delete;

    int Port() const { return port_; }
    // A libpq connection text for the server's "postgres" database, without a password.
    std::string ConnectionText() const;
    // Runs one SQL text through psql; its standard output, or empty with `ok` false.
    std::string RunSql(const std::string& sql, bool* ok = nullptr) const;
    // Makes a login role `user` with `password` and has the server ask that user for it
    // (SCRAM) on 127.0.0.1, while every other user stays trusted; false on failure.
    bool RequirePassword(const std::string& user, const std::string& password);
    // Stops and starts the server again on the same port and data (for tests of a
    // database that cannot be reached while it is down).
    bool Stop();
    bool Start();

private:
    PostgresqlServer() = default;
    bool initialise(std::string& failure);
    // `command` run as the server's user, in the server's folder.
    std::string as_server_user(const std::string& command) const;

    TemporaryFolder folder_;
    int port_ = 0;
    bool running_ = false;
};

} // namespace test_support
