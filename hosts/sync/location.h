#pragma once

// The sync location as the settings keep it (JSON, "kind" first), the checks every WebDAV
// or S3 location passes, and the setup code's contents: a location with its login, so
// that another computer joins by pasting the code and typing the sync password. The login
// never stands in a location.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/secure.h"
#include "hosts/sync/outcomes.h"
#include "sync/sync_location.h"

namespace korvane::hosts::sync_worker {

nlohmann::ordered_json sync_location_json(const sync::SyncLocation& location);
// None for a JSON value that is not a location of a known kind.
std::optional<sync::SyncLocation> read_sync_location(const nlohmann::ordered_json& value);

// An absolute http or https URL with a host, parsed as a browser would.
bool is_http_url(std::string_view text);
// A plain http URL whose host is not this machine: a login sent there crosses a network
// in the clear.
bool login_travels_in_clear(std::string_view url);

struct CheckedLocation {
  sync::SyncLocation location;
  base::SecretString login;
};
// Trimmed and checked as the set-up dialogs do; none when any check refuses.
std::optional<CheckedLocation> make_webdav_location(std::string_view url, std::string_view username,
                                                    base::SecretString password);
std::optional<CheckedLocation> make_s3_location(std::string_view endpoint, std::string_view region,
                                                std::string_view bucket, std::string_view prefix,
                                                std::string_view access_key, const base::SecretString& secret,
                                                bool path_style);

// The compact {"location", "login"} text a setup code seals.
base::SecretString code_in_json(const sync::SyncLocation& location, std::string_view login);
std::expected<CheckedLocation, SyncError> read_setup_code(std::string_view code, std::string_view password);

}  // namespace korvane::hosts::sync_worker
