#pragma once

// The one command that runs once the program has ended (a relaunch of the updated copy),
// staged during the run and started by main after the UI loop has returned, when the
// program no longer holds its single-instance socket, so the new copy does not hand over
// to the old one. It starts in a session of its own with its standard streams on
// /dev/null and is not waited for.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/installer.h"

namespace korvane::update {

// Starts `program` again with this process's environment, less what an AppImage runtime
// set for the old copy (ARGV0, APPIMAGE, APPDIR, OWD).
StagedCommand relaunch_command(const std::filesystem::path& program, const std::vector<std::string>& environment);

// This process's environment, "NAME=value" each.
std::vector<std::string> current_environment();

// Replaces any command staged before.
void stage_update_installer(StagedCommand command);
// Drops the staged command: a restart that did not happen must not start it at a later quit.
void clear_staged_update_installer();
// Takes out what would start after the UI ends; none staged: nothing.
std::optional<StagedCommand> take_staged_update_installer();

// Takes the staged command out and starts it; none staged, nothing happens. A failure to
// start is written to standard error.
void start_update_installer();

// Starts `command` as above; its process id, or the error number.
std::expected<int, int> spawn_detached(const StagedCommand& command);

}  // namespace korvane::update
