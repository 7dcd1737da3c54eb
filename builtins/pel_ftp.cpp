// The FTP client: its state under the lock, and the worker that runs one transfer over
// libcurl, turning libcurl's stages into the progress codes and its errors into the
// internet error codes and texts.
#include "builtins/pel_ftp.h"

#include "builtins/curl_library.h"
#include "builtins/internet_error_texts.h"
#include "foundation/trace.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <curl/curl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

// StartTransfer copies the names and settings into a job under lock_, marks the client busy and
// hands the job to a worker thread. The worker builds a URL, runs libcurl's blocking transfer and
// ends with Finish, after SetErrorText when it failed. libcurl's callbacks receive the job as
// their context: they report stages through SetProgress and let Stop end the transfer. GetStatus
// reads the shared state and turns a finished transfer back to idle. The job holds a plain pointer
// to its client, so the client must outlive the worker, which the destructor secures by joining
// it.
struct CFtpJob {
    std::u16string remote;
    std::string local; // native path
    int overwrite = 1;
    uint32_t transfer_flags = 0;
    int direction = CPelFtp::download;
    // A copy of its own, read by the worker without lock_; its destructor wipes the password when
    // the job is freed.
    CFtpSettings settings;
    CPelFtp* client = nullptr;
    // The server's last reply line, for the extended error.
    std::string last_reply;
    // Set by the server's first reply, so that a later data connection does not report stages 3, 4
    // and 5 again.
    bool connected = false;
};

namespace {

constexpr uint32_t transfer_type_ascii = 1;
constexpr uint32_t reload_flag = 0x80000000u;
constexpr long connect_timeout_seconds = 60;

// Used up by the next StartTransfer that reaches its thread start, so one call makes one start
// fail.
std::atomic<bool> fail_next_start{false};

// Takes the lowest four bits each round and puts their digit in front: 255 gives "F", then "FF".
// The loop body runs before the test, so that zero gives "0" and not an empty text.
std::u16string hexadecimal(uint32_t code) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string text;
    do {
        text.insert(text.begin(), digits[code & 0xF]);
        code >>= 4;
    } while (code != 0);
    return text;
}

// The remote name as a URL path: each segment escaped, an absolute name starting "%2F".
std::string remote_path(CURL* curl, const std::u16string& remote) {
    const std::string name = platform::utf16_to_utf8(remote);
    std::string path = "/";
    size_t start = 0;
    // The slash that opens a URL path only separates it from the host, and FTP takes the rest from
    // the login directory. The escaped slash makes it start at the root: "/pub/a b.txt" becomes
    // "/%2Fpub/a%20b.txt", while "pub/x" becomes "/pub/x".
    if (!name.empty() && name[0] == '/') {
        path += "%2F";
        start = 1;
    }
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        char* escaped = curl_easy_escape(curl, name.c_str() + start, static_cast<int>(end - start));
        if (escaped != nullptr) {
            path += escaped;
            // The escaped text belongs to libcurl's allocator and must go back through curl_free.
            curl_free(escaped);
        }
        if (end < name.size())
            path += '/';
        start = end + 1;
    }
    return path;
}

// The internet error code of a failed transfer.
uint32_t internet_error(CURLcode code) {
    // Failed writes and reads of the local file do not come here; run_transfer turns them into a
    // system error first.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return internet_error_name_not_resolved;
    case CURLE_OPERATION_TIMEDOUT:
        return internet_error_timeout;
    case CURLE_COULDNT_CONNECT:
        return internet_error_cannot_connect;
    case CURLE_LOGIN_DENIED:
        return internet_error_login_failure;
    case CURLE_URL_MALFORMAT:
        return internet_error_invalid_url;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return internet_error_unrecognized_scheme;
    case CURLE_ABORTED_BY_CALLBACK:
        return internet_error_operation_cancelled;
    case CURLE_PEER_FAILED_VERIFICATION:
        return internet_error_sec_cert_errors;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_USE_SSL_FAILED:
        return internet_error_security_channel;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
        return internet_error_connection_aborted;
    default:
        // The server refused a command: the extended error, whose text is its reply.
        return internet_error_extended;
    }
}

