// The HTTP download of WEBGETFILE over libcurl.
#include "builtins/http_download.h"

#include "builtins/curl_library.h"
#include "platform/file_system.h"
#include "platform/text.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>

namespace {

// Seconds, used both for the connection phase and for a stall, not as a cap on the whole transfer.
// It is a long because curl_easy_setopt is variadic and reads these options as long.
constexpr long transfer_timeout_seconds = 60;

// The URL is one libcurl can parse, of the scheme http or https.
bool is_http_url(const std::string& url) {
    CURLU* parsed = curl_url();
    if (parsed == nullptr)
        return false;
    // With no flags libcurl does not guess a missing scheme, so "host/a.txt" is refused here and
    // Download answers -2.
    bool good = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    // Both start as null because curl_free accepts null, which lets the cleanup below run even
    // when parsing failed.
    char* scheme = nullptr;
    char* host = nullptr;
    if (good)
        good = curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
               curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (good) {
        const std::string name =
            platform::utf16_to_utf8(platform::lower_copy(platform::utf8_to_utf16(scheme)));
        good = (name == "http" || name == "https") && host != nullptr && host[0] != 0;
    }
    curl_free(scheme);
    curl_free(host);
    curl_url_cleanup(parsed);
    return good;
}

// Lent to libcurl as the callback's context. It owns neither pointer, and must stay alive until
// curl_easy_perform returns.
struct CBodyWriter {
    CURL* curl = nullptr;
    FILE* file = nullptr;
    bool write_failed = false;
};

// Writes the body of a response of status 200 to 299 only.
size_t write_body(char* data, size_t size, size_t count, void* context) {
    auto* writer = static_cast<CBodyWriter*>(context);
    long status = 0;
    curl_easy_getinfo(writer->curl, CURLINFO_RESPONSE_CODE, &status);
    // Claiming the bytes as consumed keeps the transfer going: a 404 with a 500-byte page returns
    // 500, leaves the file empty, and Download can still report 404.
    if (status < 200 || status > 299)
        return size * count;
    if (std::fwrite(data, size, count, writer->file) != count) {
        writer->write_failed = true;
        // A count other than the one offered makes libcurl abort the transfer.
        return 0;
    }
    return size * count;
}

} // namespace

// Clearing the path makes a second call harmless, and a call after a successful rename removes
// nothing.
void CHttpDownload::Close() {
    if (!partial_path_.empty())
        ::unlink(partial_path_.c_str());
    partial_path_.clear();
}

int CHttpDownload::Download(std::u16string_view url, std::u16string_view local_path) {
    EnsureCurlLibrary();
    const std::string url_text = platform::utf16_to_utf8(url);
    if (!is_http_url(url_text))
        return -2;
    // The temporary name extends the resolved target, so both lie in one directory and the final
    // rename need not cross file systems.
    const std::string target = platform::resolve_path(local_path);
    std::random_device seed;
    partial_path_ = target + ".download-" + std::to_string(seed());
    // O_EXCL refuses a name that already exists, so another file is not overwritten if the random
    // suffix collides.
    const int descriptor =
        ::open(partial_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Nothing was created here, so the path is forgotten without an unlink that could delete
        // someone else's file.
        partial_path_.clear();
        return -5;
    }
    CBodyWriter writer;
    writer.file = ::fdopen(descriptor, "wb");
    CURL* curl = curl_easy_init();
    if (writer.file == nullptr || curl == nullptr) {
        // After a successful fdopen the stream owns the descriptor, so exactly one of the two
        // closes runs.
        if (writer.file != nullptr)
            std::fclose(writer.file);
        else
            ::close(descriptor);
        if (curl != nullptr)
            curl_easy_cleanup(curl);
        Close();
        return -4;
    }
    writer.curl = curl;
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, transfer_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, transfer_timeout_seconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &writer);
    const CURLcode outcome = curl_easy_perform(curl);
    long status = 0;
    // Must be read before the handle is cleaned up; it stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    // Closing flushes buffered data, so a full disk may show only here. It has to precede the
    // rename.
    const bool closed = std::fclose(writer.file) == 0;
    int result = 0;
    if (status == 0) {
        const bool no_connection = outcome == CURLE_COULDNT_CONNECT ||
                                   outcome == CURLE_COULDNT_RESOLVE_HOST ||
                                   outcome == CURLE_COULDNT_RESOLVE_PROXY;
        result = no_connection ? -3 : -4;
    } else if (status < 200 || status > 299) {
        // A redirect that was not followed (another scheme, too many) is a failed request.
        result = outcome == CURLE_OK ? static_cast<int>(status) : -4;
    } else if (outcome != CURLE_OK || writer.write_failed || !closed) {
        // The status was good but the body is incomplete, for instance after a stall midway, so
        // the target is not replaced.
        result = -5;
    } else if (!platform::rename_file(platform::native_to_path(partial_path_),
                                      platform::native_to_path(target), true)) {
        result = -5;
    } else {
        // The temporary name is gone after the rename; clearing it leaves Close with nothing to
        // unlink.
        partial_path_.clear();
    }
    Close();
    return result;
}
