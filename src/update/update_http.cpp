/*
 * Sets up a libcurl handle for one update request and translates a failed transfer into an
 * UpdateError. The caller's error buffer links the two halves: libcurl writes its detail there
 * during the transfer, and network_error_reason reads it afterwards.
 */
#include "update/update_http.h"

#include "https/https_request.h"

namespace korvane::update {

std::expected<CurlPtr, UpdateError> update_http_client(const UpdateSource& source, const std::string& url,
                                                       char* error) {
  // Runs once per process, and its result is kept: after a failed start every later call reports
  // the Network error.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  CurlPtr curl(initialised ? curl_easy_init() : nullptr);
  if (!curl) return std::unexpected(UpdateError::of(UpdateError::Kind::Network, "the HTTP client could not start"));
  CURL* c = curl.get();
  static const std::string agent = https::user_agent("linux");
  // Emptied first, so that a failure for which libcurl writes no detail falls back to the general
  // text of the code.
  error[0] = '\0';
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  https::apply_https_checks(c, source.ca_file, agent, source.time_limit, std::chrono::seconds(0));
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // Slower than a byte a second for the whole limit: the answer or the body has stalled.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // With the default of 30 seconds, a transfer below one byte a second for that long ends in
  // CURLE_OPERATION_TIMEDOUT.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(source.time_limit.count()));
  // libcurl reads https_proxy and no_proxy itself; an empty proxy turns them off.
  if (!source.use_system_proxy) curl_easy_setopt(c, CURLOPT_PROXY, "");
  return curl;
}

std::string network_error_reason(CURL* curl, CURLcode code, const char* error) {
  if (code == CURLE_OPERATION_TIMEDOUT) return update_text("update.feed.timed_out");
  long os_errno = 0;
  // Zero means that no system call failed, so the reason has to come from libcurl.
  if (curl && curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK && os_errno != 0)
    return os_error_text(static_cast<int>(os_errno));
  return error && error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
}

UpdateError request_error(CURL* curl, CURLcode code, const char* error, bool body_started) {
  if (body_started && code == CURLE_OPERATION_TIMEDOUT) return UpdateError::of(UpdateError::Kind::Stalled);
  return UpdateError::of(UpdateError::Kind::Network, network_error_reason(curl, code, error));
}

}  // namespace korvane::update
