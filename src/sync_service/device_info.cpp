#include "sync_service/device_info.h"

#include <unistd.h>

#include <array>
#include <climits>

#include "base/unicode.h"
#include "sync/folder_store.h"
#include "update/build_info.h"

namespace korvane::sync_service {

std::string device_name_or_default(std::string_view host_name) {
  if (host_name.empty() || !base::is_valid_utf8(host_name)) return "Korvane";
  return std::string(host_name);
}

sync::DeviceInfo this_device_info() {
  std::array<char, HOST_NAME_MAX + 1> name{};
  std::string_view host;
  if (gethostname(name.data(), name.size() - 1) == 0) host = std::string_view(name.data());
  return {device_name_or_default(host), "linux", std::string(update::build_info().version)};
}

SyncWorkerConfig new_sync_context(std::string user_agent, sync::DeviceInfo device) {
  SyncWorkerConfig config;
  config.device = std::move(device);
  config.open_store = [agent = std::move(user_agent)](const SyncLocation& location, const base::SecretString*)
      -> std::expected<std::shared_ptr<sync::SyncStore>, sync::SyncFormatError> {
    if (const auto* folder = std::get_if<sync::location::Folder>(&location))
      return std::make_shared<sync::FolderStore>(folder->path);
    // The network stores come with their own build; until then such a location is not open.
    return std::unexpected(sync::SyncFormatError::unavailable("this build has no WebDAV or S3 store"));
  };
  return config;
}

}  // namespace korvane::sync_service
