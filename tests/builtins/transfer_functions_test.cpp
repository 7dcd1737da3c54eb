// The transfer functions: the FTP client against a pyftpdlib server (settings, argument
// codes, a throttled transfer seen through FTPSTATUS, outcomes reported once, refused
// log-on and overwrite, a worker that cannot start) and WEBGETFILE against a small HTTP
// server (status codes, URL checks, redirects, a body cut short).
#include "builtins/builtins_runtime.h"
#include "builtins/pel_ftp.h"

#include "tests/builtins/builtin_fixture.h"
#include "tests/builtins/transfer_servers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using test_support::BuiltinFixture;
using test_support::CLoopbackHttpServer;
using test_support::CPythonFtpServer;
using test_support::read_bytes;
using test_support::to_u16;
using test_support::write_bytes;

// Calls the transfer built-ins by number and checks three things: the returned code, the text left
// in tag T and the files on both sides. A get or put returns as soon as its worker has started, so
// a 0 from it says nothing about the transfer itself. The FTP tests therefore run in a fixed
// order: put files in place, start the server, configure the client with its port, start the
// transfer, then poll FTPSTATUS for the end. The outcome is consumed by the poll that reads it, so
// state carried between calls matters. WEBGETFILE returns its final result directly and needs no
// polling.
constexpr int cnf_ftp = 224;
constexpr int ftp_get = 225;
constexpr int ftp_put = 226;
constexpr int ftp_status = 227;
constexpr int get_server_host_name = 228;
constexpr int web_get_file = 256;

// The bytes are a pure function of the index, so a test can build them again for comparison.
// Indexes 0, 3 and 6 give LF, 5 gives CR and 2 gives 26, so lone line ends and the CR LF pair at 5
// and 6 both occur. A transfer that converted line ends would change the contents.
std::string binary_bytes(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>(i % 3 == 0 ? '\n' : (i % 5 == 0 ? '\r' : i * 13 % 256));
    return bytes;
}

