/*
 * Derives the long-lived context from the data folder, and from that context the request for a
 * connection.
 */
#include "ssh/connection/connect_request.h"

#include <cstdlib>

namespace korvane::ssh {

ConnectRequest new_connect_request(const ConnectionContext& context, std::shared_ptr<TypedSecretCache> typed) {
  ConnectRequest r;
  r.known_hosts_path = context.known_hosts_path;
  r.ssh_folder = context.ssh_folder;
  r.agent = context.agent;
  r.known_hosts_lock = context.known_hosts_lock;
  // Without a cache from the caller the request gets a fresh one, so typed secrets are shared only
  // between requests given the same cache.
  if (!typed) typed = std::make_shared<TypedSecretCache>();
  r.secrets = std::make_shared<CacheFirstSource>(std::move(typed), context.secrets);
  r.connect_flag = context.connect_flag;
  return r;
}

ConnectionContext default_connection_context(const std::filesystem::path& data_folder,
                                             std::shared_ptr<keychain::SecretSource> saved_secrets) {
  ConnectionContext c;
  c.known_hosts_path = data_folder / "known_hosts";
  c.known_hosts_lock = known_hosts_lock(c.known_hosts_path);
  // An unset or empty HOME leaves the folder without a value, instead of a relative ".ssh" under
  // the working directory.
  if (const char* home = std::getenv("HOME"); home && *home) c.ssh_folder = std::filesystem::path(home) / ".ssh";
  c.secrets = std::move(saved_secrets);
  return c;
}

}  // namespace korvane::ssh
