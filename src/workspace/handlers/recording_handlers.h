#pragma once

// The workspace's handlers that record the terminal in front into a file of the user's
// choice, and stop it again.

#include <filesystem>
#include <map>
#include <optional>

#include <QPointer>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/recorder.h"
#include "workspace/handlers/action_routes.h"

namespace korvane::terminal {
class TerminalView;
}

namespace korvane::workspace {

// Where the save dialog starts: the last recording's folder, else Downloads, else home,
// else the root.
std::filesystem::path recording_folder(const std::optional<std::filesystem::path>& last);

void add_recording_handlers(std::map<app::ActionId, WorkspaceHandler>& out);

// The recorder's own words for an end without a result, as an OS error would stand.
inline constexpr std::string_view kRecordingInterrupted = "operation interrupted";
// Tells how the recording into `path` ended once its recorder has closed the file: saved,
// or stopped with the writer's error (or kRecordingInterrupted when it ended without one).
void await_recording_outcome(Workspace& w, QPointer<terminal::TerminalView> view, std::uint64_t id, std::string path,
                             terminal::RecordingResult result);

}  // namespace korvane::workspace
