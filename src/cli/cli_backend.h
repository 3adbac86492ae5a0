#pragma once

// What the command-line server reaches connections and secrets through. The workspace
// gives the running server one when it is built, and replaces it under the server's lock;
// the server's threads call it. The companion's remote commands and transfers join it
// with their requests.

#include <expected>
#include <string>

#include "keychain/secret_id.h"

namespace korvane::cli {

class CliBackend {
 public:
  virtual ~CliBackend() = default;
  // Whether a secret is saved under the key. The secret itself never leaves the backend.
  virtual std::expected<bool, std::string> has_saved_secret(const keychain::SecretId& key) = 0;
};

}  // namespace korvane::cli
