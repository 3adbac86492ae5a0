#pragma once

#include <optional>

#include "base/secure.h"
#include "keychain/secret_id.h"

namespace korvane::hosts {

// One change of a saved secret that the store runs off the UI thread: a write when it
// carries a value, else a delete.
struct SecretJob {
  keychain::SecretId id;
  std::optional<base::SecretString> value;
};

}  // namespace korvane::hosts
