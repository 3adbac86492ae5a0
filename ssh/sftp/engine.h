#pragma once

// A worker's current SFTP client behind a fair read/write lock, the release of a
// client whose connection was lost, and the rule that tells a lost connection.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <utility>

#include "base/async_rw_lock.h"
#include "base/watch.h"
#include "ssh/error.h"
#include "ssh/sftp/client.h"
#include "ssh/sftp/edit_litter.h"
#include "ssh/sftp/events.h"

namespace korvane::ssh::sftp {

struct SftpEngine {
  explicit SftpEngine(SftpEvents e) : events(std::move(e)) {}
  // Under `lock`'s write guard: every change of the client goes through here, so that
  // whoever watches `client_changes` wakes for it.
  void set_client(std::optional<SharedClient> next) {
    client = std::move(next);
    client_changes.set(client_changes.get() + 1);
  }

  base::AsyncRwLock lock;
  std::optional<SharedClient> client;  // guarded by `lock`; changed by set_client
  base::WatchSender<std::uint64_t> client_changes{0};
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
