#include "sync_service/location_input.h"

#include <curl/curl.h>

#include <memory>
#include <string>

#include "base/unicode.h"

namespace korvane::sync_service {
namespace {

struct UrlFree {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl_free(text); }
};

std::string part_of(CURLU* url, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(url, part, &raw, 0) != CURLUE_OK || !raw) return {};
  std::unique_ptr<char, TextFree> text(raw);
  return text.get();
}

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

}  // namespace

bool is_http_url(std::string_view text) {
  if (text.empty()) return false;
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url) return false;
  const std::string zero_ended(text);
  if (curl_url_set(url.get(), CURLUPART_URL, zero_ended.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return false;
  const std::string scheme = part_of(url.get(), CURLUPART_SCHEME);
  return (scheme == "http" || scheme == "https") && !part_of(url.get(), CURLUPART_HOST).empty();
}

std::expected<LocationInput, LocationInputError> make_webdav_location(std::string_view address,
                                                                      std::string_view username,
                                                                      const base::SecretString& password) {
  const std::string url = trimmed(address);
  const std::string user = trimmed(username);
  if (!is_http_url(url)) return std::unexpected(LocationInputError::AddressInvalid);
  if (user.empty()) return std::unexpected(LocationInputError::UsernameMissing);
  if (password.empty()) return std::unexpected(LocationInputError::PasswordMissing);
  return LocationInput{sync::location::WebDav{url, user}, password};
}

std::expected<LocationInput, LocationInputError> make_s3_location(std::string_view endpoint, std::string_view region,
                                                                  std::string_view bucket, std::string_view prefix,
                                                                  std::string_view access_key,
                                                                  const base::SecretString& secret_key,
                                                                  bool path_style) {
  sync::location::S3 s3{trimmed(endpoint), trimmed(region), trimmed(bucket),
                        trimmed(prefix),   path_style,      trimmed(access_key)};
  const std::string_view secret = base::trim_unicode_white(secret_key.view());
  if (!is_http_url(s3.endpoint)) return std::unexpected(LocationInputError::EndpointInvalid);
  if (s3.bucket.empty() || s3.bucket.find_first_of(" /\\") != std::string::npos)
    return std::unexpected(LocationInputError::BucketInvalid);
  if (s3.access_key.empty()) return std::unexpected(LocationInputError::AccessKeyMissing);
  if (secret.empty()) return std::unexpected(LocationInputError::SecretKeyMissing);
  const auto first = s3.prefix.find_first_not_of('/');
  s3.prefix =
      first == std::string::npos ? std::string() : s3.prefix.substr(first, s3.prefix.find_last_not_of('/') - first + 1);
  return LocationInput{std::move(s3), base::SecretString(secret)};
}

}  // namespace korvane::sync_service