uint32_t system_error_of_errno(int error) {
    switch (error) {
    case ENOENT:
        return system_error_file_not_found;
    case EEXIST:
        return system_error_file_exists;
    case ENOSPC:
        return system_error_disk_full;
    default:
        return system_error_access_denied;
    }
}

// libcurl asks for a socket once it has an address, so the name is resolved by now and connecting
// comes next. The socket is closed on exec, so that programs started meanwhile do not inherit it.
// A failed call returns -1, which libcurl knows as a bad socket.
curl_socket_t open_socket(void* context, curlsocktype, curl_sockaddr* address) {
    auto* job = static_cast<CFtpJob*>(context);
    if (!job->connected) {
        job->client->SetProgress(3);
        job->client->SetProgress(4);
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// Runs for data connections as well as the control connection, so stages 6 and 7 can be followed
// by further replies of the same transfer.
int close_socket(void* context, curl_socket_t socket) {
    auto* job = static_cast<CFtpJob*>(context);
    job->client->SetProgress(6);
    const int closed = ::close(socket);
    job->client->SetProgress(7);
    return closed;
}

// Commands sent and replies received: the request and response stages.
int watch_dialogue(CURL*, curl_infotype type, char* data, size_t size, void* context) {
    auto* job = static_cast<CFtpJob*>(context);
    if (type == CURLINFO_HEADER_OUT) {
        job->client->SetProgress(8);
        job->client->SetProgress(9);
    } else if (type == CURLINFO_HEADER_IN) {
        // The first reply is the server's greeting, the first proof that the control connection
        // stands.
        if (!job->connected) {
            job->connected = true;
            job->client->SetProgress(5);
        }
        job->client->SetProgress(10);
        // The data is not null-terminated, so its size is given; the line end is then cut off, as
        // the text may be shown inside an error message.
        job->last_reply.assign(data, size);
        while (!job->last_reply.empty() &&
               (job->last_reply.back() == '\n' || job->last_reply.back() == '\r'))
            job->last_reply.pop_back();
        // FTP replies beginning with 1 are preliminary: "150 ..." gives 11, while "226 ..." gives
        // 12.
        job->client->SetProgress(size > 0 && data[0] == '1' ? 11 : 12);
    }
    return 0;
}

// A nonzero return makes libcurl give up with CURLE_ABORTED_BY_CALLBACK, which internet_error
// reports as a cancelled operation.
int keep_going(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<CFtpJob*>(context)->client->Stopping() ? 1 : 0;
}

// The comma makes the library ready before the handle is created. Cleaning up the handle can close
// the kept connection and so call close_socket, which needs the job; the job is freed only after
// run_transfer has returned.
struct CCurlHandle {
    CURL* handle = (EnsureCurlLibrary(), curl_easy_init());
    ~CCurlHandle() {
        if (handle != nullptr)
            curl_easy_cleanup(handle);
    }
};

struct CLocalFile {
    FILE* file = nullptr;
    ~CLocalFile() {
        if (file != nullptr)
            std::fclose(file);
    }
};

// Sets up the connection part of the transfer; false when the URL cannot be made.
bool prepare(CURL* curl, CFtpJob& job, std::string& url_text) {
    CURLU* url = curl_url();
    if (url == nullptr)
        return false;
    const std::string host = platform::utf16_to_utf8(job.settings.server);
    const std::string port = std::to_string(job.settings.port);
    const std::string path = remote_path(curl, job.remote);
    char* full = nullptr;
    // Setting the parts one by one leaves their checking to libcurl's URL parser, and the chain
    // stops at the first part refused. `full` then stays null, which curl_free accepts.
    const bool made = curl_url_set(url, CURLUPART_SCHEME, "ftp", 0) == CURLUE_OK &&
                      curl_url_set(url, CURLUPART_HOST, host.c_str(), 0) == CURLUE_OK &&
                      curl_url_set(url, CURLUPART_PORT, port.c_str(), 0) == CURLUE_OK &&
                      curl_url_set(url, CURLUPART_PATH, path.c_str(), 0) == CURLUE_OK &&
                      curl_url_get(url, CURLUPART_URL, &full, 0) == CURLUE_OK;
    if (made)
        url_text = full;
    curl_free(full);
    curl_url_cleanup(url);
    if (!made)
        return false;
    const std::string user = platform::utf16_to_utf8(job.settings.user);
    std::string password = platform::utf16_to_utf8(job.settings.password);
    curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    // libcurl keeps its own copy of an option's text, so this one can be wiped at once. The whole
    // capacity is wiped, not just the length in use.
    platform::secure_wipe(password.data(), password.capacity());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // Keeps libcurl from using signals for its timeouts, which would disturb the other threads of
    // the process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connect_timeout_seconds);
    // Less than one byte a second for 60 seconds ends the transfer as timed out. No limit is set
    // on the total time, so a slow but moving transfer may go on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, connect_timeout_seconds);
    // Passive mode is libcurl's default; "-" selects active mode with the machine's default
    // address.
    if (job.settings.passive == 0)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // The mask drops the reload bit. Type 1 alone is sent as text; 0 and 2 both go as binary.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT,
                     (job.transfer_flags & 0xFF) == transfer_type_ascii ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &job);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, close_socket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, &job);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watch_dialogue);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &job);
    // libcurl calls watch_dialogue only when verbose is on; without it stages 5 and 8 to 12 and
    // the last reply would be lost.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    // The progress function is called only with this set to 0; otherwise Stop could not interrupt
    // a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, keep_going);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &job);
    return true;
}

