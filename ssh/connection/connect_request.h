#pragma once

// What a transport factory fixes for every connection it starts.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ssh/connection/known_hosts.h"
#include "ssh/auth/secret.h"

namespace korvane::ssh {

// Where the SSH agent is: the default (the socket named by SSH_AUTH_SOCK), a named
// socket path, or an address of a kind this platform cannot reach.
struct AgentAddress {
  enum class Kind : std::uint8_t { Default, NamedSocket, Other };
  Kind kind = Kind::Default;
  std::string path;  // NamedSocket
};

// The record the start-up registers once with the transport factories.
struct ConnectionContext {
  std::filesystem::path known_hosts_path;
  std::optional<std::filesystem::path> ssh_folder;
  AgentAddress agent;
  KnownHostsLock known_hosts_lock;
  std::shared_ptr<keychain::SecretSource> secrets;  // the saved secrets
  bool connect_flag = false;
};

struct ConnectRequest {
  std::filesystem::path known_hosts_path;
  std::optional<std::filesystem::path> ssh_folder;
  AgentAddress agent;
  KnownHostsLock known_hosts_lock;
  std::shared_ptr<keychain::SecretSource> secrets;  // the typed-secret cache in front of the saved secrets
  bool connect_flag = false;
};

ConnectRequest new_connect_request(const ConnectionContext& context, std::shared_ptr<TypedSecretCache> typed);

// The data folder's "known_hosts" with its lock, the user's ".ssh" folder when the
// home folder is known, the default agent.
ConnectionContext default_connection_context(const std::filesystem::path& data_folder,
                                             std::shared_ptr<keychain::SecretSource> saved_secrets);

}  // namespace korvane::ssh
