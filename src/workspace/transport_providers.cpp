#include "workspace/transport_providers.h"

#include "ssh/worker.h"

namespace korvane::workspace {

std::shared_ptr<terminal::TransportFactory> SshTransportProvider::factory_for(
    ssh::ConnectPlan plan, std::shared_ptr<ssh::TypedSecretCache> typed) const {
  return std::make_shared<ssh::SshTransportFactory>(ssh::new_connect_request(context_, std::move(typed)),
                                                    std::move(plan));
}

std::shared_ptr<terminal::TransportFactory> LocalShellTransportProvider::factory_for(
    terminal::LocalShellLaunch launch) const {
  return std::make_shared<terminal::LocalShellFactory>(std::move(launch));
}

TransportProviders bootstrap_transport_providers(const std::filesystem::path& data_dir,
                                                 std::shared_ptr<keychain::SecretSource> saved_secrets) {
  TransportProviders providers;
  providers.ssh = std::make_shared<SshTransportProvider>(
      ssh::default_connection_context(data_dir, std::move(saved_secrets)));
  providers.local_shell = std::make_shared<LocalShellTransportProvider>();
  return providers;
}

}  // namespace korvane::workspace