// One failure of the transfer: an internet error (with the server's last reply for the
// extended one) or a system error of the local file.
struct CTransferError {
    // Zero means no error; run_transfer's return value is taken from it.
    uint32_t code = 0;
    std::string reply;
};

// Runs the transfer; true on success, else `error` says why.
bool run_transfer(CFtpJob& job, CTransferError& error) {
    CCurlHandle curl;
    std::string url;
    if (curl.handle == nullptr || !prepare(curl.handle, job, url)) {
        error.code = internet_error_invalid_url;
        return false;
    }
    CLocalFile local;
    // A download is written beside its target and renamed only when complete, so a failed one
    // leaves an existing local file as it was.
    const std::string partial = job.local + ".ftp-part";
    if (job.direction == CPelFtp::download) {
        if (job.overwrite == 0 && platform::path_exists(platform::native_to_path(job.local))) {
            error.code = system_error_file_exists;
            return false;
        }
        local.file = std::fopen(partial.c_str(), "wb");
        if (local.file == nullptr) {
            error.code = system_error_of_errno(errno);
            return false;
        }
        // With no write function set, libcurl writes to this FILE itself; the upload's READDATA
        // works the same way.
        curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, local.file);
    } else {
        local.file = std::fopen(job.local.c_str(), "rb");
        if (local.file == nullptr) {
            error.code = system_error_of_errno(errno);
            return false;
        }
        curl_easy_setopt(curl.handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl.handle, CURLOPT_READDATA, local.file);
    }
    // Blocks until the transfer ends; the callbacks run on this same thread meanwhile.
    const CURLcode outcome = curl_easy_perform(curl.handle);
    if (job.direction == CPelFtp::download) {
        // Buffered data may reach the disk only here, so a full disk can show up as a failed close
        // after a successful transfer.
        const bool written = std::fclose(local.file) == 0;
        // Cleared so that CLocalFile does not close the file a second time.
        local.file = nullptr;
        if (outcome == CURLE_OK && !written) {
            error.code = system_error_of_errno(errno);
        } else if (outcome == CURLE_OK &&
                   !platform::rename_file(platform::native_to_path(partial),
                                          platform::native_to_path(job.local),
                                          job.overwrite != 0)) {
            error.code = system_error_file_exists;
        }
        if (outcome != CURLE_OK || error.code != 0)
            std::remove(partial.c_str());
    }
    if (outcome == CURLE_WRITE_ERROR || outcome == CURLE_READ_ERROR) {
        error.code = system_error_access_denied;
    } else if (outcome != CURLE_OK) {
        error.code = internet_error(outcome);
        error.reply = job.last_reply;
    }
    return error.code == 0;
}

} // namespace

