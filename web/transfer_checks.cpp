/*
 * Puts the settings of a TransferChecks on an easy handle, before the caller adds its own and
 * performs the request.
 */
#include "web/transfer_checks.h"

#include <curl/curl.h>

#include "base/ip_text.h"

namespace korvane::web {

void apply_transfer_checks(CURL* c, const TransferChecks& checks) {
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, checks.schemes);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, checks.schemes);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (checks.ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, checks.ca_file->c_str());
  // A limit of 0 here leaves libcurl's default connect timeout in force, not an endless wait.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(checks.connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(checks.overall_limit.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // libcurl copies the strings it is given.
  curl_easy_setopt(c, CURLOPT_USERAGENT, checks.user_agent.c_str());
  // This list replaces the environment's no_proxy for the handle; unset, the environment's stays
  // in force.
  if (checks.this_machine_direct) curl_easy_setopt(c, CURLOPT_NOPROXY, base::no_proxy_hosts().c_str());
}

}  // namespace korvane::web
