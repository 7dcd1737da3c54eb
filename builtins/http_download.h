// CHttpDownload: the download of WEBGETFILE, one file over HTTP or HTTPS through libcurl,
// made for one call. Only http and https are followed, for the URL and for redirects;
// certificates and names are checked; the connection and a stalled transfer time out
// after 60 seconds. The body goes to a temporary file beside the target, renamed over it
// on success, so a failed download leaves the old file as it was.
//
//   CHttpDownload download;
//   int code = download.Download(u"http://127.0.0.1:8080/a.txt", u"/tmp/a.txt");
#pragma once

#include <string>
#include <string_view>

class CHttpDownload {
public:
    // 0 downloaded; -2 the URL cannot be parsed or is not http or https; -3 no connection to
    // the server; -4 the request failed (a redirect elsewhere than http or https, no status
    // read); -5 the local file cannot be written, or the body was cut; any other value the
    // server's status outside 200 to 299 (nothing written then).
    int Download(std::u16string_view url, std::u16string_view local_path);
    // Drops the temporary file of a download that did not finish.
    void Close();

private:
    std::string partial_path_;
};