CPelFtp::~CPelFtp() {
    Stop();
}

// Raises the flag, which keep_going sees at libcurl's next progress call, then waits for the
// worker. The flag is lowered after the join, or each later transfer would be cancelled at once.
void CPelFtp::Stop() {
    const std::lock_guard hold(worker_lock_);
    stopping_ = true;
    if (worker_.joinable())
        worker_.join();
    stopping_ = false;
}

int CPelFtp::Configure(std::u16string_view server, std::u16string_view user,
                       std::u16string_view password, int passive, int port) {
    const std::u16string_view trimmed = platform::trim_wide_space(server);
    if (trimmed.empty())
        return -2;
    if (user.empty())
        return -3;
    const std::lock_guard hold(lock_);
    settings_.server = trimmed;
    settings_.user = user;
    // Wiped before the assignment, which may free the old buffer with the password still in it.
    // The capacity counts char16_t units, hence the multiplication.
    platform::secure_wipe(settings_.password.data(),
                          settings_.password.capacity() * sizeof(char16_t));
    settings_.password = password;
    settings_.passive = passive;
    settings_.port = port;
    return 0;
}

CFtpSettings CPelFtp::Settings() const {
    const std::lock_guard hold(lock_);
    return settings_;
}

void CPelFtp::fail_next_worker_start_for_testing() {
    fail_next_start = true;
}

int CPelFtp::StartTransfer(std::u16string_view remote, std::u16string_view local, int overwrite,
                           int direction, int transfer_type) {
    auto job = std::make_unique<CFtpJob>();
    {
        const std::lock_guard hold(lock_);
        // Checked under the same hold of lock_ that sets busy below, so two callers cannot both
        // start. An outcome not yet read does not block a new transfer; it is replaced.
        if (state_ == state_busy)
            return -9;
        if (remote.empty())
            return -3;
        if (local.empty())
            return -4;
        const bool known = (transfer_type >= 0 && transfer_type <= 2) ||
                           (transfer_type >= 10 && transfer_type <= 12);
        if (!known)
            return -5;
        // Type 11 gives 1 with the reload bit, 0x80000001; type 2 stays 2.
        job->transfer_flags =
            static_cast<uint32_t>(transfer_type % 10) | (transfer_type >= 10 ? reload_flag : 0u);
        job->remote = remote;
        job->local = platform::resolve_path(local);
        job->overwrite = overwrite;
        job->direction = direction;
        job->settings = settings_;
        job->client = this;
        // Set before the thread exists, because SetProgress drops what arrives while the state is
        // not busy.
        state_ = state_busy;
        result_code_ = 2;
        status_text_ = FtpProgressText(2);
    }
    bool started = false;
    {
        const std::lock_guard hold(worker_lock_);
        // The worker before this one has set its outcome as its last step; joining it
        // waits only for its return.
        if (worker_.joinable())
            worker_.join();
        try {
            if (fail_next_start.exchange(false))
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            // The job is released only after the thread has started: if the constructor throws,
            // the unique_ptr still frees it. Once started, the worker may already have freed the
            // job, so it must not be touched here.
            worker_ = std::thread(FtpTransferThread, job.get());
            job.release();
            started = true;
        } catch (const std::system_error&) {
        }
    }
    if (started)
        return 0;
    // Done with -8, so that the outcome is reported once and later transfers start.
    SetErrorText(internet_error_async_thread_failed);
    // Comes after the error text, so that no GetStatus call can see -8 with the text of an earlier
    // stage.
    Finish(outcome_failure);
    return 1;
}

