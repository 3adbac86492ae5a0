#pragma once

// The workspace's handlers that record the terminal in front into a file of the user's
// choice, and stop it again.

#include <filesystem>
#include <map>
#include <optional>

#include "workspace/handlers/action_routes.h"

namespace korvane::workspace {

// Where the save dialog starts: the last recording's folder, else Downloads, else home,
// else the root.
std::filesystem::path recording_folder(const std::optional<std::filesystem::path>& last);

void add_recording_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

}  // namespace korvane::workspace