// Keeps the two sides of a transfer apart: ftp_folder() is what the server serves, app() is where
// the functions resolve local names.
class TransferFunctionsTest : public BuiltinFixture {
protected:
    std::filesystem::path ftp_folder() const { return tags.product.root() / "ftp"; }
    std::filesystem::path app(const char* name) const {
        return tags.product.application_folder() / name;
    }
    // Reading the status has a side effect: once an outcome has been returned, the next call gives
    // 0. Pass `text` in the same call that may see the outcome, because its message cannot be read
    // afterwards.
    int status(std::u16string* text = nullptr) {
        const int code = call(ftp_status, {text_value(u"T")}).integer();
        if (text != nullptr)
            *text = read_text(u"T");
        return code;
    }
    static CMathValue text_value(std::u16string_view value) { return text(value); }
    // The limit passed is one less than the zeroed buffer, so a terminator remains even for a text
    // of full length.
    static std::u16string read_text(const char16_t* name) {
        const CVar reference = var(name);
        char16_t buffer[2048] = {};
        VXReadStringExt(&reference, buffer, 2047, nullptr, nullptr);
        return buffer;
    }
    // Reads FTPSTATUS until the transfer's outcome, checking every progress code on the
    // way against its text; the progress codes seen go into `progress`.
    int outcome(std::u16string& seen, std::vector<int>* progress = nullptr) {
        // At 5 ms a turn this waits at least 300 seconds, as long as the FTP server script lives.
        for (int attempt = 0; attempt < 60000; ++attempt) {
            const int code = status(&seen);
            // Codes 2 to 13 are progress. Everything else ends the wait, including 0, so a
            // transfer that was not started returns at once instead of timing out.
            if (code < 2 || code > 13)
                return code;
            EXPECT_EQ(seen, FtpProgressText(code)) << code;
            if (progress != nullptr)
                progress->push_back(code);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The 0 returned after this also fails callers that expect 1 or -8.
        ADD_FAILURE() << "the transfer did not end";
        return 0;
    }
    // The server must already be running, since its port is chosen at start. A failed assertion
    // here leaves this helper but not the calling test.
    void configure(int port, const char* user = "op", const char* password = "pw") {
        ASSERT_EQ(call(cnf_ftp, {text(u"127.0.0.1"), text(to_u16(user)), text(to_u16(password)),
                                 integer(1), integer(port)})
                      .integer(),
                  0);
    }

    // The folder has to exist before a test writes into it or hands it to a server.
    TransferFunctionsTest() { std::filesystem::create_directories(ftp_folder()); }
};

TEST_F(TransferFunctionsTest, ConfigurationCodesAndDefaults) {
    // A server name of blanks gets the same code as one that is not text.
    EXPECT_EQ(call(cnf_ftp, {text(u"   ")}).integer(), -2);
    EXPECT_EQ(call(cnf_ftp, {integer(1)}).integer(), -2);
    EXPECT_EQ(call(cnf_ftp, {}).integer(), -1);
    // Six arguments are one more than configure() passes, and share the code of an empty list.
    EXPECT_EQ(call(cnf_ftp, std::vector<CMathValue>(6, text(u"x"))).integer(), -1);
    EXPECT_EQ(call(cnf_ftp, {text(u"host"), integer(3)}).integer(), -3);
    // An empty user is refused when given, whereas leaving the user out selects the anonymous
    // default checked below.
    EXPECT_EQ(call(cnf_ftp, {text(u"host"), text(u"")}).integer(), -3);
    // The blanks around the address are trimmed before it is stored, and the omitted arguments
    // take their defaults.
    EXPECT_EQ(call(cnf_ftp, {text(u" 127.0.0.1 ")}).integer(), 0);
    const CFtpSettings settings = BuiltinsRuntime().m_ftp.Settings();
    EXPECT_EQ(settings.server, u"127.0.0.1");
    EXPECT_EQ(settings.user, u"anonymous");
    EXPECT_EQ(settings.password, u"");
    EXPECT_EQ(settings.passive, 0);
    EXPECT_EQ(settings.port, 21);
}

TEST_F(TransferFunctionsTest, ArgumentCodesStartNothing) {
    struct CCase {
        const char* name;
        int number;
        std::vector<CMathValue> arguments;
        int expected;
    };
    // The codes follow the meaning of an argument, not its position: get takes the remote name
    // first and put takes it second, yet a bad remote name is -3 and a bad local name -4 in both.
    // A line end in a remote name must be refused because it ends an FTP command, so "a\r\nDELE b"
    // would send a DELETE of its own.
    const CCase cases[] = {
        {"get: unknown type", ftp_get, {text(u"a"), text(u"b"), integer(3)}, -5},
        {"get: one argument", ftp_get, {text(u"a")}, -1},
        {"get: empty remote", ftp_get, {text(u""), text(u"b")}, -3},
        {"get: empty local", ftp_get, {text(u"a"), text(u"")}, -4},
        {"get: remote with CR LF", ftp_get, {text(u"a\r\nDELE b"), text(u"b")}, -3},
        {"get: local with LF", ftp_get, {text(u"a"), text(u"b\n")}, -4},
        {"put: four arguments", ftp_put, {text(u"a"), text(u"b"), integer(0), integer(0)}, -1},
        {"put: remote with LF", ftp_put, {text(u"a"), text(u"b\nDELE c")}, -3},
        {"put: local with CR", ftp_put, {text(u"a\r"), text(u"b")}, -4},
        {"put: unknown type", ftp_put, {text(u"a"), text(u"b"), integer(13)}, -5},
        {"status: two arguments", ftp_status, {text(u"T"), text(u"T")}, -1},
        {"status: unknown tag", ftp_status, {text(u"Nothing")}, -2},
        {"status: a number", ftp_status, {integer(1)}, -2},
    };
    for (const CCase& c : cases)
        EXPECT_EQ(call(c.number, c.arguments).integer(), c.expected) << c.name;
    std::u16string seen;
    // A status of 0 shows that the refused calls neither started a worker nor left an outcome
    // behind.
    EXPECT_EQ(status(&seen), 0);
    EXPECT_EQ(seen, u"No FTP commands being executed.");
}

TEST_F(TransferFunctionsTest, BinaryDownloadWithReloadReportsProgressThenItsOutcomeOnce) {
    const std::string bytes = binary_bytes(24000);
    write_bytes(ftp_folder() / "data.bin", bytes);
    // 24000 bytes at 8192 a second take about three seconds, which leaves time for the second get
    // and for progress codes to be seen.
    CPythonFtpServer server(ftp_folder(), 8192);
    configure(server.port());
    ASSERT_EQ(call(ftp_get, {text(u"data.bin"), text(u"copy.bin"), integer(12)}).integer(), 0);
    // This must follow the first get directly: -9 is the answer while a transfer is still running.
    EXPECT_EQ(call(ftp_get, {text(u"data.bin"), text(u"other.bin"), integer(2)}).integer(), -9);
    std::u16string seen;
    std::vector<int> progress;
    EXPECT_EQ(outcome(seen, &progress), 1);
    EXPECT_EQ(seen, u"Transaction executed successfully.");
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(status(&seen), 0);
    EXPECT_EQ(seen, u"No FTP commands being executed.");
    EXPECT_EQ(read_bytes(app("copy.bin")), bytes);
    EXPECT_FALSE(std::filesystem::exists(app("other.bin")));
}

TEST_F(TransferFunctionsTest, UploadAsAnonymous) {
    write_bytes(app("up.bin"), binary_bytes(3000));
    CPythonFtpServer server(ftp_folder(), 0);
    // An empty password is accepted here, unlike an empty user.
    ASSERT_EQ(call(cnf_ftp, {text(u"127.0.0.1"), text(u"anonymous"), text(u""), integer(1),
                             integer(server.port())})
                  .integer(),
              0);
    ASSERT_EQ(call(ftp_put, {text(u"up.bin"), text(u"stored.bin"), integer(2)}).integer(), 0);
    std::u16string seen;
    EXPECT_EQ(outcome(seen), 1) << test_support::to_utf8(seen);
    EXPECT_EQ(read_bytes(ftp_folder() / "stored.bin"), binary_bytes(3000));
}

TEST_F(TransferFunctionsTest, RefusedTransfersEndWithMinusEightAndTheirText) {
    write_bytes(ftp_folder() / "data.bin", "new");
    write_bytes(app("old.bin"), "old");
    CPythonFtpServer server(ftp_folder(), 0);
    configure(server.port());
    // The fourth argument 0 forbids replacing old.bin. The call still returns 0, and the refusal
    // arrives later as the outcome.
    ASSERT_EQ(
        call(ftp_get, {text(u"data.bin"), text(u"old.bin"), integer(2), integer(0)}).integer(), 0);
    std::u16string seen;
    EXPECT_EQ(outcome(seen), -8);
    EXPECT_EQ(seen, u"Error: The file exists. [50].");
    EXPECT_EQ(read_bytes(app("old.bin")), "old");
    EXPECT_EQ(status(), 0) << "an outcome is reported once";

    ASSERT_EQ(call(ftp_get, {text(u"missing.bin"), text(u"m.bin"), integer(2)}).integer(), 0);
    EXPECT_EQ(outcome(seen), -8);
    // Searching backwards from position 0 tests for a prefix. The server's own wording after 550
    // is left open, and just the closing code is checked.
    EXPECT_EQ(seen.rfind(u"Error: 550 ", 0), 0u) << test_support::to_utf8(seen);
    EXPECT_NE(seen.find(u" [2EE3]."), std::u16string::npos);
    EXPECT_FALSE(std::filesystem::exists(app("m.bin")));

    configure(server.port(), "op", "wrong");
    // The capture has to exist before the transfer starts to hold what the transfer traces.
    test_support::TraceCapture trace;
    ASSERT_EQ(call(ftp_get, {text(u"data.bin"), text(u"n.bin"), integer(2)}).integer(), 0);
    EXPECT_EQ(outcome(seen), -8);
    EXPECT_EQ(seen, u"Error: The request to connect and log on to an FTP server failed. [2EEF].");
    EXPECT_TRUE(trace.holds(seen));
    EXPECT_FALSE(trace.holds(u"wrong")) << "the password is never traced";
}

TEST_F(TransferFunctionsTest, WorkerThatCannotStartLeavesAnOutcomeAndLaterTransfersStart) {
    write_bytes(ftp_folder() / "data.bin", "bytes");
    CPythonFtpServer server(ftp_folder(), 0);
    configure(server.port());
    CPelFtp::fail_next_worker_start_for_testing();
    // With no worker running, the get itself reports 1, and the outcome is ready for the first
    // status call without polling.
    EXPECT_EQ(call(ftp_get, {text(u"data.bin"), text(u"a.bin")}).integer(), 1);
    std::u16string seen;
    EXPECT_EQ(status(&seen), -8);
    EXPECT_EQ(seen.rfind(u"Error: The application could not start an asynchronous thread.", 0), 0u);
    // A failed start must not leave the client marked busy, or this call would return -9.
    ASSERT_EQ(call(ftp_get, {text(u"data.bin"), text(u"a.bin")}).integer(), 0);
    EXPECT_EQ(outcome(seen), 1);
    EXPECT_EQ(read_bytes(app("a.bin")), "bytes");
}

TEST_F(TransferFunctionsTest, WebGetFileResults) {
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
    CLoopbackHttpServer server({
        {"/ok", ok},
        {"/to-ftp", "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: "
                    "0\r\nConnection: close\r\n\r\n"},
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial"},
        {"/garbage", "hello there\r\n"},
    });
    // The result is 0 for a stored file, the HTTP status for an error answer such as 404, and a
    // negative code for the other failures.
    const auto get = [&](const std::string& url, const char16_t* local) {
        return call(web_get_file, {text(to_u16(url)), text(local)}).integer();
    };
    EXPECT_EQ(get(server.url("/missing"), u"missing.txt"), 404);
    EXPECT_FALSE(std::filesystem::exists(app("missing.txt")));
    EXPECT_EQ(get(server.url("/ok"), u"  got.txt "), 0);
    EXPECT_EQ(read_bytes(app("got.txt")), "hello");
    EXPECT_EQ(get("nota url", u"x.txt"), -2);
    EXPECT_EQ(get("file:///etc/hostname", u"x.txt"), -2);
    EXPECT_EQ(get(server.url("/to-ftp"), u"x.txt"), -4);
    EXPECT_EQ(get(server.url("/garbage"), u"x.txt"), -4) << "no status read";
    write_bytes(app("kept.txt"), "old");
    // The answer promises 1000 bytes and closes after 7. The existing file must survive, so a
    // download may not write over its target before the body is complete.
    EXPECT_EQ(get(server.url("/cut"), u"kept.txt"), -5);
    EXPECT_EQ(read_bytes(app("kept.txt")), "old");
    EXPECT_FALSE(std::filesystem::exists(app("x.txt")));
    // Downloads that failed above must not leave their partial files in the application folder.
    for (const auto& entry : std::filesystem::directory_iterator(tags.product.application_folder()))
        EXPECT_EQ(entry.path().filename().string().find(".download-"), std::string::npos)
            << entry.path();
    EXPECT_EQ(call(web_get_file, {text(to_u16(server.url("/ok")))}).integer(), -1);
    int closed_port = 0;
    {
        CLoopbackHttpServer gone({});
        closed_port = std::stoi(gone.url("").substr(17));
    }
    EXPECT_EQ(get("http://127.0.0.1:" + std::to_string(closed_port) + "/", u"x.txt"), -3);
}

TEST_F(TransferFunctionsTest, ServerHostNameIsFixed) {
    EXPECT_EQ(call(get_server_host_name, {}).text(), u"127.0.0.1");
}

} // namespace
