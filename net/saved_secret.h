#pragma once

// Reading saved secrets from a connection without blocking its runtime.

#include <asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>

#include "base/secure.h"
#include "keychain/secret_id.h"

namespace korvane::net {

class ConnectionTask;

// Reads a secret on a blocking worker: the text, or nothing when it is missing,
// empty or the read fails (also when the connection is cancelled meanwhile).
asio::awaitable<std::optional<base::SecretString>> load_saved_secret(ConnectionTask& task,
                                                                     std::shared_ptr<keychain::SecretSource> source,
                                                                     const keychain::SecretId& id);

}  // namespace korvane::net
