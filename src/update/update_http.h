#pragma once

// The HTTP client of the update server, one per request: https only (redirects too), the
// program's user agent, a connect limit and a per-read limit of the source's time (a read
// that gets no byte for that long fails), no overall limit, and the proxy of https_proxy
// and no_proxy unless the source turns proxies off.

#include <curl/curl.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "update/update_error.h"
#include "web/curl_handle.h"

namespace korvane::update {

struct UpdateSource {
  // Every "{channel}" becomes "stable" or "beta".
  std::string feed_template;
  std::chrono::seconds time_limit{30};
  bool use_system_proxy = true;
  // Certificates to trust instead of the system's (tests with their own authority).
  std::optional<std::filesystem::path> ca_file;
};

using web::CurlPtr;

// The handle with every option above set, for `url`; its error buffer is `error`
// (CURL_ERROR_SIZE bytes, which must outlive the request).
std::expected<CurlPtr, UpdateError> update_http_client(const UpdateSource& source, const std::string& url, char* error);

// The reason of a failed request: "the connection timed out" for a time-out, else the
// innermost cause (the system's message where there is one).
std::string network_error_reason(CURL* curl, CURLcode code, const char* error);

// A failed request: before any answer, Network with its reason; while reading the body,
// Stalled for a time-out and Network otherwise.
UpdateError request_error(CURL* curl, CURLcode code, const char* error, bool body_started);

}  // namespace korvane::update
