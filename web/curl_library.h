#pragma once

// libcurl is opened by the first call of one of its functions (curl_library.cpp). This opens it
// ahead of that, on the caller's thread, so that a later first call made on a thread that must
// not wait (the UI's, reading a URL) finds it open. False when it cannot be opened.

namespace korvane::web {

bool open_curl();

// What a call that found no library says of itself (curl_easy_strerror, curl_url_strerror).
inline constexpr const char* kCurlNotLoaded = "libcurl could not be loaded";

}  // namespace korvane::web
