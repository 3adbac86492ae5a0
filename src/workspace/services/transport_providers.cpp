/*
 * Turns saved hosts and ready-made launch settings into the transport factories that terminals
 * start from. The bootstrap makes one connection context for the SSH provider and hands that same
 * context to the telnet and forward providers, so it fixes the order in which they are built. For
 * a saved host, the target worked out from the host's data decides which provider gets the call; a
 * local shell has no saved host and is asked for directly.
 */
#include "workspace/services/transport_providers.h"

#include "hosts/model/host_rules.h"
#include "serial/transport.h"
#include "ssh/route/route.h"
#include "ssh_terminal/describe.h"
#include "ssh_terminal/worker.h"
#include "telnet/transport.h"

namespace korvane::workspace {

std::shared_ptr<terminal::TransportFactory> SshTransportProvider::factory_for(
    ssh::ConnectPlan plan, std::shared_ptr<ssh::TypedSecretCache> typed, std::vector<std::string> login_lines) const {
  // Each factory gets a connect request of its own, made from the context that this provider keeps
  // for its whole life.
  return std::make_shared<ssh_terminal::SshTransportFactory>(ssh::new_connect_request(context_, std::move(typed)),
                                                             std::move(plan), std::move(login_lines));
}

std::shared_ptr<terminal::TransportFactory> LocalShellTransportProvider::factory_for(
    terminal::LocalShellLaunch launch) const {
  return std::make_shared<terminal::LocalShellFactory>(std::move(launch));
}

std::shared_ptr<terminal::TransportFactory> TelnetTransportProvider::factory_for(
    const hosts::TelnetTarget& target, const std::vector<keychain::SecretId>& rule_secrets) const {
  // Telnet takes the secrets, the connect flag and the jump step from the shared context, and
  // words its network failures with the same function as the SSH terminals.
  telnet::TelnetContext context{context_.secrets, context_.connect_flag, ssh::lend_jump_step(context_),
                                ssh_terminal::describe_net_failure};
  return std::make_shared<telnet::TelnetTransport>(
      telnet::telnet_settings_of(target, rule_secrets, std::move(context)));
}

std::shared_ptr<terminal::TransportFactory> SerialTransportProvider::factory_for(hosts::SerialTarget target) const {
  return std::make_shared<serial::SerialTransportFactory>(std::move(target));
}

std::shared_ptr<terminal::TransportFactory> host_transport_factory(const TransportProviders& providers,
                                                                   const hosts::HostData& data, const hosts::Host& host,
                                                                   std::shared_ptr<ssh::TypedSecretCache> typed) {
  hosts::ConnectionTarget target = hosts::connection_target_of(data, host);
  // `telnet` and `serial` point into `target`, which must therefore outlive both calls.
  if (auto* telnet = std::get_if<hosts::TelnetTarget>(&target))
    return providers.telnet->factory_for(*telnet, hosts::login_rule_secret_keys(host));
  if (auto* serial = std::get_if<hosts::SerialTarget>(&target))
    return providers.serial->factory_for(std::move(*serial));
  // Whatever is neither telnet nor serial has to hold a connect plan: std::get throws
  // std::bad_variant_access for another alternative, so a new kind of target needs its own branch
  // above.
  return providers.ssh->factory_for(std::move(std::get<ssh::ConnectPlan>(target)), std::move(typed),
                                    hosts::login_command_lines(host));
}

TransportProviders bootstrap_transport_providers(const std::filesystem::path& data_dir,
                                                 std::shared_ptr<keychain::SecretSource> saved_secrets) {
  TransportProviders providers;
  providers.ssh =
      std::make_shared<SshTransportProvider>(ssh::default_connection_context(data_dir, std::move(saved_secrets)));
  providers.local_shell = std::make_shared<LocalShellTransportProvider>();
  // SSH has to exist by now, since its context is read here and again for the forwards.
  providers.telnet = std::make_shared<TelnetTransportProvider>(providers.ssh->context());
  providers.serial = std::make_shared<SerialTransportProvider>();
  providers.forward = std::make_shared<ForwardTransportProvider>(providers.ssh->context(), forward_reconnect_delays());
  return providers;
}

}  // namespace korvane::workspace