int CPelFtp::GetStatus(std::u16string& text) {
    const std::lock_guard hold(lock_);
    int code = 0;
    switch (state_) {
    case state_idle:
        status_text_ = u"No FTP commands being executed.";
        break;
    case state_busy:
        code = result_code_;
        break;
    case state_done:
        // The outcome is handed out by this call alone; the next one finds idle and returns 0. On
        // failure the text stays as SetErrorText left it.
        state_ = state_idle;
        if (result_code_ == outcome_success)
            status_text_ = u"Transaction executed successfully.";
        code = result_code_;
        break;
    default:
        status_text_ = u"Internal Error.";
        state_ = state_idle;
        result_code_ = 0;
        break;
    }
    text = status_text_;
    return code;
}

void CPelFtp::SetProgress(int code) {
    const char16_t* text = FtpProgressText(code);
    if (text == nullptr)
        return;
    const std::lock_guard hold(lock_);
    // Keeps a late stage from overwriting an outcome.
    if (state_ != state_busy)
        return;
    result_code_ = code;
    status_text_ = text;
}

void CPelFtp::Finish(int result_code) {
    const std::lock_guard hold(lock_);
    result_code_ = result_code;
    state_ = state_done;
}

void CPelFtp::SetErrorText(uint32_t code, std::u16string_view server_reply) {
    std::u16string text;
    bool traced = true;
    if (const char16_t* description = InternetErrorDescription(code)) {
        text = u"Error: " + std::u16string(description) + u" [" + hexadecimal(code) + u"].";
    } else if (code == internet_error_extended && !server_reply.empty()) {
        // Only the first 1025 characters of the reply are kept.
        text = u"Error: " + std::u16string(server_reply.substr(0, 1025)) + u" [" +
               hexadecimal(code) + u"].";
    } else if (const char16_t* message = SystemErrorMessage(code)) {
        text = u"Error: " + std::u16string(message) + u" [" + hexadecimal(code) + u"].";
        traced = false;
    } else {
        text = u"Error: Description not found [" + hexadecimal(code) + u"].";
    }
    {
        // A scope of its own, so that lock_ is released before RuntimeTrace is called.
        const std::lock_guard hold(lock_);
        status_text_ = text;
    }
    if (traced)
        RuntimeTrace(text);
}

const char16_t* FtpProgressText(int code) {
    static constexpr const char16_t* texts[] = {
        u"Resolving name.",       u"Name has been resolved.",
        u"Connecting to server.", u"Connected to server.",
        u"Closing connection.",   u"Connection closed.",
        u"Sending request.",      u"Request sent.",
        u"Receiving response.",   u"Intermediate response received.",
        u"Response received.",    u"Request has been completed."};
    // Code 2 reads entry 0 and code 13 entry 11, the last one.
    return code >= 2 && code <= 13 ? texts[code - 2] : nullptr;
}

// Owns the job from here, so it is freed on both ways out.
void FtpTransferThread(CFtpJob* job_pointer) {
    const std::unique_ptr<CFtpJob> job(job_pointer);
    CPelFtp& client = *job->client;
    CTransferError error;
    if (run_transfer(*job, error)) {
        client.SetProgress(13);
        client.Finish(CPelFtp::outcome_success);
        return;
    }
    client.SetErrorText(error.code, platform::utf8_to_utf16(error.reply));
    // The worker's last use of the client; from here a new transfer may start, and it joins this
    // thread first.
    client.Finish(CPelFtp::outcome_failure);
}
