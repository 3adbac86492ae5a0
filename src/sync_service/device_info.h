#pragma once

// This computer as the sync describes it, and the worker's settings built from it.

#include <string>
#include <string_view>

#include "sync_service/worker_seam.h"

namespace korvane::sync_service {

// The host name, or "Korvane" when there is none; "linux"; the program's version.
sync::DeviceInfo this_device_info();
// A name as the host name gives it: taken when it is valid UTF-8 and not empty.
std::string device_name_or_default(std::string_view host_name);

// The device, the store opener (folder, WebDAV, S3) with the client name "Korvane/" and
// the version, and the key derivation for new passwords.
SyncWorkerConfig new_sync_context(std::string user_agent, sync::DeviceInfo device);

}  // namespace korvane::sync_service
