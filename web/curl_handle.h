#pragma once

// An easy handle that cleans itself up, for the requests that own one for a call.

#include <curl/curl.h>

#include <memory>

namespace korvane::web {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

}  // namespace korvane::web
