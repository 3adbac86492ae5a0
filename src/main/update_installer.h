#pragma once

namespace korvane::app_main {

// Starts the command that the updater staged during the run (a relaunch of the updated
// copy), if any. Called once the UI loop has returned and the window with its
// single-instance socket is gone, so the new copy does not hand over to this one.
void start_update_installer();

}  // namespace korvane::app_main
