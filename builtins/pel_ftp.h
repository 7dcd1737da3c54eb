// CPelFtp: the runtime's one FTP client, in the built-in library's room. CNFFTP stores its
// settings; FTPGET and FTPPUT start one transfer at a time on a worker thread and return
// at once; FTPSTATUS reads the progress code and text and reports an outcome once. The
// transfers go through libcurl: TLS when the server offers it (certificates and names
// checked), the user and password handed to libcurl's own options, never written into a
// URL or a trace. State, result code and status text are read and written under the
// client's lock (a leaf: nothing is traced or called while it is held). A transfer uses
// the settings of the moment it starts; CNFFTP during a transfer applies to the next.
//
//   CPelFtp& ftp = BuiltinsRuntime().m_ftp;
//   ftp.Configure(u"127.0.0.1", u"anonymous", u"", 1, 2121);
//   ftp.StartTransfer(u"remote.txt", u"/tmp/local.txt", 1, CPelFtp::download, 2);
#pragma once

#include "platform/secure_wipe.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

struct CFtpSettings {
    std::u16string server;
    std::u16string user;
    std::u16string password;
    int passive = 0;
    int port = 21;

    CFtpSettings() = default;
    CFtpSettings(const CFtpSettings&) = default;
    CFtpSettings& operator=(const CFtpSettings&) = default;
    ~CFtpSettings() {
        platform::secure_wipe(password.data(), password.capacity() * sizeof(char16_t));
    }
};

struct CFtpJob;

class CPelFtp {
public:
    static constexpr int state_idle = 0;
    static constexpr int state_busy = 1;
    static constexpr int state_done = 2;
    static constexpr int download = 0;
    static constexpr int upload = 1;
    // The outcome codes; the progress codes are 2 to 13.
    static constexpr int outcome_success = 1;
    static constexpr int outcome_failure = -8;

    CPelFtp() = default;
    // Stops a running transfer and waits for its worker.
    virtual ~CPelFtp();
    CPelFtp(const CPelFtp&) = delete;
    CPelFtp& operator=(const CPelFtp&) = delete;

    // Trims the server: -2 empty, -3 empty user; else stores the five settings, 0.
    int Configure(std::u16string_view server, std::u16string_view user,
                  std::u16string_view password, int passive, int port);
    CFtpSettings Settings() const;
    // 0 started; -9 a transfer runs; -3 empty remote name, -4 empty local name; -5 an
    // unknown transfer type (0, 1, 2 unspecified, ASCII, binary; 10, 11, 12 the same with
    // reload); 1 the worker could not start (the outcome -8 then waits with the error).
    int StartTransfer(std::u16string_view remote, std::u16string_view local, int overwrite,
                      int direction, int transfer_type);
    // The status code (progress 2 to 13 while busy; 1 or -8 once when done; 0 idle) and
    // its text.
    int GetStatus(std::u16string& text);
    // Sets the status text of an error code: the table's description, the server's last
    // reply for the extended error, the system's message, or "Description not found".
    void SetErrorText(uint32_t code, std::u16string_view server_reply = {});
    // Asks a running transfer to stop and waits for its worker (shut-down).
    void Stop();

    // For tests: the next worker fails to start, as when the system has no thread left.
    static void fail_next_worker_start_for_testing();

    // Called by the worker and libcurl's callbacks.
    void SetProgress(int code);
    void Finish(int result_code);
    bool Stopping() const { return stopping_; }

private:
    mutable std::mutex lock_;
    CFtpSettings settings_;
    int result_code_ = 0;
    int state_ = state_idle;
    std::u16string status_text_;
    // The worker's thread object, started and joined under a lock of its own, which is
    // never held together with lock_ and never taken by the worker.
    std::mutex worker_lock_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
};

// The worker of one transfer; frees the job when it ends.
void FtpTransferThread(CFtpJob* job);
// The status text of a progress code 2 to 13; null for any other.
const char16_t* FtpProgressText(int code);
