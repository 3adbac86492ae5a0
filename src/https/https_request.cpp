#include "https/https_request.h"

#include <curl/curl.h>

#include "build_info/build_info.h"

namespace korvane::https {

std::string user_agent(std::string_view system) {
  return "Korvane/" + std::string(build_info().version) + " (" + std::string(system) + "; " + kBuildArch + ")";
}

void apply_https_checks(CURL* c, const std::optional<std::filesystem::path>& ca_file,
                        std::chrono::seconds connect_limit, std::chrono::seconds overall_limit) {
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connect_limit.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(overall_limit.count()));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace korvane::https
