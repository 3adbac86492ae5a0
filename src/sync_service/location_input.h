#pragma once

// A WebDAV or S3 location and its login from the texts a user typed, or the first check
// they fail. Nothing is reached: these only read the texts. No Qt.

#include <cstdint>
#include <expected>
#include <string_view>

#include "base/secure.h"
#include "sync/sync_location.h"

namespace korvane::sync_service {

enum class LocationInputError : std::uint8_t {
  AddressInvalid,
  UsernameMissing,
  PasswordMissing,
  EndpointInvalid,
  BucketInvalid,
  AccessKeyMissing,
  SecretKeyMissing,
};

struct LocationInput {
  sync::SyncLocation location;
  base::SecretString login;
};

// The address and username trimmed; the password exactly as typed.
std::expected<LocationInput, LocationInputError> make_webdav_location(std::string_view address,
                                                                      std::string_view username,
                                                                      const base::SecretString& password);
// Every text trimmed; the prefix without leading and trailing "/".
std::expected<LocationInput, LocationInputError> make_s3_location(std::string_view endpoint, std::string_view region,
                                                                  std::string_view bucket, std::string_view prefix,
                                                                  std::string_view access_key,
                                                                  const base::SecretString& secret_key,
                                                                  bool path_style);

}  // namespace korvane::sync_service
