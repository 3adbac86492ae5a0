/*
 * Builds a location and its login from typed fields by trimming, checking and then assembling.
 * Checks run in a fixed order and stop at the first failure, so a caller gets one error even when
 * several fields are wrong.
 */
#include "sync_service/location_input.h"

#include <memory>
#include <string>

#include "base/unicode.h"
#include "hosts/sync/location.h"

namespace korvane::sync_service {
namespace {

std::string trimmed(std::string_view text) {
  return std::string(base::trim_unicode_white(text));
}

}  // namespace

std::expected<LocationInput, LocationInputError> make_webdav_location(std::string_view address,
                                                                      std::string_view username,
                                                                      const base::SecretString& password) {
  const std::string url = trimmed(address);
  const std::string user = trimmed(username);
  if (!hosts::sync_worker::is_http_url(url)) return std::unexpected(LocationInputError::AddressInvalid);
  if (user.empty()) return std::unexpected(LocationInputError::UsernameMissing);
  // The password is tested untrimmed, so one made only of spaces passes and is kept as it is.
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
  // Unlike a WebDAV password, the secret key is trimmed. This is a view into `secret_key`, copied
  // into a new `SecretString` only once all checks pass.
  const std::string_view secret = base::trim_unicode_white(secret_key.view());
  if (!hosts::sync_worker::is_http_url(s3.endpoint)) return std::unexpected(LocationInputError::EndpointInvalid);
  if (s3.bucket.empty() || s3.bucket.find_first_of(" /\\") != std::string::npos)
    return std::unexpected(LocationInputError::BucketInvalid);
  if (s3.access_key.empty()) return std::unexpected(LocationInputError::AccessKeyMissing);
  if (secret.empty()) return std::unexpected(LocationInputError::SecretKeyMissing);
  // Only the outer slashes go: "/a/b//" has its first other character at 1 and its last at 3, so
  // three characters are kept, "a/b". A prefix of slashes alone becomes empty; without that case
  // `substr` would throw on `npos`.
  const auto first = s3.prefix.find_first_not_of('/');
  s3.prefix =
      first == std::string::npos ? std::string() : s3.prefix.substr(first, s3.prefix.find_last_not_of('/') - first + 1);
  return LocationInput{std::move(s3), base::SecretString(secret)};
}

}  // namespace korvane::sync_service
