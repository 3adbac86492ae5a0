#pragma once

// libcurl is opened by the first call of one of its functions (curl_library.cpp). This opens it
// ahead of that, on the caller's thread, so that a later first call made on a thread that must
// not wait (the UI's, reading a URL) finds it open. False when it cannot be opened.

namespace korvane::web {

bool open_curl();

}  // namespace korvane::web
