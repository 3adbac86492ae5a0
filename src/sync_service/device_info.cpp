/*
 * Describes this computer to the sync and builds the sync worker's settings around such a
 * description. The store opener placed in the settings carries the HTTP options with it.
 */
#include "sync_service/device_info.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "base/unicode.h"
#include "sync/open_store.h"
#include "build_info/build_info.h"

namespace korvane::sync_service {

std::string device_name_or_default(std::string_view host_name) {
  if (host_name.empty() || !base::is_valid_utf8(host_name)) return "Korvane";
  return std::string(host_name);
}

sync::DeviceInfo this_device_info() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  std::string_view host;
  // The array is zeroed and its last byte is withheld from gethostname, so the name ends in a null
  // even when it fills the rest. On failure host stays empty and the default name is used.
  if (gethostname(name.data(), name.size() - 1) == 0) host = std::string_view(name.data());
  return {device_name_or_default(host), "linux", std::string(build_info().version)};
}

SyncWorkerConfig new_sync_context(std::string user_agent, sync::DeviceInfo device) {
  SyncWorkerConfig config;
  config.device = std::move(device);
  // The stores' requests end within a second once the flag is raised at quit.
  sync::HttpClientOptions options{std::move(user_agent), std::nullopt, config.stop};
  // The options are captured by value because the opener outlives this function. A null login is
  // passed on as an empty secret.
  config.open_store = [options](const SyncLocation& location, const base::SecretString* login) {
    return sync::open_sync_store(location, login ? *login : base::SecretString(), options);
  };
  return config;
}

}  // namespace korvane::sync_service
