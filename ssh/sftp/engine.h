#pragma once

// A worker's current SFTP client behind a fair read/write lock, the release of a
// client whose connection was lost, and the rule that tells a lost connection.

#include <asio/awaitable.hpp>

#include <optional>

#include "base/async_rw_lock.h"
#include "ssh/error.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/edit_litter.h"
#include "ssh/sftp/events.h"

namespace korvane::ssh::sftp {

struct SftpEngine {
  explicit SftpEngine(SftpEvents e) : events(std::move(e)) {}
  base::AsyncRwLock lock;
  std::optional<SharedClient> client;  // guarded by `lock`
  SftpEvents events;
  EditLitter litter;  // of the saves of every client this worker had
};

asio::awaitable<std::optional<SharedClient>> current_client(SftpEngine& engine);
asio::awaitable<void> install_client(SftpEngine& engine, SharedClient client);
// Takes `client` out when it is still the current one (the same object) and sends
// Dropped; otherwise changes nothing and sends nothing.
asio::awaitable<void> release_client(SftpEngine& engine, const SharedClient& client);

// Whether any error of the chain means that the connection is gone.
bool is_connection_lost(const Error& error);

}  // namespace korvane::ssh::sftp
