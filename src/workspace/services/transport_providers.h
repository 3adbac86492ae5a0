#pragma once

// One shared provider per kind of connection, made once by the bootstrap: each turns a
// connection's settings into the factory that a terminal makes its runs from, so that a
// reconnect makes a fresh run from the same factory.

#include <filesystem>
#include <memory>
#include <vector>

#include "hosts/target/connection_target.h"
#include "keychain/credential_store.h"
#include "ssh/auth/secret.h"
#include "ssh/connection/connect_plan.h"
#include "ssh/connection/connect_request.h"
#include "terminal/local_pty.h"
#include "terminal/transport.h"
#include "workspace/services/forward_provider.h"

namespace korvane::workspace {

class SshTransportProvider {
 public:
  explicit SshTransportProvider(ssh::ConnectionContext context) : context_(std::move(context)) {}
  // `login_lines` are typed after each login.
  std::shared_ptr<terminal::TransportFactory> factory_for(ssh::ConnectPlan plan,
                                                          std::shared_ptr<ssh::TypedSecretCache> typed,
                                                          std::vector<std::string> login_lines = {}) const;
  const ssh::ConnectionContext& context() const { return context_; }

 private:
  ssh::ConnectionContext context_;
};

class LocalShellTransportProvider {
 public:
  std::shared_ptr<terminal::TransportFactory> factory_for(terminal::LocalShellLaunch launch) const;
};

// Telnet terminals: the host's route, automatic login and login rules, with the same
// connection context as SSH (a jump host's key, a proxy's password, saved secrets).
class TelnetTransportProvider {
 public:
  explicit TelnetTransportProvider(ssh::ConnectionContext context) : context_(std::move(context)) {}
  std::shared_ptr<terminal::TransportFactory> factory_for(const hosts::TelnetTarget& target,
                                                          const std::vector<keychain::SecretId>& rule_secrets) const;

 private:
  ssh::ConnectionContext context_;
};

class SerialTransportProvider {
 public:
  std::shared_ptr<terminal::TransportFactory> factory_for(hosts::SerialTarget target) const;
};

struct TransportProviders {
  std::shared_ptr<const SshTransportProvider> ssh;
  std::shared_ptr<const LocalShellTransportProvider> local_shell;
  std::shared_ptr<const TelnetTransportProvider> telnet;
  std::shared_ptr<const SerialTransportProvider> serial;
  std::shared_ptr<const ForwardTransportProvider> forward;
};

// The factory of a saved host's terminal by its protocol: SSH, telnet or serial.
// `typed` keeps what the user types for an SSH terminal (passwords, passphrases).
std::shared_ptr<terminal::TransportFactory> host_transport_factory(const TransportProviders& providers,
                                                                   const hosts::HostData& data, const hosts::Host& host,
                                                                   std::shared_ptr<ssh::TypedSecretCache> typed);

// The connection context of this data folder ("known_hosts", the user's ".ssh", the
// default agent, the saved secrets) and the providers built on it.
TransportProviders bootstrap_transport_providers(const std::filesystem::path& data_dir,
                                                 std::shared_ptr<keychain::SecretSource> saved_secrets);

}  // namespace korvane::workspace
