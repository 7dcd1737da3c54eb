// libcurl's process-wide set-up, done once before the first transfer of FTP or HTTP
// (libcurl's own implicit set-up in curl_easy_init is not safe on every build when two
// threads make the first handles at once).
//
//   EnsureCurlLibrary();
//   CURL* handle = curl_easy_init();
#pragma once

#include <curl/curl.h>

#include <mutex>

inline void EnsureCurlLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
